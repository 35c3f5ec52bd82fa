// The smart-playlist editor with two rules and the track information editor, dark and light,
// for make screenshots.
#include "tools/dialogs/SmartPlaylistDialog.h"
#include "tools/dialogs/SongInfoWidget.h"

#include "../ToolsScreenshots.h"
#include "dbase/FPlaylistDatabase.h"

using namespace dj::dbase;

namespace {

// Gives these pictures a suite name of their own; the theme reset and shoot() come from the base.
class TrackToolsScreenshots : public quvara::test::ToolsScreenshotsFixture
{ };

TEST_F(TrackToolsScreenshots, SmartPlaylistEditorAndTrackInformation)
{
    auto smart = InternalPlaylistPtr::create(PLAYLIST_TYPE_SMART, "#", "Warm-up", QString());
    // The first rule reads as Date Added, "Is in the last", 2, Months, so the picture also shows
    // the unit chooser.
    smart->setSmartPlayPlaylistSetRules({{3, 4, 1, QString("2")}, {4, 0, 0, QString("House")}});
    db()->addPlaylist("#", smart, true);
    const QString path = makeFile(musicFolder() + "/Song.mp3");
    auto track = TrackPtr::create(QFileInfo(path), false, false);
    track->setTag(ColTitle, "Song");
    track->setTag(ColArtist, "Artist");
    track->setTag(ColBpm, "124");
    track->setTag(ColKey, "5");
    track->setTag(ColLength, "200");
    db()->m_allTracksInsert(path, track);

    for (const bool light : {false, true}) {
        // Set before the widgets are built, so that whatever they read from the theme at
        // construction fits; shoot() also takes the picture's name and expected brightness from
        // it.
        dj::global_settings.lightTheme = light;
        dj::SmartPlaylistDialog editor(smart->getFullPath(), true, nullptr);
        ASSERT_EQ(editor.rows().size(), 2);
        shoot(editor, "smart_playlist_editor");
        dj::SongInfoWidget info(nullptr);
        info.setCurrentTrack(track);
        // A fixed size keeps the picture from depending on the widget's own size hint.
        info.resize(420, 640);
        shoot(info, "track_information");
    }
}

} // namespace
