/*
 * Drives BrowserModel through the calls a view makes and compares rows, roles and drag data with
 * the library and folders set up for each test. Children are created when rowCount() is first
 * asked for a node, and folder listings arrive later through DirReady, so tests count rows, answer
 * listings and run the event loop before they look. Clearing m_populated on a node makes the next
 * count build its children anew, which is how refills under a live view are tried. The places
 * shown, the current directory and the theme are process-wide, and whatever changes them puts them
 * back.
 */
#include "ModelsFixture.h"

#include "dbase/models/BrowserModel.h"
#include "dbase/models/BrowserTreeItem.h"

#include "core/global_settings.h"
#include "core/paths.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QThread>
#include <QMimeData>
#include <QSignalSpy>
#include <QTreeView>

#include <functional>

using namespace dj::dbase;
using quvara::test::ModelsFixture;
using quvara::test::ModelTesterFailures;

namespace {

class BrowserModelTester : public ModelsFixture
{
protected:
    void SetUp() override
    {
        ModelsFixture::SetUp();
        db();
        const QString home = QDir::homePath();
        for (const char* folder : {"Music/House", "Music/Techno", "Desktop/Sets", "Documents", "Volumes/USB/Crate"})
            QDir().mkpath(home + "/" + folder);
        // A reference to the shared places, not a copy: what is set here holds for every model
        // until TearDown resets it.
        auto& places = BrowserTreeItem::locations();
        places.music = home + "/Music";
        places.desktop = home + "/Desktop";
        places.documents = home + "/Documents";
        places.home = home;
        // Each pair is a path and whether the volume is removable. The lambda holds its own copy
        // of home because it is called after SetUp has returned.
        places.volumes = [home] { return QList<std::pair<QString, bool>>({{"/", false}, {home + "/Volumes/USB", true}}); };
    }
    void TearDown() override
    {
        BrowserTreeItem::resetLocations();
        ModelsFixture::TearDown();
    }

    // Gives the first matching row, or an invalid index when there is none. Counting the rows
    // fills the parent if that has not happened yet.
    static QModelIndex childOfCategory(const BrowserModel& model, const QModelIndex& parent, int category)
    {
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex i = model.index(r, 0, parent);
            if (model.data(i, kNodeCategoryRole).toInt() == category)
                return i;
        }
        return {};
    }

    // Answers every listing the tree waits for, as the directory thread would.
    static void answerListings(BrowserModel& model, const QStringList& only = {})
    {
        // keys() makes a list of its own, so DirReady may change the hash while the loop runs.
        const auto pending = only.isEmpty() ? BrowserTreeItem::treeItemHash.keys() : only;
        for (const QString& path : pending) {
            auto info = BrowserTreeInfoPtr::create();
            info->path = path;
            info->modified = QFileInfo(path).lastModified();
            info->entries = QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
            model.DirReady(info);
        }
        // Lets whatever the answers have queued run before the caller counts rows.
        QCoreApplication::processEvents();
    }

    // Answers the listings of `only` until `done` holds: the directory thread answers the same
    // folders with what it finds on this machine, and on a busy one its answer can come after
    // several of ours, so the test answers again until its own listing stands (30 s at most).
    static bool answerUntil(BrowserModel& model, const QStringList& only, const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        // The condition is tested before the first answer, so nothing is sent when it holds
        // already. The final done() decides the result, also after the time has run out.
        while (!done() && waited.elapsed() < 30000) {
            answerListings(model, only);
            QThread::msleep(20);
        }
        return done();
    }

    // Every node of the tree, counting rows (which populates) as a view expanding all would.
    static int walk(BrowserModel& model, const QModelIndex& parent = {}, int depth = 0)
    {
        int count = 0;
        // Seven levels are counted, depths 0 to 6. The bound keeps the walk from following real
        // folders without end.
        if (depth > 6)
            return 0;
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex i = model.index(r, 0, parent);
            // A child has to lead back to the very index it was asked from, or views lose their
            // place in the tree.
            EXPECT_EQ(model.parent(i), parent);
            count += 1 + walk(model, i, depth + 1);
        }
        return count;
    }
};

} // namespace

