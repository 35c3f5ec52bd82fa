/*
 * Turns Beatport JSON into the track and playlist records of the application. Catalogue tracks and
 * search results describe the same things under different names and shapes, so each has its own
 * reader, and both fill a BPTrackInfo. Keys become an index, looked up by Camelot code for the
 * catalogue and by name for search results. The functions keep no state between calls apart from
 * the constant table of key names.
 */
#include "services/beatport/BeatportCatalog.h"

#include "core/ConstantsTables.h"
#include "services/beatport/kit/BeatportClient.h"

namespace dj::beatport {

using kit::boolAtKey;
using kit::intAtKey;
using kit::objectAtKey;
using kit::stringAtKey;

namespace {

constexpr int kMaxArtistBytes = 2047;

// Artists cut where their UTF-8 text would pass the byte limit, whole names only.
QString cappedArtists(const QJsonObject& track)
{
    const QStringList names = kit::printTrackArtists(track).split(QStringLiteral(", "), Qt::SkipEmptyParts);
    QString joined;
    int bytes = 0;
    for (int i = 0; i < names.size(); ++i) {
        // The separator counts towards the limit with the name it precedes: "Ann" takes 3 bytes
        // and ", Bob" takes 5, 8 in all. Sizes are measured in UTF-8, where an accented letter
        // takes more than one byte.
        const QString piece = i == 0 ? names.at(i) : QStringLiteral(", ") + names.at(i);
        const int length = int(piece.toUtf8().size());
        // The first name that does not fit ends the list, even if a later one would be short
        // enough. If the very first name is too long, the result is empty.
        if (bytes + length > kMaxArtistBytes)
            break;
        joined += piece;
        bytes += length;
    }
    return joined;
}

} // namespace

const QList<QStringList>& keyNameTable()
{
    // The position of a row is the key index, so rows must not be reordered. Majors take 0 to 11
    // and minors 12 to 23, each rising by semitones from A; C Minor is 12 + 3 = 15. Rows with two
    // names hold the flat and sharp spelling of one key.
    static const QList<QStringList> table {{"A Major"}, {"Bb Major", "A# Major"}, {"B Major"}, {"C Major"},
        {"Db Major", "C# Major"}, {"D Major"}, {"Eb Major", "D# Major"}, {"E Major"}, {"F Major"},
        {"Gb Major", "F# Major"}, {"G Major"}, {"Ab Major", "G# Major"}, {"A Minor"}, {"Bb Minor", "A# Minor"},
        {"B Minor"}, {"C Minor"}, {"Db Minor", "C# Minor"}, {"D Minor"}, {"Eb Minor", "D# Minor"}, {"E Minor"},
        {"F Minor"}, {"Gb Minor", "F# Minor"}, {"G Minor"}, {"Ab Minor", "G# Minor"}};
    return table;
}

int keyIndexForCamelot(qint64 number, const QString& letter)
{
    // The number and letter are joined and compared exactly, so 8 and "A" look for "8A". A
    // lower-case letter matches only if the table has it; no match gives -1.
    const QString code = QString::number(number) + letter;
    for (int i = 0; i < int(dj::camelot_key_name.size()); ++i) {
        if (code == QLatin1String(dj::camelot_key_name[size_t(i)]))
            return i;
    }
    return -1;
}

int keyIndexForName(const QString& name)
{
    const QList<QStringList>& table = keyNameTable();
    for (int i = 0; i < table.size(); ++i) {
        // Either spelling finds the row, so "Bb Major" and "A# Major" both give 1. The comparison
        // is case-sensitive and takes whole names.
        if (table.at(i).contains(name))
            return i;
    }
    return -1;
}

QString yearOfDate(const QString& date)
{
    const QStringList parts = date.split(u'-', Qt::KeepEmptyParts);
    // Only a date of three parts yields a year: "2023-05-12" gives "2023", while "2023-05" gives
    // an empty string. The parts are not checked for being digits.
    return parts.size() == 3 ? parts.first() : QString();
}

dj::dbase::BPTrackInfo readCatalogueTrack(const QJsonObject& track)
{
    dj::dbase::BPTrackInfo info;
    qint64 number = 0;
    // Numbers are assigned only when they could be read, so a missing one leaves the default of
    // BPTrackInfo in place.
    if (intAtKey(track, QStringLiteral("id"), &number))
        info.id = number;
    if (intAtKey(track, QStringLiteral("bpm"), &number))
        info.bpm = float(number);
    if (intAtKey(track, QStringLiteral("length_ms"), &number))
        info.lengthMs = qint32(quint32(quint64(number))); // the low 32 bits
    info.title = stringAtKey(track, QStringLiteral("name"));
    info.mixName = stringAtKey(track, QStringLiteral("mix_name"));
    boolAtKey(track, QStringLiteral("is_available_for_streaming"), &info.isAvailableForStreaming);
    boolAtKey(track, QStringLiteral("tombstoned"), &info.tombstoned);
    info.genre = stringAtKey(objectAtKey(track, QStringLiteral("genre")), QStringLiteral("name"));
    info.year = yearOfDate(stringAtKey(track, QStringLiteral("new_release_date")));
    info.artists = cappedArtists(track);
    const QJsonObject key = objectAtKey(track, QStringLiteral("key"));
    const QString letter = stringAtKey(key, QStringLiteral("camelot_letter"));
    // Without a number or letter the key keeps its default; a pair that is present but unknown
    // sets it to -1.
    if (intAtKey(key, QStringLiteral("camelot_number"), &number) && !letter.isEmpty())
        info.key = keyIndexForCamelot(number, letter);
    const QJsonObject release = objectAtKey(track, QStringLiteral("release"));
    info.release = stringAtKey(release, QStringLiteral("name"));
    info.imageUri = stringAtKey(objectAtKey(release, QStringLiteral("image")), QStringLiteral("uri"));
    return info;
}

dj::dbase::BPTrackInfo readSearchTrack(const QJsonObject& track)
{
    dj::dbase::BPTrackInfo info;
    qint64 number = 0;
    if (intAtKey(track, QStringLiteral("track_id"), &number))
        info.id = number;
    if (intAtKey(track, QStringLiteral("bpm"), &number))
        info.bpm = float(number);
    if (intAtKey(track, QStringLiteral("length"), &number))
        info.lengthMs = qint32(quint32(quint64(number)));
    // Search results carry this flag as a number, where the catalogue has a boolean; anything but
    // 0 means available.
    if (intAtKey(track, QStringLiteral("is_available_for_streaming"), &number))
        info.isAvailableForStreaming = number != 0;
    boolAtKey(track, QStringLiteral("tombstoned"), &info.tombstoned);
    info.title = stringAtKey(track, QStringLiteral("track_name"));
    info.mixName = stringAtKey(track, QStringLiteral("mix_name"));
    info.year = yearOfDate(stringAtKey(track, QStringLiteral("release_date")));
    if (track.contains(QLatin1String("key_name")))
        info.key = keyIndexForName(stringAtKey(track, QStringLiteral("key_name")));
    const QJsonObject release = objectAtKey(track, QStringLiteral("release"));
    info.release = stringAtKey(release, QStringLiteral("release_name"));
    info.imageUri = stringAtKey(release, QStringLiteral("release_image_uri"));
    info.artists = listToString(track.value(QLatin1String("artists")).toArray(), QStringLiteral("artist_name"));
    // Here genre is an array whose names are joined, not the single object that a catalogue track
    // has.
    info.genre = listToString(track.value(QLatin1String("genre")).toArray(), QStringLiteral("genre_name"));
    return info;
}

QString listToString(const QJsonArray& array, const QString& key)
{
    QStringList texts;
    for (const QJsonValue& element : array) {
        const QJsonValue member = element.toObject().value(key);
        // Elements that are not objects, or whose member is missing or not a string, are skipped
        // and leave no empty entry between commas.
        if (member.isString())
            texts << member.toString();
    }
    return texts.join(QStringLiteral(", "));
}

void fillPlaylistListFromJSON(dj::dbase::BPPlaylistList* list, const QJsonArray& array)
{
    if (!list)
        return;
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        qint64 id = -1;
        if (!intAtKey(object, QStringLiteral("id"), &id))
            id = -1;
        // Entries are appended without clearing the list, so successive pages can be gathered in
        // one list. A playlist with no readable id is kept with -1.
        list->items.append({stringAtKey(object, QStringLiteral("name")), id});
    }
}

QString getNextURLFixed(const QString& url, const QString& apiHost)
{
    QString fixed = url;
    if (fixed.startsWith(QLatin1String("https://")))
        fixed.remove(QStringLiteral("https://"));
    if (!apiHost.isEmpty())
        fixed.remove(apiHost + QLatin1String("/v4"));
    return fixed;
}

} // namespace dj::beatport
