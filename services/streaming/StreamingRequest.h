#pragma once

// The rules every request of the streaming clients follows: https only (http only to a
// loopback host), TLS errors never ignored, a request that carries a credential never follows
// a redirect to another origin, media follows at most five redirects that stay as safe, and
// bodies above their cap or transfers stalled for 30 s end as failed replies. Logs name only
// the method, host and path: queries and bodies carry codes and tokens.
#include <QByteArray>
#include <QList>
#include <QUrl>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

namespace dj::streaming {

inline constexpr qint64 kMaxJsonBytes = qint64(16) << 20;
inline constexpr qint64 kMaxMediaBytes = qint64(1) << 30;
inline constexpr int kTransferTimeoutMs = 30000;
inline constexpr int kMaxMediaRedirects = 5;

enum class RequestKind {
    Api, // JSON answers; may carry a credential, so redirects stay on the origin
    Media, // media bytes without any credential
};

using RawHeaders = QList<std::pair<QByteArray, QByteArray>>;

// Sends the request through manager. A URL the rules refuse still gives a reply, which fails
// as a network error through the manager's finished signal like any other.
QNetworkReply* sendRequest(QNetworkAccessManager* manager, const QByteArray& verb, const QUrl& url,
    RequestKind kind, const RawHeaders& headers = {}, const QByteArray& body = QByteArray());

// Whether both addresses name the same scheme, host and port.
bool sameOrigin(const QUrl& a, const QUrl& b);

// path on the origin of the base address (a setting); empty when base names no host.
QUrl urlOnOrigin(const QString& base, const QString& path);

// "GET host/path" for logs.
QString describeRequest(const QByteArray& verb, const QUrl& url);

} // namespace dj::streaming