TEST_F(BrowserModelTester, RootOrderAndTheWholeTreeWalked)
{
    auto* store = db();
    store->addPlaylist("#", InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Warm up", ""), false);
    store->addPlaylist("#", InternalPlaylistPtr::create(PLAYLIST_TYPE_FOLDER, "#", "Gigs", ""), false);
    store->addPlaylist("#/Gigs", InternalPlaylistPtr::create(PLAYLIST_TYPE_SMART, "#/Gigs", "Peak", ""), false);
    // A record of this kind is stored like the others but must not show up among the playlists
    // below.
    store->addPlaylist("#", InternalPlaylistPtr::create(PLAYLIST_TYPE_UNANALYZED, "#", "Hidden", ""), false);
    auto played = analysed(track("/m/played.mp3", {"played"}));
    {
        // The track's dates are guarded by its mutex. The block releases it before the track goes
        // into the library.
        QMutexLocker lock(&played->m_mutex);
        played->m_dates[ColLastPlayed] = QDateTime(QDate(2024, 3, 12), QTime(21, 0));
    }
    store->m_allTracksInsert("/m/played.mp3", played);

    ModelTesterFailures failures;
    BrowserModel model;
    // In this mode the tester logs what it finds instead of ending the test, and it starts
    // checking on construction, so the failures object has to exist first.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // The row order is fixed, and the tests below address top-level nodes by row: 1 is Playlists,
    // 8 and 9 are the two import nodes, 11 is History and 12 is Favourites.
    const int expected[] = {23, 7, 50, 18, 76, 96, 71, 4, 177, 181, 57, 3, 55};
    ASSERT_EQ(model.rowCount(), 13);
    for (int r = 0; r < 13; ++r)
        EXPECT_EQ(model.data(model.index(r, 0), kNodeCategoryRole).toInt(), expected[r]) << r;
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "Finder");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "FOLDERS");

    // A walk asks for the listings of the folders it has reached, and the answers uncover the next
    // level, so one round is not enough.
    for (int round = 0; round < 4; ++round) {
        walk(model);
        answerListings(model);
    }
    // Finder: Music, Desktop, home, Hard Drives, Mounted Drives; the removable volume below
    // Mounted Drives.
    const QPersistentModelIndex finder = model.index(0, 0);
    ASSERT_EQ(model.rowCount(finder), 5);
    const int finderOrder[] = {13, 2, 27, 47, 48};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(model.data(model.index(r, 0, finder), kNodeCategoryRole).toInt(), finderOrder[r]);
    // Listings keep arriving from the directory thread too: hold the rows as a view would.
    const QPersistentModelIndex mounted = model.index(4, 0, finder);
    // The mounted drives wait under the key "Drives", which is no path on disk.
    answerUntil(model, {"Drives"}, [&] { return model.rowCount(mounted) == 1; });
    ASSERT_EQ(model.rowCount(mounted), 1);
    EXPECT_EQ(model.data(model.index(0, 0, mounted), kNodeFileNameRole).toString(), "USB");
    const QPersistentModelIndex music = model.index(0, 0, model.index(0, 0));
    answerUntil(model, {QDir::homePath() + "/Music"}, [&] { return model.rowCount(music) >= 2; });
    QStringList folders;
    for (int r = 0; r < model.rowCount(music); ++r)
        folders << model.data(model.index(r, 0, music)).toString();
    EXPECT_TRUE(folders.contains("House") && folders.contains("Techno")) << folders.join(",").toStdString();

    // Playlists: All Songs, Demo Songs, then the stored records but the system list.
    const QModelIndex playlists = model.index(1, 0);
    QStringList names;
    for (int r = 0; r < model.rowCount(playlists); ++r)
        names << model.data(model.index(r, 0, playlists)).toString();
    // "Hidden" is absent because of its kind, and "Peak" because it belongs one level down, in
    // Gigs.
    EXPECT_EQ(names, QStringList({"All Songs", "Demo Songs", "Warm up", "Gigs"}));
    const QModelIndex gigs = childOfCategory(model, playlists, CAT_PLAYLIST_FOLDER);
    ASSERT_EQ(model.rowCount(gigs), 1);
    EXPECT_EQ(model.data(model.index(0, 0, gigs), kNodeCategoryRole).toInt(), CAT_SMART_PLAYLIST);

    // History: 2024, March, the 12th.
    const QModelIndex history = model.index(11, 0);
    // One played track gives one year with one month and one day in it; dates without plays get no
    // nodes.
    ASSERT_EQ(model.rowCount(history), 1);
    const QModelIndex year = model.index(0, 0, history);
    EXPECT_EQ(model.data(year).toString(), "2024");
    ASSERT_EQ(model.rowCount(year), 1);
    EXPECT_EQ(model.rowCount(model.index(0, 0, year)), 1);

    // Services that are not there yet offer one placeholder entry.
    for (const int row : {4, 5, 10}) {
        const QModelIndex service = model.index(row, 0);
        ASSERT_EQ(model.rowCount(service), 1) << row;
        EXPECT_EQ(model.data(model.index(0, 0, service)).toString(), "Not available in this version");
        // Category 0 marks the entry as a plain text row that stands for no kind of content.
        EXPECT_EQ(model.data(model.index(0, 0, service), kNodeCategoryRole).toInt(), 0);
    }
    // No collection file set: the import entries.
    EXPECT_EQ(model.data(model.index(0, 0, model.index(8, 0)), kNodeCategoryRole).toInt(), CAT_REKORDBOX_IMPORT);
    EXPECT_EQ(model.data(model.index(0, 0, model.index(9, 0)), kNodeCategoryRole).toInt(), CAT_SERATO_IMPORT);
}

