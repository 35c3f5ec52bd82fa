/*
 * Fetches an XML catalogue of releases, news, controller firmware and notifications and answers
 * questions from it. getUpdateFile asks for the catalogue, and finishedSlot hands each reply to
 * catalogueReply or pageReply by the kind stored on it. parseXml replaces the lists, then
 * requestPages fetches the pages that news items and notifications point to. Questions that come
 * too early set a pending flag: the update check is repeated after the catalogue has been handled,
 * the news calls once each item has its content.
 */
#include "services/update/updateChecker.h"

#include "core/paths.h"
#include "core/settings_manager.h"
#include "services/update/UrlOpener.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QTimeZone>
#include <QXmlStreamReader>

Q_LOGGING_CATEGORY(lcUpdate, "quvara.update")

namespace dj::common {

namespace {

// Dynamic property that carries the RequestKind on a reply, since a single finished signal serves
// all kinds.
constexpr const char* kKindProperty = "quvaraRequestKind";

QStringList dotParts(const QString& text)
{
    return text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
}

// The running version's parts without the build identifier: "6.8.1 build x" gives 6, 8, 1.
QStringList currentVersionParts()
{
    QString text = updateChecker::currentVersionText();
    // The word becomes one more separator, so the build identifier is the last part and is dropped
    // below. The text has to end in such a part: a plain 6.8.1 would give only 6 and 8. The 1
    // before the word keeps its trailing space, which readNumber trims.
    text.replace(QLatin1String("build"), QLatin1String("."));
    QStringList parts = dotParts(text);
    if (!parts.isEmpty())
        parts.removeLast();
    return parts;
}

// value is overwritten with 0 when the text is no number, so callers must look at the result
// before using it.
bool readNumber(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

bool contentTypeHas(QNetworkReply* reply, const char* fragment)
{
    return reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(
        QLatin1String(fragment), Qt::CaseInsensitive);
}

} // namespace

updateChecker::updateChecker()
{
    // The type is registered under a name without the dj prefix; queued connections look up
    // argument types by their registered name.
    qRegisterMetaType<dj::common::News>("common::News");
}

updateChecker::~updateChecker()
{
    // The manager's replies die with it; none of their endings reaches us any more.
    if (m_manager)
        m_manager->disconnect(this);
}

QString updateChecker::catalogueAddress()
{
    return dj::settings_manager::instance()->get_property(SETTINGS_GENERAL, "update-catalogue-url").trimmed();
}

// The most specific key comes first, because getSoftwareVersionForCurrentOS tries the keys in this
// order.
QStringList updateChecker::getOsKeysForCurrentBuild()
{
#if defined(__x86_64__)
    return {QStringLiteral("LINUX_X64"), QStringLiteral("LINUX")};
#elif defined(__aarch64__)
    return {QStringLiteral("LINUX_ARM64"), QStringLiteral("LINUX")};
#else
    return {QStringLiteral("LINUX")};
#endif
}

QString updateChecker::currentVersionText()
{
    return QCoreApplication::applicationVersion();
}

void updateChecker::setLanguage(const QString& language)
{
    m_language = language;
}

// Sends one GET and returns its reply, or null when the address may not be fetched; callers must
// be ready for the null. The manager and its disk cache are made by the first permitted request.
QNetworkReply* updateChecker::sendRequest(const QString& address, const QHash<QByteArray, QByteArray>& headers,
    bool saveToCache, QNetworkRequest::CacheLoadControl mode, RequestKind kind)
{
    const QUrl url(address);
    if (!isFetchAllowed(url)) {
        qCWarning(lcUpdate) << "request refused (https only):" << url.scheme() << url.host();
        return nullptr;
    }
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        m_cache = new QNetworkDiskCache(m_manager);
        m_cache->setCacheDirectory(dj::toUniversalSeparators(dj::get_user_directory() + "/cache"));
        m_cache->setMaximumCacheSize(kCacheBytes);
        m_manager->setCache(m_cache);
        // Each redirect now waits for redirectAllowed, which guardReply gives after checking the
        // target. A request sent through this manager without guardReply would never get past a
        // redirect.
        m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
        connect(m_manager, &QNetworkAccessManager::finished, this, &updateChecker::finishedSlot);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, saveToCache);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, mode);
    request.setTransferTimeout(kTransferTimeoutMs);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    QNetworkReply* reply = m_manager->get(request);
    // finishedSlot reads this back to choose the handler.
    reply->setProperty(kKindProperty, int(kind));
    guardReply(reply, kMaxBodyBytes);
    return reply;
}

