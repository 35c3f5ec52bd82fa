/*
 * Checks the strip of category rows: which rows show, what choosing one sends, and which drags a
 * row takes. The tests build a CategoryList of their own and watch it through its items and signal
 * spies, while the settings live in one object shared by the whole process. They change a setting
 * first and then call setPrepare or updateSettings, which brings the row visibility up to date.
 * Drags are sent as plain Qt events straight to an item, so no window or real pointer is needed.
 */
#include "BrowserFixture.h"

#include "browser/CategoryItem.h"
#include "browser/CategoryList.h"
#include "browser/ExplorerTreeView.h"
#include "core/DragAndDrop.h"
#include "core/global_settings.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>

using namespace dj::dbase;
using dj::view::CategoryItem;
using dj::view::CategoryList;

namespace {

class CategoryListTest : public quvara::test::BrowserFixture
{
protected:
    void TearDown() override
    {
        // The settings object outlives the test, so both switches go back on here; otherwise rows
        // hidden by one test would be missing in the next.
        dj::app_settings::instance().browser.update([](dj::cfg_browser& b) {
            b.showDemos = true;
            b.showHistory = true;
        });
        BrowserFixture::TearDown();
    }
    static void setDemos(bool shown)
    {
        dj::app_settings::instance().browser.update([shown](dj::cfg_browser& b) { b.showDemos = shown; });
    }
    // Sends a drag and its drop to the item; whether the drag was taken.
    static bool drop(CategoryItem& item, QMimeData& mime)
    {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&item, &enter);
        // A refused enter ends the drag, so no drop follows. The result speaks for the enter
        // alone: a drag can be taken and its drop still announce nothing.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&item, &dropped);
        return true;
    }
};

TEST_F(CategoryListTest, RowsFollowTheirSettingsAndDemosShowOnlyWhilePreparing)
{
    CategoryList strip(nullptr, QFont());
    ASSERT_EQ(strip.count(), 13);
    EXPECT_EQ(strip.categoryItem(0)->itemCategory(), CAT_DEMOS);
    EXPECT_EQ(strip.categoryItem(12)->itemCategory(), CAT_FAVORITES);
    EXPECT_EQ(strip.categoryItem(7)->toolTip(), "Tidal");

    struct Case
    {
        bool demos;
        bool prepare;
        bool shown;
    };
    // Row 0 needs both the setting and the prepare state: demos on without preparing hides it, and
    // so does preparing with demos off. The check after updateSettings shows that reading the
    // settings again keeps the prepare state.
    for (const Case c : {Case {true, false, false}, Case {true, true, true}, Case {false, true, false}}) {
        SCOPED_TRACE(std::to_string(c.demos) + std::to_string(c.prepare));
        setDemos(c.demos);
        strip.setPrepare(c.prepare);
        EXPECT_EQ(!strip.item(0)->isHidden(), c.shown);
        strip.updateSettings();
        EXPECT_EQ(!strip.item(0)->isHidden(), c.shown);
    }
    dj::app_settings::instance().browser.update([](dj::cfg_browser& b) { b.showHistory = false; });
    strip.updateSettings();
    EXPECT_TRUE(strip.item(11)->isHidden());
    EXPECT_FALSE(strip.item(12)->isHidden()); // Favorites always shows
}

TEST_F(CategoryListTest, ChoosingARowAnnouncesItsCategoryAndUnknownCategoriesFallBackToTheFirstRow)
{
    CategoryList strip(nullptr, QFont());
    QSignalSpy changed(&strip, &CategoryList::CategoryChanged);
    EXPECT_EQ(strip.getCurrentCategory(), 0);
    EXPECT_EQ(strip.SelectCategory(CAT_PLAYLISTS), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), CAT_PLAYLISTS);
    // This strip has no row for all songs, so the choice lands on row 0, which is the demos row.
    EXPECT_EQ(strip.SelectCategory(CAT_ALL_SONGS), 0);
    EXPECT_EQ(strip.getCurrentCategory(), CAT_DEMOS);
    // An attached tree shows the chosen category.
    dj::view::ExplorerTreeView tree(QFont(), nullptr, 0);
    strip.attachTree(&tree);
    strip.SelectCategory(CAT_HISTORY);
    EXPECT_EQ(tree.rootIndex(), tree.baseIndex(CAT_HISTORY));
    EXPECT_EQ(CategoryItem::getStringForCategory(CAT_NONE), QString());
    EXPECT_EQ(CategoryItem::getStringForCategory(CAT_SERATO), "Serato crates");
}

TEST_F(CategoryListTest, OnlyThePlaylistsEntryTakesDroppedFilesAndTracks)
{
    CategoryList strip(nullptr, QFont());
    QSignalSpy dropped(&strip, &CategoryList::DropOnPlaylists);
    CategoryItem* playlists = strip.categoryItem(1);
    CategoryItem* history = strip.categoryItem(11);
    EXPECT_EQ(playlists->property("dropzone"), QVariant(0));

    const QUrl file = QUrl::fromLocalFile(musicFolder() + "/a.wav");
    QMimeData files;
    files.setUrls({file});
    EXPECT_FALSE(drop(*history, files));
    EXPECT_TRUE(drop(*playlists, files));
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped[0][0].value<QList<QUrl>>(), QList<QUrl>({file}));

    std::unique_ptr<QMimeData> track(dj::getMimeDataForDeck(1, musicFolder() + "/b.wav"));
    EXPECT_TRUE(drop(*playlists, *track));
    ASSERT_EQ(dropped.count(), 2);
    EXPECT_EQ(dropped[1][0].value<QList<QUrl>>(), QList<QUrl>({QUrl::fromLocalFile(musicFolder() + "/b.wav")}));

    // The format is right but the content is no track: the enter is taken by its format, the drop
    // yields no files, and the count stays at 2.
    QMimeData damaged;
    damaged.setData(dj::kDndMimeType, "junk");
    EXPECT_TRUE(drop(*playlists, damaged));
    EXPECT_EQ(dropped.count(), 2);
}

} // namespace
