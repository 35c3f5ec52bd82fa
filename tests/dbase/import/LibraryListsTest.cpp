// Playlists and track file operations through the real save thread, checked after a restart
// against what the library file holds.
#include "dbase/LibraryFixture.h"
#include "dbase/import/ImportWorkers.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

using namespace dj::dbase;

namespace {

// Each test edits the library through db(), checks the objects in memory, then calls reload() and
// checks the reloaded objects and the rows. Tests that query the database straight after an edit
// rely on that call having written its rows already.
class LibraryListsTest : public quvara::test::LibraryFixture
{
protected:
    void SetUp() override
    {
        // The base part comes first because load() uses db() and mainFile(). The workers are
        // installed before the library is loaded, the same order reload() keeps.
        LibraryFixture::SetUp();
        ImportWorkers::install();
        load();
    }
    void TearDown() override
    {
        // The workers stay registered until the base fixture has been torn down, and only then is
        // the global pointer cleared.
        LibraryFixture::TearDown();
        LibraryServices::setWorkers(nullptr);
    }
    void load()
    {
        db()->LoadDatabase(mainFile());
        db()->LoadTracksFromDb(nullptr, nullptr);
    }
    // Cleanup drains the save thread; the next instance loads what was written.
    void reload()
    {
        // Track and playlist pointers taken before this call belong to the old instance. Tests
        // therefore look objects up again by path afterwards instead of reusing what addTrack() or
        // newList() returned.
        db()->Cleanup([](int, void*) { return true; }, nullptr);
        m_db = nullptr;
        restart();
        ImportWorkers::install();
        load();
    }
    // A track needs both steps at the end: the map insert makes it findable at once, and the queue
    // call gets its row written. The row may not be there until the save thread reaches it, so
    // tests reload before they count rows.
    TrackPtr addTrack(const QString& path, const QString& genre)
    {
        auto track = TrackPtr::create(QFileInfo(makeFile(path)), false, false);
        track->setTag(ColGenre, genre);
        track->setTag(ColLength, "60");
        // The map key is the track's own absolute path tag, the same string the tests put into
        // playlists.
        db()->m_allTracksInsert(track->getTag(ColAbsolutePath), track);
        db()->UpdateTracksToSave(track);
        return track;
    }
    InternalPlaylistPtr newList(InternalPlaylistType_enum type, const QString& parent, const QString& name,
        const QList<QString>& tracks = {})
    {
        auto list = InternalPlaylistPtr::create(type, parent, name, QString());
        // The tracks are set before the list is added, so it enters the tree with its entries and
        // needs no second update.
        list->SetTracks(tracks);
        db()->addPlaylist(parent, list, true);
        return list;
    }
    // Pairs each name with its stored order, in the sequence getPlaylists() returns them. One
    // comparison such as "B:0", "A:1" thus catches both a wrong sequence and a wrong number.
    QStringList names(const QString& parent)
    {
        QStringList out;
        for (const InternalPlaylistPtr& p : db()->getPlaylists(parent, true))
            out << QString("%1:%2").arg(p->getName()).arg(p->getOrder());
        return out;
    }
};

TEST_F(LibraryListsTest, TreeOrdersEntriesAndSmartListsSurviveARestart)
{
    // Odd numbers get House and even ones Techno, so the smart list made below must match ten
    // tracks: t1, t3 and so on up to t19.
    QList<QString> paths;
    for (int i = 0; i < 20; ++i)
        paths << addTrack(musicFolder() + QString("/t%1.mp3").arg(i), i % 2 ? "House" : "Techno")
                     ->getTag(ColAbsolutePath);
    const auto folder = newList(PLAYLIST_TYPE_FOLDER, "#", "F");
    // A and B share paths[2]. When A is deleted later, B must still hold that track.
    const auto a = newList(PLAYLIST_TYPE_PLAYLIST, "#/F", "A", {paths[0], paths[1], paths[2]});
    const auto b = newList(PLAYLIST_TYPE_PLAYLIST, "#/F", "B", {paths[2], paths[3], paths[4]});
    auto smart = InternalPlaylistPtr::create(PLAYLIST_TYPE_SMART, "#", "S", QString());
    smart->setSmartPlaylistMatch(SMART_MATCH_ALL);
    smart->setSmartPlayPlaylistSetRules({SmartPlaylistSetRules {4, 0, 0, "House"}});
    db()->addPlaylist("#", smart, false);
    EXPECT_EQ(db()->lastStandardPlaylistPath(), "#/F/B");

    db()->MovePlaylistToPosition(b, 0, QString());
    EXPECT_EQ(names("#/F"), (QStringList {"B:0", "A:1"}));
    // Renaming a folder takes three steps here: the name on the object, the paths of everything
    // below it from #/F to #/G, then the folder's own record. The deletion that follows already
    // addresses A under #/G.
    folder->setName("G");
    db()->UpdatePlaylistFolderContentAfterRename("#/F", "#/G");
    db()->updatePlaylistInDbQueue(folder);
    db()->DeleteInternalPlaylist("#/G/A");
    // Two renames are queued back to back, with no wait for the first to be written. After the
    // restart only B2 may exist, with its entries, however far the save thread had got in between.
    b->setName("B1");
    db()->updatePlaylistInDbQueue(b);
    b->setName("B2");
    db()->updatePlaylistInDbQueue(b);
    EXPECT_EQ(db()->lastStandardPlaylistPath(), "#/F/B") << "only a deletion clears it";

    reload();
    EXPECT_EQ(names("#/G"), (QStringList {"B2:0"}));
    const InternalPlaylistPtr loadedB = db()->getPlaylistByFullPath("#/G/B2");
    ASSERT_TRUE(loadedB);
    EXPECT_EQ(loadedB->getTracks(), (QList<QString> {paths[2], paths[3], paths[4]}));
    const InternalPlaylistPtr loadedS = db()->getPlaylistByFullPath("#/S");
    ASSERT_TRUE(loadedS);
    // The order of a smart list's tracks is not checked, so both sides are sorted. The expected
    // list needs it too: as strings, t11.mp3 comes before t3.mp3.
    QList<QString> house = loadedS->getTracks();
    std::sort(house.begin(), house.end());
    QList<QString> expected;
    for (int i = 1; i < 20; i += 2)
        expected << paths[i];
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(house, expected);
    // The test never created this list, yet it must exist after loading. The pointer is taken
    // before the import, so the import has to fill this same object.
    const InternalPlaylistPtr hidden = db()->getPlaylistByFullPath(getAllSongsUnalyzedPath());
    ASSERT_TRUE(hidden);
    // An import of unanalysed files fills the hidden list.
    QList<QString> imported;
    for (const char* name : {"/new1.mp3", "/new2.mp3"})
        imported << makeFile(musicFolder() + name);
    db()->sysDirsLoaded(imported, true);
    EXPECT_EQ(hidden->getTracks(), imported);

    // Every folder's records count from 0, every list's entries from 1; no orphan rows.
    EXPECT_EQ(column("SELECT name || ':' || order_in_list FROM playlists2 WHERE path='#/G' AND type!=3"),
        QStringList {"B2:0"});
    EXPECT_EQ(column("SELECT group_concat(order_in_list) FROM playlists2 WHERE name='B2' AND type=3"),
        QStringList {"1,2,3"});
    // An entry is an orphan when no list record has its name and path. Deleting A without its
    // entries, or renaming B without carrying its entries along, would leave such rows.
    EXPECT_EQ(column("SELECT COUNT(*) FROM playlists2 e WHERE e.type=3 AND NOT EXISTS (SELECT 1 FROM playlists2 r "
                     "WHERE r.type!=3 AND r.name=e.name AND r.path=e.path)"),
        QStringList {"0"});
    // The orders at the root must run without gaps. Three are expected although the test put only
    // the folder and the smart list there.
    QStringList orders;
    for (const InternalPlaylistPtr& p : db()->getPlaylists("#", true))
        orders << QString::number(p->getOrder());
    EXPECT_EQ(orders, (QStringList {"0", "1", "2"})) << names("#").join(", ").toStdString();
    // SQLite answers with the single row "ok" when it finds no damage; otherwise it lists the
    // problems.
    EXPECT_EQ(column("PRAGMA integrity_check"), QStringList {"ok"});
}

TEST_F(LibraryListsTest, UpdatesFindOldFolderRowsAndRestoreMissingOnes)
{
    {
        // The row is written directly with type 4, which the loader must read as a folder. The
        // braces end the query before reload(), so no statement stays open on the connection.
        QSqlQuery q(db()->MainDatabase());
        ASSERT_TRUE(q.exec("INSERT INTO playlists2 (name,path,data,order_in_list,type) VALUES ('Old','#','',1,4)"));
    }
    // No such track is in the library. A playlist holds path strings, and they must survive the
    // restart all the same.
    const auto list = newList(PLAYLIST_TYPE_PLAYLIST, "#", "Kept", {"/m/a.mp3"});
    reload();
    const InternalPlaylistPtr old = db()->getPlaylistByFullPath("#/Old");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->getType(), PLAYLIST_TYPE_FOLDER);
    // The update has to find the row under its old name although its stored type is 4. Afterwards
    // there must be one row, Renamed with type 1, and none called Old.
    old->setName("Renamed");
    db()->updatePlaylistInDbQueue(old);
    {
        // Only the list's own record is deleted; its entry for /m/a.mp3 stays. The next update
        // therefore finds no record to change and has to put one back.
        QSqlQuery q(db()->MainDatabase());
        ASSERT_TRUE(q.exec("DELETE FROM playlists2 WHERE name='Kept' AND type!=3"));
    }
    const InternalPlaylistPtr kept = db()->getPlaylistByFullPath("#/Kept");
    kept->AppendTrack("/m/b.mp3");
    db()->updatePlaylistInDbQueue(kept);
    reload();
    // The number after the colon is the type here, not the order as in names(). The hidden list is
    // left out because its record sits in the same table.
    EXPECT_EQ(column("SELECT name || ':' || type FROM playlists2 WHERE type!=3 AND name!='AllSongsUnalyzed' "
                     "ORDER BY name"),
        (QStringList {"Kept:0", "Renamed:1"}));
    EXPECT_EQ(db()->getPlaylistByFullPath("#/Kept")->getTracks(), (QList<QString> {"/m/a.mp3", "/m/b.mp3"}));
    Q_UNUSED(list);
}

