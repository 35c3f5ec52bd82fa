// Playlist listings of the category worker, called on the test's thread.
#include "LibraryDoubles.h"
#include "LibraryFixture.h"
#include "core/global_settings.h"
#include "dbase/ScanTracksFolderWorker.h"

#include <QSignalSpy>
#include <optional>

using namespace dj::dbase;
using namespace quvara::test;

namespace {

// Calls the worker's listing methods directly, so that their signals arrive before the call
// returns, and checks which tracks are listed, in what order and with which numbers. Records go
// into the database through addList(), and listing() turns the emitted table into short strings.
// The installed doubles collect the work the listing asks of others, such as tag reads and
// playlist writes, for the tests to inspect. The last test instead starts the worker's thread and
// waits for its signal.
class PlaylistListingTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_doubles.emplace();
        // The settings are global to the process, so the copy taken here is put back in
        // TearDown(); otherwise setRecursive() would affect later tests.
        m_general = dj::global_settings.general.get();
        db();
    }
    // The worker goes before the library it works on, and the doubles go last, so they are still
    // installed while both shut down.
    void TearDown() override
    {
        dj::global_settings.general.set(m_general);
        m_worker.reset();
        LibraryFixture::TearDown();
        m_doubles.reset();
    }

    // For a folder, data is the path of the disk folder it is linked to; left out, the folder is
    // not linked.
    InternalPlaylistPtr addList(const QString& parent, const QString& name, InternalPlaylistType_enum type,
        const QList<QString>& tracks, const QString& data = QString())
    {
        auto record = InternalPlaylistPtr::create(type, parent, name, data);
        record->SetTracks(tracks);
        db()->addPlaylist(parent, record, false);
        return record;
    }
    void setRecursive(bool on)
    {
        dj::global_settings.general.update([&](dj::cfg_gen& general) { general.recursivePlaylists = on; });
    }
    // The listed paths with their "#" numbers, as "path:n".
    QStringList listing(const QString& path)
    {
        if (!m_worker)
            m_worker = std::make_unique<ScanTracksFolderWorker>();
        // The spy is new for each call although the worker is kept, so lists[0] belongs to this
        // request.
        QSignalSpy lists(m_worker.get(), &ScanTracksFolderWorker::updateTracksTable);
        m_worker->LoadInternalPlaylist(path);
        // The marker separates "no table was sent" from an empty table, which gives an empty list.
        if (lists.isEmpty())
            return {"<nothing>"};
        EXPECT_EQ(lists[0][1].toString(), path);
        QStringList out;
        for (const TrackPtr& track : lists[0][0].value<TrackList>())
            out << track->getTag(ColAbsolutePath).section('/', -1) + ":" + track->getTag(ColPlaylistPosition);
        return out;
    }
    // Enters the track in the database's map of all tracks, so a listing finds it there and need
    // not make a record of its own.
    TrackPtr known(const QString& name)
    {
        const QString path = makeFile(musicFolder() + "/" + name);
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        db()->m_allTracksInsert(path, track);
        return track;
    }
    QString p(const QString& name) const { return musicFolder() + "/" + name; }

    std::optional<InstalledDoubles> m_doubles;
    std::unique_ptr<ScanTracksFolderWorker> m_worker;
    dj::cfg_gen m_general;
};

} // namespace

TEST_F(PlaylistListingTest, FoldersListLevelByLevelWhenRecursive)
{
    for (const char* name : {"f.mp3", "a.mp3", "b.mp3", "a1.mp3", "both.mp3"})
        known(name);
    const InternalPlaylistPtr folder = addList("", "F", PLAYLIST_TYPE_FOLDER, {p("f.mp3")});
    const InternalPlaylistPtr a = addList("/F", "A", PLAYLIST_TYPE_PLAYLIST, {p("a.mp3"), p("both.mp3")});
    addList("/F", "B", PLAYLIST_TYPE_PLAYLIST, {p("both.mp3"), p("b.mp3")});
    addList("/F/A", "A1", PLAYLIST_TYPE_PLAYLIST, {p("a1.mp3")});

    setRecursive(true);
    // The folder's own track comes first, then those of A and B, then those of A1 one level
    // deeper; going depth first would put a1 before b. both.mp3 is in A and in B but is listed
    // once, at A's place, and b.mp3 follows with 4.
    EXPECT_EQ(listing("/F"), QStringList({"f.mp3:1", "a.mp3:2", "both.mp3:3", "b.mp3:4", "a1.mp3:5"}));
    setRecursive(false);
    EXPECT_EQ(listing("/F"), QStringList({"f.mp3:1"}));
    // The same path twice: listed once, no gap in the numbers after it.
    a->SetTracks({p("a.mp3"), p("a.mp3"), p("both.mp3")});
    // Recursion is still off, so a1.mp3 from the list below A does not appear.
    EXPECT_EQ(listing("/F/A"), QStringList({"a.mp3:1", "both.mp3:2"}));
    EXPECT_EQ(listing("/None"), QStringList({"<nothing>"}));
}

