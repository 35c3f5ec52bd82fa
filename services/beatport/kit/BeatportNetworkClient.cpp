/*
 * Runs the Beatport session over HTTP on a thread of its own. NetworkClient checks the state on
 * the calling thread, answers refused queries and downloads there, and posts accepted work to
 * NetworkWorker, whose replies call back on the client's thread. A sign-in passes through login,
 * requestToken, afterToken and fetchAccount before the state becomes signed in. The state is
 * atomic, and account, endpoints and partner callback are shared under locks; tokens and the
 * download table belong to the worker. logout raises a generation count, by which late token and
 * account answers of an ended session are recognised and dropped.
 */
#include "services/beatport/kit/BeatportNetworkClient.h"

#include "core/SettingsCategory_enum.h"
#include "core/paths.h"
#include "core/sched.h"
#include "core/settings_manager.h"
#include "services/beatport/kit/BeatportRequests.h"
#include "services/streaming/StreamingRequest.h"
#include "services/update/UrlOpener.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <utility>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcBeatportKit, "quvara.beatport.kit")

namespace dj::beatport::kit {

namespace {

// Exclusive upper bound for a token's lifetime: an accepted value fits a signed 32-bit integer.
constexpr qint64 kMaxExpiresSeconds = qint64(1) << 31;

// Only marked for translation here; endSession translates it when the event is sent.
const char* sessionEndedText()
{
    return QT_TRANSLATE_NOOP("QObject", "Your Beatport session has ended. Please sign in again.");
}

// Codes without a status of their own pass through as they are. HTTP codes start at 100 and
// QueryStatus ends at 11, so the two cannot be confused.
int statusForHttp(int http)
{
    switch (http) {
    case 400:
        return kQueryBadRequest;
    case 401:
        return kQueryUnauthorized;
    case 403:
        return kQueryForbidden;
    case 404:
        return kQueryNotFound;
    default:
        return http;
    }
}

// Accepts the name localhost or a literal loopback address. Other names do not parse as an address
// and count as remote; no look-up is made.
bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString Endpoints::apiBaseFor(const QString& host)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString name = trimmed.section(u':', 0, 0);
    return (isLoopbackHost(name) ? QStringLiteral("http://") : QStringLiteral("https://")) + trimmed
        + QLatin1String(requests::kApiPrefix);
}

Endpoints Endpoints::fromSettings()
{
    auto* store = settings_manager::instance();
    Endpoints endpoints;
    endpoints.apiBase = apiBaseFor(store->get_property(SETTINGS_CONNECT, "beatport-api-host"));
    endpoints.tokenUrl = store->get_property(SETTINGS_CONNECT, "beatport-token-url").trimmed();
    endpoints.searchUrl = store->get_property(SETTINGS_CONNECT, "beatport-search-url").trimmed();
    endpoints.clientId = store->get_property(SETTINGS_CONNECT, "beatport-client-id").trimmed();
    endpoints.clientSecret = store->get_secret_property(SETTINGS_CONNECT, "beatport-client-secret");
    endpoints.dataFolder = get_user_directory() + QLatin1String("/beatport");
    return endpoints;
}

// parsed tells a readable reply from a broken one: it is false for malformed JSON, and the reply
// then holds only defaults.
QueryReply readQueryReply(const QByteArray& body, bool* parsed)
{
    QueryReply reply;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    *parsed = error.error == QJsonParseError::NoError && (document.isObject() || document.isArray());
    if (!*parsed)
        return reply;
    // A bare array has no paging members, so reply stays empty and the counts stay 0.
    if (document.isArray()) {
        reply.json = document.array();
        return reply;
    }
    const QJsonObject object = document.object();
    reply.reply = object;
    reply.json = object;
    // The key is compared without regard to case, which a direct look-up by key cannot do. Without
    // a match json remains the whole object.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key().compare(QLatin1String("results"), Qt::CaseInsensitive) == 0) {
            reply.json = it.value();
            break;
        }
    }
    reply.next = stringAtKey(object, QStringLiteral("next"));
    reply.previous = stringAtKey(object, QStringLiteral("previous"));
    qint64 number = 0;
    if (intAtKey(object, QStringLiteral("count"), &number) && number >= 0 && number <= INT_MAX)
        reply.count = int(number);
    if (intAtKey(object, QStringLiteral("per_page"), &number) && number > 0 && number <= INT_MAX)
        reply.perPage = int(number);
    // The page comes as "2/7", current page and page count. An absent text splits into one empty
    // part, whose conversion fails, and page stays 0.
    const QStringList page = stringAtKey(object, QStringLiteral("page")).split(u'/');
    bool ok = false;
    const int current = page.value(0).toInt(&ok);
    if (ok && current > 0)
        reply.page = current;
    // Without a usable second part the page count is worked out from the totals, rounded up: 101
    // items at 25 a page give (101 + 24) / 25 = 5. The sum is made in 64 bits because count may be
    // as large as INT_MAX.
    const int pages = page.size() == 2 ? page.at(1).toInt(&ok) : 0;
    if (page.size() == 2 && ok && pages > 0)
        reply.pageCount = pages;
    else if (reply.perPage > 0)
        reply.pageCount = int((qint64(reply.count) + reply.perPage - 1) / reply.perPage);
    return reply;
}

