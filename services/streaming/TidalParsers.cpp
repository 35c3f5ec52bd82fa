/*
 * Turns the JSON answers of TIDAL into track pages, list pages and media addresses, and converts
 * between track ids and track paths. The small readers at the top give an empty or zero value for
 * a field of the wrong type, so a malformed field does not spoil the rest of the answer.
 * parseTracks and parseLists both get their entries from pageItems, which also fills in the page's
 * own figures, and unwrap each one with entryOf. A body that is not a JSON object yields a result
 * not marked valid.
 */
#include "services/streaming/TidalParsers.h"

#include "core/TextHelpers.h"
#include "services/update/UrlOpener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <limits>

namespace dj::streaming::tidal {

namespace {

QJsonObject objectOf(const QJsonValue& value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

// Numbers are not converted: 5 reads as empty text, not "5".
QString textOf(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString();
}

// 32-bit integers; anything else (text, a fraction, beyond 32 bits) reads as 0.
int intOf(const QJsonValue& value)
{
    return value.toInt(0);
}

// A parse error, a top-level array and "{}" all give an empty object; callers treat the three
// alike.
QJsonObject documentObject(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

int totalOf(const QJsonObject& root)
{
    return qMax(0, intOf(root.value("totalNumberOfItems")));
}

// The "items" of a page answer, with the page's validity, size and total filled in.
template <typename Page>
QJsonArray pageItems(const QByteArray& body, Page& page)
{
    const QJsonObject root = documentObject(body);
    if (root.isEmpty())
        return {};
    page.valid = true;
    page.total = totalOf(root);
    const QJsonArray items = root.value("items").toArray();
    // Counts the entries as received, including those the parsers skip later, so it can be larger
    // than the number of tracks or lists in the page.
    page.items = int(items.size());
    return items;
}

// The entry itself, or its "item" member when it has one; empty to skip it.
QJsonObject entryOf(const QJsonValue& value)
{
    const QJsonObject entry = objectOf(value);
    if (entry.contains("item"))
        return objectOf(entry.value("item"));
    return entry;
}

} // namespace

// Picks the smallest size that covers 144 logical pixels: ratio 1 gives 144 and so 160, ratio 2
// gives 288 and so 320, ratio 3 gives 432 and so 640. Anything above 1080 gets 1280.
QString coverSuffix(double devicePixelRatio)
{
    const int s = int(devicePixelRatio * 144.0);
    const int size = s > 1080 ? 1280 : s > 750 ? 1080 : s > 640 ? 750 : s > 320 ? 640 : s > 160 ? 320 : 160;
    return QStringLiteral("/%1x%1.jpg").arg(size);
}

// Searches the raw bytes instead of parsing, so it also works on a body that is not complete JSON
// yet. Gives -1 when the key, the colon or the number is missing.
int totalHint(const QByteArray& body)
{
    static const QByteArray key = QByteArrayLiteral("\"totalNumberOfItems\"");
    qsizetype at = body.indexOf(key);
    if (at < 0)
        return -1;
    at += key.size();
    const auto skipSpace = [&] {
        while (at < body.size() && (body[at] == ' ' || body[at] == '\t' || body[at] == '\n' || body[at] == '\r'))
            ++at;
    };
    skipSpace();
    if (at >= body.size() || body[at] != ':')
        return -1;
    ++at;
    skipSpace();
    // Stays -1 until the first digit, which keeps a total of 0 apart from a value such as null.
    qint64 total = -1;
    // Capped at each digit, so a long number cannot overflow: 99999999999 ends as 2147483647.
    for (; at < body.size() && body[at] >= '0' && body[at] <= '9'; ++at)
        total = qMin<qint64>(qMax<qint64>(total, 0) * 10 + (body[at] - '0'), std::numeric_limits<int>::max());
    return int(total);
}

TrackPage parseTracks(const QByteArray& body, const QString& imageEndpoint, const QString& suffix)
{
    TrackPage page;
    const QJsonArray items = pageItems(body, page);
    for (const QJsonValue& item : items) {
        const QJsonObject object = entryOf(item);
        const int id = intOf(object.value("id"));
        if (object.isEmpty() || id <= 0)
            continue; // no track without an id to play it by
        auto track = dbase::TrackPtr::create(false);
        TrackRef ref;
        const QJsonObject album = objectOf(object.value("album"));
        if (!album.isEmpty()) {
            ref.albumId = QString::number(intOf(album.value("id")));
            track->setTag(dbase::ColAlbum, textOf(album.value("title")));
            const QString cover = textOf(album.value("cover"));
            // The dashes of the cover id become folders: "ab-cd" gives the endpoint, then "ab/cd",
            // then the suffix. The copy is needed because replace changes its string in place.
            if (!cover.isEmpty() && !imageEndpoint.isEmpty())
                track->setTag(dbase::ColCoverImage, imageEndpoint + QString(cover).replace(u'-', u'/') + suffix);
        }
        const int bpm = intOf(object.value("bpm"));
        // 0 stands for a missing or unreadable tempo, and the tag is then left unset.
        if (bpm != 0) {
            ref.bpm = QString::number(bpm);
            track->setTag(dbase::ColBpm, ref.bpm);
        }
        QString title = textOf(object.value("title"));
        if (object.value("explicit").toBool())
            title = dj::tagExplicitTitle(title);
        track->setTag(dbase::ColTitle, title);
        const QJsonObject artist = objectOf(object.value("artist"));
        if (!artist.isEmpty()) {
            ref.artistId = QString::number(intOf(artist.value("id")));
            track->setTag(dbase::ColArtist, textOf(artist.value("name")));
        }
        track->setTag(dbase::ColLength, QString::number(qMax(0, intOf(object.value("duration")))));
        ref.path = trackPath(quint64(id));
        track->setTidalPaths(ref.path);
        const QString start = textOf(object.value("streamStartDate"));
        // "2019-05-01" gives 2019; a missing date gives 0 and no year tag.
        const int year = start.section(u'-', 0, 0).toInt();
        if (year != 0)
            track->setTag(dbase::ColYear, QString::number(year));
        const QJsonValue number = object.value("trackNumber");
        // The track number may come as a number or as text, so both are read.
        track->setTag(dbase::ColTrackNumber, number.isDouble() ? QString::number(number.toInteger()) : textOf(number));
        track->setTag(dbase::ColGenre, QString());
        track->setTag(dbase::ColComment, textOf(object.value("copyright")));
        // Both lists grow together, so the same index names the same track in each.
        page.tracks << track;
        page.refs << ref;
    }
    return page;
}

ListPage parseLists(const QByteArray& body)
{
    ListPage page;
    QByteArray text = body.trimmed();
    // A bare array is wrapped so that pageItems can read it: [{"id":1}] becomes
    // {"items":[{"id":1}]}. Its total is then 0, as no total is given.
    if (text.startsWith('[') && text.endsWith(']'))
        text = "{\"items\":" + text + '}';
    const QJsonArray items = pageItems(text, page);
    for (const QJsonValue& item : items) {
        const QJsonObject object = entryOf(item);
        if (object.isEmpty())
            continue;
        ListEntry entry;
        entry.lastUpdated = textOf(object.value("lastUpdated"));
        // An "id" wins over a "uuid"; an entry with neither is skipped. byUuid records which of
        // the two entry.id holds.
        if (!object.contains("id")) {
            if (!object.contains("uuid"))
                continue;
            entry.byUuid = true;
            entry.name = textOf(object.value("title"));
            entry.id = textOf(object.value("uuid"));
        } else {
            entry.name = object.contains("title") ? textOf(object.value("title")) : textOf(object.value("name"));
            const QJsonValue id = object.value("id");
            entry.id = id.isString() ? id.toString() : QString::number(intOf(id));
        }
        page.entries << entry;
    }
    return page;
}

// valid says only that the answer was a non-empty JSON object. Whether it can be played shows in
// media, set on success alone; otherwise reason names the step that failed.
PlaybackInfo parsePlaybackInfo(const QByteArray& body)
{
    PlaybackInfo info;
    const QJsonObject root = documentObject(body);
    if (root.isEmpty())
        return info;
    info.valid = true;
    const QString type = textOf(root.value("manifestMimeType"));
    // The manifest is JSON inside Base64. Decoding stops at the first bad character with an empty
    // result, which ends as "no manifest" below.
    const QJsonObject manifest = documentObject(
        QByteArray::fromBase64(textOf(root.value("manifest")).toLatin1(), QByteArray::AbortOnBase64DecodingErrors));
    if (manifest.isEmpty()) {
        info.reason = QStringLiteral("no manifest");
        return info;
    }
    if (type != QLatin1String("application/vnd.tidal.emu") && type != QLatin1String("application/vnd.tidal.bts")) {
        info.reason = QStringLiteral("unsupported manifest");
        return info;
    }
    const QJsonArray urls = manifest.value("urls").toArray();
    // Only the first address is considered, and strict parsing rejects a malformed one instead of
    // repairing it.
    const QUrl url(urls.isEmpty() ? QString() : textOf(urls.first()), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !common::isFetchAllowed(url)) {
        info.reason = QStringLiteral("no media address");
        return info;
    }
    info.media = url;
    return info;
}

quint64 trackId(const QString& path)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("TIDAL://tracks/([0-9]{1,18})")));
    const QRegularExpressionMatch match = form.match(path);
    return match.hasMatch() ? match.captured(1).toULongLong() : 0;
}

QString urlSegment(const QString& text)
{
    // A dot segment would climb the path once the address is normalised.
    if (text == QLatin1String(".") || text == QLatin1String(".."))
        return QString();
    // A slash is encoded too, "a/b" becoming "a%2Fb", so the text stays a single segment. The
    // encoded form is plain ASCII, which fromLatin1 keeps intact.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString trackPath(quint64 id)
{
    return kPrefix + QString::number(id);
}

} // namespace dj::streaming::tidal