TEST_F(PlaylistListingTest, UnknownPathsBecomeRecordsReadAtOnce)
{
    // Neither a file nor a track record is made for this path, so the listing has to create the
    // record itself.
    const QString stranger = musicFolder() + "/elsewhere/new.mp3";
    addList("", "L", PLAYLIST_TYPE_PLAYLIST, {stranger});
    EXPECT_EQ(listing("/L"), QStringList({"new.mp3:1"}));
    const TrackPtr made = db()->m_allTracksValue(stranger);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getTag(ColPlaylistPosition), "1");
    // Nothing is saved for the new record; its tags are requested instead, in one urgent request.
    EXPECT_TRUE(m_doubles->workers->saved.isEmpty());
    ASSERT_EQ(m_doubles->workers->tagRequests.size(), 1);
    EXPECT_EQ(m_doubles->workers->tagRequests[0].paths, QList<QString> {stranger});
    EXPECT_TRUE(m_doubles->workers->tagRequests[0].urgent);
}

TEST_F(PlaylistListingTest, SmartListsRefreshOnlyWhenLive)
{
    known("kept.mp3");
    const InternalPlaylistPtr smart = addList("", "S", PLAYLIST_TYPE_SMART, {p("kept.mp3")});
    smart->setLiveRefresh(false);
    // Drops whatever the setup recorded, so that the checks see the work of the listings alone.
    m_doubles->workers->playlists.clear();
    EXPECT_EQ(listing("/S"), QStringList({"kept.mp3:1"}));
    EXPECT_TRUE(m_doubles->workers->playlists.isEmpty());

    smart->setLiveRefresh(true);
    listing("/S");
    // Exactly one request, although the list was shown twice: the first listing ran with live
    // refresh off.
    EXPECT_EQ(m_doubles->workers->playlists, QList<InternalPlaylistPtr> {smart});
}

TEST_F(PlaylistListingTest, LinkedFoldersOnlyGainNewAudioFiles)
{
    const QString disk = QDir::homePath() + "/Crate";
    makeFile(disk + "/a.mp3");
    // gone.mp3 is not in the linked folder, yet it has to survive the synchronisation, which adds
    // tracks and removes none.
    const InternalPlaylistPtr linked = addList("", "Crate", PLAYLIST_TYPE_FOLDER, {p("gone.mp3"), disk + "/a.mp3"}, disk);
    makeFile(disk + "/c.mp3");
    makeFile(disk + "/d.djz");
    makeFile(disk + "/sub/e.mp3");
    ScanTracksFolderWorker worker;
    m_doubles->workers->playlists.clear();
    worker.LoadFolderPlaylist("/Crate");
    // Only c.mp3 is new: a.mp3 is already in the list, d.djz is not audio, and the subfolder is
    // not searched.
    EXPECT_EQ(linked->getTracks(), QList<QString>({p("gone.mp3"), disk + "/a.mp3", disk + "/c.mp3"}));
    EXPECT_EQ(m_doubles->workers->playlists, QList<InternalPlaylistPtr> {linked});

    worker.LoadFolderPlaylist("/Crate");
    EXPECT_EQ(m_doubles->workers->playlists.size(), 1) << "an unchanged folder is not written again";

    // A playlist folder that is not linked, and a linked folder that is gone, stay as they are.
    const InternalPlaylistPtr plain = addList("", "Plain", PLAYLIST_TYPE_FOLDER, {p("x.mp3")});
    // The linked folder does not exist on disk; that must not be taken for an empty one and clear
    // the list.
    const InternalPlaylistPtr lost = addList("", "Lost", PLAYLIST_TYPE_FOLDER, {p("y.mp3")}, disk + "/none");
    m_doubles->workers->playlists.clear();
    worker.LoadFolderPlaylist("/Plain");
    worker.LoadFolderPlaylist("/Lost");
    EXPECT_EQ(plain->getTracks(), QList<QString> {p("x.mp3")});
    EXPECT_EQ(lost->getTracks(), QList<QString> {p("y.mp3")});
    EXPECT_TRUE(m_doubles->workers->playlists.isEmpty());
}

TEST_F(PlaylistListingTest, AFolderRequestSynchronisesThenLists)
{
    const QString disk = QDir::homePath() + "/Crate";
    makeFile(disk + "/a.mp3");
    addList("", "Crate", PLAYLIST_TYPE_FOLDER, {}, disk);
    m_worker = std::make_unique<ScanTracksFolderWorker>();
    m_worker->StartThreadQueued();
    // Connected before init() hands over the request, so the table cannot arrive unseen.
    QSignalSpy lists(m_worker.get(), &ScanTracksFolderWorker::updateTracksTable);
    m_worker->init(ScanTracksFolderWorker::kPlaylistFolder, QString(), "/Crate", QByteArray());
    ASSERT_TRUE(lists.wait(2000));
    const TrackList listed = lists[0][0].value<TrackList>();
    // The record started without tracks, so a.mp3 can be listed only if the disk folder was
    // synchronised first.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0]->getTag(ColFileName), "a.mp3");
    EXPECT_EQ(lists[0][1].toString(), "/Crate");
}
