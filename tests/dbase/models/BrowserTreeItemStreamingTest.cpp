// The browser tree's streaming sub-trees over stub services: registered, connected,
// disconnected and unregistered, and the service lists that fill the nodes.
#include "ModelsFixture.h"
#include "dbase/StreamingStubs.h"

#include "dbase/models/BrowserModel.h"
#include "dbase/models/BrowserTreeItem.h"

#include <QCoreApplication>

using namespace dj::dbase;
using namespace quvara::test;

namespace {

// Positions of the services among the model's top-level rows. The tests find each service by row,
// so these must follow the order of the tree.
constexpr int kSoundCloudRow = 4;
constexpr int kTidalRow = 5;
constexpr int kBeatportRow = 10;

// Each item is a name and an id. The tests send kind 1 for the user's playlists, 2 for genres and
// 3 for curated playlists, where parent is the id of the genre they belong to.
BPPlaylistList playlistList(int kind, QList<QPair<QString, qint64>> items, qint64 parent = 0)
{
    BPPlaylistList list;
    list.kind = kind;
    list.items = std::move(items);
    list.parentId = parent;
    return list;
}

// Every test gets fresh stubs that are not yet registered, so it can choose whether the services
// arrive before or after the model is built.
class TreeStreamingTest : public ModelsFixture
{
protected:
    void SetUp() override
    {
        ModelsFixture::SetUp();
        db();
        beatport = std::make_shared<BeatportStub>();
        soundCloud = std::make_shared<SoundCloudStub>();
        tidal = std::make_shared<TidalStub>();
    }
    void TearDown() override
    {
        // Unregistering comes first, so that the event pass below can free what was dropped while
        // the base fixture is still up.
        StreamingStubs::unregisterAll();
        QCoreApplication::processEvents(); // frees the nodes the tree dropped
        ModelsFixture::TearDown();
    }
    void registerAll()
    {
        LibraryServices::setBeatportService(beatport);
        LibraryServices::setSoundCloudService(soundCloud);
        LibraryServices::setTidalService(tidal);
    }

    // The row count is read again on every pass, since asking a node for its rows may be what
    // fills it.
    static QStringList names(BrowserModel& model, const QModelIndex& parent)
    {
        QStringList out;
        for (int r = 0; r < model.rowCount(parent); ++r)
            out << model.data(model.index(r, 0, parent)).toString();
        return out;
    }
    // An invalid index holds a null pointer, so a lookup through child() must have found its name
    // before the result is dereferenced here.
    static BrowserTreeItem* node(const QModelIndex& index) { return static_cast<BrowserTreeItem*>(index.internalPointer()); }
    // Returns the first match, or an invalid index if there is none. An invalid index also stands
    // for the root, so in a nested lookup a missing outer name would send the search to the top
    // level.
    static QModelIndex child(BrowserModel& model, const QModelIndex& parent, const QString& name)
    {
        for (int r = 0; r < model.rowCount(parent); ++r)
            if (model.data(model.index(r, 0, parent)).toString() == name)
                return model.index(r, 0, parent);
        return {};
    }

    std::shared_ptr<BeatportStub> beatport;
    std::shared_ptr<SoundCloudStub> soundCloud;
    std::shared_ptr<TidalStub> tidal;
};

} // namespace

