#pragma once

// The TIDAL sign-in: the authorise page in the system browser (state and PKCE through
// services/auth, the redirect back by the loopback listener or the custom scheme), the one
// code exchanged for an access and a refresh token, then the session (session id, country,
// user id) and the subscription (the quality the account may play) written into the profile
// record; refreshes when the service says the access token expired, and the logout. No
// timer, nothing on disk: the accounts page keeps the refresh token. GUI thread; one per
// login window, which owns it.
#include "services/streaming/TidalProfile.h"

#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace dj::auth {
class NativeAppAuthorization;
}

namespace dj::streaming {

class TidalManager : public QObject
{
    Q_OBJECT

public:
    TidalManager(QObject* parent, TidalProfile* profile);
    ~TidalManager() override;

    // Starts a sign-in and returns the authorise URL (empty when not set up).
    QUrl getAuthentificationUrl();
    // A redirect of the custom scheme (a code in the fragment counts too); true when it
    // ended the pending sign-in, with a code or an error.
    bool sendRequestForProfile(const QUrl& redirect);
    void sendRequestForFeatures(const QString& token);
    void sendRequestForSubscription(const QString& userId, const QString& token);
    void sendRequestForLogout(const QString& token);

    void setCurrentProfile(TidalProfile* profile) { m_profile = profile; }
    TidalProfile* getCurrentProfile() const { return m_profile; }
    dj::auth::NativeAppAuthorization* authorization() const { return m_authorization; }
    // A request was sent whose answer has not been handled yet.
    bool hasRequestsInFlight() const;

public slots:
    void sendRequestForToken(QString refresh);
    // The service called the access token expired (here, or to the catalogue client): one
    // refresh per completed sign-in.
    void refreshExpiredToken(QString refresh);

signals:
    void profileUpdated();
    void disconnectReleased();
    void loginAgain();

private slots:
    void finishedSlot(QNetworkReply* reply);

private:
    void postAuthentificationUrl(const QString& code, const QString& verifier, const QString& redirectUri);
    QNetworkReply* sendRequest(
        const QUrl& url, const QMap<QString, QString>& body, const QString& authorization, bool sessionPost);
    void replace(QNetworkReply*& slot, QNetworkReply* next);
    void handleFailure(QNetworkReply* reply, const QString& status, const QJsonObject& answer);
    void handleToken(const QJsonObject& answer);
    void handleSession(const QJsonObject& answer);
    void handleSubscription(const QJsonObject& answer);
    void signInAgain();
    QUrl tokenEndpoint() const;

    QNetworkAccessManager* m_network;
    QPointer<TidalProfile> m_profile;
    QNetworkReply* m_refreshReply = nullptr;
    QNetworkReply* m_tokenReply = nullptr;
    QNetworkReply* m_sessionReply = nullptr;
    QNetworkReply* m_subscriptionReply = nullptr;
    QNetworkReply* m_logoutReply = nullptr;
    dj::auth::NativeAppAuthorization* m_authorization;
    // The state of the pending sign-in, which the exchange repeats.
    QString m_state;
    // A refresh for an expired token was sent and the sign-in has not completed since.
    bool m_expiryRefreshed = false;
};

} // namespace dj::streaming
