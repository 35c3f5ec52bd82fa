/*
 * Runs the TIDAL sign-in as a chain of requests whose answers fill the profile. The authorise page
 * yields a code, the code is exchanged for tokens, the access token fetches the session, the
 * session's user id fetches the subscription, and profileUpdated closes the chain. A token refresh
 * enters the same chain at the token step. Each kind of request has one reply slot, and
 * finishedSlot tells the answers apart by comparing against these slots, so a request has to be
 * stored through replace for its answer to be handled. Refused requests go to handleFailure, which
 * leaves the account alone, refreshes the token or asks for a new sign-in.
 */
#include "services/streaming/TidalManager.h"

#include "core/TextHelpers.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/streaming/StreamingEndpoints.h"
#include "services/streaming/StreamingRequest.h"
#include "services/streaming/TidalParsers.h"
#include "services/streaming/TidalSignInRelay.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcTidalSignIn, "quvara.streaming.tidal.signin")

namespace dj::streaming {

namespace {

// What the form decoder reads as the two scopes, space-separated.
const QString kScope = QStringLiteral("r_usr w_usr");

// Accepts the id as a number or as decimal text: 12345 and "12345" both give 12345. A negative
// number, other text or a missing value gives 0, which handleSession takes as no user id.
quint64 userIdOf(const QJsonValue& value)
{
    if (value.isDouble())
        return quint64(std::max<qint64>(value.toInteger(0), 0));
    bool ok = false;
    const quint64 id = value.toString().toULongLong(&ok, 10);
    return ok ? id : 0;
}

} // namespace

// The network manager has no parent, so the destructor deletes it. A code reaches
// postAuthentificationUrl through codeReceived, including one that sendRequestForProfile passes
// in.
TidalManager::TidalManager(QObject* parent, TidalProfile* profile)
    : QObject(parent)
    , m_network(new QNetworkAccessManager())
    , m_profile(profile)
    , m_authorization(new auth::NativeAppAuthorization(this))
{
    connect(m_network, &QNetworkAccessManager::finished, this, &TidalManager::finishedSlot);
    connect(m_authorization, &auth::NativeAppAuthorization::codeReceived, this, &TidalManager::postAuthentificationUrl);
    // The catalogue client asks here when the service reports the access token expired.
    connect(TidalSignInRelay::instance(), &TidalSignInRelay::refreshRequested, this, &TidalManager::refreshExpiredToken);
}

TidalManager::~TidalManager()
{
    // Must come before the aborts: abort emits finished at once, which would run finishedSlot and
    // its signals on an object being destroyed.
    disconnect(m_network, nullptr, this, nullptr);
    // A finished reply stays in its slot until the next request of its kind replaces it, so these
    // pointers are still valid; aborting a finished reply does nothing. Deleting the manager then
    // deletes the replies, its children.
    for (QNetworkReply* reply : {m_refreshReply, m_tokenReply, m_sessionReply, m_subscriptionReply, m_logoutReply}) {
        if (reply)
            reply->abort();
    }
    delete m_network;
}

bool TidalManager::hasRequestsInFlight() const
{
    // A filled slot alone proves nothing, since finished replies stay in their slots; isRunning
    // makes the difference.
    for (const QNetworkReply* reply : {m_refreshReply, m_tokenReply, m_sessionReply, m_subscriptionReply, m_logoutReply})
        if (reply && reply->isRunning())
            return true;
    return false;
}

QUrl TidalManager::tokenEndpoint() const
{
    return urlOnOrigin(StreamingEndpoints::tidalToken(), QStringLiteral("/v1/oauth2/token"));
}

QUrl TidalManager::getAuthentificationUrl()
{
    const QUrl authorize = urlOnOrigin(StreamingEndpoints::tidalLogin(), QStringLiteral("/authorize"));
    const QString clientId = StreamingEndpoints::tidalClientId();
    // The token endpoint is checked before the page opens: without it the user could sign in, but
    // the code could not be exchanged.
    if (authorize.isEmpty() || clientId.isEmpty() || tokenEndpoint().isEmpty()) {
        qCInfo(lcTidalSignIn) << "sign-in not started: no login or token endpoint or client id set";
        return {};
    }
    const QUrl url = m_authorization->start(authorize, clientId, StreamingEndpoints::tidalRedirectUri(),
        {{QStringLiteral("lang"), QStringLiteral("en")}, {QStringLiteral("restrictSignup"), QStringLiteral("true")}});
    if (url.isEmpty())
        return {};
    // Kept for the token request, which sends the same state back.
    m_state = m_authorization->state();
    // The service takes its parameters in ascending order of their keys.
    return auth::NativeAppAuthorization::inKeyOrder(url);
}

bool TidalManager::sendRequestForProfile(const QUrl& redirect)
{
    if (!m_profile)
        return false;
    // Items of a fragment count as query items.
    QUrl url = redirect;
    // With the query "lang=en" and the fragment "code=x&state=y" the query becomes
    // "lang=en&code=x&state=y". With no query the fragment stands alone, without a leading "&".
    if (url.hasFragment()) {
        const QString query = url.query(QUrl::FullyEncoded);
        const QString fragment = url.fragment(QUrl::FullyEncoded).replace(u'#', u'&');
        url.setQuery(query.isEmpty() ? fragment : query + u'&' + fragment, QUrl::TolerantMode);
        url.setFragment(QString());
    }
    // The module checks the state and hands out at most one code, through codeReceived.
    return m_authorization->handleRedirect(url);
}

void TidalManager::postAuthentificationUrl(const QString& code, const QString& verifier, const QString& redirectUri)
{
    // Taken out even when there is no profile, so a state is used for one exchange at most and
    // cannot leak into a later one.
    const QString state = std::exchange(m_state, QString());
    if (!m_profile)
        return;
    replace(m_tokenReply,
        sendRequest(tokenEndpoint(),
            {{"client_id", StreamingEndpoints::tidalClientId()}, {"code", code}, {"code_challenge_method", "S256"},
                {"code_verifier", verifier}, {"grant_type", "authorization_code"}, {"redirect_uri", redirectUri},
                {"restrictSignup", "true"}, {"scope", kScope}, {"state", state}},
            {}, false));
}

// Leaves m_expiryRefreshed alone, so a direct call is not bound by the limit of one refresh that
// refreshExpiredToken keeps.
void TidalManager::sendRequestForToken(QString refresh)
{
    // Nobody signed in: nothing to refresh.
    if (refresh.isEmpty())
        return;
    replace(m_refreshReply,
        sendRequest(tokenEndpoint(),
            {{"client_id", StreamingEndpoints::tidalClientId()}, {"grant_type", "refresh_token"},
                {"refresh_token", refresh}, {"scope", kScope}},
            {}, false));
}

void TidalManager::refreshExpiredToken(QString refresh)
{
    // A token refreshed for an expiry that the service still calls expired is not refreshed
    // again until the sign-in has completed since.
    if (m_expiryRefreshed)
        return;
    // This breaks a loop: the session request is called expired, the refresh brings a new token,
    // the session request sent with it is called expired again, and that second report stops
    // above. handleSubscription clears the flag, as does handleSession when the answer has no user
    // id.
    m_expiryRefreshed = true;
    sendRequestForToken(refresh);
}

// Asks for the session with the given access token; the answer goes to handleSession, which sends
// the subscription request next.
void TidalManager::sendRequestForFeatures(const QString& token)
{
    replace(m_sessionReply,
        sendRequest(urlOnOrigin(StreamingEndpoints::tidalApi(), QStringLiteral("/v1/sessions")), {},
            QStringLiteral("Bearer ") + token, false));
}

void TidalManager::sendRequestForSubscription(const QString& userId, const QString& token)
{
    replace(m_subscriptionReply,
        sendRequest(urlOnOrigin(StreamingEndpoints::tidalApi(), "/v1/users/" + userId + "/subscription"), {},
            QStringLiteral("Bearer ") + token, false));
}

// The session id is read from the profile while the request is built, so the profile may be
// cleared only after this call.
void TidalManager::sendRequestForLogout(const QString& token)
{
    replace(m_logoutReply,
        sendRequest(urlOnOrigin(StreamingEndpoints::tidalApi(), QStringLiteral("/v1/logout")), {},
            QStringLiteral("Bearer ") + token, true));
}

// Builds one of three requests. A non-empty body makes a form POST, and authorization and
// sessionPost are then ignored; without a body it is a GET, or with sessionPost a POST that
// carries its data in the headers alone.
QNetworkReply* TidalManager::sendRequest(
    const QUrl& url, const QMap<QString, QString>& body, const QString& authorization, bool sessionPost)
{
    static const std::pair<QByteArray, QByteArray> form {"Content-Type", "application/x-www-form-urlencoded"};
    if (!body.isEmpty()) {
        // Every key and value encoded; no credential header beside a body.
        const QByteArray encoded = dj::BuildUrlWithParameters(QString(), body).query(QUrl::FullyEncoded).toUtf8();
        return dj::streaming::sendRequest(m_network, "POST", url, RequestKind::Api, {form}, encoded);
    }
    RawHeaders headers;
    if (!authorization.isEmpty())
        headers.append({"Authorization", authorization.toUtf8()});
    if (!sessionPost)
        return dj::streaming::sendRequest(m_network, "GET", url, RequestKind::Api, headers);
    headers.append(form);
    headers.append({"X-Tidal-SessionId", m_profile ? m_profile->getSession().toUtf8() : QByteArray()});
    return dj::streaming::sendRequest(m_network, "POST", url, RequestKind::Api, headers);
}

// The slot must hold the new reply before the old one is aborted. abort emits finished at once,
// and an old reply still in its slot would be handled as a current answer; an aborted logout, for
// instance, would emit disconnectReleased.
void TidalManager::replace(QNetworkReply*& slot, QNetworkReply* next)
{
    QNetworkReply* previous = slot;
    slot = next;
    if (previous) {
        // Its abort reports through finishedSlot, which no longer knows it.
        previous->abort();
        previous->deleteLater();
    }
}

void TidalManager::finishedSlot(QNetworkReply* reply)
{
    const bool current = reply == m_refreshReply || reply == m_tokenReply || reply == m_sessionReply
        || reply == m_subscriptionReply || reply == m_logoutReply;
    if (!current)
        return;
    // Handled before the status and the body are looked at, since neither changes the outcome.
    if (reply == m_logoutReply) {
        // Whatever the service answered: the page forgets the account.
        emit disconnectReleased();
        return;
    }
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString status = code.isValid() ? QString::number(code.toInt()) : QString();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    // Without a JSON object there is nothing to act on, so a lost connection, an aborted transfer
    // or an HTML error page leaves the profile as it is, even for a refresh.
    if (!document.isObject() || document.object().isEmpty()) {
        if (reply->error() != QNetworkReply::NoError)
            qCInfo(lcTidalSignIn).noquote() << "request failed:" << describeRequest("", reply->url()) << status;
        return;
    }
    const QJsonObject answer = document.object();
    // A refresh counts as successful only with status 200; for the other requests it is enough
    // that the network layer reports no error.
    const bool failed =
        reply->error() != QNetworkReply::NoError || (reply == m_refreshReply && status != QLatin1String("200"));
    if (failed) {
        qCInfo(lcTidalSignIn).noquote() << "request refused:" << describeRequest("", reply->url()) << status;
        handleFailure(reply, status, answer);
        return;
    }
    // A refresh answer takes the same way as a first token, so the session and the subscription
    // are read again after each refresh.
    if (reply == m_tokenReply || reply == m_refreshReply)
        handleToken(answer);
    else if (reply == m_sessionReply)
        handleSession(answer);
    else
        handleSubscription(answer);
}

// The profile is cleared first, so that whoever handles profileUpdated reads the emptied record.
void TidalManager::signInAgain()
{
    if (m_profile)
        m_profile->clear();
    emit profileUpdated();
    emit loginAgain();
}

// Called only for answers with a non-empty JSON object. A refused refresh ends the sign-in unless
// the server was busy: 429 or 503 keeps the account, 400 or 401 clears it. The other requests are
// judged by their subStatus.
void TidalManager::handleFailure(QNetworkReply* reply, const QString& status, const QJsonObject& answer)
{
    if (reply == m_refreshReply) {
        // Busy or failing servers refused nothing: the account stays as loaded.
        const int code = status.toInt();
        if (code == 429 || code >= 500)
            return;
        signInAgain();
        return;
    }
    // Only a three-digit 4xx status with a subStatus says something about the token; a 500, or a
    // 403 without subStatus, changes nothing.
    if (status.size() != 3 || !status.startsWith(u'4') || !answer.contains(QLatin1String("subStatus")))
        return;
    const int subStatus = answer.value(QLatin1String("subStatus")).toInt();
    if (tidal::isTokenExpired(subStatus)) {
        // The token endpoint's own answer asks for nothing more.
        if (reply != m_tokenReply && m_profile)
            refreshExpiredToken(m_profile->getRefresh());
        return;
    }
    // A subStatus that is neither expired nor in this list leaves the account untouched.
    if (std::find(std::begin(tidal::kSubStatusTokenInvalid), std::end(tidal::kSubStatusTokenInvalid), subStatus)
        != std::end(tidal::kSubStatusTokenInvalid))
        signInAgain();
}

void TidalManager::handleToken(const QJsonObject& answer)
{
    if (!m_profile)
        return;
    // An answer without a refresh token keeps the one already in the profile.
    if (answer.value(QLatin1String("refresh_token")).isString())
        m_profile->setRefresh(answer.value(QLatin1String("refresh_token")).toString());
    const QJsonValue user = answer.value(QLatin1String("user"));
    if (user.isObject() && user.toObject().value(QLatin1String("username")).isString())
        m_profile->setUsername(user.toObject().value(QLatin1String("username")).toString());
    // The session request needs the new access token, so the chain goes on only when the answer
    // brings one.
    if (!answer.value(QLatin1String("access_token")).toString().isEmpty()) {
        m_profile->setToken(answer.value(QLatin1String("access_token")).toString());
        sendRequestForFeatures(m_profile->getToken());
    }
}

void TidalManager::handleSession(const QJsonObject& answer)
{
    if (!m_profile)
        return;
    if (answer.value(QLatin1String("sessionId")).isString())
        m_profile->setSession(answer.value(QLatin1String("sessionId")).toString());
    if (answer.value(QLatin1String("countryCode")).isString())
        m_profile->setCode(answer.value(QLatin1String("countryCode")).toString());
    const quint64 id = userIdOf(answer.value(QLatin1String("userId")));
    // Without a user id there is no subscription to ask for, so the chain ends here and counts as
    // completed.
    if (id == 0) {
        m_expiryRefreshed = false;
        emit profileUpdated();
        return;
    }
    m_profile->setId(id);
    sendRequestForSubscription(QString::number(id), m_profile->getToken());
}

// Last step of the chain. The expiry flag is cleared whatever the answer holds, which allows the
// next expired token to be refreshed.
void TidalManager::handleSubscription(const QJsonObject& answer)
{
    m_expiryRefreshed = false;
    const QJsonObject subscription = answer.value(QLatin1String("subscription")).toObject();
    if (m_profile && !subscription.isEmpty()) {
        m_profile->setSubscription(subscription.value(QLatin1String("type")).toString());
        // Emitted after the type is stored, so receivers find the new value in the profile.
        // profileUpdated below follows with or without a subscription.
        emit TidalSignInRelay::instance()->subscriptionRead();
    }
    emit profileUpdated();
}

} // namespace dj::streaming
