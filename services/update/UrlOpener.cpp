/*
 * Passes addresses to the system browser or an installed opener, and decides which addresses may
 * be fetched. openWebUrl checks with isWebUrl before calling openUrl, while openUrl passes on
 * whatever it gets. guardReply applies isFetchAllowed to redirects of a running reply.
 */
#include "services/update/UrlOpener.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <mutex>

Q_LOGGING_CATEGORY(lcLinks, "quvara.links")

namespace dj::common {

namespace {
std::mutex g_lock;
UrlOpener g_opener;
} // namespace

void setUrlOpener(UrlOpener opener)
{
    const std::lock_guard lock(g_lock);
    g_opener = std::move(opener);
}

bool openUrl(const QUrl& url)
{
    // Copied under the lock and called after its release, so an opener may itself call
    // setUrlOpener without a deadlock.
    UrlOpener opener;
    {
        const std::lock_guard lock(g_lock);
        opener = g_opener;
    }
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

bool isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.isRelative() && (scheme == "http" || scheme == "https") && !url.host().isEmpty()
        && url.userInfo().isEmpty();
}

bool openWebUrl(const QUrl& url)
{
    if (!isWebUrl(url)) {
        // Only the scheme: the rest of a refused address may carry anything.
        qCWarning(lcLinks) << "link not opened: not a web address, scheme" << url.scheme();
        return false;
    }
    return openUrl(url);
}

bool isFetchAllowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https")
        return true;
    if (scheme != "http")
        return false;
    const QString host = url.host().toLower();
    if (host == "localhost")
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The redirect check needs UserVerifiedRedirectPolicy on the request or its manager: only then
// does Qt wait for redirectAllowed.
void guardReply(QNetworkReply* reply, qint64 limitBytes)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (isFetchAllowed(target))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limitBytes](qint64 received, qint64) {
        if (received > limitBytes)
            reply->abort();
    });
}

} // namespace dj::common