TEST_F(LibraryListsTest, MovingAndDeletingRenumberTheFolders)
{
    // A position counts places in the list as it stood before the move, and the item goes in front
    // of whatever was there. Moving A from 0 to 2 puts it before C, giving B, A, C, D. Both -1 and
    // 4, one past the last index, mean the end.
    const struct
    {
        int from;
        int position;
        QStringList result;
    } moves[] = {
        {0, 2, {"B", "A", "C", "D"}},
        {3, 1, {"A", "D", "B", "C"}},
        {1, -1, {"A", "C", "D", "B"}},
        {1, 4, {"A", "C", "D", "B"}},
    };
    int round = 0;
    for (const auto& move : moves) {
        // Each round uses a parent of its own, so each move starts from A, B, C, D and not from
        // the previous result.
        const QString parent = QString("#/round%1").arg(round++);
        QList<InternalPlaylistPtr> lists;
        for (const char* name : {"A", "B", "C", "D"})
            lists << newList(PLAYLIST_TYPE_PLAYLIST, parent, name);
        db()->MovePlaylistToPosition(lists[move.from], move.position, QString());
        QStringList expected;
        for (int i = 0; i < move.result.size(); ++i)
            expected << QString("%1:%2").arg(move.result[i]).arg(i);
        EXPECT_EQ(names(parent), expected) << move.from << " to " << move.position;
    }

    // Into another folder: both renumber, and a disk-mirroring parent stops mirroring.
    auto mirror = InternalPlaylistPtr::create(PLAYLIST_TYPE_FOLDER, "#", "Disk", "/music/disk");
    db()->addPlaylist("#", mirror, false);
    // The first round left B, A, C, D in this folder. Taking A out of the middle must close the
    // gap, so C goes from 2 to 1 and D from 3 to 2.
    db()->MovePlaylistToPosition(db()->getPlaylistByFullPath("#/round0/A"), 0, "#/Disk");
    EXPECT_EQ(names("#/round0"), (QStringList {"B:0", "C:1", "D:2"}));
    EXPECT_EQ(names("#/Disk"), (QStringList {"A:0"}));
    EXPECT_EQ(mirror->getDataOptions(), "");

    // A folder goes with its whole subtree, and with it the last chosen playlist.
    auto top = newList(PLAYLIST_TYPE_FOLDER, "#", "Top");
    newList(PLAYLIST_TYPE_FOLDER, "#/Top", "Inner");
    newList(PLAYLIST_TYPE_PLAYLIST, "#/Top/Inner", "Deep");
    EXPECT_EQ(db()->lastStandardPlaylistPath(), "#/Top/Inner/Deep");
    // The remembered playlist lies two levels below the deleted folder, so clearing it takes a
    // check on the whole subtree, not just on the deleted path.
    db()->DeleteInternalPlaylist("#/Top");
    EXPECT_TRUE(db()->getPlaylists("#/Top", false).isEmpty());
    EXPECT_TRUE(db()->getPlaylists("#/Top/Inner", false).isEmpty());
    EXPECT_EQ(db()->lastStandardPlaylistPath(), "");
    reload();
    // Inner and Deep are found by their path. Top's own row has the path '#', so it needs the test
    // on the name.
    EXPECT_EQ(column("SELECT COUNT(*) FROM playlists2 WHERE path LIKE '#/Top%' OR name='Top'"), QStringList {"0"});
}