TEST_F(BrowserModelTester, DemoSongsListTheFilesTheDecksLoad)
{
    // Each call builds a new model, so the folder is chosen afresh and not taken from an earlier
    // tree.
    const auto demoFolder = [] {
        BrowserModel model;
        const QModelIndex demos = childOfCategory(model, model.index(1, 0), CAT_DEMO_SONGS);
        return model.data(demos, kNodePathRole).toString();
    };
    // Before the demo content is installed: the program's own demo folder.
    EXPECT_EQ(demoFolder(), QFileInfo(dj::get_demo_directory(false)).absoluteFilePath());
    // Installed: the copy the decks load from, so the rows are the records they analysed.
    const QString copy = dj::get_democopy_directory();
    QDir().mkpath(copy);
    QFile catalogue(copy + "/demo.xml");
    ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
    // An empty catalogue is enough: its presence alone decides that the copy is used.
    catalogue.close();
    EXPECT_EQ(demoFolder(), QFileInfo(copy).absoluteFilePath());
}

TEST_F(BrowserModelTester, EmptyHistoryIsAskedAgainAndCategoryNamesAreNoFolders)
{
    // A folder named like a category in the working directory must not turn the node into
    // a folder listing.
    const QString work = QDir::homePath() + "/cwd";
    QDir().mkpath(work + "/Playlists");
    QDir().mkpath(work + "/History");
    const QString previous = QDir::currentPath();
    // The directory belongs to the whole process, so the old one is kept and set again at the end.
    QDir::setCurrent(work);
    BrowserModel model;
    const QModelIndex playlists = model.index(1, 0);
    EXPECT_EQ(model.data(model.index(0, 0, playlists)).toString(), "All Songs");
    // Had the node been taken for a folder, a listing for this path would be waiting here.
    EXPECT_TRUE(BrowserTreeItem::treeItemHash.value(work + "/Playlists").isEmpty());
    const QModelIndex history = model.index(11, 0);
    EXPECT_EQ(model.rowCount(history), 0);
    // An empty result must leave both flags clear. With either one set the node would count as
    // filled or busy, and the play added below would stay unseen.
    EXPECT_FALSE(model.nodeOf(history)->m_populated);
    EXPECT_FALSE(model.nodeOf(history)->m_populating);
    // A play arrives: the next count finds it.
    auto played = analysed(track("/m/p.mp3", {"p"}));
    {
        QMutexLocker lock(&played->m_mutex);
        played->m_dates[ColLastPlayed] = QDateTime(QDate(2023, 5, 1), QTime(10, 0));
    }
    db()->m_allTracksInsert("/m/p.mp3", played);
    EXPECT_EQ(model.rowCount(history), 1);
    QDir::setCurrent(previous);
}

