// Pictures of the suggestion panel (suggestions and smart-mix plan) and the preparation list
// (rows and the picture a drag of three rows carries), dark and light, for the screenshot
// gallery; each holds a drawing.
#include "MixToolsFixture.h"

#include "support/Gallery.h"
#include "tools/mix/MatchSongList.h"
#include "tools/mix/MatchSongWidget.h"
#include "tools/mix/PrepPlaylistWidget.h"

#include <QSet>
#include <QTest>

using namespace dj;
using namespace dj::dbase;

namespace {

// The helpers here turn widgets and pictures into gallery images, and library() builds the tracks
// that the one test shows.
class TrackToolsScreenshots : public quvara::test::MixToolsFixture
{
protected:
    void TearDown() override
    {
        // The flag is global and the test's last pass leaves it true, so it goes back to dark
        // here, where a failed assertion cannot skip it.
        global_settings.lightTheme = false;
        MixToolsFixture::TearDown();
    }
    void save(QWidget* widget, const QString& name)
    {
        // The wait runs the event loop, so posted layout and paint events are handled before the
        // widget is grabbed.
        QTest::qWait(30);
        saveImage(widget->grab().toImage(), name);
    }
    static void saveImage(const QImage& picture, const QString& name, int minColours = 8)
    {
        const QImage image = picture.convertToFormat(QImage::Format_RGB32);
        quvara::test::saveToGallery(image, name);
        QSet<QRgb> colours;
        // Counting stops once minColours is reached, so the check below compares equal numbers on
        // success. A blank picture has one colour and fails even with the lowest minimum used
        // here, 2.
        for (int y = 0; y < image.height() && colours.size() < minColours; ++y)
            for (int x = 0; x < image.width() && colours.size() < minColours; ++x)
                colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), minColours) << name.toStdString();
    }
    QList<TrackPtr> library()
    {
        const char* titles[] = {"Night Drive", "Low Tide", "Glass City", "Second Sun", "Paper Moon", "Echo Park"};
        const char* artists[] = {"Marlo Vey", "The Quiet Hours", "Sela", "Northbound", "Ivo Karr", "Lumen"};
        QList<TrackPtr> tracks;
        // The values follow from the index, so every run draws the same tracks: the float runs
        // from 120 to 125, and the next argument wraps at 24, giving 0, 5, 10, 15, 20, 1.
        for (int i = 0; i < 6; ++i) {
            const TrackPtr track = add(QStringLiteral("shot%1").arg(i), 120.0f + float(i), (i * 5) % 24, 1 + i);
            track->setTag(ColTitle, QString::fromLatin1(titles[i]));
            track->setTag(ColArtist, QString::fromLatin1(artists[i]));
            tracks << track;
        }
        return tracks;
    }
};

} // namespace

TEST_F(TrackToolsScreenshots, SuggestionPanelAndPreparationList)
{
    const QList<TrackPtr> tracks = library();
    // The keys fall from 10 for the first track to 5 for the sixth. The map iterates in ascending
    // key order, so the first track comes last in it.
    QMultiMap<int, QString> matches;
    for (int i = 0; i < tracks.size(); ++i)
        matches.insert(10 - i, pathOf(tracks[i]));
    db()->setChannelTracks(tracks, 1);
    db()->StartMix(1, true, pathOf(tracks[0]));
    for (const bool light : {false, true}) {
        // Set before the widgets are built, so each pass constructs new ones under its own theme.
        global_settings.lightTheme = light;
        const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
        {
            // The inner scope destroys the panel before the preparation list is created. Both plan
            // and suggestion pictures come from this one panel, with the same matches.
            MatchSongWidget panel(QFont(QStringLiteral("Roboto")), nullptr);
            panel.resize(300, 480);
            panel.show();
            panel.receiveResultsReady(matches);
            save(&panel, QStringLiteral("tools_assistant_%1").arg(theme));
            panel.setWidgetMode(BEHAVIOR_SMART_MIX);
            save(&panel, QStringLiteral("tools_assistant_plan_%1").arg(theme));
        }
        PrepPlaylistWidget prep(QFont(QStringLiteral("Roboto")), nullptr);
        prep.resize(300, 480);
        prep.show();
        save(&prep, QStringLiteral("tools_prep_empty_%1").arg(theme));
        prep.onAddTracksToPrep({pathOf(tracks[2]), pathOf(tracks[0]), pathOf(tracks[4]), pathOf(tracks[1])});
        save(&prep, QStringLiteral("tools_prep_%1").arg(theme));
        saveImage(PrepSongList::dragPixmap({pathOf(tracks[2]), pathOf(tracks[0]), pathOf(tracks[4])}).toImage(),
            QStringLiteral("tools_prep_drag_%1").arg(theme), 2); // a plain picture with its count
    }
}