// Starts a new catalogue request in place of a running one. force leaves out If-Modified-Since, so
// the server sends the catalogue even if it has not changed.
void updateChecker::getUpdateFile(bool force)
{
    if (m_current) {
        QNetworkReply* old = m_current;
        // Cleared before abort, because abort ends the reply at once and finishedSlot may run
        // inside that call; it must not find the old reply as the current one.
        m_current = nullptr;
        old->disconnect(this);
        old->abort();
        old->deleteLater();
    }
    const QString address = catalogueAddress();
    if (address.isEmpty()) {
        qCInfo(lcUpdate) << "update check not configured: the setting update-catalogue-url is empty";
        return;
    }
    QHash<QByteArray, QByteArray> headers;
    const QString last = dj::settings_manager::instance()->get_property(SETTINGS_GENERAL, "last-update");
    // After a catalogue that did not parse, the server's copy is asked for in full.
    if (!force && !last.isEmpty() && !m_lastParseFailed) {
        QDateTime when = QDateTime::fromString(last, QLatin1String(kLastUpdateFormat));
        // The stored text is in UTC but names no zone. setTimeZone keeps the clock figures and
        // only changes the zone they belong to, whereas a conversion would shift them by the local
        // offset.
        when.setTimeZone(QTimeZone::utc());
        if (when.isValid()) {
            // HTTP wants English day and month names whatever the user's language, hence the C
            // locale.
            headers.insert("If-Modified-Since",
                QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1());
        }
    }
    // A refused address leaves m_current null, so a later checkForUpdate does not wait for a reply
    // that will not come.
    m_current = sendRequest(address, headers, true, QNetworkRequest::AlwaysNetwork, RequestKind::Catalogue);
}

void updateChecker::finishedSlot(QNetworkReply* reply)
{
    const auto kind = RequestKind(reply->property(kKindProperty).toInt());
    if (kind == RequestKind::Page)
        pageReply(reply);
    else
        catalogueReply(reply, kind);
    // catalogueReply may have put a follow-up request into m_current; only the entry of this reply
    // is cleared, so that the follow-up stays known as the running one.
    if (reply == m_current)
        m_current = nullptr;
    reply->deleteLater();
}

