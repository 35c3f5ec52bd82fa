#pragma once

// Which files are music tracks and which are playlist files, by name alone.
#include <QFileInfo>
#include <QString>
#include <QStringList>

class QDragMoveEvent;

namespace dj::dbase {

// Playlist file formats; 3 is the library's JSON export, never found by suffix.
enum PlaylistFileFormat : int {
    PLAYLIST_M3U = 0, // "m3u" and "m3u8"
    PLAYLIST_PLS = 1,
    PLAYLIST_XSPF = 2,
    PLAYLIST_JSON = 3,
    PLAYLIST_NONE = 4,
};

// The supported track extensions in their fixed order: the index of a suffix is the file
// kind that tag reading and writing dispatch on (0 "mp3" ... 9 "djs", 10 "djz", 11 "flac").
QStringList getTrackStringList();
// The format of a playlist file from its suffix, compared case-sensitively.
int getFormat(const QFileInfo& file);
// True when the lower-cased suffix of the file name is a supported track extension.
bool isTrack(const QString& path);
// A bare extension without dot, in any case.
bool isSupportedExtension(const QString& extension);
// "*.mp3" ... for listing a folder's audio files; the sample-pack types are left out.
QStringList getTrackExtensionsFilters();
// Playlist suffixes recognised in folders: "m3u", "pls", "xspf".
QStringList getFormatStringList();
// Whether a drag can be dropped on a track target: a streaming service's prefix, a supported
// track file as the first URL, or the program's own track payload.
bool isDataSupported(QDragMoveEvent* event);
// The first free "Playlist_<n>.<extension>" in the home folder's Playlists folder.
QFileInfo newPlaylistFilePath(const QString& extension);

} // namespace dj::dbase
