/*
 * Runs the OAuth sign-in and then keeps the token, profile and avatar that follow from it. The
 * authorisation object reports a code, the code is exchanged for a token, storing the token
 * requests the profile, and a good profile requests the avatar. Each step starts from the finished
 * handler of the one before, so results reach callers through signals, not return values. Requests
 * all pass through get(), which applies the endpoint check, and bodies all pass through
 * readLimited(), which caps their size.
 */
#include "services/upload/MixCloudManager.h"

#include "core/RedirectRegistry.h"
#include "core/SettingsCategory_enum.h"
#include "core/settings_manager.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/upload/UploadManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcMixcloud, "quvara.mixcloud")

namespace dj::upload {

namespace {

QString connectSetting(const char* key)
{
    return settings_manager::instance()->get_property(SETTINGS_CONNECT, QLatin1String(key));
}

// A value of another type becomes an empty object, so later lookups give empty strings and an
// error reply without details falls into the generic profile error.
QJsonObject objectOf(const QJsonValue& value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

} // namespace

MixCloudManager* MixCloudManager::instance()
{
    // Created on the first call and not deleted here, so the pointer captured by the redirect
    // handler stays usable between sign-ins.
    static MixCloudManager* manager = new MixCloudManager();
    return manager;
}

MixCloudManager::MixCloudManager()
    : m_network(new QNetworkAccessManager())
    , m_authorization(new auth::NativeAppAuthorization(this))
{
    connect(m_authorization, &auth::NativeAppAuthorization::codeReceived, this,
        &MixCloudManager::getAccessTokenFromeCode);
    // TLS errors stay in force: the reply fails like any other.
    RedirectRegistry::setHandler(QStringLiteral("quvaramixcloud"),
        [this](const QString& url) { ReceivedCallBackLogin(QUrl(url)); });
}

MixCloudManager::~MixCloudManager()
{
    // The network manager is created without a parent, so it has to be released here.
    m_network->deleteLater();
}

QString MixCloudManager::webEndpoint()
{
    return connectSetting("mixcloud-web-endpoint");
}

QString MixCloudManager::apiEndpoint()
{
    return connectSetting("mixcloud-api-endpoint");
}

QString MixCloudManager::clientId()
{
    return connectSetting("mixcloud-client-id");
}

QString MixCloudManager::redirectUri()
{
    const QString uri = connectSetting("mixcloud-redirect-uri");
    return uri.isEmpty() ? QStringLiteral("http://127.0.0.1/desktop") : uri;
}

// The redirect address is not tested because redirectUri() has a default.
bool MixCloudManager::isConfigured()
{
    return !clientId().isEmpty() && !webEndpoint().isEmpty() && !apiEndpoint().isEmpty();
}

QUrl MixCloudManager::BuildUrlWithParameters(
    const QString& base, const QString& path, const QMap<QString, QString>& parameters)
{
    // Plain concatenation: a base ending in "/" joined with "/me/" would give "//me/".
    QUrl url(base + path);
    if (!parameters.isEmpty()) {
        QUrlQuery query;
        // Keys and values are encoded before they enter the query, because QUrlQuery leaves a "+"
        // as it is and servers commonly read that as a space. The value "a+b&c" goes out as
        // "a%2Bb%26c" and stays one parameter.
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(it.key())),
                QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
        url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url;
}

QByteArray MixCloudManager::readLimited(QNetworkReply* reply)
{
    // Asking for one byte over the limit tells a body of exactly the limit, which is kept, from a
    // longer one, which comes back empty. JSON parsing and picture decoding both fail on an empty
    // body, so callers need no separate size check.
    const QByteArray body = reply->read(UploadManager::kMaxReplyBytes + 1);
    return body.size() > UploadManager::kMaxReplyBytes ? QByteArray() : body;
}

QNetworkReply* MixCloudManager::get(const QUrl& url)
{
    QNetworkRequest request(url);
    // A refused address is replaced by an unreachable one instead of returning null, so callers
    // still get a reply whose finished signal runs their usual failure path. Only the host is
    // logged, since the query may hold a token or the client secret.
    if (!UploadManager::endpointAllowed(url)) {
        qCWarning(lcMixcloud) << "refused: not https:" << url.host();
        request.setUrl(QUrl(QStringLiteral("http://0.0.0.0:0/refused")));
    }
    return m_network->get(request);
}

QUrl MixCloudManager::authenticate()
{
    const QUrl url = m_authorization->start(
        QUrl(webEndpoint() + QStringLiteral("/oauth/authorize")), clientId(), redirectUri());
    if (!url.isEmpty())
        auth::NativeAppAuthorization::openInBrowser(url);
    return url;
}

void MixCloudManager::ReceivedCallBackLogin(const QUrl& url)
{
    m_authorization->handleRedirect(url);
}

// The redirect comes from the signal and is not read from the settings again, because OAuth
// expects the exchange to repeat the address used for the authorisation.
void MixCloudManager::getAccessTokenFromeCode(const QString& code, const QString& verifier, const QString& redirect)
{
    // The URL carries the client secret, as the service asks: it is never logged.
    QNetworkReply* reply = get(BuildUrlWithParameters(webEndpoint(), QStringLiteral("/oauth/access_token"),
        {{QStringLiteral("client_id"), clientId()},
            {QStringLiteral("client_secret"),
                settings_manager::instance()->get_secret_property(SETTINGS_CONNECT, QStringLiteral("mixcloud-client-secret"))},
            {QStringLiteral("code"), code}, {QStringLiteral("code_verifier"), verifier},
            {QStringLiteral("redirect_uri"), redirect}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QByteArray body = readLimited(reply);
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError)
            return;
        const QJsonObject object = doc.object();
        const QString token = object.value(QStringLiteral("access_token")).toVariant().toString();
        if (object.contains(QStringLiteral("access_token"))) {
            // The token is stored before the signal, so a slot that calls accessToken() already
            // sees the new one.
            setAccessToken(token);
            emit receivedAccessToken(token);
        }
        if (token.isEmpty())
            emit loginError(QStringLiteral("Unexpected access token message received: \n") + QString::fromUtf8(body));
    });
}

void MixCloudManager::getUserProfile(const QString& token)
{
    if (token.isEmpty()) {
        emit profileUpdated(QStringLiteral("not logged in"));
        return;
    }
    QNetworkReply* reply = get(
        BuildUrlWithParameters(apiEndpoint(), QStringLiteral("/me/"), {{QStringLiteral("access_token"), token}}));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QByteArray body = readLimited(reply);
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        // Parsing comes before the network error check because the service describes its failures
        // in a JSON body. A failure without such a body, such as a lost connection, is therefore
        // reported here as a parsing error.
        if (error.error != QJsonParseError::NoError) {
            emit profileUpdated(QStringLiteral("error parsing jsonResult:") + QString::fromUtf8(body));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            const QJsonObject failure = objectOf(doc.object().value(QStringLiteral("error")));
            const QString type = failure.value(QStringLiteral("type")).toString();
            if (type == QLatin1String("OAuthException")) {
                // A rejected token ends the session: listeners get disconnectedFromService and no
                // profileUpdated.
                disconnectFromMixCloud();
            } else if (type == QLatin1String("RateLimitException")) {
                // retry_after goes through QVariant because QJsonValue::toString() gives an empty
                // string for a number; 30 becomes "30 seconds".
                emit profileUpdated(QStringLiteral("Rate limit exception, please retry after ")
                    + failure.value(QStringLiteral("retry_after")).toVariant().toString() + QStringLiteral(" seconds"));
            } else {
                emit profileUpdated(QStringLiteral("Profile error: ") + reply->errorString() + QString::fromUtf8(body));
            }
            return;
        }
        m_profile = doc.object().toVariantMap();
        // An empty text means success, and the profile is already stored when it is sent.
        emit profileUpdated(QString());
        updateAvatar();
    });
}

void MixCloudManager::updateAvatar()
{
    const QVariantMap pictures = m_profile.value(QStringLiteral("pictures")).toMap();
    const QString medium = pictures.value(QStringLiteral("medium")).toString();
    if (medium.isEmpty()) {
        emit avatarLoaded(false);
        return;
    }
    QNetworkReply* reply = get(QUrl(medium));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        QPixmap picture;
        const bool decoded = picture.loadFromData(readLimited(reply));
        // A picture that can't be decoded clears the previous avatar, so avatar() matches the
        // result just signalled.
        m_avatar = decoded ? picture : QPixmap();
        emit avatarLoaded(decoded);
    });
}

void MixCloudManager::setAccessToken(const QString& token)
{
    m_token = token;
    // An empty token is only stored; no profile is requested and no signal is sent.
    if (!token.isEmpty())
        getUserProfile(token);
}

void MixCloudManager::disconnectFromMixCloud()
{
    // Only local state is cleared, with no request to the service. The signal comes last so that
    // slots find the token, profile and avatar already empty.
    m_token.clear();
    m_profile.clear();
    m_avatar = QPixmap();
    emit disconnectedFromService();
}

} // namespace dj::upload