// Handles both the network request and the cache request that follows a 304. A failed or
// unsuitable reply returns early and leaves the lists from the last good catalogue as they are.
void updateChecker::catalogueReply(QNetworkReply* reply, RequestKind kind)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool fromCache = reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
    // A 304 has no body, so the copy on disk is asked for with a second request that prefers the
    // cache and carries no date.
    if (status == 304 && !fromCache) {
        // If the cache request also ends in a 304, there is no stored copy; stopping here keeps
        // the two requests from following each other forever.
        if (kind == RequestKind::CatalogueFromCache) {
            qCWarning(lcUpdate) << "catalogue not modified and not cached";
            return;
        }
        // A reply that a newer getUpdateFile has replaced must not start a follow-up.
        if (reply == m_current) {
            m_current = sendRequest(reply->request().url().toString(), {}, true, QNetworkRequest::PreferCache,
                RequestKind::CatalogueFromCache);
        }
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcUpdate) << "catalogue request failed:" << reply->error() << reply->request().url().path();
        return;
    }
    // Keeps an HTML page sent in place of the catalogue away from the parser.
    if (!contentTypeHas(reply, "xml") || reply->bytesAvailable() <= 0) {
        qCWarning(lcUpdate) << "catalogue reply ignored: content type"
                            << reply->header(QNetworkRequest::ContentTypeHeader).toString();
        return;
    }
    // Reading one byte past the limit is what reveals an oversized body: exactly kMaxBodyBytes
    // passes, one more is refused.
    const QByteArray body = reply->read(kMaxBodyBytes + 1);
    if (body.size() > kMaxBodyBytes) {
        qCWarning(lcUpdate) << "catalogue refused: larger than" << kMaxBodyBytes << "bytes";
        return;
    }
    if (parseXml(body, fromCache)) {
        m_lastParseFailed = false;
        m_rawCatalogue = body;
        // Only a copy from the network moves the date. Reading the cached copy must not, or the
        // next If-Modified-Since would claim a fresher catalogue than the one held.
        if (!fromCache) {
            dj::settings_manager::instance()->set_property(SETTINGS_GENERAL, "last-update",
                QDateTime::currentDateTimeUtc().toString(QLatin1String(kLastUpdateFormat)));
        }
    } else {
        qCWarning(lcUpdate) << "catalogue not read: not a well-formed catalogue";
        // Neither a 304 nor the disk cache may bring this copy back.
        m_lastParseFailed = true;
        if (m_cache)
            m_cache->remove(reply->request().url());
    }
    // Sent after a failed parse too; the lists then still hold the earlier catalogue.
    emit triggerAboutDataDownload();
    // A check that came while the request was running is made up for now. The flag is cleared
    // first so that it runs once.
    if (m_checkPending) {
        m_checkPending = false;
        checkForUpdate();
    }
}

void updateChecker::pageReply(QNetworkReply* reply)
{
    // The address as it was asked for, not reply->url(), which changes with redirects; the news
    // items and notifications hold the original one.
    const QString address = reply->request().url().toString();
    const bool ok = reply->error() == QNetworkReply::NoError && contentTypeHas(reply, "text/html")
        && reply->bytesAvailable() > 0 && reply->bytesAvailable() <= kMaxBodyBytes;
    if (!ok) {
        qCWarning(lcUpdate) << "page not read:" << reply->error() << reply->request().url().path();
        // Items whose page cannot be had are removed, so they do not hold back the others.
        addContentToNews(address, true, {});
        return;
    }
    const QByteArray body = reply->readAll();
    // Until its page arrives, a notification's text is the page's address; here the page itself
    // takes its place.
    for (Notification& item : m_notifications) {
        if (item.text.compare(address, Qt::CaseInsensitive) == 0) {
            item.text = QString::fromUtf8(body);
            return;
        }
    }
    addContentToNews(address, false, body);
}

