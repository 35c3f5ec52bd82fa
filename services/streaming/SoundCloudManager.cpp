/*
 * Signs a user in to SoundCloud and keeps the profile object filled. A redirect yields a code, the
 * code is posted for tokens, and a new access token starts a chain: features, then connections and
 * profile together, then the avatar. Each kind of request has one reply slot; replace() drops the
 * older request, and finishedSlot(), which receives the manager's replies, uses the slots to tell
 * them apart and to ignore dropped ones. A timer renews the access token after half its lifetime.
 */
#include "services/streaming/SoundCloudManager.h"

#include "core/TextHelpers.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/streaming/SoundcloudStreaming.h"
#include "services/streaming/StreamingEndpoints.h"
#include "services/streaming/StreamingRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcSoundcloudSignIn, "quvara.streaming.soundcloud.signin")

namespace dj::streaming {

namespace {

QByteArray formBody(const QMap<QString, QString>& parameters)
{
    // Keys in ascending order, every key and value encoded.
    QByteArray body;
    // QMap iterates in key order, which gives the ascending order. For example, code "a b" and
    // grant_type "x" give code=a%20b&grant_type=x; an empty map gives an empty body.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
    }
    return body;
}

} // namespace

SoundCloudManager::SoundCloudManager(QObject* parent, SoundCloudProfile* profile)
    : QObject(parent)
    , m_profile(profile)
    , m_authorization(new auth::NativeAppAuthorization(this))
    , m_network(new QNetworkAccessManager())
{
    connect(m_network, &QNetworkAccessManager::finished, this, &SoundCloudManager::finishedSlot);
    connect(m_authorization, &auth::NativeAppAuthorization::codeReceived, this,
        &SoundCloudManager::postAuthentificationUrl);
    connect(SoundcloudStreaming::getInstance().data(), &SoundcloudStreaming::sendRequestForToken, this,
        &SoundCloudManager::sendRequestForToken);
    // The refresh token is read when the timer fires, not when it is set, so a token replaced in
    // the meantime is the one sent.
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        if (m_profile)
            sendRequestForToken(m_profile->getRefresh());
    });
}

SoundCloudManager::~SoundCloudManager()
{
    // Cut first: abort() emits finished at once, and finishedSlot() would otherwise run in the
    // middle of destruction, change the profile and start new requests.
    disconnect(m_network, nullptr, this, nullptr);
    for (QNetworkReply* reply : {m_refreshReply, m_tokenReply, m_featuresReply, m_logoutReply, m_profileReply,
             m_connectionsReply, m_avatarReply}) {
        if (reply)
            reply->abort();
    }
    delete m_network;
}

