#include "BrowserFixture.h"

#include "core/DragAndDrop.h"
#include "dbase/LibraryServices.h"
#include "dbase/SqlConnections.h"
#include "dbase/import/ImportWorkers.h"
#include "dbase/models/TrackHeaderView.h"

#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace dj::dbase;
using dj::view::TrackListView;

namespace {

constexpr int kTrackOrder = 30;

// The table with its drop handlers reachable, as the system's drag delivers them.
class DropTable : public TrackListView
{
public:
    using TrackListView::TrackListView;
    using TrackListView::dragEnterEvent;
    using TrackListView::dropEvent;
};

class TrackListDragDropTest : public quvara::test::BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        ImportWorkers::install();
        // The table sits in a panel inside a window, as in the browser.
        window.resize(1400, 700);
        auto* layout = new QVBoxLayout(&window);
        auto* panel = new QWidget(&window);
        layout->addWidget(panel);
        auto* panelLayout = new QVBoxLayout(panel);
        table = new DropTable(panel);
        panelLayout->addWidget(table);
        zone = new QWidget(&window);
        zone->setFixedHeight(60);
        zone->setAcceptDrops(true);
        zone->setProperty("dropzone", 1);
        layout->addWidget(zone);
    }
    void TearDown() override
    {
        TrackListView::dragExecutor() = [](QWidget*, QMimeData* payload, const QPixmap&) { delete payload; };
        // The table goes before the library it shows.
        qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dj::dbase::SqlConnections::watchThread(nullptr);
        BrowserFixture::TearDown();
        dj::dbase::LibraryServices::setWorkers(nullptr);
    }

    // A playlist of analysed tracks t0..t(n-1) shown in the table, sorted by the given column.
    void showPlaylist(int count, int sortColumn)
    {
        QStringList titles;
        for (int n = 0; n < count; ++n)
            titles << QStringLiteral("t%1").arg(n);
        showPlaylist(titles, sortColumn);
    }
    // A playlist of analysed tracks of these titles, in this order; their paths in paths.
    void showPlaylist(const QStringList& titles, int sortColumn)
    {
        const int count = int(titles.size());
        paths.clear();
        for (const QString& title : titles) {
            const QString path = makeFile(musicFolder() + "/" + title + ".wav");
            db()->m_allTracksInsert(path, analysed(track(path, {title})));
            paths << path;
        }
        auto record = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Set", QString());
        record->SetTracks(paths);
        db()->addPlaylist("#", record, false);
        db()->SetPlaylist(record->getFullPath(), true);
        table->sortByIndicators({{sortColumn, Qt::AscendingOrder}});
        table->UpdateView(record->getFullPath(), CAT_PLAYLIST, {});
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == count; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return db()->getChannelTracks(0).size() == count; }, 5000));
    }
    QStringList listTitles()
    {
        QStringList out;
        for (const TrackPtr& t : db()->getChannelTracks(0))
            out << t->getTag(ColTitle);
        return out;
    }
    QPoint rowCentre(int row) const { return table->visualRect(table->model()->index(row, ColTitle)).center(); }
    void moveTo(const QPoint& local, const QPoint& global)
    {
        QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &move);
    }
    void moveTo(const QPoint& local) { moveTo(local, table->viewport()->mapToGlobal(local)); }
    // Drops the data on a row as the system would (a drag from another program).
    void dropOn(int row, QMimeData& mime)
    {
        const QPoint at = row < 0 ? QPoint(10, table->viewport()->height() - 2) : rowCentre(row);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        table->dropEvent(&drop);
    }

    QWidget window;
    QStringList paths; // of the playlist shown
    DropTable* table = nullptr;
    QWidget* zone = nullptr;
};

TEST_F(TrackListDragDropTest, NewFilesDroppedOnARowLandAfterItInOrderAndJoinTheLibrary)
{
    showPlaylist(8, kTrackOrder);
    QList<QUrl> urls;
    for (const char* name : {"new1", "new2", "new3"})
        urls << QUrl::fromLocalFile(makeFile(musicFolder() + "/" + QString::fromLatin1(name) + ".wav"));
    urls << QUrl::fromLocalFile(musicFolder() + "/missing.wav") << QUrl("https://example.com/x.wav")
         << QUrl::fromLocalFile(makeFile(musicFolder() + "/pack.djs"));
    QMimeData mime;
    mime.setUrls(urls);
    dropOn(5, mime);
    const QStringList titles = listTitles();
    ASSERT_EQ(titles.size(), 11);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(db()->getChannelTracks(0)[6 + n]->getTag(ColAbsolutePath), urls[n].toLocalFile());
    EXPECT_TRUE(db()->m_allTracksContains(urls[1].toLocalFile()));
    EXPECT_EQ(db()->getPlaylistByFullPath("#/Set")->getTracks().size(), 11);
    // The new files' tags are read.
    for (int n = 0; n < 3; ++n) {
        const TrackPtr added = db()->m_allTracksValue(urls[n].toLocalFile());
        ASSERT_TRUE(added);
        EXPECT_TRUE(QTest::qWaitFor([&] { return added->m_tagsRead.load(); }, 5000)) << n;
    }
}

