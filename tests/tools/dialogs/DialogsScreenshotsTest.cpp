// The smart-playlist editor with two rules and the track information editor, dark and light,
// for make screenshots.
#include "tools/dialogs/SmartPlaylistDialog.h"
#include "tools/dialogs/SongInfoWidget.h"

#include "core/global_settings.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LoadedLibraryFixture.h"
#include "support/Gallery.h"

#include <cstdio>

using namespace dj::dbase;

namespace {

class TrackToolsScreenshots : public quvara::test::LoadedLibraryFixture
{
protected:
    void TearDown() override
    {
        dj::global_settings.lightTheme = false;
        LoadedLibraryFixture::TearDown();
    }
};

TEST_F(TrackToolsScreenshots, SmartPlaylistEditorAndTrackInformation)
{
    auto smart = InternalPlaylistPtr::create(PLAYLIST_TYPE_SMART, "#", "Warm-up", QString());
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
        dj::global_settings.lightTheme = light;
        const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
        dj::SmartPlaylistDialog editor(smart->getFullPath(), true, nullptr);
        ASSERT_EQ(editor.rows().size(), 2);
        dj::SongInfoWidget info(nullptr);
        info.setCurrentTrack(track);
        info.resize(420, 640);
        for (auto [widget, name] :
            {std::pair<QWidget*, const char*> {&editor, "smart_playlist_editor"}, {&info, "track_information"}}) {
            widget->show();
            const QImage image = widget->grab().toImage();
            quvara::test::saveToGallery(image, QStringLiteral("%1_%2").arg(QLatin1String(name), theme));
            const double grey = quvara::test::meanGreyLevel(image);
            std::printf("%s %s: mean grey %.1f\n", name, qPrintable(theme), grey);
            EXPECT_GT(grey, 1.0) << "blank " << name;
            // Mostly light in the light theme, mostly dark in the dark one.
            EXPECT_EQ(grey > 128.0, light) << name << " in the wrong theme";
            widget->hide();
        }
    }
}

} // namespace