TEST_F(BrowserModelTester, IconSizesAndThemes)
{
    BrowserModel model;
    const QModelIndex finder = model.index(0, 0);
    const QImage icon = model.data(finder, Qt::DecorationRole).value<QImage>();
    ASSERT_FALSE(icon.isNull());
    const qreal ratio = qGuiApp->devicePixelRatio();
    // 24 is the size in logical pixels; at a ratio of 1.5 the image is 36 pixels wide.
    EXPECT_EQ(icon.size(), QSize(qRound(24 * ratio), qRound(24 * ratio)));
    model.ModifiIconSizeRatio(2.0f);
    // The factor is applied to the size already rounded, then rounded again: 24 becomes 48 at a
    // ratio of 1. The expected value repeats both roundings so that it also fits fractional
    // ratios.
    EXPECT_EQ(model.data(finder, Qt::DecorationRole).value<QImage>().width(), qRound(qRound(24 * ratio) * 2.0));
    model.ModifiIconSizeRatio(1.0f);
    std::array<QImage, BrowserModel::kIconSlots> table;
    // This icon is drawn smaller, 17 pixels for the usual 24 at a ratio of 1, and goes into the
    // slot numbered by its category.
    model.CreateIcon(":/browser/ic-new.svg", CAT_TIDAL_PLAYLISTS_NEW, table, 17.0 / 24.0);
    EXPECT_EQ(table[CAT_TIDAL_PLAYLISTS_NEW].width(), qRound(qRound(24 * ratio) * 17.0 / 24.0));
    // The Playlists node has its inline button; a light theme reads the inverted copies.
    EXPECT_FALSE(model.data(model.index(1, 0), kNodeButtonRole).value<QImage>().isNull());
    dj::app_settings::instance().lightTheme = true;
    const QImage light = model.data(finder, Qt::DecorationRole).value<QImage>();
    EXPECT_NE(light, icon);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    // The setting is shared, so a test that runs later would otherwise read the inverted icons.
    dj::app_settings::instance().lightTheme = false;
}

