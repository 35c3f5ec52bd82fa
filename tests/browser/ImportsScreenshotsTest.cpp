// Pictures of the library check panel, the relocation panel and the tree with the other
// programs' collections, dark and light, for the screenshot gallery; each holds a drawing.
#include "BrowserFixture.h"

#include "browser/BrowserPrompts.h"
#include "browser/CheckLibWidget.h"
#include "browser/ExplorerTreeView.h"
#include "browser/RelocateWidget.h"
#include "browser/browser_view.h"
#include "core/global_settings.h"
#include "dbase/AnalizeDatabaseThread.h"
#include "dbase/SqlConnections.h"
#include "dbase/import/ITunesLibrary.h"
#include "dbase/import/ImportWorkers.h"
#include "dbase/models/BrowserModel.h"
#include "dbase/models/BrowserTreeItem.h"
#include "support/Gallery.h"

#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QStackedWidget>
#include <QTest>

namespace {

using namespace dj;
using namespace dj::dbase;
using dj::view::browser_view;

// Both tests set up one library, then loop over dark and light: build() makes a fresh panel for
// the theme, save() grabs it, and the panel is destroyed before the next round.
class ImportsScreenshots : public quvara::test::BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        ImportWorkers::install();
    }
    void TearDown() override
    {
        // The panel goes before the base fixture is torn down, so no widget outlives the set-up it
        // was built on.
        panel.reset();
        // The theme is a global setting, so a light run would otherwise carry over into later
        // tests in the same process.
        global_settings.lightTheme = false;
        SqlConnections::watchThread(nullptr);
        BrowserFixture::TearDown();
        LibraryServices::setWorkers(nullptr);
    }
    // The theme is set before the constructor runs, so the widgets are made under it. Assigning to
    // panel destroys an old one only after the new one is built, which is why the loops reset it
    // first.
    void build(bool light)
    {
        global_settings.lightTheme = light;
        panel = std::make_unique<browser_view>(nullptr, QStringLiteral("default;Roboto,9,-1,5,50,0,0,0,0,0;#000000"));
        panel->resize(1200, 480);
        panel->show();
        QTest::qWait(50);
    }
    // Saves the picture and checks that it is not blank.
    void save(QWidget* widget, const QString& name)
    {
        // Lets the event loop handle pending layout and paint events before the grab.
        QTest::qWait(30);
        const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Saved ahead of the check, so a picture that fails it can still be looked at.
        quvara::test::saveToGallery(image, name);
        QSet<QRgb> colours;
        // Samples every second pixel in both directions and stops at the eighth distinct colour; a
        // plain 1200 by 480 image costs at most 600 * 240 = 144000 lookups.
        for (int y = 0; y < image.height() && colours.size() < 8; y += 2)
            for (int x = 0; x < image.width() && colours.size() < 8; x += 2)
                colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), 8) << name.toStdString();
    }
    std::unique_ptr<browser_view> panel;
};

TEST_F(ImportsScreenshots, CheckAndRelocationPanels)
{
    QList<TrackPtr> list = tracks({"one", "two", "three", "four"});
    for (int i = 0; i < list.size(); ++i) {
        list[i]->m_tagsRead = true;
        // Track "one" stays without analysis, while the other three get it.
        if (i > 0)
            analysed(list[i]);
        db()->m_allTracksInsert(list[i]->getTag(ColAbsolutePath), list[i]);
    }
    // The file of "four" is deleted after its insertion, so the library holds an entry whose file
    // is gone.
    QFile::remove(list[3]->getTag(ColAbsolutePath));
    for (const bool light : {false, true}) {
        const QString theme = light ? "light" : "dark";
        build(light);
        panel->checkLib();
        auto* check = panel->checkLibWidget();
        // A thread that has not started is also not running, so the label must show as well before
        // the check counts as done.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !check->jobThread()->isRunning() && check->form().label_33->isVisibleTo(check); }, 30000));
        save(panel.get(), "imports_check_panel_" + theme);
        // The working state is set by hand with no job running, so the text and the 40 stay put
        // for the picture.
        check->SetWorkingLabels(JOB_ANALYZE);
        check->form().status->setText("Analyzing three.wav");
        check->form().progressBar->setValue(40);
        save(panel.get(), "imports_check_panel_working_" + theme);

        panel->table()->selectAll();
        // Stands in for the folder prompt, so no dialog waits for a user; the empty string is the
        // cancelled answer.
        dj::view::BrowserPrompts::instance().chooseFolder = [](const QString&, const QString&) { return QString(); };
        panel->RelocateTrack(); // cancelled: the panel is made, the track page shows again
        auto* relocate = panel->relocateWidget();
        ASSERT_TRUE(relocate);
        panel->pages()->setCurrentWidget(relocate);
        relocate->form().working->setText("Working... succeeded to relocate 1 track(s) of 4");
        relocate->form().folder->setText(QDir::homePath() + "/Music/House");
        save(panel.get(), "imports_relocation_panel_" + theme);
        // The replaced prompt lives in a shared instance and would outlast this panel.
        dj::view::BrowserPrompts::reset();
        panel.reset();
    }
}

TEST_F(ImportsScreenshots, TreeWithTheCollections)
{
    auto rbFolder = InternalPlaylistPtr::create(PLAYLIST_TYPE_FOLDER, "#", "Club", QString());
    // The parent path joins the folder's own path and name: "#" and "Club" give "#/Club", which
    // puts "Friday" inside "Club".
    auto rbList = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#/Club", "Friday", QString());
    auto crate = InternalPlaylistPtr::create(PLAYLIST_TYPE_SERATO_CRATE, "#", "Warm up", QString());
    const QList<TrackPtr> list = tracks({"a", "b"});
    db()->setRb(list, {rbFolder, rbList});
    db()->setSeratoCrate(list, {crate});
    const QString plist = getMusicFolderLocation() + "/iTunes/iTunes Music Library.xml";
    QDir().mkpath(QFileInfo(plist).absolutePath());
    QFile file(plist);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Tracks</key><dict/>"
               "<key>Playlists</key><array><dict><key>Name</key><string>Road trip</string>"
               "<key>Playlist Persistent ID</key><string>B1</string></dict></array></dict></plist>");
    // Closing flushes the buffered XML to disk before a panel is built.
    file.close();
    global_settings.browser.update([](cfg_browser& b) { b.showItunes = b.showRb = b.showSeratocrate = true; });
    for (const bool light : {false, true}) {
        build(light);
        BrowserModel* model = panel->tree()->browserModel();
        for (int category : {CAT_ITUNES, CAT_REKORDBOX, CAT_SERATO}) {
            panel->tree()->ReceiveCategoryChanged(category);
            QTest::qWait(800);
            if (BrowserTreeItem* node = model->GetBrowserItemForCategory(category)) {
                panel->tree()->expandAll();
                QTest::qWait(200);
                Q_UNUSED(node);
            }
            // Gives names such as imports_tree_itunes_dark, six pictures over both themes.
            const char* name = category == CAT_ITUNES ? "itunes" : category == CAT_REKORDBOX ? "rekordbox" : "serato";
            save(panel.get(), QString("imports_tree_%1_%2").arg(name, light ? "light" : "dark"));
        }
        panel.reset();
    }
}

} // namespace
