#pragma once

// The one way links leave the program for the system's browser. Tests install an opener
// that records the address instead of starting a browser.
#include <QUrl>

class QNetworkReply;
#include <functional>

namespace dj::common {

using UrlOpener = std::function<bool(const QUrl&)>;
// Replaces the system browser (an empty function restores it). Any thread.
void setUrlOpener(UrlOpener opener);
// Hands the address to the opener; false when it could not be opened.
bool openUrl(const QUrl& url);
// Opens only absolute http and https addresses with a host and no user-info part; anything
// else (file:, custom schemes, relative links) is refused and logged.
bool openWebUrl(const QUrl& url);
bool isWebUrl(const QUrl& url);

// Whether an address may be fetched: https, or http to a loopback host (tests and the local
// mock services).
bool isFetchAllowed(const QUrl& url);
// Follows a reply's redirects only where isFetchAllowed, and aborts it once its body passes
// the limit (the reply then ends as a failed one).
void guardReply(QNetworkReply* reply, qint64 limitBytes);

} // namespace dj::common