TEST_F(BrowserModelTester, RepopulatingKeepsNodesBoundedWhileAViewHoldsThem)
{
    auto* store = db();
    for (int i = 0; i < 5; ++i)
        store->addPlaylist("#", InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", QString("List %1").arg(i), ""), false);
    BrowserModel model;
    QTreeView view;
    view.setModel(&model);
    const QModelIndex playlists = model.index(1, 0);
    view.expand(playlists);
    // Rows 0 and 1 are the two fixed entries, so row 3 is one of the stored lists.
    view.setCurrentIndex(model.index(3, 0, playlists));
    const QString selected = model.data(view.currentIndex()).toString();
    ASSERT_TRUE(selected.startsWith("List"));
    BrowserTreeItem* node = model.nodeOf(playlists);
    for (int i = 0; i < 1000; ++i) {
        // Clearing the flag makes the following rowCount() replace all children, while the view
        // still holds indexes to the old ones.
        node->m_populated = false;
        model.rowCount(playlists);
        QCoreApplication::processEvents();
        // One refill detaches at most the seven children, two fixed entries and five lists. A
        // higher number means that nodes of earlier rounds were not released.
        ASSERT_LE(BrowserTreeItem::detachedNodes().size(), 7);
        ASSERT_EQ(model.data(view.currentIndex()).toString(), selected) << i;
    }
    // The selection followed the replacement of its node.
    EXPECT_EQ(model.data(view.currentIndex()).toString(), selected);
    view.resize(300, 400);
    view.show();
    // Painting into a pixmap makes the view read every visible row once more, after all the
    // replacements.
    view.grab();
}

TEST_F(BrowserModelTester, SymbolicLinkCycleResolvesToNothing)
{
    const QString a = QDir::homePath() + "/a";
    const QString b = QDir::homePath() + "/b";
    // QFile::link takes the target first: "a" points to "b" and, with the next line, "b" back to
    // "a". Following them has to end with an empty path and not run on.
    QFile::link(b, a);
    QFile::link(a, b);
    EXPECT_EQ(BrowserModel::resolvedInfo(QFileInfo(a)).filePath(), "");
    const QString target = QDir::homePath() + "/Music";
    QFile::link(target, QDir::homePath() + "/c");
    EXPECT_EQ(BrowserModel::resolvedInfo(QFileInfo(QDir::homePath() + "/c")).absoluteFilePath(), target);
}

TEST_F(BrowserModelTester, DragPayloadsAndReorderHandles)
{
    db()->addPlaylist("#", InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Set", ""), false);
    BrowserModel model;
    const QModelIndex playlists = model.index(1, 0);
    const QModelIndex set = model.index(2, 0, playlists);
    ASSERT_EQ(model.data(set).toString(), "Set");
    EXPECT_TRUE(model.flags(set) & Qt::ItemIsDragEnabled);
    // The invalid index stands for the invisible root, which accepts drops but can be neither
    // dragged nor selected.
    EXPECT_EQ(model.flags(QModelIndex()), Qt::ItemIsDropEnabled);

    // mimeData() leaves the object to its caller, hence the unique_ptr.
    std::unique_ptr<QMimeData> drag(model.mimeData({set}));
    EXPECT_EQ(drag->data("application/x-dj-playlist"), "#/Set");
    QDataStream stream(drag->data("application/quvara-playlist-reorder"));
    // The type has to match the one written, since the stream stores eight bytes without a
    // description.
    qint64 handle = 0;
    stream >> handle;
    EXPECT_EQ(model.nodeForHandle(handle), model.nodeOf(set));
    // Forged numbers name nothing; a node dropped by a refill no longer counts.
    EXPECT_EQ(model.nodeForHandle(handle + 1), nullptr);
    EXPECT_EQ(model.nodeForHandle(-5), nullptr);
    model.nodeOf(playlists)->m_populated = false;
    // The refill puts a new node in the place of "Set". Its old handle has to be void at once,
    // while the old node may still await deletion, and again after the events have run.
    model.rowCount(playlists);
    EXPECT_EQ(model.nodeForHandle(handle), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.nodeForHandle(handle), nullptr);

    // A top-level node travels as its row.
    std::unique_ptr<QMimeData> top(model.mimeData({model.index(3, 0)}));
    EXPECT_EQ(top->text(), "3");
}

TEST_F(BrowserModelTester, PlaylistDropsAndFolderMoves)
{
    auto* store = db();
    store->addPlaylist("#", InternalPlaylistPtr::create(PLAYLIST_TYPE_FOLDER, "#", "A", ""), false);
    store->addPlaylist("#", InternalPlaylistPtr::create(PLAYLIST_TYPE_FOLDER, "#", "AB", ""), false);
    store->addPlaylist("#/A", InternalPlaylistPtr::create(PLAYLIST_TYPE_FOLDER, "#/A", "Inner", ""), false);
    BrowserModel model;
    const QModelIndex playlists = model.index(1, 0);
    QModelIndex a;
    QModelIndex ab;
    // Looks both folders up by name, so the test does not depend on their order.
    for (int r = 0; r < model.rowCount(playlists); ++r) {
        const QModelIndex i = model.index(r, 0, playlists);
        if (model.data(i).toString() == "A")
            a = i;
        if (model.data(i).toString() == "AB")
            ab = i;
    }
    ASSERT_TRUE(a.isValid() && ab.isValid());
    const QModelIndex inner = model.index(0, 0, a);
    ASSERT_EQ(model.data(inner).toString(), "Inner");

    std::unique_ptr<QMimeData> dragA(model.mimeData({a}));
    EXPECT_FALSE(model.canDropMimeData(dragA.get(), Qt::MoveAction, -1, 0, a)); // into itself
    EXPECT_FALSE(model.canDropMimeData(dragA.get(), Qt::MoveAction, -1, 0, inner)); // below itself
    // "#/AB" begins with the text "#/A", so a comparison of bare prefixes would wrongly take it
    // for a folder below the dragged one.
    EXPECT_TRUE(model.canDropMimeData(dragA.get(), Qt::MoveAction, -1, 0, ab)); // "#/AB" is another folder

    // A forged handle names nothing.
    QMimeData forged;
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << qint64(0x7fffffff);
    forged.setData("application/quvara-playlist-reorder", bytes);
    EXPECT_FALSE(model.canDropMimeData(&forged, Qt::MoveAction, -1, 0, ab));
    // The drop has to refuse by itself, as it can be called without the question before it.
    EXPECT_FALSE(model.dropMimeData(&forged, Qt::MoveAction, -1, 0, ab));

    // Files on a playlist folder: the M3U goes to the panel, the MP3 into the folder's
    // record, the sample pack nowhere.
    const QString mp3 = makeFile(musicFolder() + "/song.mp3");
    const QString pack = makeFile(musicFolder() + "/pack.djz");
    const QString m3u = makeFile(musicFolder() + "/list.m3u");
    QSignalSpy handed(&model, &BrowserModel::dropOnFolderPlaylists);
    QSignalSpy updated(&model, &BrowserModel::updateBrowserPlaylist);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(mp3), QUrl::fromLocalFile(pack), QUrl::fromLocalFile(m3u)});
    // One drop is split by file type: each part takes its own way, and the pack does not make the
    // rest fail.
    ASSERT_TRUE(model.dropMimeData(&files, Qt::CopyAction, -1, 0, ab));
    ASSERT_EQ(handed.count(), 1);
    EXPECT_EQ(handed[0][0].toString(), "#/AB");
    EXPECT_EQ(handed[0][1].value<QList<QUrl>>(), QList<QUrl>({QUrl::fromLocalFile(m3u)}));
    EXPECT_EQ(store->getPlaylistByFullPath("#/AB")->getTracks(), QList<QString>({mp3}));
    EXPECT_EQ(updated.count(), 1);

    // A moves into AB and gets a new node there.
    ASSERT_TRUE(model.dropMimeData(dragA.get(), Qt::MoveAction, -1, 0, ab));
    EXPECT_TRUE(store->getPlaylistByFullPath("#/AB/A"));
    QCoreApplication::processEvents();
}