TEST_F(LibraryListsTest, RenameMoveAndRemoveKeepMapRowsAndListsInStep)
{
    const TrackPtr track = addTrack(musicFolder() + "/a.mp3", "House");
    const QString oldPath = track->getTag(ColAbsolutePath);
    const auto list = newList(PLAYLIST_TYPE_PLAYLIST, "#", "L", {oldPath});
    // After this the track comes from its stored row, so the rename below has an existing row to
    // change, not one still waiting in the queue.
    reload();
    TrackPtr loaded = db()->m_allTracksValue(oldPath);
    ASSERT_TRUE(loaded);

    // An empty name is refused. The new name is given without an extension, and the file keeps its
    // old one: "b" becomes b.mp3.
    EXPECT_FALSE(db()->RenameTrack(loaded, ""));
    ASSERT_TRUE(db()->RenameTrack(loaded, "b"));
    const QString newPath = musicFolder() + "/b.mp3";
    EXPECT_TRUE(QFile::exists(newPath));
    EXPECT_EQ(loaded->getTag(ColFileName), "b.mp3");
    EXPECT_EQ(db()->m_allTracksValue(newPath), loaded) << "found under the new path at once";
    QList<TrackPtr> found;
    // The old key stays in the map until the restart, so a search that walks the map meets the
    // track twice. A size of 2 would mean it was not filtered.
    db()->SearchTrack(found, "", SEARCHBY_TITLE);
    EXPECT_EQ(found.size(), 1) << "listed once while it sits under both paths";

    reload();
    EXPECT_EQ(column("SELECT absolutepath FROM tracks"), QStringList {newPath});
    EXPECT_FALSE(db()->m_allTracksContains(oldPath));
    loaded = db()->m_allTracksValue(newPath);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(db()->getPlaylistByFullPath("#/L")->getTracks(), QList<QString> {newPath});

    // Removal: out of the map and the hidden list, not out of user playlists.
    const InternalPlaylistPtr hidden = db()->getPlaylistByFullPath(getAllSongsUnalyzedPath());
    // The track is put into the hidden list by hand so that the removal has something to take out
    // of it.
    hidden->SetTracks({newPath});
    db()->RemoveTrack(loaded);
    EXPECT_FALSE(db()->m_allTracksContains(newPath));
    EXPECT_TRUE(hidden->getTracks().isEmpty());
    EXPECT_EQ(db()->getPlaylistByFullPath("#/L")->getTracks(), QList<QString> {newPath});
    reload();
    EXPECT_EQ(column("SELECT COUNT(*) FROM tracks"), QStringList {"0"});
    EXPECT_TRUE(db()->getPlaylistByFullPath(getAllSongsUnalyzedPath())->getTracks().isEmpty());
    Q_UNUSED(list);
}