TEST_F(TreeStreamingTest, BeatportFollowsRegistrationAndConnection)
{
    // Declared ahead of the model and the tester, and therefore destroyed after both. In Warning
    // mode the tester logs a broken model rule instead of ending the program.
    ModelTesterFailures failures;
    BrowserModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // This index is kept through the whole test: registering and connecting change the rows
    // beneath it, not the row itself.
    const QModelIndex top = model.index(kBeatportRow, 0);
    EXPECT_EQ(names(model, top), QStringList({"Not available in this version"}));

    const QStringList connectedNodes {"Playlists", "Offline Library", "Top 100", "Curated Playlists", "Genre", "Search Catalog"};
    // The model already exists here, so the node has to react to the registration. The full list
    // appears without a setConnected(true), so the stub counts as connected from the start.
    LibraryServices::setBeatportService(beatport);
    EXPECT_EQ(names(model, top), connectedNodes);
    EXPECT_TRUE(beatport->calls.contains("updateOfflineTracks()"));
    const QModelIndex offline = child(model, top, "Offline Library");
    // The node's private data is its own text and differs from the name shown in the tree.
    EXPECT_EQ(node(offline)->m_privateData.toString(), "Beatport Offline Library");
    EXPECT_EQ(model.rowCount(offline), 0);
    EXPECT_EQ(node(child(model, top, "Search Catalog"))->m_privateData.toString(), "Search Beatport");

    beatport->setConnected(false);
    // A registered service without a connection offers a sign-in entry, which is distinct from the
    // entry shown when no service is registered.
    EXPECT_EQ(names(model, top), QStringList({"Connect to Beatport"}));
    beatport->setConnected(true);
    EXPECT_EQ(names(model, top), connectedNodes);

    StreamingStubs::unregisterAll();
    EXPECT_EQ(names(model, top), QStringList({"Not available in this version"}));
    QCoreApplication::processEvents();
}

TEST_F(TreeStreamingTest, BeatportListsFillTheirNodesOnce)
{
    // Filled before the model is built, so the Playlists node finds a cached list when it
    // populates.
    beatport->myPlaylists = playlistList(1, {{"Warm up", 11}, {"Peak", 12}});
    registerAll();
    ModelTesterFailures failures;
    BrowserModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    const QModelIndex top = model.index(kBeatportRow, 0);

    // The cached list at populate, then the same list by signal: one child per playlist.
    const QModelIndex playlists = child(model, top, "Playlists");
    EXPECT_EQ(names(model, playlists), QStringList({"Warm up", "Peak"}));
    emit beatport->sendPlaylistList(beatport->myPlaylists);
    // Lists are merged by skipping what is already there: Peak (12) is known, Closing (13) is
    // added, and the two identical entries with id -1 become one. Warm up stays although this list
    // lacks it, which makes four rows.
    emit beatport->sendPlaylistList(playlistList(1, {{"Peak", 12}, {"Closing", 13}, {"No id", -1}, {"No id", -1}}));
    EXPECT_EQ(names(model, playlists), QStringList({"Warm up", "Peak", "Closing", "No id"}));
    EXPECT_EQ(node(model.index(2, 0, playlists))->m_category, CAT_BEATPORT_PLAYLIST);
    EXPECT_EQ(node(model.index(2, 0, playlists))->m_privateData.toLongLong(), 13);

    // An error, or a list of another kind, changes nothing.
    BPPlaylistList failed = playlistList(1, {{"Ghost", 99}});
    failed.error = "Unauthorized";
    emit beatport->sendPlaylistList(failed);
    EXPECT_EQ(model.rowCount(playlists), 4);

    // Top 100: the genres plus "Open Format"; Genre: the genres alone.
    const QModelIndex top100 = child(model, top, "Top 100");
    const QModelIndex genres = child(model, top, "Genre");
    EXPECT_EQ(model.rowCount(top100), 0); // nothing cached yet
    // One genre list serves three nodes: Top 100, Genre and, further down, Curated Playlists.
    emit beatport->sendPlaylistList(playlistList(2, {{"House", 5}, {"Techno", 6}, {"Trance", 7}}));
    EXPECT_EQ(names(model, top100), QStringList({"House", "Techno", "Trance", "Open Format"}));
    // The extra entry is placed after the genres and has a negative id of its own, apart from the
    // ids 5 to 7 in the list.
    EXPECT_EQ(node(model.index(3, 0, top100))->m_privateData.toLongLong(), -10000);
    EXPECT_EQ(node(model.index(3, 0, top100))->m_category, CAT_BEATPORT_TOP100_GENRE);
    EXPECT_EQ(names(model, genres), QStringList({"House", "Techno", "Trance"}));

    // Curated playlists: genre nodes that take only their own kind-3 lists.
    const QModelIndex curated = child(model, top, "Curated Playlists");
    // Three rows, so there is no "Open Format" here. The assert also guards the two row lookups
    // that follow.
    ASSERT_EQ(model.rowCount(curated), 3);
    const QModelIndex house = model.index(0, 0, curated);
    const QModelIndex techno = model.index(1, 0, curated);
    EXPECT_EQ(node(house)->m_category, CAT_BEATPORT_CURATED_GENRE);
    EXPECT_EQ(model.rowCount(house), 0);
    EXPECT_TRUE(beatport->calls.contains("updateCuratedPlaylistsForGenre(5)"));
    // The parent id 5 is House, so Techno (6) must ignore this list.
    emit beatport->sendPlaylistList(playlistList(3, {{"Deep picks", 501}}, 5));
    EXPECT_EQ(names(model, house), QStringList({"Deep picks"}));
    EXPECT_EQ(node(model.index(0, 0, house))->m_category, CAT_BEATPORT_CURATED_PLAYLIST);
    EXPECT_EQ(model.rowCount(techno), 0);
    EXPECT_TRUE(node(techno)->m_populated); // an empty list of its own: populated, no children

    // After the service dropped its cache of the user's playlists they are asked again.
    const int asked = int(beatport->calls.count("updateMyPlaylists()"));
    // A refresh of one playlist's tracks must not make the node ask for the list of playlists
    // again, even once its rows are read.
    emit beatport->sendRefresh(kRefreshPlaylistTracks, 11);
    model.rowCount(playlists);
    EXPECT_EQ(beatport->calls.count("updateMyPlaylists()"), asked);
    emit beatport->sendRefresh(kRefreshMyPlaylists, QVariant());
    // Closing and "No id" came only by signal. They are gone because the node was emptied and
    // filled again from the stub's list, which still holds two playlists.
    EXPECT_EQ(names(model, playlists), QStringList({"Warm up", "Peak"}));
    EXPECT_EQ(beatport->calls.count("updateMyPlaylists()"), asked + 1);
    QCoreApplication::processEvents();
}