TEST_F(BrowserModelTester, FavouritesAddedReorderedRemovedAndRepopulated)
{
    const QString home = QDir::homePath();
    BrowserModel model;
    QTreeView view;
    view.setModel(&model);
    // A persistent index follows its row while favourites come and go; a plain one would be out of
    // date after the first change.
    const QPersistentModelIndex favourites = model.index(12, 0);
    ASSERT_EQ(model.data(favourites, kNodeCategoryRole).toInt(), CAT_FAVORITES);
    model.AppendFavoriteFolder(home + "/Music/House");
    model.AppendFavoriteFolder(home + "/Music/Techno");
    model.AppendFavoriteFolder(home + "/Music/Techno"); // once only
    ASSERT_EQ(model.rowCount(favourites), 2);
    EXPECT_EQ(model.data(model.index(1, 0, favourites)).toString(), "Techno");
    EXPECT_EQ(model.data(model.index(1, 0, favourites), kNodeCategoryRole).toInt(), CAT_FAVORITE_FOLDER);

    // The second favourite dropped at row 1 would not move; at row 0 it goes to the top.
    std::unique_ptr<QMimeData> drag(model.mimeData({model.index(1, 0, favourites)}));
    // Here the answer is only whether the place takes favourites, so row 1 is accepted although
    // the drop itself then reports that nothing moved. Another parent is refused.
    EXPECT_TRUE(model.canDropMimeData(drag.get(), Qt::MoveAction, 1, 0, favourites));
    EXPECT_FALSE(model.canDropMimeData(drag.get(), Qt::MoveAction, 1, 0, model.index(1, 0)));
    EXPECT_FALSE(model.dropMimeData(drag.get(), Qt::MoveAction, 1, 0, favourites));
    EXPECT_TRUE(model.dropMimeData(drag.get(), Qt::MoveAction, 0, 0, favourites));
    EXPECT_EQ(model.data(model.index(0, 0, favourites)).toString(), "Techno");
    // The new order is read back from the library, so a move made in the tree alone would fail
    // here.
    const QList<FavoriteFolderStruct> stored = db()->GetFavoriteFolders(true, false);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.first().path, home + "/Music/Techno");

    // Removing takes exactly the row asked for, also when another row shows the same name.
    model.RenameFavoriteFolder("House", model.index(0, 0, favourites), true);
    // The rename above makes both rows show "House". A removal by name could take the wrong one,
    // which is why the check that follows compares paths.
    model.RemoveFavoriteFolder(model.index(1, 0, favourites));
    ASSERT_EQ(model.rowCount(favourites), 1);
    EXPECT_EQ(model.data(model.index(0, 0, favourites), kNodePathRole).toString(), home + "/Music/Techno");

    // Repopulated again and again while a view shows and selects them.
    model.AppendFavoriteFolder(home + "/Music/House");
    view.expand(favourites);
    view.setCurrentIndex(model.index(0, 0, favourites));
    BrowserTreeItem* node = model.nodeOf(favourites);
    for (int i = 0; i < 1000; ++i) {
        node->m_populated = false;
        // Counting the rows does the refill, and both favourites have to be back in the same call.
        ASSERT_EQ(model.rowCount(favourites), 2);
        QCoreApplication::processEvents();
        // Two favourites are replaced in each round, so more than two waiting nodes would mean
        // that they pile up.
        ASSERT_LE(BrowserTreeItem::detachedNodes().size(), 2);
    }
    EXPECT_TRUE(view.currentIndex().isValid());
    view.resize(300, 400);
    view.show();
    view.grab();
}