// Reads the catalogue into local lists and moves them into the members only after the whole
// document has been read. A false result therefore leaves the earlier data untouched.
bool updateChecker::parseXml(const QByteArray& body, bool fromCache)
{
    if (body.isEmpty())
        return false;
    // Says which record is open. Records do not nest: while one is open, no element inside it can
    // start another.
    enum class Record { None, Release, NewsItem, Controller, Target };
    QList<Version> versions;
    QList<News> newsItems;
    QMap<QString, Version> firmwares;
    QList<Notification> notifications;
    bool hasFirmwares = false;
    bool hasNotifications = false;
    int firmwaresDepth = -1; // inside the first "firmwares" while not negative
    int notificationsDepth = -1;

    Record record = Record::None;
    // Depth of the open record's own element. Its direct children, one level deeper, are its
    // fields; anything below them is ignored.
    int recordDepth = 0;
    QStringList seenChildren;
    Version version;
    News item;
    QString controller;
    Notification target;
    bool targetHasText = false;

    QXmlStreamReader xml(body);
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // A catalogue has no use for a DTD; its entities could only stall or mislead.
        if (token == QXmlStreamReader::DTD)
            return false;
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = xml.name().toString();
            if (record != Record::None && depth == recordDepth + 1) {
                // The first of repeated fields counts. A repeated one is not read, so its end tag
                // lowers the depth in the usual way.
                if (seenChildren.contains(name))
                    continue;
                seenChildren.append(name);
                const auto text = [&] {
                    // With a version at depth 2, its number is at depth 3. Reading the text also
                    // consumes the closing tag, which the EndElement branch then never sees, so
                    // the depth returns to 2 here. Otherwise the closing version tag would be met
                    // at depth 3 and the record would never be stored.
                    --depth; // readElementText ends on this element's end
                    return xml.readElementText(QXmlStreamReader::SkipChildElements);
                };
                if (record == Record::Release) {
                    if (name == u"number")
                        version.number = text().trimmed();
                    else if (name == u"file")
                        version.file = text().trimmed();
                    else if (name == u"url")
                        version.url = text().trimmed();
                    else if (name == u"size") {
                        bool ok = false;
                        const qint64 size = text().toLongLong(&ok);
                        // A size that is no number leaves the field at its initial value.
                        if (ok)
                            version.size = size;
                    } else if (name == u"hash")
                        version.hash = text();
                    else if (name == u"changelogUrl")
                        version.changelogUrl = text();
                    else if (name == u"imgURL")
                        version.imgURL = text();
                    else if (name == u"date")
                        version.date = text();
                } else if (record == Record::NewsItem) {
                    if (name == u"html")
                        item.html = text();
                } else if (record == Record::Controller) {
                    // Firmware uses the Version type as well: the firmware number goes to number,
                    // the web page to url and the download to file.
                    if (name == u"firmware")
                        version.number = text();
                    else if (name == u"webURL")
                        version.url = text();
                    else if (name == u"downloadURL")
                        version.file = text();
                } else if (record == Record::Target && name == u"text") {
                    target.text = text();
                    targetHasText = true;
                }
                continue;
            }
            // An element deeper inside an open record starts nothing, even if it is called
            // version.
            if (record != Record::None)
                continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            if (name == u"version") {
                record = Record::Release;
                version = Version {};
                version.soft = attributes.value(QLatin1String("soft")).toString();
                version.os = attributes.value(QLatin1String("os")).toString();
            } else if (name == u"news_v2") {
                record = Record::NewsItem;
                item = News {};
                bool ok = false;
                item.id = attributes.value(QLatin1String("id")).toLongLong(&ok);
                // An unreadable id becomes 0, and checkForNews shows only ids above 0.
                if (!ok)
                    item.id = 0;
                item.language = attributes.value(QLatin1String("language")).toString();
                // Items without a language are meant for everyone; isEligible accepts default for
                // any language setting.
                if (item.language.isEmpty())
                    item.language = QStringLiteral("default");
                item.version = attributes.value(QLatin1String("version")).toString();
            } else if (name == u"firmwares" && !hasFirmwares) {
                hasFirmwares = true;
                firmwaresDepth = depth;
            } else if (name == u"controller" && firmwaresDepth >= 0) {
                record = Record::Controller;
                version = Version {};
                // Stored in upper case because the look-ups convert their key the same way, which
                // makes names independent of case.
                controller = attributes.value(QLatin1String("name")).toString().toUpper();
            } else if (name == u"notifications" && !hasNotifications) {
                hasNotifications = true;
                notificationsDepth = depth;
            } else if (name == u"target" && notificationsDepth >= 0) {
                record = Record::Target;
                target = Notification {};
                targetHasText = false;
                target.name = attributes.value(QLatin1String("name")).toString();
                bool ok = false;
                target.id = attributes.value(QLatin1String("id")).toLongLong(&ok);
                if (!ok)
                    target.id = 0;
            } else {
                // Unknown elements and plain containers leave the record state alone.
                continue;
            }
            // Also reached for the two section elements, where it has no effect because record is
            // still None.
            recordDepth = depth;
            seenChildren.clear();
        } else if (token == QXmlStreamReader::EndElement) {
            if (record != Record::None && depth == recordDepth) {
                // The record is complete and goes to its list. A controller named twice keeps the
                // later entry, and a target without a text element is dropped.
                if (record == Record::Release)
                    versions.append(version);
                else if (record == Record::NewsItem)
                    newsItems.append(item);
                else if (record == Record::Controller)
                    firmwares.insert(controller, version);
                else if (record == Record::Target && targetHasText)
                    notifications.append(target);
                record = Record::None;
            }
            if (depth == firmwaresDepth)
                firmwaresDepth = -1;
            if (depth == notificationsDepth)
                notificationsDepth = -1;
            --depth;
        }
    }
    // The reader also stops at a syntax error or a truncated document, so leaving the loop alone
    // does not prove that all was read.
    if (xml.hasError())
        return false;

    m_versions = std::move(versions);
    m_news = std::move(newsItems);
    // Releases and news are replaced by each catalogue, even by empty lists. Firmware and
    // notifications are replaced only when their section is present; otherwise the earlier ones
    // stay.
    if (hasFirmwares)
        m_firmwares = std::move(firmwares);
    if (hasNotifications)
        m_notifications = std::move(notifications);
    // Must follow the moves above, since it works on the member lists.
    requestPages(fromCache);
    return true;
}

