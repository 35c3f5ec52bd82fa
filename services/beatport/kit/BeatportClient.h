#pragma once

// The client the Beatport manager talks through: the session (sign-in from the stored
// session or a code, sign-out, state), the account summary, queries on the API and the
// search service. Callbacks run on the client's own thread, or at once on the calling thread
// when the client refuses a query (no session, signing in, offline mode).
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <functional>

namespace dj::beatport::kit {

// Session states.
enum State : int { kSignedOut = 0, kSigningIn = 1, kSignedIn = 2, kOffline = 3 };

// Partner events.
enum PartnerEvent : int {
    kEventSignedIn = 0,
    kEventSignInNeeded = 1,
    kEventSessionEnded = 3,
    kEventOtherDevice = 4,
    kEventSignedOut = 5,
};

// Query statuses (texts in BeatportStatus).
enum QueryStatus : int {
    kQueryOk = 0,
    kQueryNoSession = 1,
    kQuerySigningIn = 2,
    kQueryNoConnection = 3,
    kQueryNoMemory = 4,
    kQueryDisk = 5,
    kQueryBadRequest = 6,
    kQueryUnauthorized = 7,
    kQueryForbidden = 8,
    kQueryNotFound = 9,
    kQueryOffline = 11,
};

enum Method : int { kGet = 0, kPost = 1, kPatch = 3, kDelete = 4 };

struct Request
{
    Request() = default;
    explicit Request(QString path, int method = kGet, QByteArray customJson = {})
        : path(std::move(path))
        , method(method)
        , customJson(std::move(customJson))
    {
    }

    QString path; // below the API base, beginning with "/"
    int method = kGet;
    QByteArray customJson; // the body of POST, PATCH and DELETE
};

struct QueryReply
{
    int status = kQueryOk;
    QString text; // on failure the description
    QJsonValue json; // the "results" array when the reply has one, else the whole reply
    QJsonObject reply; // the whole reply object (empty when it was none)
    QString next;
    QString previous;
    int count = 0;
    int perPage = 0;
    int page = 0;
    int pageCount = 0;
};

struct AccountSummary
{
    bool offlineSupported = false;
    QString startDate;
    QString endDate;
    int maxDecks = 0;
    int maxOfflineTracks = 0;
};

using QueryCallback = std::function<void(const QueryReply& reply)>;
using MediaProgress = std::function<void(qint64 receivedBytes, qint64 totalBytes)>;
// Load status 0 with the whole media, or a failure status (no bytes).
using MediaDone = std::function<void(int loadStatus, const QByteArray& bytes)>;

// Track-load statuses (texts in BeatportStatus).
enum LoadStatus : int {
    kLoadOk = 0,
    kLoadNoSession = 2,
    kLoadSigningIn = 3,
    kLoadNoConnection = 4,
    kLoadNoMemory = 5,
    kLoadDeckLimit = 6,
    kLoadForbidden = 7,
    kLoadNoOfflinePlayback = 8,
    kLoadDisk = 9,
    kLoadNotFound = 10,
    kLoadNetwork = 11,
    kLoadLockerFull = 12,
    kLoadCancelled = 14,
};
// Names one download for cancelDownload; 0 is none.
using DownloadId = quint64;
using PartnerCallback = std::function<void(int event, const QString& text)>;

class Client
{
public:
    virtual ~Client() = default;

    // Called on the client's thread for each session change.
    virtual void setPartnerCallback(PartnerCallback callback) = 0;
    // Sign-in from the stored session (event 0, or 1 without one).
    virtual void login() = 0;
    // Sign-in with an authorisation code and its verifier.
    virtual void login(const QString& code, const QString& verifier, const QString& redirectUri) = 0;
    virtual void logout() = 0;
    virtual int getState() const = 0;
    virtual AccountSummary account() const = 0;
    // Removes the stored session and the account summary.
    virtual bool removeCachedLoginFiles(QString& message) = 0;

    virtual void query(const Request& request, QueryCallback callback) = 0;
    // Tracks of the search service ("data" in the search form).
    virtual void search(const QString& text, int count, const QMap<QString, QString>& parameters,
        QueryCallback callback) = 0;
    // The track's whole media: its location from the API, then the bytes without credentials.
    // Returns 0 when refused at once (done has then run on the calling thread).
    virtual DownloadId downloadTrack(qint64 trackId, MediaProgress progress, MediaDone done) = 0;
    // Ends a download nobody wants any more: done follows with kLoadCancelled, unless it has
    // already run.
    virtual void cancelDownload(DownloadId download) = 0;
    // In offline mode, tries the service once (one attempt at a time): when it answers,
    // offline mode ends with event 0. Requests refused for offline mode try it themselves.
    virtual void retryService() = 0;
    // Where a deck plays a track it holds (called every engine tick; must stay cheap). The
    // first report of a track on a deck goes to the service at once, later ones at most every
    // kPositionReportSeconds; nothing is sent while not signed in.
    virtual void reportPosition(int deck, qint64 trackId, int milliseconds) = 0;
};

inline constexpr int kPositionReportSeconds = 10;

// The "name" texts of the track's "artists", joined with ", "; empty names and names that
// begin with a zero byte are left out.
QString printTrackArtists(const QJsonObject& track);

// Typed look-ups: absent (a default) for a missing member or one of another type.
QString stringAtKey(const QJsonObject& object, const QString& key);
bool intAtKey(const QJsonObject& object, const QString& key, qint64* value);
bool boolAtKey(const QJsonObject& object, const QString& key, bool* value);
QJsonObject objectAtKey(const QJsonObject& object, const QString& key);

} // namespace dj::beatport::kit