// Returns 32 bytes from the system's random source as URL-safe text: 256 bits at 6 bits per
// character make 43 characters without padding. That is also the shortest code verifier PKCE
// allows, so getChallenge() can use the result as one.
QString SoundCloudManager::getState()
{
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    return QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString SoundCloudManager::getChallenge(QString& challenge)
{
    const QString verifier = getState();
    challenge = auth::NativeAppAuthorization::challengeFor(verifier);
    return verifier;
}

QUrl SoundCloudManager::tokenEndpoint() const
{
    return urlOnOrigin(StreamingEndpoints::soundcloudSignin(), QStringLiteral("/oauth/token"));
}

// Returns an empty URL when the endpoint or the client id is not set, so the caller must check the
// result before opening it.
QUrl SoundCloudManager::GetAuthentificationUrl()
{
    const QUrl authorize = urlOnOrigin(StreamingEndpoints::soundcloudSignin(), QStringLiteral("/authorize"));
    const QString clientId = StreamingEndpoints::soundcloudClientId();
    if (authorize.isEmpty() || clientId.isEmpty()) {
        qCInfo(lcSoundcloudSignIn) << "sign-in not started: no sign-in endpoint or client id set";
        return {};
    }
    return m_authorization->start(authorize, clientId, StreamingEndpoints::soundcloudRedirectUri());
}

void SoundCloudManager::SendRequestForProfile(const QUrl& redirect)
{
    if (!m_profile)
        return;
    // The module checks the state and hands out at most one code, through codeReceived.
    m_authorization->handleRedirect(redirect);
}

void SoundCloudManager::postAuthentificationUrl(const QString& code, const QString& verifier, const QString& redirectUri)
{
    if (!m_profile)
        return;
    replace(m_tokenReply,
        post(tokenEndpoint(),
            {{"client_id", StreamingEndpoints::soundcloudClientId()},
                {"client_secret", StreamingEndpoints::soundcloudClientSecret()}, {"code", code},
                {"code_verifier", verifier}, {"grant_type", "authorization_code"}, {"redirect_uri", redirectUri}}));
}

void SoundCloudManager::sendRequestForToken(QString refresh)
{
    // Nobody signed in: nothing to refresh.
    if (refresh.isEmpty())
        return;
    replace(m_refreshReply,
        post(tokenEndpoint(),
            {{"client_id", StreamingEndpoints::soundcloudClientId()},
                {"client_secret", StreamingEndpoints::soundcloudClientSecret()}, {"grant_type", "refresh_token"},
                {"refresh_token", refresh}}));
}

void SoundCloudManager::sendRequestForFeatures(const QString& token)
{
    if (!token.isEmpty())
        replace(m_featuresReply, get(urlOnOrigin(StreamingEndpoints::soundcloudPartner(), "/me/features"), token));
}

void SoundCloudManager::SendRequestForProfile(const QString& token)
{
    if (!token.isEmpty())
        replace(m_profileReply, get(urlOnOrigin(StreamingEndpoints::soundcloudApi(), "/me.json"), token));
}

void SoundCloudManager::SendRequestForConnections(const QString& token)
{
    if (!token.isEmpty())
        replace(m_connectionsReply, get(urlOnOrigin(StreamingEndpoints::soundcloudApi(), "/me/connections.json"), token));
}

void SoundCloudManager::SendRequestForAvatar(const QUrl& url)
{
    replace(m_avatarReply, sendRequest(m_network, "GET", url, RequestKind::Media));
}

void SoundCloudManager::sendRequestForLogout(const QString& token)
{
    if (!token.isEmpty())
        replace(m_logoutReply,
            post(urlOnOrigin(StreamingEndpoints::soundcloudPartner(), "/sign-out"), {}, "OAuth " + token.toUtf8()));
}

QNetworkReply* SoundCloudManager::post(
    const QUrl& url, const QMap<QString, QString>& parameters, const QByteArray& authorization)
{
    RawHeaders headers {{"Content-Type", "application/x-www-form-urlencoded"}};
    if (!authorization.isEmpty())
        headers.append({"Authorization", authorization});
    return sendRequest(m_network, "POST", url, RequestKind::Api, headers, formBody(parameters));
}

QNetworkReply* SoundCloudManager::get(const QUrl& url, const QString& token)
{
    return sendRequest(m_network, "GET", url, RequestKind::Api, {{"Authorization", "OAuth " + token.toUtf8()}});
}

// Puts next into slot and drops the request it held. The slot changes before the abort because
// abort() emits finished synchronously: finishedSlot() then finds the old reply in no slot and
// ignores it. A finished reply stays in its slot, undeleted, until the next request of its kind or
// the destructor.
void SoundCloudManager::replace(QNetworkReply*& slot, QNetworkReply* next)
{
    QNetworkReply* previous = slot;
    slot = next;
    if (next)
        m_unanswered.insert(next);
    if (previous) {
        m_unanswered.remove(previous);
        previous->abort();
        previous->deleteLater();
    }
}

// Starts the period afresh. The bounds keep a short lifetime from causing a stream of refreshes
// and a long one from overflowing the timer's int milliseconds.
void SoundCloudManager::setRefreshPeriod(qint64 ms)
{
    m_refreshIntervalMs = int(std::clamp<qint64>(ms, kMinRefreshMs, std::numeric_limits<int>::max()));
    m_refreshTimer.start(m_refreshIntervalMs);
}

void SoundCloudManager::finishedSlot(QNetworkReply* reply)
{
    m_unanswered.remove(reply);
    // A replaced reply reports its abort here; it no longer counts.
    const bool current = reply == m_profileReply || reply == m_connectionsReply || reply == m_avatarReply
        || reply == m_refreshReply || reply == m_tokenReply || reply == m_featuresReply || reply == m_logoutReply;
    if (!current)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply == m_logoutReply) {
        emit disconnectReleased();
        return;
    }
    if (reply == m_avatarReply) {
        if (reply->error() == QNetworkReply::NoError && m_profile)
            m_profile->formAvatarPixmap(reply->readAll());
        emit ProfileUpdated();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCInfo(lcSoundcloudSignIn).noquote() << "request failed:" << describeRequest("", reply->url()) << status;
        // A failed refresh marks the profile as not connected, yet the timer goes on: a period of
        // 1800000 ms becomes 900000, then 450000, and so on down to the floor. With no period set
        // yet, no retry is scheduled. A later success connects the profile again through the
        // features and profile requests.
        if (reply == m_refreshReply) {
            if (m_profile)
                m_profile->clearConnected();
            // Retried after half the period, never sooner than the floor.
            if (m_refreshIntervalMs != 0)
                setRefreshPeriod(m_refreshIntervalMs / 2);
            emit ProfileUpdated();
        } else if (status == 401 && reply != m_tokenReply && m_profile) {
            // The refused request is not repeated; the new token restarts the chain at features. A
            // refused sign-in code is left out above, since a refresh cannot mend it.
            sendRequestForToken(m_profile->getRefresh());
        }
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    QList<QJsonObject> items;
    // Both shapes become one list. A body that is not JSON leaves it empty, and an array element
    // that is no object becomes an empty item, which matches no branch of UpdateProfile().
    if (document.isObject() && !document.object().isEmpty()) {
        items << document.object();
    } else if (document.isArray()) {
        for (const QJsonValue& value : document.array())
            items << value.toObject();
    }
    if (reply == m_tokenReply || reply == m_refreshReply) {
        if (!items.isEmpty())
            handleTokenReply(items.first());
        return;
    }
    UpdateProfile(items);
}

void SoundCloudManager::handleTokenReply(const QJsonObject& answer)
{
    if (!m_profile)
        return;
    if (answer.contains("expires_in")) {
        const qint64 seconds = answer.value("expires_in").toInteger(0);
        // Half the lifetime in milliseconds: 3600 seconds give 3600 * 500 = 1800000, a refresh
        // after 30 minutes. The upper bound keeps the product well inside qint64 before
        // setRefreshPeriod() clamps it; zero, negative or non-numeric values leave the period as
        // it was.
        if (seconds > 0 && seconds < (qint64(1) << 40))
            setRefreshPeriod(seconds * 500);
    }
    if (answer.value("refresh_token").isString())
        m_profile->setRefresh(answer.value("refresh_token").toString());
    if (answer.value("access_token").isString()) {
        m_profile->setToken(answer.value("access_token").toString());
        sendRequestForFeatures(m_profile->getToken());
    }
}

// Tells items apart by their members, not by the reply they came from: "features" first, then a
// "kind" other than connection as the user's profile, then a complete connection. Other items are
// skipped.
void SoundCloudManager::UpdateProfile(const QList<QJsonObject>& items)
{
    QList<SCloudShareCon> connections;
    for (const QJsonObject& item : items) {
        if (!m_profile)
            return;
        if (item.contains("features")) {
            const QJsonObject features = item.value("features").toObject();
            if (features.contains("content_high_tier"))
                m_profile->setGo(features.value("content_high_tier").toBool());
            SendRequestForConnections(m_profile->getToken());
            SendRequestForProfile(m_profile->getToken());
        } else if (item.contains("kind") && item.value("kind").toString() != QLatin1String("connection")) {
            // The profile becomes connected here, when the service names the user, and not when
            // the token arrives; a profile answer without a username withdraws it.
            if (item.value("username").isString()) {
                m_profile->setUsername(item.value("username").toString());
                m_profile->setIsConnected(true);
            } else if (m_profile->IsConnected()) {
                m_profile->clearConnected();
            }
            if (item.contains("id"))
                m_profile->setId(quint64(item.value("id").toInteger(0)));
            if (item.value("avatar_url").isString()) {
                SendRequestForAvatar(QUrl(item.value("avatar_url").toString()));
                m_profile->setAvatar(item.value("avatar_url").toString());
            }
        } else if (item.value("kind").toString() == QLatin1String("connection") && item.contains("id")
            && item.contains("display_name") && item.contains("type")) {
            bool ok = false;
            // Going through text accepts the id as a JSON number or string alike. One that does
            // not fit an int becomes 0, and the connection is still kept.
            const int id = item.value("id").toVariant().toString().toInt(&ok);
            connections.append({ok ? id : 0, item.value("display_name").toString(), item.value("type").toString()});
        }
    }
    // Set as a whole list after the loop; an answer without connections leaves the earlier list in
    // place.
    if (m_profile && !connections.isEmpty())
        m_profile->setSharedConnections(connections);
}

} // namespace dj::streaming
