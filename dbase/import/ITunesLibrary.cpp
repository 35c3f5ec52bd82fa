/*
 * Merges one library record into another, repairs playlist parent links, and turns plain records
 * of system-library items into the program's playlists and tracks. readPlaylistElement passes each
 * item to readTrackElement and files the result under the item's location URL. That URL is both
 * the key in the track map and the entry in the playlist's trackKeys, so the two must stay the
 * same text.
 */
#include "dbase/import/ITunesLibrary.h"

#include "dbase/TrackFileTypes.h"

#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVersionNumber>

namespace dj::dbase {

void ItunesLibrary::takeFrom(ItunesLibrary& other, bool replaceAll)
{
    // The three containers move together, so the order, the playlists and the tracks still belong
    // to one another.
    if (replaceAll) {
        playlistOrder = std::move(other.playlistOrder);
        playlists = std::move(other.playlists);
        tracks = std::move(other.tracks);
        return;
    }
    // The order is extended before the playlists go in, while contains() still sees only the old
    // ids. Afterwards no new id would look missing and none would get a place. With ids 1 and 2
    // here and 2 and 3 coming in, only 3 is appended.
    for (qint64 id : std::as_const(other.playlistOrder))
        if (!playlists.contains(id))
            playlistOrder.append(id);
    // insert() replaces the value of a key already present, so a playlist held by both records
    // ends up as the other record's version; the tracks below follow the same rule.
    for (auto it = other.playlists.cbegin(); it != other.playlists.cend(); ++it)
        playlists.insert(it.key(), it.value());
    for (auto it = other.tracks.cbegin(); it != other.tracks.cend(); ++it)
        tracks.insert(it.key(), it.value());
    other.playlistOrder.clear();
    other.playlists.clear();
    other.tracks.clear();
}

void ItunesLibrary::cutParentChains(int maxDepth)
{
    // A cut takes effect at once for the playlists visited later. If A and B are each other's
    // parent, the one visited first becomes top-level and the other keeps its parent. Which comes
    // first depends on the hash's order.
    for (const TrackIdListPtr& playlist : std::as_const(playlists)) {
        if (!playlist || playlist->parentId == -1)
            continue;
        QSet<qint64> seen {playlist->persistentId};
        qint64 parent = playlist->parentId;
        int depth = 0;
        bool cut = false;
        while (parent != -1) {
            const TrackIdListPtr up = playlists.value(parent);
            // The null test comes first because up is dereferenced below. With maxDepth 2, a
            // playlist with two ancestors passes and a third ancestor cuts it.
            if (!up || seen.contains(parent) || ++depth > maxDepth) {
                cut = true;
                break;
            }
            seen.insert(parent);
            parent = up->parentId;
        }
        if (cut)
            playlist->parentId = -1;
    }
}

int starsFromPercent(qint64 value)
{
    if (value <= 0)
        return 0;
    // Adding half a step before the integer division rounds to the nearest star: 49 gives 59 / 20
    // = 2, and 50 gives 60 / 20 = 3. Values above 100 stay at 5.
    return int(std::min<qint64>(5, (value + 10) / 20));
}

bool getSupportsItunesSDK()
{
    return getSupportsItunesSDK(QSysInfo::productType(), QSysInfo::productVersion());
}

bool getSupportsItunesSDK(const QString& productType, const QString& productVersion)
{
    // Qt has reported macOS under either name, depending on its version.
    if (productType != QLatin1String("osx") && productType != QLatin1String("macos"))
        return false;
    // The parts compare as numbers, so 10.9 counts as older than 10.13. Text that does not parse
    // has major version 0 and is refused.
    const QVersionNumber version = QVersionNumber::fromString(productVersion);
    return version.majorVersion() > 10 || (version.majorVersion() == 10 && version.minorVersion() >= 13);
}

void getLibrary(ItunesLibrary& /*library*/, QString& error)
{
    error = QStringLiteral("The system music library is not available on this platform");
}

TrackIdListPtr readPlaylistElement(const MusicLibraryPlaylist& source, QHash<QString, TrackPtr>& tracks)
{
    static const QSet<int> systemKinds {1, 2, 47, 49, 50, 51, 53};
    if (systemKinds.contains(source.distinguishedKind))
        return {};
    auto playlist = TrackIdListPtr::create();
    playlist->name = source.name;
    playlist->persistentId = source.persistentId;
    playlist->folder = source.kind == 3;
    playlist->parentId = source.parentId.value_or(-1);
    for (const MusicLibraryItem& item : source.items) {
        // An item without a track record goes into neither container, so each key this playlist
        // lists is found in the map. An item listed twice is appended twice but has one map entry.
        const TrackPtr track = readTrackElement(item);
        if (!track)
            continue;
        tracks.insert(item.locationUrl, track);
        playlist->trackKeys.append(item.locationUrl);
    }
    return playlist;
}

TrackPtr readTrackElement(const MusicLibraryItem& item)
{
    // The test uses lower case, while the file type tag below keeps the item's own case.
    if (!isSupportedExtension(item.pathExtension.toLower()))
        return {};
    auto track = TrackPtr::create(false);
    const auto date = [](const std::optional<qint64>& seconds) {
        // A missing date becomes second 0 of the epoch, which is a valid QDateTime and not a null
        // one.
        return QDateTime::fromSecsSinceEpoch(seconds.value_or(0));
    };
    track->setTag(ColTitle, item.title);
    track->setTag(ColArtist, item.artistName);
    track->setTag(ColAlbumArtist, item.albumArtistName);
    track->setTag(ColAlbum, item.albumTitle);
    track->setTag(ColYear, QString::number(item.year));
    track->setTag(ColBpm, QString::number(item.beatsPerMinute));
    track->setTag(ColPlayCount, QString::number(item.playCount));
    track->setTag(ColRating, QString::number(starsFromPercent(item.rating)));
    track->setTag(ColAbsolutePath, item.locationPath);
    track->setTag(ColFileType, item.pathExtension);
    track->setTag(ColGenre, item.genre);
    track->setTag(ColFileSize, QString::number(item.fileSize));
    track->setTag(ColLength, QString::number(item.totalTimeMs / 1000));
    track->setTag(ColBitrate, QString::number(item.bitrate));
    track->setTag(ColComment, item.comments);
    const qsizetype slash = item.locationUrl.lastIndexOf(u'/');
    track->setTag(ColFilePath, slash > 0 ? item.locationUrl.left(slash) : QString());
    track->setTag(ColFileName, item.lastPathComponent);
    // The dates are written straight into the record's field, so its mutex is held here.
    QMutexLocker locker(&track->m_mutex);
    track->m_dates[ColLastPlayed] = date(item.lastPlayedDate);
    track->m_dates[ColFirstSeen] = date(item.addedDate);
    track->m_dates[ColFileDate] = date(item.modifiedDate);
    return track;
}

QString getMusicFolderLocation()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::MusicLocation);
    return folders.isEmpty() ? QString() : folders.first();
}

} // namespace dj::dbase