TEST_F(LibraryListsTest, RenamesAndRelocationsOnVolumesUseTheDriveForm)
{
    // The volume is a plain directory announced through m_volumes. It is set before reload(), so
    // the new instance has it from the start of loading.
    const QString stick = QDir::homePath() + "/media/Stick";
    QDir().mkpath(stick + "/Music");
    m_volumes->volumes = {{stick, 1, false}};
    reload();

    // Rename on the volume: the row is stored in the volume's form under the new name.
    const TrackPtr onStick = addTrack(stick + "/Music/a.mp3", "House");
    reload();
    TrackPtr loaded = db()->m_allTracksValue(stick + "/Music/a.mp3");
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(db()->RenameTrack(loaded, "b"));
    reload();
    // The volume has a database of its own, in which '#' stands for the volume's root: stick +
    // "/Music/b.mp3" is stored as "#Music/b.mp3". In memory the track keeps its full path.
    QSqlDatabase stickDb = db()->getDbByPath(stick + "/", false, true);
    EXPECT_EQ(column(stickDb, "SELECT absolutepath FROM tracks"), QStringList {"#Music/b.mp3"});
    EXPECT_TRUE(db()->m_allTracksContains(stick + "/Music/b.mp3"));
    // Dropping the handle leaves no reference to the volume's connection. Qt connections must not
    // be removed while a copy is still held, and a reload follows.
    stickDb = QSqlDatabase();

    // Relocation from the main library onto the volume moves the rows there.
    const TrackPtr local = addTrack(musicFolder() + "/c.mp3", "House");
    const auto list = newList(PLAYLIST_TYPE_PLAYLIST, "#", "L", {local->getTag(ColAbsolutePath)});
    reload();
    loaded = db()->m_allTracksValue(musicFolder() + "/c.mp3");
    ASSERT_TRUE(loaded);
    loaded->setBeats(QList<std::pair<double, double>> {{0.5, 120}, {1.0, 120}}, dj::cfg_gen::BpmType(2));
    // The target file is created first. Relocation points the library at a file that is already
    // there, whereas RenameTrack makes the new file appear itself.
    const QString target = makeFile(stick + "/Music/c.mp3");
    db()->RelocateTrack(loaded, target);
    EXPECT_EQ(db()->m_allTracksValue(target), loaded);
    EXPECT_FALSE(db()->m_allTracksContains(musicFolder() + "/c.mp3"));
    // There is no reload before these queries, so the rows must have changed databases by the time
    // RelocateTrack returns.
    EXPECT_EQ(column("SELECT COUNT(*) FROM tracks"), QStringList {"0"});
    stickDb = db()->getDbByPath(stick + "/", false, true);
    EXPECT_EQ(column(stickDb, "SELECT absolutepath FROM tracks ORDER BY absolutepath"),
        (QStringList {"#Music/b.mp3", "#Music/c.mp3"}));
    stickDb = QSqlDatabase();
    EXPECT_EQ(db()->getPlaylistByFullPath("#/L")->getTracks(), QList<QString> {target});
    // The playlist stays in the main library, and its entry holds the full path, not the '#' form
    // used in the volume's own database.
    EXPECT_EQ(column("SELECT data FROM playlists2 WHERE type=3"), QStringList {target});
    Q_UNUSED(onStick);
    Q_UNUSED(list);
}

} // namespace

