#pragma once

// The one Mixcloud client: sign-in in the desktop browser (native-app form: state and PKCE,
// loopback or "quvaramixcloud:" redirect), the token exchange, the profile and avatar of the
// signed-in user, and disconnecting. GUI thread.
#include <QObject>
#include <QPixmap>
#include <QUrl>
#include <QVariantMap>

class QNetworkAccessManager;
class QNetworkReply;

namespace dj::auth {
class NativeAppAuthorization;
}

namespace dj::upload {

class MixCloudManager : public QObject
{
    Q_OBJECT

public:
    static MixCloudManager* instance();
    ~MixCloudManager() override;

    // Settings of category connect.
    static QString webEndpoint();
    static QString apiEndpoint();
    static QString clientId();
    static QString redirectUri();
    // Client id and both endpoints are set.
    static bool isConfigured();
    // base + path, with the parameters fully percent-encoded in key order.
    static QUrl BuildUrlWithParameters(const QString& base, const QString& path, const QMap<QString, QString>& parameters);

    // Starts a sign-in and opens its authorise URL in the browser; the URL (empty when the
    // sign-in could not start).
    QUrl authenticate();
    // A redirect from another instance's message ("quvaramixcloud:…").
    void ReceivedCallBackLogin(const QUrl& url);
    auth::NativeAppAuthorization& authorization() { return *m_authorization; }

    void getAccessTokenFromeCode(const QString& code, const QString& verifier, const QString& redirect);
    void getUserProfile(const QString& token);
    void refreshProfile() { getUserProfile(m_token); }
    void updateAvatar();
    void setAccessToken(const QString& token);
    void disconnectFromMixCloud();

    QString accessToken() const { return m_token; }
    QVariantMap profile() const { return m_profile; }
    QPixmap avatar() const { return m_avatar; }
    QNetworkAccessManager* network() const { return m_network; }
    // Reads at most 1 MiB of an answer; larger ones read as unreadable.
    static QByteArray readLimited(QNetworkReply* reply);

signals:
    void loginError(const QString& text);
    void receivedAccessToken(const QString& token);
    void profileUpdated(const QString& error);
    void avatarLoaded(bool decoded);
    void disconnectedFromService();

private:
    MixCloudManager();
    QNetworkReply* get(const QUrl& url);

    QNetworkAccessManager* m_network;
    auth::NativeAppAuthorization* m_authorization;
    QString m_token;
    QVariantMap m_profile;
    QPixmap m_avatar;
};

} // namespace dj::upload
