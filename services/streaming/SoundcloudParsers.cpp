/*
 * Reads JSON answers leniently and builds track and playlist pages from them. A field that is
 * missing or of the wrong type becomes an empty value instead of an error, and only a body without
 * a non-empty root object leaves a page invalid. For each track, parseTracks goes through keyIndex
 * for the musical key and trackPath for the pseudo-path; trackReference later turns such a path
 * back into the id part of a request.
 */
#include "services/streaming/SoundcloudParsers.h"

#include "core/ConstantsTables.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace dj::streaming::soundcloud {

const QStringList kFreePlaylists = {
    QStringLiteral("soundcloud:playlists:962904907"),
    QStringLiteral("soundcloud:playlists:961442758"),
    QStringLiteral("soundcloud:playlists:961512502"),
    QStringLiteral("soundcloud:playlists:961513921"),
};

namespace {

QJsonObject objectOf(const QJsonValue& value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

QString textOf(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString();
}

// Runs of whitespace in the key table become one space, since keyIndex compares whole names and
// its own texts carry a single space after the note. Built once, on first use.
const QStringList& collapsedKeyNames()
{
    static const QStringList names = [] {
        QStringList list;
        static const QRegularExpression spaces(QStringLiteral("\\s+"));
        for (const char* name : dj::key_name)
            list << QString::fromLatin1(name).replace(spaces, QStringLiteral(" "));
        return list;
    }();
    return names;
}

// The item of a stream entry of the kind (posted or reposted); empty for other entries.
QJsonObject streamEntry(const QJsonObject& entry, const char* kind)
{
    const QString type = textOf(entry.value("entry_type"));
    const QString plain = QLatin1String(kind);
    // A repost counts like a post: for the kind "track" both "track" and "track:repost" pass.
    if (type != plain && type != plain + QLatin1String(":repost"))
        return {};
    return objectOf(entry.value("item"));
}

QJsonObject documentObject(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isObject() ? document.object() : QJsonObject();
}

} // namespace

int keyIndex(const QString& text)
{
    QString key = text;
    // The flats are respelled before the last replacement because their patterns include the
    // colon. "Gb:maj" becomes "F# maj" and "C:min" becomes "C min"; the result is then compared
    // without regard to case.
    key.replace(QLatin1String("Bb:"), QLatin1String("A# "))
        .replace(QLatin1String("Eb:"), QLatin1String("D# "))
        .replace(QLatin1String("Ab:"), QLatin1String("G# "))
        .replace(QLatin1String("Db:"), QLatin1String("C# "))
        .replace(QLatin1String("Gb:"), QLatin1String("F# "))
        .replace(u':', u' ');
    const QStringList& names = collapsedKeyNames();
    for (int k = 0; k < names.size(); ++k) {
        if (names[k].compare(key, Qt::CaseInsensitive) == 0)
            return k;
    }
    return -1;
}

QString trackPath(const QJsonObject& track, const QString& endpoint, bool free)
{
    QString media = textOf(track.value("media_href"));
    if (media.isEmpty())
        media = textOf(track.value("stream_url"));
    if (media.isEmpty()) {
        const QString urn = textOf(track.value("urn"));
        if (!urn.isEmpty())
            media = QString(urn).remove(QLatin1String("soundcloud:")).replace(u':', u'/');
        else
            media = QStringLiteral("tracks/") + QString::number(track.value("id").toInt(0));
    }
    // This has to precede the colon replacement, which would alter the colons so that the prefix
    // no longer matched. The endpoint followed by "tracks/soundcloud:tracks:42/play" shrinks to
    // "tracks:42/play", then to "tracks/42".
    if (!endpoint.isEmpty())
        media.remove(endpoint + QLatin1String("tracks/soundcloud:"));
    media.remove(QLatin1String("/play")).replace(u':', u'/');
    return (free ? kFreePrefix : kPrefix) + media;
}

TrackPage parseTracks(const QByteArray& body, const QString& endpoint)
{
    TrackPage page;
    const QJsonObject root = documentObject(body);
    if (root.isEmpty())
        return page;
    page.valid = true;
    QJsonArray items;
    QString album, albumArtist;
    // An answer without "collection" is read as a single playlist, whose title and owner become
    // album and album artist of its tracks. In a collection both tags stay empty.
    const bool playlist = !root.contains("collection");
    if (!playlist) {
        items = root.value("collection").toArray();
    } else {
        items = root.value("tracks").toArray();
        album = textOf(root.value("title"));
        albumArtist = textOf(objectOf(root.value("user")).value("username"));
    }
    const bool free = kFreePlaylists.contains(textOf(root.value("urn")));
    // Counted before the loop skips anything, so that a page whose entries were all skipped still
    // differs from an empty one for the paging.
    page.items = int(items.size());
    for (const QJsonValue& item : items) {
        QJsonObject object = objectOf(item);
        if (object.isEmpty())
            continue;
        if (object.contains("entry_type") && (object = streamEntry(object, "track")).isEmpty())
            continue;
        auto track = dbase::TrackPtr::create(false);
        track->setTag(dbase::ColAlbum, album);
        track->setTag(dbase::ColAlbumArtist, albumArtist);
        track->setTag(dbase::ColTitle, textOf(object.value("title")));
        const QJsonObject user = objectOf(object.value("user"));
        if (!user.isEmpty())
            track->setTag(dbase::ColArtist, textOf(user.value("username")));
        const QJsonObject analysis = objectOf(object.value("audio_analysis"));
        // Once audio_analysis is present, BPM and key come from it alone, without falling back to
        // the outer fields.
        const double bpm = analysis.isEmpty() ? object.value("bpm").toDouble() : analysis.value("bpm").toDouble();
        track->setTag(dbase::ColBpm, QString::number(bpm, 'g', 6));
        const int key = keyIndex(analysis.isEmpty() ? textOf(object.value("key_signature"))
                                                    : textOf(analysis.value("key")));
        if (key >= 0)
            track->setTag(dbase::ColKey, QString::number(key));
        // Whole seconds, rounded down: 215900 ms gives 215, and a negative duration gives 0.
        const qint64 durationMs = object.value("duration").toInteger(0);
        track->setTag(dbase::ColLength, QString::number(qMax<qint64>(durationMs, 0) / 1000));
        track->setTag(dbase::ColGenre, textOf(object.value("genre")));
        track->setTag(dbase::ColComment, textOf(object.value("description")));
        track->setTag(dbase::ColCoverImage, textOf(object.value("artwork_url")));
        track->setSoundcloudPaths(trackPath(object, endpoint, free));
        const int year = object.value("release_year").toInt(0);
        if (year != 0)
            track->setTag(dbase::ColYear, QString::number(year));
        const QString store = textOf(object.value("purchase_url"));
        if (!store.isEmpty())
            track->setStores({{QStringLiteral("SoundCloud Store"), store}});
        page.tracks << track;
    }
    if (root.contains("next_href")) {
        // Set by the mere presence of the key: a null next_href still gives true with an empty
        // address, which the caller has to check.
        page.hasNext = true;
        page.nextHref = textOf(root.value("next_href"));
    }
    return page;
}

PlaylistPage parsePlaylists(const QByteArray& body, bool streamKind)
{
    PlaylistPage page;
    const QJsonObject root = documentObject(body);
    if (root.isEmpty())
        return page;
    page.valid = true;
    const QJsonArray items = root.value("collection").toArray();
    page.items = int(items.size());
    for (const QJsonValue& item : items) {
        QJsonObject object = objectOf(item);
        if (object.isEmpty())
            continue;
        if (streamKind && (object = streamEntry(object, "playlist")).isEmpty())
            continue;
        page.playlists.append({textOf(object.value("title")), textOf(object.value("urn"))});
    }
    return page;
}

QString trackReference(const QString& path)
{
    static const QRegularExpression form(QStringLiteral("^SOUNDCLOUD://(?:free/)?tracks/([0-9]{1,20})$"));
    const QRegularExpressionMatch match = form.match(path);
    return match.hasMatch() ? QStringLiteral("tracks:") + match.captured(1) : QString();
}

bool isFreePath(const QString& path)
{
    return path.startsWith(kFreePrefix);
}

} // namespace dj::streaming::soundcloud
