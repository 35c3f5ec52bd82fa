// Pictures of the browser panel for the screenshot gallery, each checked for content.
#include "BrowserFixture.h"

#include "browser/ExplorerTreeView.h"
#include "browser/browser_view.h"
#include "core/global_settings.h"
#include "dbase/SqlConnections.h"
#include "dbase/models/BrowserModel.h"
#include "dbase/models/BrowserTreeItem.h"

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QSet>
#include <QTest>

#ifndef QUVARA_BROWSER_SHOTS
// Used only when the build names no folder of its own. The path is relative, so the pictures land
// below the directory the test is run from.
#define QUVARA_BROWSER_SHOTS "screenshots/browser"
#endif

namespace {

using namespace dj;
using namespace dj::dbase;
using dj::view::browser_view;

// Takes every picture from one list of thirty tracks. A test builds the panel, brings it into a
// state and passes the panel or one of its child widgets to save, which writes the file and checks
// what was drawn.
class BrowserScreenshots : public quvara::test::BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        // QImage::save creates no folders, so without this every save would fail on a fresh
        // checkout.
        QDir().mkpath(QString::fromLatin1(QUVARA_BROWSER_SHOTS));
        QStringList titles;
        // The numbers are padded to two digits, "Track 01" to "Track 30", so that sorting by text
        // keeps them in numeric order.
        for (int n = 0; n < 30; ++n)
            titles << QStringLiteral("Track %1").arg(n + 1, 2, 10, QLatin1Char('0'));
        list = tracks(titles);
        // The tempo repeats every nine rows, from 118 to 126, and the length grows from 180 to
        // 383, so that neighbouring rows differ.
        for (int n = 0; n < list.size(); ++n) {
            list[n]->setTag(ColBpm, QString::number(118 + n % 9));
            list[n]->setTag(ColLength, QString::number(180 + n * 7));
        }
    }
    void TearDown() override
    {
        panel.reset();
        global_settings.lightTheme = false;
        SqlConnections::watchThread(nullptr);
        BrowserFixture::TearDown();
    }
    // Reads the theme and zoom in force at the time of the call. The row given as 2 is the one
    // whose selection colour is looked for later.
    void build() { panel = shownPanel(list, 2); }
    // Saves the picture and checks that it holds a drawing, not one flat colour.
    QImage save(QWidget* widget, const char* name)
    {
        const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString path = QString::fromLatin1(QUVARA_BROWSER_SHOTS) + "/" + QString::fromLatin1(name) + ".png";
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        QSet<QRgb> colours;
        // Looks at every third pixel in both directions and stops as soon as 16 colours are found,
        // so a normal picture is left early and only a nearly flat one is scanned to the end.
        for (int y = 0; y < image.height() && colours.size() < 16; y += 3)
            for (int x = 0; x < image.width() && colours.size() < 16; x += 3)
                colours.insert(image.pixel(x, y));
        // An EXPECT and not an ASSERT, because a fatal GoogleTest assertion can stand only in a
        // function returning void.
        EXPECT_GE(colours.size(), 16) << name;
        return image;
    }

    QList<TrackPtr> list;
    std::unique_ptr<browser_view> panel;
};

TEST_F(BrowserScreenshots, ListCoverZoomMenuAndTree)
{
    build();
    const QImage dark = save(panel.get(), "list_dark");
    // The headphone group of the tool row, its knobs drawn at their size.
    const auto headphones = [this](const char* name) {
        auto* group = panel->findChild<QWidget*>(QStringLiteral("hHeadphoneControls"));
        // A fatal failure leaves just this lambda, and the test goes on with the next picture.
        ASSERT_NE(group, nullptr);
        save(group, name);
        for (const char* knob : {"cue_mix_slider", "headphones_slider"}) {
            const auto* w = group->findChild<QWidget*>(QString::fromLatin1(knob));
            ASSERT_NE(w, nullptr) << knob;
            EXPECT_TRUE(w->isVisible() && w->size() == QSize(28, 32)) << knob;
        }
    };
    headphones("headphones_dark");
    // The selected row carries the accent colour of the selection.
    const QColor accent(global_settings.browser.get().selectionColor);
    // The rectangle is in viewport coordinates, while the picture covers the whole panel, so its
    // corner is mapped before pixels are read.
    const QRect row = panel->table()->visualRect(panel->table()->model()->index(2, 1));
    const QPoint origin = panel->table()->viewport()->mapTo(panel.get(), row.topLeft());
    int accented = 0;
    for (int x = origin.x(); x < origin.x() + 200 && x < dark.width(); ++x)
        for (int y = origin.y(); y < origin.y() + row.height() && y < dark.height(); ++y)
            if (QColor(dark.pixel(x, y)).rgb() == accent.rgb())
                ++accented;
    EXPECT_GT(accented, 0) << accent.name().toStdString();

    panel->IncreaseTrackListFont();
    panel->IncreaseTrackListFont();
    panel->IncreaseTrackListFont();
    panel->IncreaseTrackListFont();
    // Runs the event loop for a moment so that the new row heights and fonts are laid out before
    // the picture is taken.
    QTest::qWait(20);
    save(panel.get(), "zoom_8");

    panel->toggleCoverMode();
    QTest::qWait(20);
    save(panel.get(), "cover");
    panel->toggleCoverMode();

    panel->table()->selectRow(2);
    QMenu* menu = panel->prepareTrackMenu(CAT_ALL_SONGS);
    ASSERT_NE(menu, nullptr);
    // popup returns at once, where exec would block until the menu closed and leave no chance to
    // take its picture.
    menu->popup(panel->mapToGlobal(QPoint(400, 200)));
    QTest::qWait(50);
    save(menu, "track_menu");
    menu->hide();

    BrowserModel* model = panel->tree()->browserModel();
    if (BrowserTreeItem* finder = model->GetBrowserItemForCategory(CAT_FINDER)) {
        panel->tree()->expand(model->indexOf(finder));
        QTest::qWait(100);
    }
    save(panel.get(), "finder_expanded");

    // The dark panel is destroyed before the zoom and the theme change, so nothing it writes on
    // closing can replace them, and the next one is built with both.
    panel.reset();
    setBrowser("browser-zoom", "4");
    global_settings.lightTheme = true;
    build();
    save(panel.get(), "list_light");
    // The lambda looks the panel up through the fixture on each call, so it works on the new panel
    // as well.
    headphones("headphones_light");
}

} // namespace