TEST_F(TreeStreamingTest, TidalAndSoundCloudSubTrees)
{
    ModelTesterFailures failures;
    BrowserModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(names(model, model.index(kTidalRow, 0)), QStringList({"Not available in this version"}));
    EXPECT_EQ(names(model, model.index(kSoundCloudRow, 0)), QStringList({"Not available in this version"}));
    // Registered after the model was built, so both placeholder entries must give way to real
    // sub-trees.
    registerAll();

    const QModelIndex tidalTop = model.index(kTidalRow, 0);
    EXPECT_EQ(names(model, tidalTop), QStringList({"Search", "Home", "Genres", "Moods", "Tidal Rising", "My Collection"}));
    EXPECT_EQ(names(model, child(model, tidalTop, "My Collection")).last(), "Offline");
    const QModelIndex genres = child(model, tidalTop, "Genres");
    // The genres are present although no Tidal signal has been sent.
    EXPECT_EQ(model.rowCount(genres), 20);
    const QModelIndex alternative = child(model, genres, "Alternative");
    // The stored value can differ from the shown name: Alternative holds "indie", and Focus below
    // holds "concentrate". The Playlists child appends its own part to the genre's value, while
    // Tracks keeps it plain.
    EXPECT_EQ(node(alternative)->m_privateData.toString(), "indie");
    EXPECT_EQ(names(model, alternative), QStringList({"Playlists", "Albums", "Tracks"}));
    const QModelIndex altPlaylists = model.index(0, 0, alternative);
    EXPECT_EQ(node(altPlaylists)->m_privateData.toString(), "indie/playlists");
    EXPECT_EQ(node(model.index(2, 0, alternative))->m_privateData.toString(), "indie");
    EXPECT_EQ(node(child(model, child(model, tidalTop, "Moods"), "Focus"))->m_privateData.toString(), "concentrate");

    // A genre's list is taken only by that genre's node.
    model.rowCount(altPlaylists);
    // The row count above is read for its effect on the node, not its value. This list and the
    // next differ only in the path, so the path alone decides that the first is refused.
    emit tidal->setTidalPlaylists({{"B list", "2"}, {"A list", "1"}}, 9, "pop/playlists");
    EXPECT_EQ(model.rowCount(altPlaylists), 0);
    emit tidal->setTidalPlaylists({{"B list", "2"}, {"A list", "1"}}, 9, "indie/playlists");
    // Sent as B, A and shown as A, B. The id moves with its name, so the first row holds "1".
    EXPECT_EQ(names(model, altPlaylists), QStringList({"A list", "B list"}));
    EXPECT_EQ(node(model.index(0, 0, altPlaylists))->m_category, CAT_TIDAL_GENRE_PLAYLIST);
    EXPECT_EQ(node(model.index(0, 0, altPlaylists))->m_privateData.toString(), "1");

    // SoundCloud: its lists by type, each to its own node, sorted by name.
    const QModelIndex scTop = model.index(kSoundCloudRow, 0);
    EXPECT_EQ(names(model, scTop), QStringList({"Free DJ Playlists", "Search", "Playlists", "Tracks", "Liked Playlists",
                                       "Liked Tracks", "Trending Charts", "Stream"}));
    // Row 2 is "Playlists" in the list checked above.
    const QModelIndex mine = model.index(2, 0, scTop);
    EXPECT_EQ(model.rowCount(mine), 0);
    EXPECT_TRUE(soundCloud->calls.contains("getSCPlaylists(0)"));
    // The last argument is the list type. The node asked with type 0, so a list of type 1 leaves
    // it empty.
    emit soundCloud->setSCPlaylists({{"zeta", "9"}, {"alpha", "3"}}, 1);
    EXPECT_EQ(model.rowCount(mine), 0);
    emit soundCloud->setSCPlaylists({{"zeta", "9"}, {"alpha", "3"}}, 0);
    EXPECT_EQ(names(model, mine), QStringList({"alpha", "zeta"}));
    EXPECT_EQ(node(model.index(0, 0, mine))->m_category, CAT_SC_PLAYLIST);
    // A second delivery replaces the list.
    emit soundCloud->setSCPlaylists({{"omega", "4"}}, 0);
    // Unlike the Beatport playlists, which are merged, alpha and zeta do not survive the new list.
    EXPECT_EQ(names(model, mine), QStringList({"omega"}));
    QCoreApplication::processEvents();
}

