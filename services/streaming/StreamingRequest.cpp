/*
 * Sends the HTTP requests of the streaming clients and holds the address helpers they share.
 * sendRequest checks the address, sets the timeout and the redirect policy for the kind of
 * request, sends it, and then attaches the redirect check and the size limit to the running reply.
 * A rule broken after sending ends in an abort, so callers learn of it from the failed reply and
 * not from the return value.
 */
#include "services/streaming/StreamingRequest.h"

#include "services/update/UrlOpener.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

Q_LOGGING_CATEGORY(lcStreamingRequest, "quvara.streaming.request")

namespace dj::streaming {

namespace {

// The reply is both sender and context of the connections, so they vanish with it. A body of
// exactly capBytes passes; one byte more is aborted.
void capBody(QNetworkReply* reply, qint64 capBytes)
{
    // Refused from the announced length before any byte is buffered, and as bytes arrive
    // for bodies that announce none or lie.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, capBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > capBytes) {
            qCWarning(lcStreamingRequest) << "body too large, refused:" << reply->url().host() << reply->url().path();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, capBytes](qint64 received, qint64) {
        if (received > capBytes) {
            qCWarning(lcStreamingRequest) << "body too large, aborted:" << reply->url().host() << reply->url().path();
            reply->abort();
        }
    });
}

} // namespace

// A missing port is replaced by the scheme's default first, so an https address without a port
// matches the same host with port 443. An invalid address matches nothing, not even itself.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.isValid() && b.isValid() && !a.host().isEmpty() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(a.scheme() == "https" ? 443 : 80)
        == b.port(b.scheme() == "https" ? 443 : 80);
}

// Replaces the path of base instead of appending to it: a base ending in "/v1/" with path
// "/v1/logout" gives "/v1/logout". The port of base is kept.
QUrl urlOnOrigin(const QString& base, const QString& path)
{
    QUrl url(base);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QString describeRequest(const QByteArray& verb, const QUrl& url)
{
    return QString::fromLatin1(verb) + u' ' + url.host() + url.path();
}

// The manager must not be null. It becomes the parent of the reply, which lives until the caller
// or the manager deletes it.
QNetworkReply* sendRequest(QNetworkAccessManager* manager, const QByteArray& verb, const QUrl& url,
    RequestKind kind, const RawHeaders& headers, const QByteArray& body)
{
    // Only target is swapped on a refusal; url keeps the requested address for the logs.
    QUrl target = url;
    if (!common::isFetchAllowed(url)) {
        qCWarning(lcStreamingRequest) << "refused, not https:" << describeRequest(verb, url);
        // An address no scheme handler takes: the reply fails like a network error.
        target = QUrl(QStringLiteral("quvara-refused:request"));
    }
    QNetworkRequest request(target);
    request.setTransferTimeout(kTransferTimeoutMs);
    if (kind == RequestKind::Api) {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    } else {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaxMediaRedirects);
    }
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // The handlers below are attached after sending. They miss nothing because the reply reports
    // through the event loop, not from within this call.
    QNetworkReply* reply = manager->sendCustomRequest(request, verb, body);
    if (kind == RequestKind::Media) {
        // Each hop is checked again: https, or http on loopback only.
        QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& next) {
            if (!common::isFetchAllowed(next))
                reply->abort();
        });
    }
    capBody(reply, kind == RequestKind::Media ? kMaxMediaBytes : kMaxJsonBytes);
    qCDebug(lcStreamingRequest).noquote() << describeRequest(verb, url);
    return reply;
}

} // namespace dj::streaming