// Asks for the pages of the news items first and then of the notifications, up to kMaxPageRequests
// in all. A catalogue from the cache also prefers cached pages.
void updateChecker::requestPages(bool fromCache)
{
    const auto mode = fromCache ? QNetworkRequest::PreferCache : QNetworkRequest::AlwaysNetwork;
    int requests = 0;
    const auto request = [&](const QString& address) {
        if (requests >= kMaxPageRequests)
            return false;
        // Refused addresses use up the allowance too, so the number of attempts is bounded, not
        // only the number of requests sent.
        ++requests;
        return sendRequest(address, {}, true, mode, RequestKind::Page) != nullptr;
    };
    QStringList failed;
    QStringList asked;
    for (News& item : m_news) {
        // An item without a page is complete: it must not hold back the deferred requests.
        if (item.html.isEmpty()) {
            // Empty but not null, and the difference matters: null content means the page is still
            // awaited, empty content means there is none.
            item.content = QStringLiteral("");
            continue;
        }
        // Items that share a page share one request; addContentToNews fills them all from the one
        // answer.
        if (asked.contains(item.html, Qt::CaseInsensitive))
            continue;
        asked.append(item.html);
        if (!request(item.html))
            failed.append(item.html);
    }
    for (const Notification& target : std::as_const(m_notifications)) {
        // Text with a space in it is the message itself; text without one is tried as an address.
        // If the request is refused, the text stays as it is.
        if (!target.text.isEmpty() && !target.text.contains(QLatin1Char(' ')))
            request(target.text);
    }
    // Done after the loops because addContentToNews removes items from m_news, which must not
    // happen while that list is being walked.
    for (const QString& address : std::as_const(failed))
        addContentToNews(address, true, {});
    // With failures, addContentToNews has already made this call.
    if (failed.isEmpty())
        runDeferredNewsIfComplete();
}

// Stores a page in each news item that names it, or removes those items when the page failed.
// Either way they no longer count as waiting, so the deferred news calls are tried again.
void updateChecker::addContentToNews(const QString& address, bool failed, const QByteArray& body)
{
    if (failed) {
        m_news.removeIf([&](const News& item) { return item.html.compare(address, Qt::CaseInsensitive) == 0; });
    } else {
        const QString content = QString::fromUtf8(body);
        for (News& item : m_news) {
            if (item.html.compare(address, Qt::CaseInsensitive) == 0)
                item.content = content;
        }
    }
    runDeferredNewsIfComplete();
}