TEST_F(TreeStreamingTest, WholeTreeWithServicesUnderTheModelTester)
{
    beatport->myPlaylists = playlistList(1, {{"Warm up", 11}});
    beatport->genres = playlistList(2, {{"House", 5}});
    registerAll();
    ModelTesterFailures failures;
    BrowserModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // The lambda receives itself as an argument because it can't name itself, and the recursion
    // needs the stated return type. The depth is tested before rowCount, so nodes below the sixth
    // level are not asked for rows. The count leaves out the parent.
    const auto walk = [&model](auto&& self, const QModelIndex& parent, int depth) -> int {
        int count = 0;
        for (int r = 0; depth < 6 && r < model.rowCount(parent); ++r)
            count += 1 + self(self, model.index(r, 0, parent), depth + 1);
        return count;
    };
    // The first walk also opens the nodes it visits, so the signals that follow reach a tree that
    // is already populated.
    const int before = walk(walk, {}, 0);
    emit tidal->setTidalPlaylists({{"Mix", "m1"}}, 0, QString());
    emit beatport->sendPlaylistList(playlistList(3, {{"Deep picks", 501}}, 5));
    beatport->setConnected(false);
    QCoreApplication::processEvents();
    const int after = walk(walk, {}, 0);
    EXPECT_GT(before, 100);
    EXPECT_LT(after, before); // the Beatport sub-tree folded to its sign-in entry
    StreamingStubs::unregisterAll();
    // No count is expected here; the walk reads the tree once more after the services have gone,
    // with the tester still attached.
    walk(walk, {}, 0);
    QCoreApplication::processEvents();
}
