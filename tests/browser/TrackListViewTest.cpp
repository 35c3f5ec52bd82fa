// The track table: its column settings, sorting, keys, selection and content by category.
#include "BrowserFixture.h"

#include "core/DragAndDrop.h"
#include "dbase/models/TrackHeaderView.h"
#include "dbase/models/TrackItemEditor.h"
#include "dbase/models/TrackItemPainter.h"

#include <QMimeData>

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

namespace {

using namespace dj::dbase;
using dj::view::TrackListView;
using TrackListViewTest = quvara::test::BrowserFixture;

// Builds a table with no call to UpdateView, so the layout and the written settings checked here
// come from construction alone. A stored setting reads visibility, position, width: "1  8 232" is
// shown, at place 8, 232 pixels wide.
TEST_F(TrackListViewTest, FirstStartShowsDefaultColumnsAtOnceAndWritesEverySetting)
{
    TrackListView table;
    // The rewrite keeps the doubled blank of a defaulted visibility.
    EXPECT_EQ(column(ColTitle), "1  8 232");
    // A hidden column keeps a place and a width too, so it has somewhere to appear once it is
    // shown.
    EXPECT_EQ(column(ColPreview), "0  16 232");
    for (int n = 0; n < dj::TRACK_COLUMN_COUNT; ++n)
        EXPECT_FALSE(column(n).isEmpty()) << n;
    EXPECT_EQ(db()->m_columnOrder.size(), dj::TRACK_COLUMN_COUNT);
    EXPECT_FALSE(table.isColumnHidden(ColTitle));
    EXPECT_FALSE(table.isColumnHidden(ColBpm));
    EXPECT_TRUE(table.isColumnHidden(ColPreview));
    EXPECT_TRUE(table.isColumnHidden(ColPlaylistPosition)); // no playlist is current
    // The header has to agree with the stored text: place 8 in "1  8 232" becomes visual index 8.
    EXPECT_EQ(table.horizontalHeader()->visualIndex(ColTitle), 8);
    EXPECT_EQ(table.horizontalHeader()->visualIndex(ColArtist), 9);

    // The next start reads what was written: same layout.
    TrackListView again;
    // The first table is still alive at this point, so the second one cannot depend on anything
    // saved when a table is destroyed.
    EXPECT_FALSE(again.isColumnHidden(ColTitle));
    EXPECT_EQ(again.horizontalHeader()->visualIndex(ColTitle), 8);
}

TEST_F(TrackListViewTest, ColumnSettingsOfOddShapesFallBack)
{
    struct Case
    {
        const char* stored;
        int position;
        int width;
        int visible;
    };
    // Blanks in a row count as one separator. A missing position falls back to the column's own
    // number, while an unreadable one such as "x" gives 0. The width falls back to 100 when it is
    // missing, zero or followed by a fourth part: "1 5 80 9" keeps place 5 but loses its 80. An
    // unreadable visibility counts as hidden.
    const Case cases[] = {
        {"1", ColGenre, 100, 1},
        {"1 5", 5, 100, 1},
        {"1 5 0", 5, 100, 1},
        {"1 5 80 9", 5, 100, 1},
        {"1   5   80", 5, 80, 1},
        {"junk 5 80", 5, 80, 0},
        {"1 x 80", 0, 80, 1},
    };
    for (const Case& c : cases) {
        // Gives all columns a complete setting first, so that the odd one stored next is the sole
        // difference. Both steps must come before the table is built, because it reads the
        // settings while being constructed.
        for (int n = 0; n < dj::TRACK_COLUMN_COUNT; ++n)
            setBrowser(QStringLiteral("SHOWCOL%1").arg(n), QStringLiteral("0 %1 50").arg(n));
        setBrowser(QStringLiteral("SHOWCOL%1").arg(ColGenre), c.stored);
        TrackListView table;
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(db()->m_columnOrder[ColGenre], c.position);
        EXPECT_EQ(table.columnWidths()[ColGenre], c.width);
        EXPECT_EQ(table.columnVisibility()[ColGenre], c.visible);
        // Nothing was missing, so nothing is rewritten.
        EXPECT_EQ(column(ColGenre), c.stored);
    }

    // Every column claiming the same place: the visible ones still show, each in a place.
    for (int n = 0; n < dj::TRACK_COLUMN_COUNT; ++n)
        setBrowser(QStringLiteral("SHOWCOL%1").arg(n), QStringLiteral("1 5 80"));
    TrackListView table;
    // A set drops duplicates, so four entries at the end mean four different visual places,
    // although all the columns asked for place 5.
    QSet<int> places;
    for (int n : {ColTitle, ColArtist, ColBpm, ColGenre}) {
        EXPECT_FALSE(table.isColumnHidden(n)) << n;
        places.insert(table.horizontalHeader()->visualIndex(n));
    }
    EXPECT_EQ(places.size(), 4);
}

TEST_F(TrackListViewTest, ColumnsNewToOldSettingsTakeTheirDefaultPlacesWithoutMovingOthers)
{
    // Stores settings for columns 0 to 35 and leaves the later ones without any. Each stored place
    // equals the column's number, so a shift caused by the newcomers would show up in the loop
    // below.
    for (int n = 0; n < 36; ++n)
        setBrowser(QStringLiteral("SHOWCOL%1").arg(n), QStringLiteral("1 %1 60").arg(n));
    TrackListView table;
    for (int n = 0; n < 36; ++n)
        EXPECT_EQ(db()->m_columnOrder[n], n) << n;
    EXPECT_EQ(db()->m_columnOrder[ColLyrics], 36);
    EXPECT_EQ(db()->m_columnOrder[ColWriter], 37);
    EXPECT_EQ(db()->m_columnOrder[ColPublisher], 38);
    // The added column is written hidden, at place 36 and with width 0, with the doubled blank of
    // a defaulted visibility. The title's own setting keeps its single blanks and its values.
    EXPECT_EQ(column(ColLyrics), "0  36 0");
    EXPECT_EQ(column(ColTitle), "1 0 60");
}

TEST_F(TrackListViewTest, HeaderMenuNeverHidesTheLastColumnAndResizesStoreOnlyResizableColumns)
{
    // Leaves the title as the one visible column, which is the state in which hiding it has to be
    // refused.
    for (int n = 0; n < dj::TRACK_COLUMN_COUNT; ++n)
        setBrowser(QStringLiteral("SHOWCOL%1").arg(n), QStringLiteral("%1 %2 120").arg(n == ColTitle ? 1 : 0).arg(n));
    TrackListView table;
    QAction* title = nullptr;
    QAction* artist = nullptr;
    // An action that carries no data reads as 0, which is also the title column's number. The
    // check for isCheckable keeps such an entry, a separator for instance, from being taken for
    // the title's.
    for (QAction* a : table.headerMenu()->actions()) {
        if (a->data().toInt() == ColTitle && a->isCheckable())
            title = a;
        if (a->data().toInt() == ColArtist && a->isCheckable())
            artist = a;
    }
    ASSERT_TRUE(title && artist);
    EXPECT_EQ(table.headerMenu()->actions().size(), 33); // renumber, separator, 31 columns
    // Triggering a checkable action clears its check mark first, so the table has to set it again
    // as well as keep the column visible.
    title->trigger();
    EXPECT_TRUE(title->isChecked());
    EXPECT_FALSE(table.isColumnHidden(ColTitle));
    artist->trigger();
    EXPECT_FALSE(table.isColumnHidden(ColArtist));
    EXPECT_TRUE(column(ColArtist).startsWith("1 1 "));

    const QString bpm = column(ColBpm);
    table.horizontalHeader()->resizeSection(ColBpm, 99);
    // The BPM column is hidden here, and Qt merely remembers a new size for a hidden section
    // without signalling it. Calling the handler directly makes sure that it runs, and the stored
    // text must still be unchanged.
    table.OnHeaderSectionResized(ColBpm, 60, 99);
    EXPECT_EQ(column(ColBpm), bpm);
    // The same handler does store a width for the title: "1 0 120" becomes "1 0 300", with
    // visibility and place untouched.
    table.OnHeaderSectionResized(ColTitle, 232, 300);
    EXPECT_EQ(column(ColTitle), "1 0 300");
}

TEST_F(TrackListViewTest, ControlClickAddsASortColumnAndTheSelectionFollowsItsTracks)
{
    TrackListView table;
    // The two tracks titled "a" have different artists, and the artist order 1, 2, 3, 9 gives c,
    // b, a, a, so a sort by artist can be told from a sort by title.
    auto list = tracks({"b", "a", "c", "a"});
    list[0]->setTag(ColArtist, "2");
    list[1]->setTag(ColArtist, "9");
    list[2]->setTag(ColArtist, "1");
    list[3]->setTag(ColArtist, "3");
    show(table, list);
    ASSERT_EQ(table.model()->rowCount(), 4);
    table.selectRow(2);
    // Remembers the selected track by path, since its row number changes with each sort.
    const QString cPath = table.model()->index(2, 0).data(kPathRole).toString();

    table.sortByColumn(ColTitle);
    ASSERT_EQ(table.storedIndicators().size(), 1);
    if (table.storedIndicators()[0].second == Qt::DescendingOrder)
        table.sortByColumn(ColTitle); // a click flips a column that already sorted
    EXPECT_EQ(shownTitles(table), QStringList({"a", "a", "b", "c"}));
    // What a Ctrl-click hands the header.
    table.header()->setSortIndicator(ColArtist, true);
    // The header now holds title and artist, and passing its list on keeps both. Artist comes
    // second, so it decides between rows with equal titles.
    table.sortByIndicators(table.header()->getSortIndicators());
    ASSERT_EQ(table.storedIndicators().size(), 2);
    EXPECT_EQ(table.storedIndicators()[1], SortIndicator(ColArtist, Qt::AscendingOrder));
    table.sortByColumn(ColArtist); // no modifier: replaces
    ASSERT_EQ(table.storedIndicators().size(), 1);
    // The direction a plain click picks is not fixed here, so the expected order is chosen from
    // the stored one: ascending by artist gives c, b, a, a and descending the reverse.
    const bool up = table.storedIndicators()[0].second == Qt::AscendingOrder;
    EXPECT_EQ(shownTitles(table), up ? QStringList({"c", "b", "a", "a"}) : QStringList({"a", "a", "b", "c"}));
    ASSERT_EQ(table.selectedRows().size(), 1);
    EXPECT_EQ(table.GetSelectedIndexes().first().data(kPathRole).toString(), cPath);

    EXPECT_TRUE(TrackListView::IsSortingByListOrderDescending({{ColPlaylistPosition, Qt::DescendingOrder}}));
    // A second sort column is enough to make this false, even when the playlist position comes
    // first.
    EXPECT_FALSE(TrackListView::IsSortingByListOrder({{ColPlaylistPosition, Qt::AscendingOrder}, {ColTitle, Qt::AscendingOrder}}));
}

TEST_F(TrackListViewTest, DeleteCollapsesToTheTopRowAndReturnDoesNothing)
{
    TrackListView table;
    show(table, tracks({"a", "b", "c", "d"}));
    // Selects the lower row first, so the row left after Delete is the topmost one and not merely
    // the first one selected. The Select flag adds to the selection, where selectRow would replace
    // it.
    table.selectionModel()->select(table.model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.selectionModel()->select(table.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(&table, Qt::Key_Return);
    EXPECT_EQ(table.selectedRows().size(), 2);
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_EQ(table.selectedRows(), QList<int>({1}));
    // The key changes the selection alone: all four tracks are still in the model.
    EXPECT_EQ(table.model()->rowCount(), 4);
}

TEST_F(TrackListViewTest, CategoriesDecideTheDemoStoresAndNumberColumns)
{
    TrackListView table;
    struct Case
    {
        int category;
        bool isNew;
        bool stores;
    };
    // One table goes through all four categories, so a column shown for 72 must be hidden again
    // for 76.
    for (const Case& c : {Case {72, true, true}, Case {76, false, false}, Case {80, false, true}, Case {20, false, false}}) {
        table.UpdateView(QString(), CATEGORY(c.category), {});
        EXPECT_EQ(!table.isColumnHidden(ColIsNew), c.isNew) << c.category;
        EXPECT_EQ(!table.isColumnHidden(ColStores), c.stores) << c.category;
    }
    auto list = tracks({"x", "y", "z"});
    table.UpdateView(QString(), CATEGORY(183), QVariant::fromValue(list));
    EXPECT_FALSE(table.isColumnHidden(ColPlaylistPosition));
    // Showing the list writes positions into the tracks themselves, counted from 1, so the third
    // track gets "3".
    EXPECT_EQ(list[2]->getTag(ColPlaylistPosition), "3");
    table.UpdateView(QString(), CATEGORY(58), {});
    EXPECT_EQ(table.model()->rowCount(), 0);
    EXPECT_TRUE(table.isColumnHidden(ColPlaylistPosition));
}

TEST_F(TrackListViewTest, WheelLockKeepsTheShownCategoryButRemembersTheRequest)
{
    TrackListView table;
    show(table, tracks({"a", "b"}));
    table.disableWheel();
    table.UpdateView("again", CATEGORY(178), {});
    // The request for category 178 carries no tracks, yet the two rows stay because of the lock.
    EXPECT_EQ(table.model()->rowCount(), 2);
    table.UpdateView(QString(), CATEGORY(58), {});
    // Category 58 empties the table even though nothing has lifted the lock in between.
    EXPECT_EQ(table.model()->rowCount(), 0);
}

TEST_F(TrackListViewTest, ProgressRowsEndAtExactlyOneHundred)
{
    TrackListView table;
    table.updateProgress("/a.mp3", 50.0f, dj::ProgressStyle_enum(1));
    table.updateProgress("/b.mp3", 99.9f, dj::ProgressStyle_enum(1));
    // NaN compares unequal to every number, so it never counts as 100 and its row stays. That is
    // also why the check below uses isnan instead of comparing values.
    table.updateProgress("/c.mp3", std::nanf(""), dj::ProgressStyle_enum(0));
    table.updateProgress("/a.mp3", 100.0f, dj::ProgressStyle_enum(1));
    EXPECT_FALSE(table.progressRows().contains("/a.mp3"));
    EXPECT_FLOAT_EQ(table.progressRows().value("/b.mp3").second, 99.9f);
    EXPECT_TRUE(std::isnan(table.progressRows().value("/c.mp3").second));
    // Runs with 99.9 and NaN still pending. No result is checked: the call just has to get through
    // such values.
    table.updateIfNeeded();
}

TEST_F(TrackListViewTest, EditsReachTheLibraryRecord)
{
    TrackListView table;
    auto list = tracks({"a"});
    db()->AppendTrack(list[0]->getTag(ColAbsolutePath));
    // The table is given the library's own record and not the track from the list, so an edit made
    // through the table can be read back from it.
    const TrackPtr stored = db()->m_allTracksValue(list[0]->getTag(ColAbsolutePath));
    ASSERT_TRUE(stored);
    show(table, {stored});
    QSignalSpy info(&table, &TrackListView::updateTrackInfo);
    QSignalSpy finished(&table, &TrackListView::finishEdit);
    // Emitting the delegate's signal takes the place of a finished cell edit, without opening an
    // editor.
    emit table.GetTrackItemDelagate()->setTag(table.model()->index(0, ColTitle), "renamed");
    EXPECT_EQ(stored->getTag(ColTitle), "renamed");
    EXPECT_EQ(info.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    emit table.GetTrackItemDelagate()->setTag(table.model()->index(0, ColComment), "note");
    EXPECT_EQ(info.count(), 1); // a comment changes nothing a deck shows
    EXPECT_EQ(stored->getTag(ColComment), "note");
}

// A person shows the rating column, double-clicks a track's stars and clicks the third: the
// track holds three stars, and so does the table.
TEST_F(TrackListViewTest, ARatingIsSetWithTheStarsOfItsCell)
{
    TrackListView table;
    table.resize(1200, 300);
    auto list = tracks({"a"});
    db()->AppendTrack(list[0]->getTag(ColAbsolutePath));
    const TrackPtr stored = db()->m_allTracksValue(list[0]->getTag(ColAbsolutePath));
    ASSERT_TRUE(stored);
    show(table, {stored});
    table.setColumnHidden(ColRating, false);
    table.setColumnWidth(ColRating, 100);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const QModelIndex cell = table.model()->index(0, ColRating);
    // The rectangle below is in viewport coordinates, so the cell has to be scrolled into view
    // before it is measured, or the clicks could miss it.
    table.scrollTo(cell);
    const QRect rect = table.visualRect(cell);
    ASSERT_TRUE(rect.isValid());
    // A person's double-click: a press and release, then the second press.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, rect.center());
    // Qt item views create their cell editors as children of the viewport, which is why the search
    // starts there.
    auto* editor = table.viewport()->findChild<TrackItemEditor*>();
    ASSERT_NE(editor, nullptr) << "double-clicking the stars opens no star editor";
    QTest::mouseMove(editor, QPoint(40, editor->height() / 2));
    QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(40, editor->height() / 2));
    // Lets events posted by the click run before the track and the cell are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(stored->getTag(ColRating), "3");
    EXPECT_EQ(cell.data().value<TrackItemPainter>().starCount(), 3);
}

TEST_F(TrackListViewTest, LinkCellsOpenOnlyWebAddresses)
{
    TrackListView table;
    QList<QUrl> opened;
    // The opener is shared by all tables and this one holds a reference to a local list, so it has
    // to be replaced before the test returns.
    TrackListView::urlOpener() = [&](const QUrl& url) { opened << url; };
    const char* links[] = {"https://video.example/watch?v=1", "file:///etc/passwd", "smb://host/share",
        "javascript:alert(1)", "http://video.example/2", "application://quvara.desktop"};
    auto list = tracks({"a", "b", "c", "d", "e", "f"});
    for (int i = 0; i < 6; ++i)
        list[i]->setTag(ColYouTube, links[i]);
    show(table, list);
    table.showColumn(ColYouTube);
    table.setColumnWidth(ColYouTube, 40);
    table.resize(1200, 400);
    table.show();
    for (int row = 0; row < 6; ++row) {
        const QRect cell = table.visualRect(table.model()->index(row, ColYouTube));
        // A hidden cell has an empty rectangle. Clicking there would open nothing and make a
        // refused link look correct for the wrong reason.
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    }
    TrackListView::urlOpener() = [](const QUrl&) { };
    // Of the six links the https and http ones remain, in row order and once each, so a click must
    // not open its link twice.
    EXPECT_EQ(opened, QList<QUrl>({QUrl(links[0]), QUrl(links[4])}));
}

} // namespace

namespace {

// Presses on the row's title and moves out of the window, then lets go.
void dragRowOut(TrackListView& table, int row)
{
    const QRect cell = table.visualRect(table.model()->index(row, ColTitle));
    QTest::mousePress(table.viewport(), Qt::LeftButton, {}, cell.center());
    const QPoint outside = table.viewport()->mapToGlobal(QPoint(-50, -50));
    // Steps 1 and 2 report a global position inside the table, steps 3 and 4 one outside the
    // window, while the local position stays near the pressed point. The table must therefore
    // judge leaving by the global position. The second move outside would expose a drag that is
    // handed over twice.
    for (int step = 1; step <= 4; ++step) {
        const QPoint local = cell.center() + QPoint(step, 0);
        QMouseEvent move(QEvent::MouseMove, local, step < 3 ? table.viewport()->mapToGlobal(local) : outside,
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &move);
    }
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, {}, cell.center() + QPoint(40, 0));
}

TEST_F(TrackListViewTest, DraggingARowOutOfTheWindowHandsItsFilesToTheSystemDragOnce)
{
    TrackListView table;
    auto list = tracks({"a", "b"});
    show(table, list);
    table.resize(1200, 400);
    table.show();
    int handed = 0;
    QString payloadPath;
    QList<QUrl> urls;
    // The executor owns the payload and deletes it, so the path and the URLs have to be copied out
    // first.
    TrackListView::dragExecutor() = [&](QWidget*, QMimeData* payload, const QPixmap&) {
        ++handed;
        DragAndDropData data;
        dj::getDNDDataFromMime(data, payload);
        payloadPath = data.path;
        urls = payload->urls();
        delete payload;
    };
    dragRowOut(table, 1);
    // Puts back an executor without captures, because the one above refers to locals of this test.
    TrackListView::dragExecutor() = [](QWidget*, QMimeData* payload, const QPixmap&) { delete payload; };
    EXPECT_EQ(handed, 1);
    const QString path = table.model()->index(1, 0).data(kPathRole).toString();
    EXPECT_TRUE(payloadPath.isEmpty()); // the table's drags carry files and a text only
    EXPECT_EQ(urls, QList<QUrl>({QUrl::fromLocalFile(path)}));
}

TEST_F(TrackListViewTest, AStreamingRowsDragPictureShowsThatRowEvenWhenTheRowsAreASearchResult)
{
    TrackListView table;
    const TrackPtr one = track("SOUNDCLOUD://1", {"one", "x"});
    const TrackPtr two = track("SOUNDCLOUD://2", {"two", "x"});
    db()->setChannelTracks({two, one}, 0); // the list the rows were searched from
    // The rows read one, two while the channel's list reads two, one. Looking up row 0 in the
    // channel's list would therefore draw "two".
    show(table, {one, two});
    table.resize(1200, 400);
    table.show();
    table.selectRow(0);
    QImage picture;
    TrackListView::dragExecutor() = [&](QWidget*, QMimeData* payload, const QPixmap& pixmap) {
        picture = pixmap.toImage();
        delete payload;
    };
    dragRowOut(table, 0);
    TrackListView::dragExecutor() = [](QWidget*, QMimeData* payload, const QPixmap&) { delete payload; };
    // The expected picture is drawn from an empty cover and the title "one", then compared pixel
    // by pixel.
    EXPECT_EQ(picture, dj::getDNDPixmap(QImage(), "one").toImage());
}

} // namespace