void updateChecker::runDeferredNewsIfComplete()
{
    // One item still waiting for its page holds back all deferred news, so the choice is made
    // among complete items. An empty list holds nothing back.
    for (const News& item : std::as_const(m_news)) {
        if (item.content.isNull())
            return;
    }
    // The called methods keep these flags themselves: each clears its own once it has a complete
    // item and sets it again if it has to wait.
    if (m_lastNewsPending)
        GetLastNews();
    if (m_newsPending)
        checkForNews(m_pendingNewsId);
}

// The order of keys outweighs the order in the catalogue: on x86-64 a LINUX_X64 release is
// preferred to a LINUX one listed before it. Within one key the first usable release wins, and
// without any the result is empty.
Version updateChecker::getSoftwareVersionForCurrentOS() const
{
    // Linux has no installer flow: a release counts only with a page to offer.
    for (const QString& key : getOsKeysForCurrentBuild()) {
        for (const Version& version : m_versions) {
            if (version.os.compare(key, Qt::CaseInsensitive) == 0 && !version.number.isEmpty() && !version.url.isEmpty())
                return version;
        }
    }
    return {};
}

Version updateChecker::getFirmwareVersion(const QString& name) const
{
    return m_firmwares.value(name.toUpper());
}

// Compares versions part by part as numbers and writes version only when the result is true.
// Against a running 6.8.1, a remote 6.10 becomes 6, 10, 0: the first parts are equal, then 10
// beats 8. As text, 6.10 would have sorted below 6.8.
bool updateChecker::newVersionAvailable(QString& version, int type, const QString& key, const QString& current) const
{
    QStringList currentParts;
    Version remote;
    if (type == Software) {
        currentParts = currentVersionParts();
        remote = getSoftwareVersionForCurrentOS();
    } else if (type == Firmware) {
        const auto found = m_firmwares.constFind(key.toUpper());
        if (found == m_firmwares.cend())
            return false;
        currentParts = dotParts(current);
        remote = *found;
    } else {
        return false;
    }
    QStringList remoteParts = dotParts(remote.number);
    // Padding with zeros makes 6.8 and 6.8.0 equal. An empty remote number becomes all zeros and
    // so is never newer.
    while (currentParts.size() < remoteParts.size())
        currentParts.append(QStringLiteral("0"));
    while (remoteParts.size() < currentParts.size())
        remoteParts.append(QStringLiteral("0"));
    for (qsizetype i = 0; i < currentParts.size(); ++i) {
        int mine = 0;
        // A part that is no number on either side decides nothing, and the next one is compared.
        if (!readNumber(currentParts[i], mine))
            continue;
        int theirs = 0;
        if (!readNumber(remoteParts[i], theirs))
            continue;
        if (theirs > mine) {
            version = remote.number;
            return true;
        }
        if (theirs < mine)
            return false;
    }
    return false;
}

void updateChecker::checkForUpdate()
{
    // isRunning matters as well as the pointer: when catalogueReply repeats a pending check,
    // m_current may still point to the reply just finished, and the check must go through.
    if (m_current && m_current->isRunning()) {
        m_checkPending = true;
        return;
    }
    QString version;
    if (!newVersionAvailable(version, Software, QString(), QString()))
        version.clear();
    // Emitted in either case; an empty version means that nothing newer was found.
    emit new_version_found(version);
}

bool updateChecker::updateNeedsWebPage() const
{
    return !getSoftwareVersionForCurrentOS().url.isEmpty();
}

// False means that there is no release for this system, or that its address was refused or could
// not be opened.
bool updateChecker::openUpdateWebPage() const
{
    const Version release = getSoftwareVersionForCurrentOS();
    if (release.url.isEmpty())
        return false;
    return openWebUrl(QUrl(release.url));
}

