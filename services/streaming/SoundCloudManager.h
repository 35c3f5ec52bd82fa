#pragma once

// The SoundCloud sign-in: the authorise page in the system browser (state and PKCE through
// services/auth, the redirect back by the loopback listener or the custom scheme), the code
// exchanged once, the access token refreshed on a timer and on 401, then the account's
// features (Go+), profile, sharing connections and avatar written into the profile record,
// and the sign-out. GUI thread; one per login window, which owns it.
#include "services/streaming/SoundCloudProfile.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace dj::auth {
class NativeAppAuthorization;
}

namespace dj::streaming {

class SoundCloudManager : public QObject
{
    Q_OBJECT

public:
    // A failed refresh is retried after half the period, never sooner than this.
    static constexpr int kMinRefreshMs = 30000;

    SoundCloudManager(QObject* parent, SoundCloudProfile* profile);
    ~SoundCloudManager() override;

    // 43 characters of base64url from 32 random bytes.
    static QString getState();
    // A new verifier; its S256 challenge goes into challenge.
    static QString getChallenge(QString& challenge);

    // Starts a sign-in and returns the authorise URL (empty when not set up).
    QUrl GetAuthentificationUrl();
    // The redirect of the custom scheme; a code counts only for the pending sign-in.
    void SendRequestForProfile(const QUrl& redirect);
    void sendRequestForFeatures(const QString& token);
    void SendRequestForProfile(const QString& token);
    void SendRequestForConnections(const QString& token);
    void SendRequestForAvatar(const QUrl& url);
    void sendRequestForLogout(const QString& token);

    void resetProfile(bool requested) { m_profileRequested = requested; }
    bool profileRequested() const { return m_profileRequested; }
    void SetCurrentProfile(SoundCloudProfile* profile) { m_profile = profile; }
    SoundCloudProfile* GetCurrentProfile() const { return m_profile; }
    int refreshIntervalMs() const { return m_refreshIntervalMs; }
    // A request was sent whose answer has not been handled yet.
    bool hasRequestsInFlight() const { return !m_unanswered.isEmpty(); }
    dj::auth::NativeAppAuthorization* authorization() const { return m_authorization; }

public slots:
    void sendRequestForToken(QString refresh);

signals:
    void ProfileUpdated();
    void disconnectReleased();

private slots:
    void finishedSlot(QNetworkReply* reply);

private:
    void postAuthentificationUrl(const QString& code, const QString& verifier, const QString& redirectUri);
    QNetworkReply* post(const QUrl& url, const QMap<QString, QString>& parameters, const QByteArray& authorization = {});
    QNetworkReply* get(const QUrl& url, const QString& token);
    void replace(QNetworkReply*& slot, QNetworkReply* next);
    void handleTokenReply(const QJsonObject& answer);
    void UpdateProfile(const QList<QJsonObject>& items);
    void setRefreshPeriod(qint64 ms);
    QUrl tokenEndpoint() const;

    QPointer<SoundCloudProfile> m_profile;
    dj::auth::NativeAppAuthorization* m_authorization;
    QNetworkAccessManager* m_network;
    QTimer m_refreshTimer;
    int m_refreshIntervalMs = 0;
    bool m_profileRequested = false;
    QNetworkReply* m_profileReply = nullptr;
    QNetworkReply* m_connectionsReply = nullptr;
    QNetworkReply* m_avatarReply = nullptr;
    QNetworkReply* m_refreshReply = nullptr;
    QNetworkReply* m_tokenReply = nullptr;
    QNetworkReply* m_featuresReply = nullptr;
    QNetworkReply* m_logoutReply = nullptr;
    QSet<const QNetworkReply*> m_unanswered; // sent, neither handled nor replaced
};

} // namespace dj::streaming