namespace {

TEST_F(LibraryListsTest, FavouriteFoldersKeepTheirOrderAcrossVolumesAndRestarts)
{
    const QString stick = QDir::homePath() + "/media/Stick";
    QDir().mkpath(stick + "/Music/Sets");
    m_volumes->volumes = {{stick, 1, false}};
    reload();
    // An unknown path gives back an entry with an empty path, which is how a caller tells that
    // nothing was found.
    EXPECT_TRUE(db()->GetFavoriteFolderByPath("/Music").path.isEmpty());
    EXPECT_TRUE(db()->GetFavoriteFolders(true, false).isEmpty());

    // Paths differ by case, so /Music and /music are two favourites. Adding a known path again
    // returns the same value as the first time, and a new display name changes the entry in place,
    // which keeps order 0.
    const QString first = db()->AddFavoriteFolder("/Music", "Music");
    db()->AddFavoriteFolder("/music", "music");
    db()->AddFavoriteFolder(stick + "/Music/Sets", "Sets");
    db()->AddFavoriteFolder("/Other", "Other");
    EXPECT_EQ(db()->AddFavoriteFolder("/Music", "Music"), first);
    db()->AddFavoriteFolder("/Music", "Renamed");
    QStringList shown;
    for (const FavoriteFolderStruct& f : db()->GetFavoriteFolders(true, false))
        shown << QString("%1:%2").arg(f.displayName).arg(f.order);
    EXPECT_EQ(shown, (QStringList {"Renamed:0", "music:1", "Sets:2", "Other:3"}));

    // Unlike the playlist rounds, these moves build on each other. Positions again count before
    // the move: with Other already first, position 1 means in front of Renamed, so nothing
    // changes.
    const struct
    {
        const char* path;
        int position;
        QStringList names;
    } moves[] = {
        {"/Other", 0, {"Other", "Renamed", "music", "Sets"}},
        {"/Other", 1, {"Other", "Renamed", "music", "Sets"}},
        {"/Other", -1, {"Renamed", "music", "Sets", "Other"}},
        {"/music", 3, {"Renamed", "Sets", "music", "Other"}},
    };
    for (const auto& move : moves) {
        db()->MoveFavoriteFolderToPosition(db()->GetFavoriteFolderByPath(move.path), move.position);
        QStringList names;
        for (const FavoriteFolderStruct& f : db()->GetFavoriteFolders(true, false))
            names << f.displayName;
        EXPECT_EQ(names, move.names) << move.path << " to " << move.position;
    }
    // The entry passed in no longer matches the stored one because its display name differs. The
    // move must then be ignored, and Other stays last.
    FavoriteFolderStruct stale = db()->GetFavoriteFolderByPath("/Other");
    stale.displayName = "changed";
    db()->MoveFavoriteFolderToPosition(stale, 0);
    EXPECT_EQ(db()->GetFavoriteFolders(true, false).last().path, "/Other");
    db()->RemoveFavoriteFolder("/nowhere");
    // Removal goes by path, not by display name, so this call does nothing. The next one removes
    // the entry shown as Renamed.
    db()->RemoveFavoriteFolder("/Renamed");
    db()->RemoveFavoriteFolder("/Music");

    reload();
    QSqlDatabase stickDb = db()->getDbByPath(stick + "/", false, true);
    EXPECT_EQ(column(stickDb, "SELECT FolderPath FROM tblFolderScan"), QStringList {"#Music/Sets"});
    stickDb = QSqlDatabase();
    QStringList loaded;
    for (const FavoriteFolderStruct& f : db()->GetFavoriteFolders(true, false))
        loaded << QString("%1:%2:%3").arg(f.path, f.displayName).arg(f.order);
    // The entries come from two databases, yet their common order survives: the one on the volume
    // is first, and the orders are 0 to 2 without the removed entry.
    EXPECT_EQ(loaded, (QStringList {stick + "/Music/Sets:Sets:0", "/music:music:1", "/Other:Other:2"}));
}

// The child queues this many tracks, and the parent demands that fewer are stored when the
// playlist appears. With too small a number the backlog could be finished before the edit arrives,
// and the test would fail.
constexpr int kBacklogTracks = 4000;

// Run only as the child of APlaylistMadeDuringABacklogIsCommittedBeforeTheBacklogEnds: queues
// a backlog of new tracks for the save thread (an import's worth) in the library of
// QUVARA_LISTS_KILL_FOLDER, makes a playlist when told on standard input, and waits to be
// killed.
TEST_F(LibraryListsTest, DISABLED_EditDuringABacklog)
{
    // GoogleTest skips names starting with DISABLED_ unless told otherwise. If the test is run by
    // hand, the missing variable ends it here, before the endless loop at the bottom.
    const QString folder = qEnvironmentVariable("QUVARA_LISTS_KILL_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    db()->LoadDatabase(folder);
    db()->LoadTracksFromDb(nullptr, nullptr);
    // The prefix lets the parent pick these lines out of the test framework's own output. Without
    // the flush a line could sit in the pipe's buffer while the parent waits for it.
    const auto tell = [](const char* line) {
        std::printf("@@ %s\n", line);
        std::fflush(stdout);
    };
    TrackList backlog;
    QList<QString> paths;
    for (int i = 0; i < kBacklogTracks; ++i) {
        auto track = TrackPtr::create(QFileInfo(makeFile(QString("%1/music/%2.mp3").arg(folder).arg(i))), false, false);
        track->setTag(ColGenre, "House");
        paths << track->getTag(ColAbsolutePath);
        db()->m_allTracksInsert(paths.last(), track);
        backlog << track;
    }
    // The whole backlog is handed over in one call, not track by track as addTrack() does.
    db()->UpdateTracksToSave(backlog);
    tell("queued");
    std::string line;
    std::getline(std::cin, line);
    // What the track menu's "New Playlist" does once its question is answered.
    newList(PLAYLIST_TYPE_PLAYLIST, "#", "Made Now", paths.mid(0, 30));
    tell("created");
    // The test must not return: TearDown() or a cleanup could write out the rest of the queue.
    // Only what was committed before the kill may count.
    for (;;)
        QThread::msleep(100);
}

// A playlist made while the save thread writes a long backlog is committed within a track
// transaction or two, not once the backlog is written: a kill then keeps it.
TEST_F(LibraryListsTest, APlaylistMadeDuringABacklogIsCommittedBeforeTheBacklogEnds)
{
    const QString folder = makeKilledLibrary();
    ASSERT_FALSE(folder.isEmpty());
    QProcess child;
    ASSERT_TRUE(startChildTest(child, "LibraryListsTest.DISABLED_EditDuringABacklog", "QUVARA_LISTS_KILL_FOLDER", folder));
    QByteArray out;
    // Output can arrive in pieces, so it is collected in one buffer and searched as a whole. The
    // wait ends with the line, after 120 seconds or when the child stops, and the last check still
    // finds a line that came just before the end.
    const auto waitFor = [&](const QByteArray& line) {
        QElapsedTimer timer;
        timer.start();
        while (!out.contains("@@ " + line) && timer.elapsed() < 120000 && child.state() == QProcess::Running) {
            child.waitForReadyRead(50);
            out += child.readAllStandardOutput();
        }
        return out.contains("@@ " + line);
    };
    // A child that ended early says why on its error output (a sanitizer's report, say).
    const auto ended = [&] {
        return child.state() == QProcess::Running ? std::string()
                                                  : "\nthe child ended with " + std::to_string(child.exitCode()) + ":\n"
                + child.readAllStandardError().right(4000).toStdString();
    };
    ASSERT_TRUE(waitFor("queued")) << out.toStdString() << ended();

    int stored = 0;
    int listed = 0;
    {
        // A separate connection in another process sees only what the child has committed, which
        // is what would survive a kill.
        QSqlDatabase watch = QSqlDatabase::addDatabase("QSQLITE", "kill-watch");
        watch.setDatabaseName(folder + "/Quvara.db");
        ASSERT_TRUE(watch.open());
        // A query that fails, for instance on a locked database, gives -1. Both waiting loops
        // treat that as "not yet" and try again.
        const auto count = [&](const QString& statement) {
            QSqlQuery q(watch);
            return q.exec(statement) && q.next() ? q.value(0).toInt() : -1;
        };
        // The backlog is being written: the edit arrives in the middle of it.
        QElapsedTimer timer;
        timer.start();
        while (count("SELECT count(*) FROM tracks") <= 0 && timer.elapsed() < 120000)
            QThread::msleep(5);
        child.write("edit\n");
        ASSERT_TRUE(waitFor("created")) << out.toStdString() << ended();
        timer.restart();
        // The child puts 30 tracks into the playlist, so 30 entry rows mean that it is complete.
        while ((listed = count("SELECT count(*) FROM playlists2 WHERE name = 'Made Now' AND type = 3")) < 30
            && timer.elapsed() < 120000)
            QThread::msleep(2);
        const qint64 waitedMs = timer.elapsed();
        // The tracks are counted right after the playlist shows up and before the kill. A count
        // below 4000 shows that the playlist overtook the backlog.
        stored = count("SELECT count(*) FROM tracks");
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30000));
        std::printf("the playlist was committed %lld ms after it was made, with %d of %d backlog tracks stored "
                    "(bound: fewer than %d)\n",
            qlonglong(waitedMs), stored, kBacklogTracks, kBacklogTracks);
        watch.close();
    }
    // Qt wants no handle or query left when a connection is removed, so watch lives in the inner
    // block. The two counts are declared outside it because they are checked afterwards.
    QSqlDatabase::removeDatabase("kill-watch");
    EXPECT_EQ(listed, 30);
    EXPECT_LT(stored, kBacklogTracks) << "the playlist waited for the whole backlog";

    // reload() would not do here, since it loads mainFile(), while the killed library lies in the
    // child's folder.
    restart();
    ImportWorkers::install();
    db()->LoadDatabase(folder);
    db()->LoadTracksFromDb(nullptr, nullptr);
    const InternalPlaylistPtr kept = db()->getPlaylistByFullPath("#/Made Now");
    ASSERT_TRUE(kept) << "the playlist is gone after the kill";
    EXPECT_EQ(kept->getTracks().size(), 30);
}

} // namespace
