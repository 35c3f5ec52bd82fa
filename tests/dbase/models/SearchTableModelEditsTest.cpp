/*
 * Checks the edits a track list model makes to its rows: removal by row number, dropping
 * duplicates, shuffling, clearing, and picking the next track to mix. The tests store a list as
 * channel 0 in the database and read it back through the model, so that channel list is the state
 * both sides share. Rows are told apart by title.
 */
#include "ModelsFixture.h"

#include <QSignalSpy>

using namespace dj::dbase;
using quvara::test::ModelFixture;

namespace {

class EditsTest : public ModelFixture
{
protected:
    void show(const QStringList& names)
    {
        QList<TrackPtr> list;
        for (const QString& n : names)
            list << track("/e/" + n + ".mp3", {n});
        db()->setChannelTracks(list, 0);
    }
};

} // namespace

TEST_F(EditsTest, RemovingRowsOneByOneOrAsABlock)
{
    show({"a", "b", "c", "d", "e", "f", "g", "h"});
    // Rows 2 and 5 hold c and f. Both numbers refer to the list before the call: once c is gone,
    // row 5 would be g.
    model->RemoveItem({2, 5}, true);
    EXPECT_EQ(shown(), QStringList({"a", "b", "d", "e", "g", "h"}));
    model->RemoveItem({3, 4, 5}, false);
    EXPECT_EQ(shown(), QStringList({"a", "b", "d"}));
    model->RemoveItem({-1, 7}, true);
    EXPECT_EQ(shown(), QStringList({"a", "b", "d"}));
    // In a search result the tracks go from both lists.
    model->SearchTrack("b", SEARCHBY_TITLE);
    // Row 0 of the result is b, which is row 1 of the full list, so the row must be mapped back or
    // a would go instead.
    model->RemoveItem({0}, true);
    EXPECT_EQ(model->rowCount(), 0);
    model->SearchTrack("", SEARCHBY_TITLE);
    EXPECT_EQ(shown(), QStringList({"a", "d"}));
}

TEST_F(EditsTest, DuplicatesShuffleAndClear)
{
    const TrackPtr a = track("/e/a.mp3", {"a"});
    db()->setChannelTracks({a, track("/e/b.mp3", {"b"}), track("/e/a.mp3", {"a2"})}, 0);
    // Duplicates are judged by path: a and a2 share /e/a.mp3, and the earlier one stays.
    model->RemoveDuplicateItems();
    EXPECT_EQ(shown(), QStringList({"a", "b"}));
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    model->RemoveDuplicateItems();
    EXPECT_EQ(resets.count(), 0);

    show({"1", "2", "3", "4", "5"});
    model->shuffle();
    // Sorting the titles makes the check hold for whatever order the shuffle produced.
    QStringList mixed = shown();
    mixed.sort();
    EXPECT_EQ(mixed, QStringList({"1", "2", "3", "4", "5"}));
    model->clearPlaylist();
    EXPECT_EQ(model->rowCount(), 0);
    model->shuffle();
    EXPECT_EQ(model->rowCount(), 0);

    for (int i = 0; i < 50; ++i) {
        const int r = SearchTableModel::randomize(7, 3);
        ASSERT_TRUE(r >= 3 && r <= 7) << r;
    }
    EXPECT_TRUE(model->CompareGenres("Deep-House", "tech house"));
    EXPECT_FALSE(model->CompareGenres("Techno", "House"));
    EXPECT_TRUE(model->CompareGenres("80s", "mix 80s"));
}

TEST_F(EditsTest, SuggestionSkipsTheOtherDeckAndNeverFails)
{
    show({});
    EXPECT_EQ(model->getBestTrackForMix(1), -1);
    show({"a", "b", "c"});
    EXPECT_EQ(model->getBestTrackForMix(1), 0); // no deck track known yet

    const QList<TrackPtr> list = db()->getChannelTracks(0);
    for (const TrackPtr& t : list)
        db()->m_allTracksInsert(t->getTag(ColAbsolutePath), t);
    // The reference a sits in row 0, so a suggestion may be row 1 or 2.
    model->SmartAdvise("/e/a.mp3", 2);
    const int row = model->getBestTrackForMix(1);
    EXPECT_TRUE(row == 1 || row == 2) << row;
    EXPECT_EQ(list[0]->getSessionPlayedCount(), 1);
    // Suggested tracks have no file: each gains a play, so the next call moves on.
    const int next = model->getBestTrackForMix(1);
    EXPECT_NE(next, row);

    // A reference the library does not hold: the first finalist, no crash.
    show({"x", "y"});
    model->SmartAdvise("/nowhere.mp3", 2);
    EXPECT_EQ(model->getBestTrackForMix(1), 0);
    // Only the reference track listed: nothing to suggest.
    show({"x"});
    model->SmartAdvise("/e/x.mp3", 2);
    EXPECT_EQ(model->getBestTrackForMix(1), -1);
}
