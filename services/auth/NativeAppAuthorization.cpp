/*
 * Runs the browser half of an OAuth authorisation-code sign-in with PKCE. start creates the state
 * and verifier, opens a listener if the redirect is a loopback address, and returns the URL to
 * visit. The redirect arrives through readLoopback or directly in handleRedirect, which checks it
 * and emits either codeReceived or ended. All endings pass through finish, which clears the
 * secrets and closes the listener, so one object carries one sign-in at a time.
 */
#include "services/auth/NativeAppAuthorization.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

namespace dj::auth {

namespace {

// One opener is shared by the whole process, whichever object or caller uses it.
std::function<void(const QUrl&)>& opener()
{
    static std::function<void(const QUrl&)> f = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return f;
}

QString randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    // The URL-safe alphabet without padding needs no escaping in a query: 32 bytes give 43
    // characters and 48 bytes give 64, within the 43 to 128 that PKCE allows for a verifier.
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool isLoopback(const QUrl& url)
{
    return url.scheme() == QLatin1String("http")
        && (url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback());
}

} // namespace

NativeAppAuthorization::NativeAppAuthorization(QObject* parent)
    : QObject(parent)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &NativeAppAuthorization::cancel);
}

NativeAppAuthorization::~NativeAppAuthorization()
{
    if (m_listener)
        m_listener->close();
}

void NativeAppAuthorization::setBrowserOpener(std::function<void(const QUrl&)> f)
{
    // An empty function restores the desktop browser, so the stored opener can always be called.
    opener() = f ? std::move(f) : [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void NativeAppAuthorization::openInBrowser(const QUrl& url)
{
    opener()(url);
}

QString NativeAppAuthorization::challengeFor(const QString& verifier)
{
    // The hash is taken over the verifier's text, not over the random bytes behind it, since the
    // service receives and hashes that text.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl NativeAppAuthorization::inKeyOrder(QUrl url)
{
    QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
    // The sort is stable, so repeated keys keep their order: b=2&a=1&b=1 becomes a=1&b=2&b=1.
    // Items are read and written fully encoded, so escapes in the values survive.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QUrlQuery sorted;
    sorted.setQueryItems(items);
    url.setQuery(sorted.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

bool NativeAppAuthorization::sameSecret(const QString& a, const QString& b)
{
    // Constant time: how much of a guess matched never shows in the time taken.
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    unsigned diff = unsigned(x.size() ^ y.size());
    const auto at = [](const QByteArray& bytes, qsizetype i) { return i < bytes.size() ? uchar(bytes[i]) : uchar(0); };
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i)
        diff |= unsigned(at(x, i) ^ at(y, i));
    // Two empty strings do not match. finish leaves m_state empty, and an absent state must not
    // equal it.
    return diff == 0 && !x.isEmpty();
}

QUrl NativeAppAuthorization::start(const QUrl& authorize, const QString& clientId, const QString& redirectUri,
    const QList<std::pair<QString, QString>>& extra)
{
    // An earlier sign-in still pending is dropped here without emitting ended.
    finish();
    m_state = randomText(32);
    m_verifier = randomText(48);
    QUrl redirect(redirectUri);
    m_redirectPath = redirect.path();
    if (isLoopback(redirect)) {
        m_listener = new QTcpServer(this);
        if (!m_listener->listen(QHostAddress::LocalHost, 0)) {
            delete m_listener;
            return {};
        }
        redirect.setHost(QStringLiteral("127.0.0.1"));
        redirect.setPort(m_listener->serverPort());
        connect(m_listener, &QTcpServer::newConnection, this, [this] {
            while (m_listener && m_listener->hasPendingConnections()) {
                QTcpSocket* socket = m_listener->nextPendingConnection();
                // The answer outlives the listener, which closes with the sign-in.
                socket->setParent(this);
                // Slow or silent connections are dropped.
                QTimer::singleShot(kRequestMs, socket, [socket] { socket->abort(); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readLoopback(socket); });
            }
        });
    }
    m_redirectUri = redirect.toString();
    QUrlQuery query;
    // Values are percent-encoded beforehand because QUrlQuery leaves a "+" as it is, and servers
    // commonly read that as a space.
    for (const auto& [key, value] : extra)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    const auto add = [&](const char* key, const QString& value) {
        query.addQueryItem(QLatin1String(key), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    };
    add("client_id", clientId);
    add("redirect_uri", m_redirectUri);
    add("response_type", QStringLiteral("code"));
    add("state", m_state);
    add("code_challenge", challengeFor(m_verifier));
    add("code_challenge_method", QStringLiteral("S256"));
    QUrl url(authorize);
    // This replaces any query already in authorize, so fixed parameters have to come in through
    // extra.
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    m_pending = true;
    m_timeout.start(kPendingMs);
    return url;
}

void NativeAppAuthorization::readLoopback(QTcpSocket* socket)
{
    if (socket->bytesAvailable() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    // The request line may arrive in pieces; the next readyRead tries again until the connection's
    // timer aborts it.
    if (!socket->canReadLine())
        return;
    const QByteArray line = socket->readLine(kMaxRequestBytes).trimmed();
    const QList<QByteArray> parts = line.split(' ');
    QByteArray status = "404 Not Found";
    QByteArray text = "Not found.";
    if (parts.size() == 3 && parts[0] == "GET") {
        // The request line carries only a path and query, so they are resolved against the
        // redirect URI to get a full URL.
        const QUrl url = QUrl(m_redirectUri).resolved(QUrl(QString::fromLatin1(parts[1])));
        if (url.path().compare(m_redirectPath, Qt::CaseInsensitive) == 0 && handleRedirect(url)) {
            status = "200 OK";
            text = "You can close this page and return to Quvara.";
        }
    }
    // The 26 is the length of the wrapping tags, 12 before the text and 14 after it, so "Not
    // found." gives 36.
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
        "Content-Length: " + QByteArray::number(text.size() + 26) + "\r\n\r\n<html><body>" + text
        + "</body></html>");
    socket->disconnectFromHost();
}

bool NativeAppAuthorization::handleRedirect(const QUrl& url)
{
    if (!m_pending || url.path(QUrl::FullyDecoded).compare(m_redirectPath, Qt::CaseInsensitive) != 0)
        return false;
    const QUrlQuery query(url);
    // A wrong state leaves the sign-in pending, so a stray redirect cannot end it.
    if (!sameSecret(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), m_state))
        return false;
    QString code;
    bool error = false;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // The error test comes first, so a key such as error_code marks a failure and is not taken
        // for the code.
        if (key.contains(QLatin1String("error"), Qt::CaseInsensitive))
            error = true;
        else if (key.contains(QLatin1String("code"), Qt::CaseInsensitive) && code.isEmpty())
            code = value;
    }
    // finish clears the verifier, so copies are taken first. It runs before the signals so that a
    // repeated redirect is refused and a slot may start a new sign-in.
    const QString verifier = m_verifier;
    const QString redirect = m_redirectUri;
    finish();
    if (!error && !code.isEmpty())
        emit codeReceived(code, verifier, redirect);
    else
        emit ended();
    return true;
}

void NativeAppAuthorization::cancel()
{
    if (!m_pending)
        return;
    finish();
    emit ended();
}

void NativeAppAuthorization::finish()
{
    m_pending = false;
    m_timeout.stop();
    m_state.clear();
    m_verifier.clear();
    if (m_listener) {
        m_listener->close();
        // Deletion is deferred because finish can run while a socket or listener signal is still
        // being handled.
        m_listener->deleteLater();
    }
}

} // namespace dj::auth
