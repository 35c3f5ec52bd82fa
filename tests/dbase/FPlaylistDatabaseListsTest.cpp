/*
 * Checks the in-memory lists the browser works from, without any file or row behind the tracks.
 * One half sets, replaces and trims the track lists of several channels and asks a single shared
 * path index where a track stands. The other turns the SHOWCOL settings and the column order into
 * the list of visible columns.
 */
#include "LibraryFixture.h"
#include "core/settings_manager.h"

using namespace dj::dbase;
using quvara::test::LibraryFixture;

namespace {

class ListsTest : public LibraryFixture
{
protected:
    static TrackPtr track(const QString& path)
    {
        auto t = TrackPtr::create(false);
        t->setTag(ColAbsolutePath, path);
        return t;
    }
};

} // namespace

TEST_F(ListsTest, ChannelListsAndThePathIndex)
{
    const TrackPtr a = track("/m/a.mp3");
    const TrackPtr b = track("/m/b.mp3");
    EXPECT_TRUE(db()->getChannelTracks(3).isEmpty());

    db()->setChannelTracks({a, b, a}, 0);
    EXPECT_EQ(db()->getChannelTracks(0), QList<TrackPtr>({a, b, a}));
    // A path listed twice gives its last place, here 2 and not 0. An unknown path gives 0 as well,
    // so 0 alone does not tell that a track is in the list.
    EXPECT_EQ(db()->getTrackIndexFromTrackID("/m/a.mp3"), 2);
    EXPECT_EQ(db()->getTrackIndexFromTrackID("/m/b.mp3"), 1);
    EXPECT_EQ(db()->getTrackIndexFromTrackID("/m/none.mp3"), 0);

    // The index follows the last list set, whatever its channel.
    db()->setChannelTracks({b}, 5);
    EXPECT_EQ(db()->getTrackIndexFromTrackID("/m/a.mp3"), 0);
    EXPECT_EQ(db()->getTrackIndexFromTrackID("/m/b.mp3"), 0);
    db()->setChannelTracks({a, b}, 5);
    EXPECT_EQ(db()->getTrackIndexFromTrackID("/m/b.mp3"), 1);
    // The index is read when asked, so it follows a list replaced after a look-up.
    db()->setChannelTracks({b, a}, 5);
    EXPECT_EQ(db()->getTrackIndexFromTrackID("/m/a.mp3"), 1);
    EXPECT_EQ(db()->getTrackIndexFromTrackID("/m/b.mp3"), 0);
    db()->setChannelTracks({a, b}, 5);

    db()->removeFromChannelTracks(a, 0);
    EXPECT_EQ(db()->getChannelTracks(0), QList<TrackPtr>({b}));
    EXPECT_EQ(db()->getTrackIndexFromTrackID("/m/a.mp3"), 0);
    db()->removeFromChannelTracks(b, 9); // no list: the index stays
    // In channel 5's {a, b} this would be 1. The 0 shows that removing from channel 0 moved the
    // index to that list, now {b}; removal had also taken out both entries of a.
    EXPECT_EQ(db()->getTrackIndexFromTrackID("/m/b.mp3"), 0);

    db()->clearChannelTracks(0);
    EXPECT_TRUE(db()->getChannelTracks(0).isEmpty());
    EXPECT_EQ(FPlaylistDatabase::GetTracksIds({a, nullptr, b}), QList<QString>({"/m/a.mp3", "/m/b.mp3"}));
}

TEST_F(ListsTest, VisibleColumnsFollowTheSettings)
{
    auto* settings = dj::settings_manager::instance();
    settings->set_property(dj::SETTINGS_BROWSER, "SHOWCOL0", "1");
    settings->set_property(dj::SETTINGS_BROWSER, "SHOWCOL1", "0 2 100");
    settings->set_property(dj::SETTINGS_BROWSER, "SHOWCOL2", "1 7 120");
    settings->set_property(dj::SETTINGS_BROWSER, "SHOWCOL3", "yes");

    db()->m_columnOrder = {0, 1, 7};
    db()->UpdateVisibleColumnList();
    // Three entries are fewer than kColumnCount, and such an order yields an empty list.
    EXPECT_TRUE(db()->GetVisibleColumnList().isEmpty());

    db()->m_columnOrder.clear();
    for (int i = 0; i < kColumnCount; ++i)
        db()->m_columnOrder << (i == 2 ? 7 : i + 100);
    db()->UpdateVisibleColumnList();
    // Run twice to show that the list is rebuilt, not appended to.
    db()->UpdateVisibleColumnList();
    EXPECT_EQ(db()->GetVisibleColumnList(), QList<int>({0, 7}));
}