// Lives on the client's thread; everything below runs there.
class NetworkWorker : public QObject
{
public:
    explicit NetworkWorker(SessionStore store)
        : m_store(std::move(store))
    {
    }

    // Queued even when called on the worker's own thread, so work runs in the order it was posted
    // and not in the middle of other work.
    void post(std::function<void()> work) { QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection); }

    Endpoints endpoints() const
    {
        // login writes the endpoints on the caller's thread while requests read them here. A copy
        // is handed out, so one request works with one consistent set.
        QMutexLocker lock(&m_endpointsLock);
        return m_endpoints;
    }
    void setEndpoints(const Endpoints& endpoints)
    {
        QMutexLocker lock(&m_endpointsLock);
        m_endpoints = endpoints;
    }

    void event(int event, const QString& text = {})
    {
        // Copied out so that the lock is free during the call; a callback that set a new callback
        // would otherwise wait for itself.
        PartnerCallback callback;
        {
            QMutexLocker lock(&m_callbackLock);
            callback = m_partner;
        }
        if (callback)
            callback(event, text);
    }
    void setPartner(PartnerCallback callback)
    {
        QMutexLocker lock(&m_callbackLock);
        m_partner = std::move(callback);
    }

    void login(const QString& stored)
    {
        m_state = kSigningIn;
        m_refresh = stored;
        // Without a stored token there is nothing to send. The state goes back to signed out
        // before the event, so a listener that asks for it sees the result.
        if (m_refresh.isEmpty()) {
            m_state = kSignedOut;
            event(kEventSignInNeeded);
            return;
        }
        QUrlQuery form;
        form.addQueryItem("grant_type", "refresh_token");
        form.addQueryItem("refresh_token", m_refresh);
        requestToken(form, [this](int outcome) { afterToken(outcome, false); });
    }

    void login(const QString& code, const QString& verifier, const QString& redirectUri)
    {
        m_state = kSigningIn;
        QUrlQuery form;
        form.addQueryItem("grant_type", "authorization_code");
        form.addQueryItem("code", code);
        form.addQueryItem("code_verifier", verifier);
        form.addQueryItem("redirect_uri", redirectUri);
        // The true marks a sign-in with a code, for which afterToken does not fall back to offline
        // mode.
        requestToken(form, [this](int outcome) { afterToken(outcome, true); });
    }

    void logout()
    {
        ++m_generation; // answers to requests of the ended session are dropped
        m_probing = false;
        m_state = kSignedOut;
        m_access.clear();
        m_refresh.clear();
        // An empty text is what login takes for no stored session, so the next start asks for a
        // new sign-in.
        if (m_store.save)
            m_store.save(QString());
    }

    void send(const Request& request, const QueryCallback& callback, bool repeated)
    {
        // Tested again although query has tested it: the session may have ended or gone offline
        // between the post and this run.
        if (m_state != kSignedIn) {
            QueryReply refused;
            refused.status = m_state == kSigningIn ? kQuerySigningIn : kQueryNoSession;
            callback(refused);
            return;
        }
        const Endpoints api = endpoints();
        const QUrl url(api.apiBase + request.path);
        // Indexed by Method. Value 2 has no enumerator and its slot is filled with GET, so that
        // PATCH stays at 3 and DELETE at 4; the clamp keeps other numbers inside the table.
        static const QByteArray verbs[] = {"GET", "POST", "GET", "PATCH", "DELETE"};
        const QByteArray verb = verbs[std::clamp(request.method, 0, 4)];
        streaming::RawHeaders headers {{"Authorization", "Bearer " + m_access.toUtf8()}};
        if (!request.customJson.isEmpty())
            headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
        QNetworkReply* reply = streaming::sendRequest(network(), verb, url, streaming::RequestKind::Api, headers,
            request.customJson);
        // Request and callback are captured by value because they must outlive this call. With the
        // worker as context, the handler is disconnected when the worker goes.
        connect(reply, &QNetworkReply::finished, this, [this, reply, request, callback, repeated] {
            reply->deleteLater();
            const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // The access token may have run out. It is renewed once and the request sent again
            // with repeated set, so a second 401 ends the session instead of starting another
            // round.
            if (http == 401 && !repeated) {
                refreshThen([this, request, callback](bool ok) {
                    if (ok) {
                        send(request, callback, true);
                    } else {
                        QueryReply failed;
                        failed.status = kQueryUnauthorized;
                        callback(failed);
                    }
                });
                return;
            }
            if (http == 401)
                endSession();
            // No HTTP status means that no answer came. An account with offline playback then goes
            // offline; other accounts stay signed in, and their next request tries the network
            // again. The lock is released before the callback runs.
            if (http == 0 && m_state == kSignedIn) {
                QMutexLocker lock(&m_accountLock);
                if (m_account.offlineSupported)
                    m_state = kOffline; // until the service answers a retry
            }
            callback(readReply(reply, http));
        });
    }

    void sendPosition(int deck, qint64 trackId, int milliseconds)
    {
        if (m_state != kSignedIn)
            return; // offline or signed out: the position is not the service's to hear
        const QByteArray body = QJsonDocument(QJsonObject {{"track_id", trackId}, {"deck", deck},
                                                  {"position_ms", milliseconds}})
                                    .toJson(QJsonDocument::Compact);
        // Nobody waits for the answer; a lost report is replaced by the next one.
        send(Request(QString::fromLatin1(requests::kPlaybackPosition), kPost, body), [](const QueryReply&) { }, false);
    }

    void search(const QString& text, int count, const QMap<QString, QString>& parameters, const QueryCallback& callback)
    {
        const Endpoints api = endpoints();
        QUrl url(api.searchUrl);
        // Keys and values are encoded one by one, so that an & or = inside a text does not split
        // the query: "A&B" with count 20 gives q=A%26B&count=20. StrictMode below then takes the
        // text as already encoded.
        QString query = QLatin1String("q=") + QString::fromLatin1(QUrl::toPercentEncoding(text))
            + QLatin1String("&count=") + QString::number(count);
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            query += u'&' + QString::fromLatin1(QUrl::toPercentEncoding(it.key())) + u'='
                + QString::fromLatin1(QUrl::toPercentEncoding(it.value()));
        url.setQuery(query, QUrl::StrictMode);
        streaming::RawHeaders headers;
        // The bearer token only to the API's own origin.
        if (streaming::sameOrigin(url, QUrl(api.apiBase)))
            headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + m_access.toUtf8()));
        QNetworkReply* reply = streaming::sendRequest(network(), "GET", url, streaming::RequestKind::Api, headers);
        // Unlike send, a 401 here is not followed by a refresh; the callback gets it as
        // kQueryUnauthorized.
        connect(reply, &QNetworkReply::finished, this, [this, reply, callback] {
            reply->deleteLater();
            callback(readReply(reply, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
        });
    }

    void download(DownloadId id, qint64 trackId, const MediaProgress& progress, const MediaDone& done)
    {
        // Entered before the first request, so that a cancel finds the download while its location
        // is still being asked for. The entry is the mark of an unanswered download: whoever takes
        // it out calls done.
        m_downloads.insert(id, Download {done, nullptr});
        const Request location(QString::fromLatin1(requests::kStreamLocation).arg(trackId));
        send(location, [this, id, progress](const QueryReply& reply) {
            if (!m_downloads.contains(id))
                return; // cancelled while its location was asked
            if (reply.status != kQueryOk) {
                finishDownload(id, loadStatusFor(reply.status));
                return;
            }
            // Read from the whole reply object, since json may have been narrowed to a "results"
            // member.
            const QUrl media(stringAtKey(reply.reply, QStringLiteral("location")));
            if (!media.isValid() || media.isRelative() || !common::isFetchAllowed(media)) {
                finishDownload(id, kLoadNetwork);
                return;
            }
            // Media carries no credential and may follow safe redirects.
            QNetworkReply* bytes = streaming::sendRequest(network(), "GET", media, streaming::RequestKind::Media);
            // Kept so that cancelDownload can abort the transfer. The QPointer turns null once the
            // reply is deleted.
            m_downloads[id].media = bytes;
            connect(bytes, &QNetworkReply::downloadProgress, this, [this, id, progress](qint64 received, qint64 total) {
                if (m_downloads.contains(id))
                    progress(received, total);
            });
            // Taken in as it comes, into one buffer of the announced size: the reply's own
            // chunks and a copy of the whole would hold the track twice over.
            connect(bytes, &QIODevice::readyRead, this, [this, id, bytes] {
                // Looked up anew for each signal, because other downloads come and go in the table
                // and would invalidate a kept iterator.
                auto it = m_downloads.find(id);
                if (it == m_downloads.end() || it->noMemory)
                    return;
                try {
                    // The size is looked at until the first bytes are in. A missing header reads
                    // as 0, and then nothing is reserved.
                    if (it->body.isEmpty()) {
                        const qint64 announced = bytes->header(QNetworkRequest::ContentLengthHeader).toLongLong();
                        if (announced > 0 && announced <= kReservedMediaBytes)
                            it->body.reserve(qsizetype(announced));
                    }
                    it->body += bytes->readAll();
                } catch (const std::bad_alloc&) {
                    // Set before the abort, which can run the finished handler at once: that
                    // handler reads the flag to answer kLoadNoMemory and removes the entry. The
                    // iterator must not be used after the abort.
                    it->noMemory = true;
                    it->body = QByteArray();
                    bytes->abort();
                }
            });
            connect(bytes, &QNetworkReply::finished, this, [this, id, bytes] {
                bytes->deleteLater();
                auto it = m_downloads.find(id);
                if (it == m_downloads.end())
                    return; // cancelled: already answered
                const int http = bytes->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                // Tested before the HTTP status, so that the abort made for lack of memory is not
                // reported as a network failure.
                if (it->noMemory) {
                    finishDownload(id, kLoadNoMemory);
                    return;
                }
                // This status lets the manager look for a copy in the locker, which kLoadNetwork
                // does not.
                if (http == 0) {
                    finishDownload(id, kLoadNoConnection);
                    return;
                }
                // Moved out rather than copied, so the track is in memory once while the last
                // bytes are added and done runs.
                QByteArray body = std::exchange(it->body, QByteArray());
                try {
                    body += bytes->readAll();
                } catch (const std::bad_alloc&) {
                    finishDownload(id, kLoadNoMemory);
                    return;
                }
                // Without the header there is no size to compare, and only an empty body is
                // refused. With 5000000 bytes announced, a body of 4999999 counts as cut short.
                const QVariant announced = bytes->header(QNetworkRequest::ContentLengthHeader);
                // A transfer cut short is no track: the decks would decode memory never written.
                const bool shortRead = announced.isValid() && body.size() < announced.toLongLong();
                if (bytes->error() != QNetworkReply::NoError || http < 200 || http >= 300 || shortRead
                    || body.isEmpty()) {
                    // A cut or empty body with status 200 also ends here and is answered as
                    // kLoadNetwork.
                    finishDownload(id, http == 403 ? kLoadForbidden : http == 404 ? kLoadNotFound : kLoadNetwork);
                    return;
                }
                finishDownload(id, kLoadOk, body);
            });
        }, false);
    }

    void cancelDownload(DownloadId id)
    {
        // Taken first: aborting the media reply finishes it at once.
        const Download download = m_downloads.take(id);
        // The finished handler set off by the abort finds no entry and returns, so done is called
        // only below.
        if (download.media)
            download.media->abort();
        // An id that was already answered yields an empty Download without a callback, which makes
        // a late cancel harmless.
        if (download.done)
            download.done(kLoadCancelled, {});
    }

    // While offline, a refresh of the stored session: answered, offline mode ends; no answer
    // leaves it; a refused session ends.
    void probe()
    {
        // m_probing holds back further attempts while one is running; refused requests may ask for
        // a retry many times over.
        if (m_state != kOffline || m_probing || m_refresh.isEmpty())
            return;
        m_probing = true;
        QUrlQuery form;
        form.addQueryItem("grant_type", "refresh_token");
        form.addQueryItem("refresh_token", m_refresh);
        requestToken(form, [this](int outcome) {
            m_probing = false;
            // The token alone does not end offline mode: fetchAccount does, once the account
            // request is answered too. Without an answer the state stays and a later retry starts
            // again.
            if (m_state != kOffline)
                return; // signed in or out meanwhile
            if (outcome == kTokenOk)
                fetchAccount(true);
            else if (outcome == kTokenRefused)
                endSession();
        });
    }

    // The choice matters to the manager: no session and no connection make it consider the locker,
    // the others do not. Statuses without a counterpart, such as 10 or a passed-through 500,
    // become kLoadNetwork.
    static int loadStatusFor(int queryStatus)
    {
        switch (queryStatus) {
        case kQueryNoSession:
        case kQueryUnauthorized:
            return kLoadNoSession;
        case kQuerySigningIn:
            return kLoadSigningIn;
        case kQueryNoConnection:
            return kLoadNoConnection;
        case kQueryForbidden:
            return kLoadForbidden;
        case kQueryNotFound:
            return kLoadNotFound;
        default:
            return kLoadNetwork;
        }
    }

    // Written by login and logout on the caller's thread and by the worker on its own, and read
    // without a lock.
    std::atomic<int> m_state {kSignedOut};
    mutable QMutex m_accountLock;
    AccountSummary m_account;

private:
    // Stale: the session was ended while the request ran; its tokens are not kept.
    enum TokenOutcome { kTokenOk, kTokenNetwork, kTokenRefused, kTokenStale };

    struct Download
    {
        MediaDone done;
        QPointer<QNetworkReply> media; // once its location is known
        QByteArray body; // what has come so far
        bool noMemory = false;
    };
    // Beyond this an announced size is not reserved up front: the buffer grows as bytes come.
    static constexpr qint64 kReservedMediaBytes = qint64(256) << 20;

    // The entry leaves the table before done is called, so a callback that cancels the same id
    // does not get a second answer.
    void finishDownload(DownloadId id, int status, const QByteArray& bytes = {})
    {
        const Download download = m_downloads.take(id);
        if (download.done)
            download.done(status, bytes);
    }

    QNetworkAccessManager* network()
    {
        // Created on first use, which is on the worker's thread; the constructor still runs on the
        // creating thread, and a network manager must be used on the thread it belongs to.
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        return m_network;
    }

    static QueryReply readReply(QNetworkReply* reply, int http)
    {
        QueryReply failed;
        if (http == 0) {
            failed.status = kQueryNoConnection;
            failed.text = reply->errorString();
            return failed;
        }
        // The body of an error reply is not read: the status carries the meaning and text stays
        // empty.
        if (http < 200 || http >= 300) {
            failed.status = statusForHttp(http);
            return failed;
        }
        const QByteArray body = reply->readAll();
        // A success status may come before the transfer breaks. Such a body is incomplete and is
        // not parsed.
        if (reply->error() != QNetworkReply::NoError) {
            failed.status = kQueryNoConnection;
            failed.text = reply->errorString();
            return failed;
        }
        // A success without a body, as a DELETE may give, is an empty reply with kQueryOk and not
        // a parse failure.
        if (body.trimmed().isEmpty())
            return QueryReply();
        bool parsed = false;
        QueryReply answer = readQueryReply(body, &parsed);
        if (!parsed) {
            failed.status = 10; // a body that is not JSON
            return failed;
        }
        return answer;
    }

    void requestToken(QUrlQuery form, std::function<void(int)> done)
    {
        const Endpoints api = endpoints();
        form.addQueryItem("client_id", api.clientId);
        form.addQueryItem("client_secret", api.clientSecret);
        QNetworkReply* reply = streaming::sendRequest(network(), "POST", QUrl(api.tokenUrl),
            streaming::RequestKind::Api, {{"Content-Type", "application/x-www-form-urlencoded"}},
            form.query(QUrl::FullyEncoded).toUtf8());
        // The generation is captured as it is when the request leaves; the handler compares it
        // with the count at the time of the answer.
        connect(reply, &QNetworkReply::finished, this, [this, reply, done, generation = m_generation] {
            reply->deleteLater();
            // A sign-out since the request: its tokens must not be stored again.
            if (generation != m_generation) {
                done(kTokenStale);
                return;
            }
            const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A server error counts as no answer, so a stored session is not thrown away on
            // sign-in because the service is down.
            if (http == 0 || http >= 500) {
                done(kTokenNetwork);
                return;
            }
            const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
            const QString access = stringAtKey(answer, QStringLiteral("access_token"));
            qint64 expires = 0;
            // The lifetime is checked but not kept: it may be absent, but if present it must be a
            // whole number from 1 to 2147483647. Expiry itself is noticed by a 401 in send.
            const bool expiresOk = !answer.contains(QLatin1String("expires_in"))
                || (intAtKey(answer, QStringLiteral("expires_in"), &expires) && expires > 0
                    && expires < kMaxExpiresSeconds);
            if (http != 200 || access.isEmpty() || !expiresOk) {
                qCWarning(lcBeatportKit) << "token refused, HTTP" << http;
                done(kTokenRefused);
                return;
            }
            m_access = access;
            const QString refresh = stringAtKey(answer, QStringLiteral("refresh_token"));
            // A reply without a new refresh token leaves the old one in force. Whichever holds is
            // then saved, so the next start does not use a replaced token.
            if (!refresh.isEmpty())
                m_refresh = refresh;
            if (m_store.save)
                m_store.save(m_refresh);
            done(kTokenOk);
        });
    }

    void afterToken(int outcome, bool withCode)
    {
        if (outcome == kTokenStale) {
            event(kEventSignInNeeded); // the session was removed while signing in
            return;
        }
        // Still signing in at this point; fetchAccount sets the state and sends the event.
        if (outcome == kTokenOk) {
            fetchAccount();
            return;
        }
        m_state = kSignedOut;
        m_access.clear();
        // A refused token is of no further use, and a code sign-in has no stored session to go on
        // from, so both clear the session. Only a stored sign-in without an answer goes on below.
        if (outcome == kTokenRefused || withCode) {
            endSession();
            return;
        }
        // No answer: the stored session stays. An account that allows offline playback
        // goes on in offline mode from its stored summary.
        AccountSummary stored;
        if (readAccount(&stored) && stored.offlineSupported) {
            {
                QMutexLocker lock(&m_accountLock);
                m_account = stored;
            }
            // Set before the event: sign-in and offline mode send the same event, and a listener
            // can tell them apart only by the state.
            m_state = kOffline;
            event(kEventSignedIn);
            return;
        }
        event(kEventSignInNeeded);
    }

    // An empty path means that there is no data folder; the summary is then neither read nor
    // written.
    QString accountFile() const
    {
        const QString folder = endpoints().dataFolder;
        return folder.isEmpty() ? QString() : folder + QLatin1String("/account.json");
    }

    static AccountSummary readSubscription(const QJsonObject& subscription)
    {
        AccountSummary account;
        boolAtKey(subscription, QStringLiteral("offline_supported"), &account.offlineSupported);
        account.startDate = stringAtKey(subscription, QStringLiteral("start_date"));
        account.endDate = stringAtKey(subscription, QStringLiteral("end_date"));
        qint64 number = 0;
        // A value outside 0 to 64 is ignored and leaves 0, which the manager's deck check takes as
        // no known limit.
        if (intAtKey(subscription, QStringLiteral("max_decks"), &number) && number >= 0 && number <= 64)
            account.maxDecks = int(number);
        if (intAtKey(subscription, QStringLiteral("max_offline_tracks"), &number) && number >= 0 && number <= INT_MAX)
            account.maxOfflineTracks = int(number);
        return account;
    }

    bool readAccount(AccountSummary* account) const
    {
        QFile file(accountFile());
        if (accountFile().isEmpty() || !file.open(QIODevice::ReadOnly))
            return false;
        // At most 64 KiB are read. A longer file is cut off there, does not parse as an object and
        // counts as absent.
        const QJsonDocument json = QJsonDocument::fromJson(file.read(64 * 1024));
        if (!json.isObject())
            return false;
        *account = readSubscription(json.object());
        return true;
    }

    // Ends a sign-in, or a retry from offline mode (which stays offline without an answer).
    void fetchAccount(bool fromOffline = false)
    {
        const QUrl url(endpoints().apiBase + QLatin1String(requests::kAccount));
        QNetworkReply* reply = streaming::sendRequest(network(), "GET", url, streaming::RequestKind::Api,
            {{"Authorization", "Bearer " + m_access.toUtf8()}});
        connect(reply, &QNetworkReply::finished, this, [this, reply, fromOffline, generation = m_generation] {
            reply->deleteLater();
            if (generation != m_generation)
                return;
            // A retry that got no answer, or whose state changed meanwhile, changes nothing and
            // sends no event.
            if (fromOffline
                && (m_state != kOffline || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0))
                return;
            const QJsonObject subscription = QJsonDocument::fromJson(reply->readAll())
                                                 .object()
                                                 .value(QLatin1String("subscription"))
                                                 .toObject();
            const AccountSummary account = readSubscription(subscription);
            // Nothing secret: what offline mode needs to know of the account.
            if (!subscription.isEmpty() && !accountFile().isEmpty()) {
                // QSaveFile replaces the old file only on commit, so an interrupted write leaves
                // the previous summary readable. An empty subscription does not reach this point
                // and leaves the stored one alone.
                QSaveFile file(accountFile());
                if (file.open(QIODevice::WriteOnly)) {
                    file.write(QJsonDocument(subscription).toJson(QJsonDocument::Compact));
                    file.commit();
                }
            }
            {
                QMutexLocker lock(&m_accountLock);
                m_account = account;
            }
            // Account first, then state, then event: a listener that asks for either on the event
            // finds the new values.
            m_state = kSignedIn;
            event(kEventSignedIn);
        });
    }

    void refreshThen(std::function<void(bool)> done)
    {
        QUrlQuery form;
        form.addQueryItem("grant_type", "refresh_token");
        form.addQueryItem("refresh_token", m_refresh);
        // A stale outcome means that logout has already run, so there is nothing left to end. The
        // session is ended before done, so the waiting request is answered with the state settled.
        requestToken(form, [this, done](int outcome) {
            if (outcome != kTokenOk && outcome != kTokenStale)
                endSession();
            done(outcome == kTokenOk);
        });
    }

    void endSession()
    {
        // Taken before logout clears both. When several requests fail together, the first one
        // sends the event and the later ones find no session and stay silent.
        const bool wasSignedIn = m_state != kSignedOut || !m_refresh.isEmpty();
        logout();
        if (wasSignedIn)
            event(kEventSessionEnded, QObject::tr(sessionEndedText()));
    }

    mutable QMutex m_endpointsLock;
    Endpoints m_endpoints;
    SessionStore m_store;
    QMutex m_callbackLock;
    PartnerCallback m_partner;
    QNetworkAccessManager* m_network = nullptr;
    // Held in memory only; the refresh token is the one handed to the store.
    QString m_access;
    QString m_refresh;
    quint64 m_generation = 0;
    bool m_probing = false;
    // Downloads not yet answered, keyed by the id that downloadTrack gave out.
    QHash<DownloadId, Download> m_downloads;
};

