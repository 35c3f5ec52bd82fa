#pragma once

// The iTunes (Music) library as read: playlists by persistent id and tracks by key, plus the
// readers that turn the system music library's objects into these records. The system
// library's objects are given as plain records carrying the properties that are read, so the
// readers work (and are tested) where the system framework is absent.
#include "dbase/Track.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <optional>

namespace dj::dbase {

struct ItunesPlaylist
{
    QString name;
    qint64 persistentId = -1;
    qint64 parentId = -1; // -1 at the top level
    bool folder = false;
    QList<QString> trackKeys; // in playlist order, duplicates kept
};
using TrackIdListPtr = QSharedPointer<ItunesPlaylist>;

struct ItunesLibrary
{
    QList<qint64> playlistOrder; // each id once, in order of first appearance
    QHash<qint64, TrackIdListPtr> playlists;
    QHash<QString, TrackPtr> tracks;
    QMutex lock; // guards the three fields in the importer's shared record

    // Moves the contents of another record in: replacing everything, or adding and replacing
    // entries. Call with lock held.
    void takeFrom(ItunesLibrary& other, bool replaceAll);
    // Cuts parent chains that loop or run deeper than maxDepth: such a playlist becomes a
    // top-level one, as does one whose parent is missing. Call with lock held.
    void cutParentChains(int maxDepth);
};

// One media item of the system music library, with the properties the reader takes.
struct MusicLibraryItem
{
    QString locationPath; // the location URL's path
    QString pathExtension; // in the file name's case
    QString locationUrl; // the location URL as text
    QString lastPathComponent;
    QString title;
    QString artistName;
    QString albumTitle;
    QString albumArtistName;
    quint32 year = 0;
    quint32 beatsPerMinute = 0;
    quint32 playCount = 0;
    qint32 rating = 0; // 0-100
    std::optional<qint64> lastPlayedDate; // seconds since the epoch; none when never played
    QString genre;
    quint64 fileSize = 0;
    quint64 totalTimeMs = 0;
    std::optional<qint64> addedDate;
    quint32 bitrate = 0;
    QString comments;
    std::optional<qint64> modifiedDate;
};

// One playlist of the system music library.
struct MusicLibraryPlaylist
{
    int distinguishedKind = 0;
    QString name;
    qint64 persistentId = 0;
    int kind = 0; // 3: a folder
    std::optional<qint64> parentId;
    QList<MusicLibraryItem> items;
};

// A rating of 0-100 as the library's 0-5 stars: the nearest star, halves up.
int starsFromPercent(qint64 value);

// Whether the system music library framework can be used: macOS 10.13 or later.
bool getSupportsItunesSDK();
bool getSupportsItunesSDK(const QString& productType, const QString& productVersion);

// Reads the system music library into the record; on this platform there is none, so it only
// sets the error text and leaves the record as it was.
void getLibrary(ItunesLibrary& library, QString& error);

// The program's playlist record for a system playlist, adding its tracks to the map; null for
// the system's own lists.
TrackIdListPtr readPlaylistElement(const MusicLibraryPlaylist& playlist, QHash<QString, TrackPtr>& tracks);
// The program's track record for a system media item; null when its file type is not a track's.
TrackPtr readTrackElement(const MusicLibraryItem& item);

// The first music folder the system reports, or empty.
QString getMusicFolderLocation();

} // namespace dj::dbase

Q_DECLARE_METATYPE(dj::dbase::TrackIdListPtr)
