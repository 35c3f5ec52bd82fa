#pragma once

// Our client over Qt Network, on a thread of its own ("BPKit"): the session is a refresh
// token kept by the caller's store (secret property "beatport-session"), the access token
// lives only in memory, and every request follows the streaming request rules (https but
// for loopback, the bearer token only to the API origin, body caps, stall timeout). A 401 is
// answered by one refresh and one repeat; then the session has ended.
#include "services/beatport/kit/BeatportClient.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <atomic>
#include <memory>

class QThread;

namespace dj::beatport::kit {

struct Endpoints
{
    QString apiBase; // "https://<api host>/v4"
    QString tokenUrl;
    QString searchUrl;
    QString clientId;
    QString clientSecret;
    QString dataFolder; // the account summary is kept there for offline mode

    // The settings of category connect (GUI thread).
    static Endpoints fromSettings();
    // "https://" + host + "/v4" ("http://" only for a loopback host); empty without a host.
    static QString apiBaseFor(const QString& host);
};

// Where the refresh token is kept: load runs on the thread that calls login, save on the
// client's thread (it must hand the write to its own thread).
struct SessionStore
{
    std::function<QString()> load;
    std::function<void(const QString& refreshToken)> save; // empty: remove
};

// Read again at each sign-in, on the thread that calls login.
using EndpointsSource = std::function<Endpoints()>;

class NetworkWorker;

class NetworkClient : public Client
{
public:
    NetworkClient(EndpointsSource endpoints, SessionStore store);
    ~NetworkClient() override;

    void setPartnerCallback(PartnerCallback callback) override;
    void login() override;
    void login(const QString& code, const QString& verifier, const QString& redirectUri) override;
    void logout() override;
    int getState() const override;
    AccountSummary account() const override;
    bool removeCachedLoginFiles(QString& message) override;
    void query(const Request& request, QueryCallback callback) override;
    void search(const QString& text, int count, const QMap<QString, QString>& parameters,
        QueryCallback callback) override;
    DownloadId downloadTrack(qint64 trackId, MediaProgress progress, MediaDone done) override;
    void cancelDownload(DownloadId download) override;
    void retryService() override;
    void reportPosition(int deck, qint64 trackId, int milliseconds) override;

private:
    // A refusal for a query while no session is usable; kQueryOk when it may go. A refusal
    // for offline mode tries the service again.
    int refusal();
    void forgetSentPositions();

    EndpointsSource m_endpoints;
    SessionStore m_store;
    QThread* m_thread;
    NetworkWorker* m_worker;
    std::atomic<DownloadId> m_lastDownload {0};

    // The last report sent for each deck (1 to 4), to pace them.
    struct SentPosition
    {
        qint64 trackId = 0;
        qint64 sentMs = 0; // on m_clock
    };
    QMutex m_positionLock;
    SentPosition m_sent[5];
    QElapsedTimer m_clock;
};

// The reply's paging members ("page" as "n/m", "count", "per_page", "next", "previous") and
// its "results" (compared without regard to case), or the whole object.
QueryReply readQueryReply(const QByteArray& body, bool* parsed);

} // namespace dj::beatport::kit