// The store is kept twice: the client loads and clears it on the caller's thread, the worker saves
// to it on its own. Its functions must therefore bear calls from both threads.
NetworkClient::NetworkClient(EndpointsSource endpoints, SessionStore store)
    : m_endpoints(std::move(endpoints))
    , m_store(store)
    , m_thread(new QThread)
    , m_worker(new NetworkWorker(std::move(store)))
{
    m_clock.start();
    m_thread->setObjectName(QStringLiteral("BPKit"));
    m_worker->moveToThread(m_thread);
    // started is emitted on the new thread, but the QThread object belongs to the creating one.
    // The direct connection makes the role apply to the new thread; a queued one would run the
    // function on the wrong thread.
    QObject::connect(m_thread, &QThread::started, m_thread, [] { quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY); },
        Qt::DirectConnection);
    quvara::sched::startThread(m_thread);
}

// Waits for the worker's thread, so it must not run on that thread, for instance from a callback:
// it would wait for itself. Work posted earlier still runs first, and its callbacks may be called
// during the wait.
NetworkClient::~NetworkClient()
{
    // The worker and its replies go on their own thread, before it stops.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void NetworkClient::setPartnerCallback(PartnerCallback callback)
{
    m_worker->setPartner(std::move(callback));
}

void NetworkClient::login()
{
    // Forgotten at each sign-in, so a report made within seconds of the last one is not held back
    // in the new session.
    forgetSentPositions();
    if (m_endpoints)
        m_worker->setEndpoints(m_endpoints());
    // Set here as well as in the worker, so that getState and requests made right after this call
    // already see the sign-in.
    m_worker->m_state = kSigningIn;
    const QString stored = m_store.load ? m_store.load() : QString();
    m_worker->post([worker = m_worker, stored] { worker->login(stored); });
}

void NetworkClient::login(const QString& code, const QString& verifier, const QString& redirectUri)
{
    forgetSentPositions();
    if (m_endpoints)
        m_worker->setEndpoints(m_endpoints());
    m_worker->m_state = kSigningIn;
    m_worker->post([worker = m_worker, code, verifier, redirectUri] { worker->login(code, verifier, redirectUri); });
}

void NetworkClient::logout()
{
    // Closes the door to new requests at once; the tokens go when the worker reaches the posted
    // logout.
    m_worker->m_state = kSignedOut;
    m_worker->post([worker = m_worker] { worker->logout(); });
}

int NetworkClient::getState() const
{
    return m_worker->m_state.load();
}

AccountSummary NetworkClient::account() const
{
    QMutexLocker lock(&m_worker->m_accountLock);
    return m_worker->m_account;
}

bool NetworkClient::removeCachedLoginFiles(QString& message)
{
    // Cleared on the calling thread, so the stored session is gone when this returns. The worker
    // clears it again with the tokens it holds.
    if (m_store.save)
        m_store.save(QString());
    m_worker->post([worker = m_worker] { worker->logout(); });
    message = QObject::tr("The stored Beatport session was removed.");
    return true;
}

// Returns 0 when the request may go out, so callers can test the result directly. In offline mode
// asking has an effect: it starts a retry, and a later request may find the session back.
int NetworkClient::refusal()
{
    switch (getState()) {
    case kSignedIn:
        return kQueryOk;
    case kSigningIn:
        return kQuerySigningIn;
    case kOffline:
        retryService();
        return kQueryOffline;
    default:
        return kQueryNoSession;
    }
}

void NetworkClient::retryService()
{
    // The worker tests the state again in probe, since it may change before the post is run.
    if (getState() == kOffline)
        m_worker->post([worker = m_worker] { worker->probe(); });
}

void NetworkClient::query(const Request& request, QueryCallback callback)
{
    if (const int status = refusal()) {
        QueryReply refused;
        refused.status = status;
        callback(refused);
        return;
    }
    m_worker->post([worker = m_worker, request, callback = std::move(callback)] { worker->send(request, callback, false); });
}

void NetworkClient::search(const QString& text, int count, const QMap<QString, QString>& parameters,
    QueryCallback callback)
{
    if (const int status = refusal()) {
        QueryReply refused;
        refused.status = status;
        callback(refused);
        return;
    }
    m_worker->post([worker = m_worker, text, count, parameters, callback = std::move(callback)] {
        worker->search(text, count, parameters, callback);
    });
}

DownloadId NetworkClient::downloadTrack(qint64 trackId, MediaProgress progress, MediaDone done)
{
    if (getState() != kSignedIn) {
        // Read before the retry, so the answer tells the state that caused the refusal.
        const int state = getState();
        retryService();
        done(state == kSigningIn ? kLoadSigningIn : state == kOffline ? kLoadNoConnection : kLoadNoSession, {});
        return 0;
    }
    // Drawn on the calling thread so that it can be returned without waiting. The answer may come
    // on the client's thread before the caller has stored the id.
    const DownloadId id = ++m_lastDownload;
    m_worker->post([worker = m_worker, id, trackId, progress = std::move(progress), done = std::move(done)] {
        worker->download(id, trackId, progress, done);
    });
    return id;
}

void NetworkClient::forgetSentPositions()
{
    // A new session hears where the decks are at once.
    QMutexLocker lock(&m_positionLock);
    std::fill(std::begin(m_sent), std::end(m_sent), SentPosition {});
}

void NetworkClient::reportPosition(int deck, qint64 trackId, int milliseconds)
{
    // The deck number indexes m_sent, so it is checked before use.
    if (deck < 1 || deck > 4 || getState() != kSignedIn)
        return;
    {
        QMutexLocker lock(&m_positionLock);
        SentPosition& sent = m_sent[deck];
        const qint64 now = m_clock.elapsed();
        // A report at 2000 ms holds back the same track on that deck up to 11999 ms; at 12000 ms
        // the next one goes out. Another track has a different id and goes at once.
        if (sent.trackId == trackId && now - sent.sentMs < kPositionReportSeconds * 1000)
            return;
        // Marks the time of posting, not of delivery: a report that gets lost is not repeated
        // before the interval is over.
        sent = SentPosition {trackId, now};
    }
    m_worker->post([worker = m_worker, deck, trackId, milliseconds] { worker->sendPosition(deck, trackId, milliseconds); });
}

void NetworkClient::cancelDownload(DownloadId download)
{
    // Posted behind the download it names, since the id is returned only after that post; the
    // worker thus sees the download first.
    if (download != 0)
        m_worker->post([worker = m_worker, download] { worker->cancelDownload(download); });
}

} // namespace dj::beatport::kit
