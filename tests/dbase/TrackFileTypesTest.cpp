/*
 * Checks which names, extensions and dragged data count as tracks, and how a new playlist file
 * gets its number. The drop and playlist cases use real files and folders under the test home.
 */
#include "support/TestHome.h"
#include "dbase/TrackFileTypes.h"

#include <QDir>
#include <QDragMoveEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

using namespace dj::dbase;

namespace {

// Wraps the data in a drag event because isDataSupported() takes the event. The event does not own
// the data, so callers can keep it on the stack.
bool accepts(QMimeData* mime)
{
    QDragMoveEvent event(QPoint(1, 1), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    return isDataSupported(&event);
}

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(TrackFileTypes, NamesAndFilters)
{
    EXPECT_EQ(getTrackStringList(),
        QStringList({"mp3", "ogg", "aac", "wav", "aiff", "aif", "aifc", "m4a", "wma", "djs", "djz", "flac"}));
    for (const char* track : {"Song.MP3", "song.Mp3", "archive.tar.flac", "pack.djz"})
        EXPECT_TRUE(isTrack(track)) << track;
    // A bare "mp3" is a name without an extension, so it is no track.
    for (const char* other : {"notes.txt", "noextension", "BEATPORT://123", "mp3"})
        EXPECT_FALSE(isTrack(other)) << other;
    EXPECT_TRUE(isSupportedExtension("FLAC"));
    EXPECT_FALSE(isSupportedExtension(".mp3"));

    EXPECT_EQ(getFormat(QFileInfo("mix.m3u")), PLAYLIST_M3U);
    EXPECT_EQ(getFormat(QFileInfo("mix.m3u8")), PLAYLIST_M3U);
    EXPECT_EQ(getFormat(QFileInfo("mix.pls")), PLAYLIST_PLS);
    EXPECT_EQ(getFormat(QFileInfo("mix.xspf")), PLAYLIST_XSPF);
    // Playlist extensions are matched by case, unlike the track names above.
    EXPECT_EQ(getFormat(QFileInfo("mix.M3U")), PLAYLIST_NONE);

    const QStringList filters = getTrackExtensionsFilters();
    // Twelve track extensions less djs and djz leave ten.
    EXPECT_EQ(filters.size(), 10);
    EXPECT_FALSE(filters.contains("*.djs"));
    EXPECT_FALSE(filters.contains("*.djz"));
    EXPECT_EQ(filters.last(), "*.flac");
    EXPECT_EQ(getFormatStringList(), QStringList({"m3u", "pls", "xspf"}));
}

TEST(TrackFileTypes, DropsAndNewPlaylistNames)
{
    const QString home = quvara::test::testHome();
    touch(home + "/a.flac");
    QDir(home).mkpath("folder");

    QMimeData tidal;
    tidal.setText("TIDAL://");
    EXPECT_TRUE(accepts(&tidal));
    QMimeData tidalTrack;
    tidalTrack.setText("TIDAL://123");
    EXPECT_FALSE(accepts(&tidalTrack));

    QMimeData folderFirst;
    folderFirst.setUrls({QUrl::fromLocalFile(home + "/folder"), QUrl::fromLocalFile(home + "/a.flac")});
    // The first URL decides: the same two entries in the opposite order are accepted below.
    EXPECT_FALSE(accepts(&folderFirst));
    QMimeData flacFirst;
    flacFirst.setUrls({QUrl::fromLocalFile(home + "/a.flac"), QUrl::fromLocalFile(home + "/folder")});
    EXPECT_TRUE(accepts(&flacFirst));
    QMimeData internal;
    internal.setData("application/quvara-dnd", "x");
    EXPECT_TRUE(accepts(&internal));

    EXPECT_EQ(newPlaylistFilePath("pls").fileName(), "Playlist_1.pls");
    QDir(home).mkpath("Playlists");
    touch(home + "/Playlists/Playlist_1.pls");
    touch(home + "/Playlists/Playlist_3.pls");
    // Numbers 1 and 3 are taken, so the gap at 2 is filled rather than continuing with 4.
    EXPECT_EQ(newPlaylistFilePath("pls").filePath(), QDir::homePath() + "/Playlists/Playlist_2.pls");
}