TEST_F(BrowserModelTester, ImportedCollectionsBecomeSubTrees)
{
    BrowserModel model;
    const QPersistentModelIndex rekordbox = model.index(8, 0);
    ASSERT_EQ(model.rowCount(rekordbox), 1); // no collection set: the import entry
    BrowserTreeItem* node = model.nodeOf(rekordbox);
    QSignalSpy updated(node, &BrowserTreeItem::rbUpdated);
    const QList<TrackPtr> tracks {track("/rb/a.mp3", {"a"})};
    auto folder = InternalPlaylistPtr::create(PLAYLIST_TYPE_FOLDER, "#", "Club", "");
    auto list = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#/Club", "Friday", "");
    // The parent path of this record is not among the records handed over.
    auto orphan = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#/Nowhere", "Lost", "");
    emit db()->rbLoaded(tracks, {folder, list, orphan});
    QCoreApplication::processEvents();
    // The import entry has given way to All Tracks and "Club". The record without a parent is not
    // shown.
    ASSERT_EQ(model.rowCount(rekordbox), 2);
    EXPECT_EQ(updated.count(), 1);
    const QModelIndex all = model.index(0, 0, rekordbox);
    EXPECT_EQ(model.data(all, kNodeCategoryRole).toInt(), CAT_REKORDBOX_ALL_TRACKS);
    QList<TrackPtr> got;
    // The tracks come back from the node itself; none of them was added to the library here.
    model.getRbTracks(all, got);
    EXPECT_EQ(got, tracks);
    const QModelIndex club = model.index(1, 0, rekordbox);
    EXPECT_EQ(model.data(club).toString(), "Club");
    ASSERT_EQ(model.rowCount(club), 1);
    EXPECT_EQ(model.data(model.index(0, 0, club)).toString(), "Friday");

    // Playlists only: no All Tracks and no signal.
    emit db()->rbLoaded({}, {folder});
    QCoreApplication::processEvents();
    // The second load replaces the first one's rows instead of adding to them, so "Club" stands
    // there once and All Tracks is gone.
    EXPECT_EQ(model.rowCount(rekordbox), 1);
    EXPECT_EQ(updated.count(), 1);
}