TEST_F(TrackListDragDropTest, DraggingARowWithinAPlaylistSortedByTrackOrderMovesIt)
{
    showPlaylist(8, kTrackOrder);
    int handed = 0;
    TrackListView::dragExecutor() = [&](QWidget*, QMimeData* payload, const QPixmap&) {
        ++handed;
        delete payload;
    };
    struct Case
    {
        int from;
        int to;
        QStringList order;
    };
    const Case cases[] = {
        {2, 6, {"t0", "t1", "t3", "t4", "t5", "t6", "t2", "t7"}},
        {6, 2, {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 8; }, 5000));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(c.from));
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, rowCentre(c.from));
        moveTo(rowCentre(c.from) + QPoint(1, 0)); // one pixel starts the drag
        EXPECT_TRUE(table->hasPendingDrag());
        moveTo(rowCentre(c.to));
        auto* delegate = table->GetTrackItemDelagate();
        EXPECT_EQ(c.to > c.from ? delegate->rowUnderDrag() : delegate->rowAboveDrag(), c.to);
        QSignalSpy reloaded(table->model(), &SearchTableModel::updateTable);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, rowCentre(c.to));
        EXPECT_FALSE(table->hasPendingDrag());
        EXPECT_EQ(listTitles(), c.order);
        // The playlist reloads in the background: the next drag starts on the reloaded list.
        (void)QTest::qWaitFor([&] { return reloaded.count() >= 2; }, 1000);
        QTest::qWait(50);
        EXPECT_EQ(listTitles(), c.order);
        EXPECT_EQ(delegate->rowUnderDrag(), -1);
    }
    EXPECT_EQ(handed, 0); // the drag never left the table
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A playlist shown sorted by title: a row dragged onto another is shown in the playlist's own
// order (#) first and moves there to the place of the row it was dropped on; the stored order
// follows.
TEST_F(TrackListDragDropTest, ARowMovedInAPlaylistSortedByTitleMovesInItsOwnOrder)
{
    // Stored order d, b, a, c: by title the rows read a, b, c, d.
    ASSERT_NO_FATAL_FAILURE(showPlaylist({"d", "b", "a", "c"}, ColTitle));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listTitles() == QStringList({"a", "b", "c", "d"}); }, 5000));
    QSignalSpy errors(table, &TrackListView::send_error);
    // Row 4 (d, first in the playlist) onto row 1 (a, third).
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(paths[0])});
    dropOn(0, mime);
    const QStringList moved {"b", "a", "d", "c"};
    EXPECT_EQ(listTitles(), moved);
    EXPECT_EQ(table->model()->getCurrentSortedIndicators(), (SortIndicators {{kTrackOrder, Qt::AscendingOrder}}));
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(db()->getPlaylistByFullPath("#/Set")->getTracks(), (QList<QString> {paths[1], paths[2], paths[0], paths[3]}));
    // The background reload keeps the moved order.
    QTest::qWait(300);
    EXPECT_EQ(listTitles(), moved);
}

TEST_F(TrackListDragDropTest, DropsOutsideAPlaylistOrAllSongsAreRefused)
{
    auto list = tracks({"a", "b"});
    table->UpdateView("artist a", CAT_ARTIST, {});
    db()->SetPlaylist(QString(), false);
    window.show();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(makeFile(musicFolder() + "/c.wav"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    table->dragEnterEvent(&enter);
    EXPECT_FALSE(enter.isAccepted());
    // A payload without the program's format is refused as well.
    QMimeData text;
    text.setText("hello");
    QDropEvent drop(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    table->dropEvent(&drop);
    EXPECT_FALSE(drop.isAccepted());
}

TEST_F(TrackListDragDropTest, ADecksTrackTheLibraryDoesNotKnowIsAddedBeforeItIsInserted)
{
    showPlaylist(4, kTrackOrder);
    db()->SetPlaylist(QString(), false); // the payload path: not a playlist, another source
    const QString path = makeFile(musicFolder() + "/from deck.wav");
    std::unique_ptr<QMimeData> payload(dj::getMimeDataForDeck(1, path));
    dropOn(1, *payload);
    ASSERT_EQ(listTitles().size(), 5);
    EXPECT_EQ(db()->getChannelTracks(0)[2]->getTag(ColAbsolutePath), path);
    EXPECT_TRUE(db()->m_allTracksContains(path));

    // Dropped again on row 0 it moves just after it.
    dropOn(0, *payload);
    ASSERT_EQ(listTitles().size(), 5);
    EXPECT_EQ(db()->getChannelTracks(0)[1]->getTag(ColAbsolutePath), path);

    // A damaged payload changes nothing.
    QMimeData damaged;
    damaged.setData(dj::kDndMimeType, "junk");
    dropOn(3, damaged);
    EXPECT_EQ(listTitles().size(), 5);
}

TEST_F(TrackListDragDropTest, ReachingAZoneThatTakesSystemDragsHandsTheDragOverOnce)
{
    showPlaylist(3, kTrackOrder);
    int handed = 0;
    QList<QUrl> urls;
    QString text;
    TrackListView::dragExecutor() = [&](QWidget*, QMimeData* payload, const QPixmap&) {
        ++handed;
        urls = payload->urls();
        text = payload->text();
        delete payload;
    };
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(1));
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, rowCentre(1));
    // A quick pull: the first move the table sees is already off the pressed row, below
    // the last one.
    moveTo(QPoint(rowCentre(1).x(), table->viewport()->height() - 2));
    EXPECT_EQ(table->dragCursorState(), 1);
    const QPoint inZone = zone->mapToGlobal(zone->rect().center());
    moveTo(table->viewport()->mapFromGlobal(inZone), inZone);
    moveTo(table->viewport()->mapFromGlobal(inZone) + QPoint(3, 0), inZone + QPoint(3, 0));
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, table->viewport()->mapFromGlobal(inZone));
    EXPECT_EQ(handed, 1);
    const QString path = db()->getChannelTracks(0)[1]->getTag(ColAbsolutePath);
    EXPECT_EQ(urls, QList<QUrl>({QUrl::fromLocalFile(path)}));
    EXPECT_EQ(text, "t1");
    EXPECT_EQ(table->dragCursorState(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
