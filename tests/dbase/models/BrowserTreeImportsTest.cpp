// The tree's nodes of other programs' libraries: the iTunes node over a real import, and the
// collection nodes that connect after their collection was read.
#include "ModelsFixture.h"

#include "dbase/import/ITunesImporter.h"
#include "dbase/import/ImportWorkers.h"
#include "dbase/models/BrowserTreeItem.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace dj::dbase;
using namespace quvara::test;

namespace {

class BrowserTreeImportsTest : public ModelsFixture
{
protected:
    // The import workers are in place before any test populates a node, because the iTunes test
    // waits for a real import to finish.
    void SetUp() override
    {
        ModelsFixture::SetUp();
        ImportWorkers::install();
        db();
    }
    void TearDown() override
    {
        QCoreApplication::processEvents();
        ModelsFixture::TearDown();
        // The workers installed in SetUp are withdrawn last, so the next test doesn't start with
        // them still set.
        LibraryServices::setWorkers(nullptr);
    }
    // Lists direct children only, in tree order; a playlist inside a folder shows up only when
    // that folder is passed in.
    static QStringList names(const BrowserTreeItem* node)
    {
        QStringList out;
        for (const BrowserTreeItem* child : node->getChildren())
            out << child->m_displayName;
        return out;
    }
};

TEST_F(BrowserTreeImportsTest, TheITunesNodeListsTheMusicFolderLibrary)
{
    const QString song = musicFolder() + "/one.mp3";
    makeFile(song);
    const auto entry = [](const QString& key, const QString& value) {
        return "<key>" + key + "</key>" + value;
    };
    // The id is written twice, as the key of the track's dict and as its Track ID. The location
    // goes in without XML or URL escaping.
    const auto track = [&](int id, const QString& location) {
        return QString("<key>%1</key><dict>").arg(id) + entry("Track ID", QString("<integer>%1</integer>").arg(id))
            + entry("Location", "<string>" + location + "</string>") + "</dict>";
    };
    // An empty parent leaves the parent key out, which puts the entry at the top level. Empty
    // items make it a folder, so this helper can't build a playlist without tracks.
    const auto playlist = [&](const QString& name, const QString& id, const QString& parent, const QString& items) {
        return "<dict>" + entry("Name", "<string>" + name + "</string>")
            + entry("Playlist Persistent ID", "<string>" + id + "</string>")
            + (parent.isEmpty() ? QString() : entry("Parent Persistent ID", "<string>" + parent + "</string>"))
            + (items.isEmpty() ? entry("Folder", "<true/>") : entry("Playlist Items", "<array>" + items + "</array>"))
            + "</dict>";
    };
    const QString item1 = "<dict><key>Track ID</key><integer>1</integer></dict>";
    const QString item2 = "<dict><key>Track ID</key><integer>2</integer></dict>";
    // Gives a folder Crates holding Warm (tracks 1 and 2), and beside it Peak (track 2 only). The
    // test creates a file for track 1 but none for track 2.
    const QString xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Tracks</key><dict>"
        + track(1, "file://" + song) + track(2, "file:///gone/two.mp3") + "</dict><key>Playlists</key><array>"
        + playlist("Crates", "F0", "", "") + playlist("Warm", "A1", "F0", item1 + item2) + playlist("Peak", "A2", "", item2)
        + "</array></dict></plist>";
    const QString file = getMusicFolderLocation() + "/iTunes/iTunes Music Library.xml";
    // QFile doesn't create missing directories, so the open below would fail without this.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(xml.toUtf8());
    out.close();

    BrowserTreeItem node;
    node.m_category = CAT_ITUNES;
    node.m_hasChildren = true;
    // The spy has to listen before populate, or an update sent early would be missed and the wait
    // would run its full 20 seconds.
    QSignalSpy updated(&node, &BrowserTreeItem::updateItemView);
    node.populate(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updated.isEmpty(); }, 20000));
    EXPECT_EQ(names(&node), (QStringList {"Crates", "Peak"}));
    const BrowserTreeItem* folder = node.child(0);
    ASSERT_EQ(names(folder), QStringList {"Warm"});
    const BrowserTreeItem* warm = folder->child(0);
    EXPECT_EQ(warm->m_category, CAT_ITUNES_PLAYLIST);
    EXPECT_EQ(warm->getParent(), folder);
    const QList<TrackPtr> tracks = warm->getItunesTracks();
    // Both entries count, although nothing was created at the second one's location.
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(tracks[0]->getTag(ColAbsolutePath), song);
    EXPECT_EQ(node.child(1)->getItunesTracks().size(), 1);
}

TEST_F(BrowserTreeImportsTest, ACollectionReadBeforeItsNodeConnectedShowsAtOnce)
{
    auto playlist = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Set", QString());
    // The collection is set before the node exists, so the node can't depend on a later change
    // signal; the children are checked straight after populate, without running events.
    db()->setRb({track("/x/a.mp3", {"A"})}, {playlist});
    BrowserTreeItem node;
    node.m_category = CAT_REKORDBOX;
    node.m_hasChildren = true;
    node.populate(true);
    EXPECT_EQ(names(&node), (QStringList {"All Tracks", "Set"}));
    EXPECT_EQ(titles(node.child(0)->getRbTracks()), QStringList {"A"});
}

} // namespace