bool updateChecker::isEligible(const News& item, const QString& language)
{
    // The user's language only has to contain the item's, so en fits en_US. Case counts here, but
    // not for the word default.
    return item.language.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0
        || language.contains(item.language, Qt::CaseSensitive);
}

// Compares only the positions both versions have: for a running 6.8.1, an item for 6.8 matches and
// one for 6.9 does not. An item without a version matches all.
bool updateChecker::matchesVersion(const QString& itemVersion, const QString& current)
{
    if (itemVersion.isEmpty())
        return true;
    const QStringList mine = dotParts(current);
    const QStringList theirs = dotParts(itemVersion);
    // Exactly three positions; a missing or unreadable part is passed.
    for (qsizetype i = 0; i < 3; ++i) {
        int a = 0;
        int b = 0;
        if (i < mine.size() && i < theirs.size() && readNumber(mine[i], a) && readNumber(theirs[i], b) && a != b)
            return false;
    }
    return true;
}

namespace {
QString currentNewsVersion()
{
    return currentVersionParts().mid(0, 3).join(QLatin1Char('.'));
}
} // namespace

// Picks the news for the running version and shows it. The first match in the user's language
// wins; the first matching default item is used only if there is none.
void updateChecker::GetLastNews()
{
    const QString current = currentNewsVersion();
    qsizetype chosen = -1;
    for (qsizetype i = 0; i < m_news.size(); ++i) {
        const News& item = m_news[i];
        const bool matches = matchesVersion(item.version, current);
        if (item.language.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0 && matches && chosen < 0)
            chosen = i;
        if (m_language.contains(item.language, Qt::CaseSensitive) && matches) {
            // Overrides a default item found earlier and ends the search.
            chosen = i;
            break;
        }
    }
    // Nothing suitable yet, or its page is still on the way: runDeferredNewsIfComplete will try
    // again.
    if (chosen < 0 || m_news[chosen].content.isNull()) {
        m_lastNewsPending = true;
        return;
    }
    m_lastNewsPending = false;
    // A copy, so the item stays valid if a slot connected to the signal changes m_news.
    const News item = m_news[chosen];
    if (item.content.isEmpty())
        return;
    // Percent-encoding leaves plain ASCII, so line breaks and non-Latin letters survive in the
    // settings and fromLatin1 loses nothing.
    dj::settings_manager::instance()->set_property(
        SETTINGS_ABOUT, "news-content", QString::fromLatin1(item.content.toUtf8().toPercentEncoding()));
    emit show_last_news(item);
}

News updateChecker::GetFirstNews(qint64 lastId) const
{
    for (const News& item : m_news) {
        // Any id other than lastId will do, not just a higher one; the order in the catalogue
        // decides.
        if (isEligible(item, m_language) && item.id != lastId)
            return item;
    }
    return {};
}

// Returns true only if an item was shown now. Without a usable item the question is kept with its
// lastId and asked again by runDeferredNewsIfComplete.
bool updateChecker::checkForNews(qint64 lastId)
{
    const News item = GetFirstNews(lastId);
    if (item.id > 0 && !item.content.isNull()) {
        m_newsPending = false;
        if (item.content.isEmpty())
            return false; // an item without a page is never shown
        emit show_news(item);
        return true;
    }
    m_newsPending = true;
    m_pendingNewsId = lastId;
    return false;
}

QList<Notification> updateChecker::getNotifications(qint64 academyId, qint64 helpId) const
{
    QList<Notification> result;
    for (const Notification& item : m_notifications) {
        // Each name has its own last id, and only higher ones are returned: with academyId 4,
        // academy items from 5 on. Entries with other names are left out.
        if ((item.name == u"academy" && item.id > academyId) || (item.name == u"help" && item.id > helpId))
            result.append(item);
    }
    return result;
}

void updateChecker::setCatalogueNotifications(QList<Notification> notifications)
{
    // Holds until a catalogue with a notifications section is read, which replaces the list again.
    m_notifications = std::move(notifications);
}

} // namespace dj::common
