/*
 * Checks the order in which a track list model sorts its tracks, the text form of its sort
 * settings, and the summary with track count and total time. A sort indicator pairs a column
 * number with a direction; the first one leads and later ones settle ties. sortListByIndicators
 * returns a sorted list, while sortTable sorts the channel list stored in the database. The
 * comparators from getCompare rely on a chain that sortListByIndicators builds, so that call has
 * to come first.
 */
#include "ModelsFixture.h"

#include <algorithm>
#include <functional>

using namespace dj::dbase;
using quvara::test::ModelFixture;

namespace {

class SortTest : public ModelFixture
{
protected:
    QStringList sorted(const QList<TrackPtr>& list, SortIndicators indicators)
    {
        return titles(model->sortListByIndicators(list, indicators));
    }

    // The same order through the comparator chain alone, as the header and other callers
    // see it: the primary comparator over the whole list.
    QList<TrackPtr> chainSorted(QList<TrackPtr> list, const SortIndicators& indicators)
    {
        model->sortListByIndicators({}, indicators); // builds the chain
        // Takes the first indicator alone; ties reach the later ones through the chain built
        // above, so both calls must be given the same indicators.
        const TrackCompare primary = SearchTableModel::getCompare(indicators[0].first, indicators[0].second);
        // std::sort may swap tracks that compare equal, so a repeatable result needs a comparator
        // that tells any two different tracks apart.
        std::sort(list.begin(), list.end(), primary);
        return list;
    }
};

} // namespace

TEST_F(SortTest, TextSortsIgnoringCaseAndSetsEmptyTitlesAside)
{
    const QList<TrackPtr> list {track("/1", {"cherry"}), track("/2", {""}), track("/3", {"apple"}),
        track("/4", {"Banana"}), track("/5", {""})};
    // /2 is the earlier of the two empty titles. Descending, it must land at index 3, right after
    // the three real titles and ahead of /5.
    const QString first = list[1]->getTag(ColAbsolutePath);
    EXPECT_EQ(sorted(list, {{0, Qt::AscendingOrder}}), QStringList({"apple", "Banana", "cherry", "", ""}));
    EXPECT_EQ(sorted(list, {{0, Qt::DescendingOrder}}), QStringList({"cherry", "Banana", "apple", "", ""}));
    // The empty ones keep their previous order.
    EXPECT_EQ(model->sortListByIndicators(list, {{0, Qt::DescendingOrder}})[3]->getTag(ColAbsolutePath), first);
    EXPECT_EQ(sorted(list, {}), titles(list));
}

TEST_F(SortTest, KeySortFollowsTheWheelAndPutsUnknownKeysLast)
{
    // "-1" is how the library stores an unknown key: it must never be looked up in the
    // wheel table, and goes after every real key in both orders.
    const QList<TrackPtr> list {track("/g", {"G major", "", "120", "10"}), track("/u", {"unknown", "", "120", "-1"}),
        track("/c", {"C major", "", "120", "3"}), track("/e", {"empty", "", "120", ""}),
        track("/a", {"A minor", "", "120", "12"}), track("/x", {"out of range", "", "120", "24"})};
    // By number the keys would run 3, 10, 12; the wheel order is 3, 12, 10, so A minor comes
    // before G major.
    const QStringList asc = sorted(list, {{5, Qt::AscendingOrder}});
    EXPECT_EQ(asc.mid(0, 3), QStringList({"C major", "A minor", "G major"}));
    // The tracks with keys -1 and 24 fill the two places before this one. Their order between
    // themselves is left open.
    EXPECT_EQ(asc.last(), "empty");
    const QStringList desc = sorted(list, {{5, Qt::DescendingOrder}});
    EXPECT_EQ(desc.mid(0, 3), QStringList({"G major", "A minor", "C major"}));
    EXPECT_EQ(desc.last(), "empty");

    // Equal keys with no further indicator: lower BPM first.
    const QList<TrackPtr> same {track("/1", {"fast", "", "128", "7"}), track("/2", {"slow", "", "90", "7"})};
    EXPECT_EQ(sorted(same, {{5, Qt::AscendingOrder}}), QStringList({"slow", "fast"}));
}

TEST_F(SortTest, NumericColumnsSetAsideWhatIsNoNumber)
{
    const QList<TrackPtr> ratings {track("/1", {"none", "", "", "", "", ""}), track("/2", {"three", "", "", "", "", "3"}),
        track("/3", {"junk", "", "", "", "", "x"}), track("/4", {"five", "", "", "", "", "5"})};
    // Empty and non-numeric ratings are set aside in their previous order, so none stays ahead of
    // junk in both directions.
    EXPECT_EQ(sorted(ratings, {{19, Qt::AscendingOrder}}), QStringList({"three", "five", "none", "junk"}));
    EXPECT_EQ(sorted(ratings, {{19, Qt::DescendingOrder}}), QStringList({"five", "three", "none", "junk"}));

    const QList<TrackPtr> bpms {track("/1", {"zero", "", "0"}), track("/2", {"slow", "", "90"}),
        track("/3", {"none", "", ""}), track("/4", {"fast", "", "128.5"})};
    // A tempo of 0 is still a number: it sorts below 90 but ahead of the track with no tempo at
    // all.
    EXPECT_EQ(sorted(bpms, {{2, Qt::DescendingOrder}}), QStringList({"fast", "slow", "zero", "none"}));
}

TEST_F(SortTest, UnsetDatesComeFirstAscending)
{
    auto dated = track("/d", {"dated"});
    {
        // The lock gets its own block so that it is released before the model sorts the tracks.
        QMutexLocker lock(&dated->m_mutex);
        dated->m_dates[ColFirstSeen] = QDateTime(QDate(2024, 3, 1), QTime(10, 0));
    }
    auto unset = track("/u", {"unset"});
    {
        QMutexLocker lock(&unset->m_mutex);
        unset->m_dates[ColFirstSeen] = QDateTime();
    }
    const QList<TrackPtr> list {dated, unset};
    // Unlike empty titles, unset dates are not set aside. They count as earlier than any real
    // date, so reversing the direction moves them from the front to the end.
    EXPECT_EQ(sorted(list, {{25, Qt::AscendingOrder}}), QStringList({"unset", "dated"}));
    EXPECT_EQ(sorted(list, {{25, Qt::DescendingOrder}}), QStringList({"dated", "unset"}));
}

TEST_F(SortTest, LaterIndicatorsDecideTiesAndUnsortableOnesAreSkipped)
{
    const QList<TrackPtr> list {track("/1", {"same", "Abba"}), track("/2", {"same", "Zappa"}), track("/3", {"other", "M"})};
    EXPECT_EQ(titles(model->sortListByIndicators(list, {{0, Qt::AscendingOrder}, {1, Qt::DescendingOrder}}))
                  .join(","),
        "other,same,same");
    // The two tied titles read the same, so the artist at index 1 is what shows the second
    // indicator at work: descending puts Zappa before Abba.
    const auto byArtist = model->sortListByIndicators(list, {{0, Qt::AscendingOrder}, {1, Qt::DescendingOrder}});
    EXPECT_EQ(byArtist[1]->getTag(ColArtist), "Zappa");
    // Sample Rate cannot be sorted: (Title, Sample Rate, Artist) sorts like (Title, Artist).
    EXPECT_EQ(model->sortListByIndicators(list, {{0, Qt::AscendingOrder}, {27, Qt::AscendingOrder}, {1, Qt::DescendingOrder}}),
        byArtist);
    // A null result marks a column that has no sort order, so a caller has to check for it before
    // using the comparator.
    EXPECT_EQ(SearchTableModel::getCompare(27, Qt::AscendingOrder), nullptr);
    EXPECT_EQ(SearchTableModel::getCompare(261, Qt::AscendingOrder), nullptr);
    EXPECT_EQ(SearchTableModel::getCompare(262, Qt::DescendingOrder), nullptr);
    // An unsortable first column leaves the list as it was.
    EXPECT_EQ(model->sortListByIndicators(list, {{28, Qt::AscendingOrder}}), list);
}

TEST_F(SortTest, PrecomputedSortMatchesTheComparatorChain)
{
    // Many ties, so every level and the identity rule take part.
    QList<TrackPtr> list;
    // Abba and abba are equal once case is ignored. Tracks 0 and 45, for example, both have title
    // t0 and tempo 100, so they tie on artist, tempo and title, and something beyond the three
    // indicators has to decide.
    const char* artists[] = {"Abba", "abba", "Zed", ""};
    for (int i = 0; i < 60; ++i)
        list << track(QString("/t%1").arg(i),
            {QString("t%1").arg(i % 5), artists[i % 4], QString::number(100 + i % 3), QString::number(i % 26 - 1)});
    const QList<SortIndicators> cases {
        {{1, Qt::AscendingOrder}, {2, Qt::DescendingOrder}, {0, Qt::AscendingOrder}},
        {{1, Qt::DescendingOrder}, {5, Qt::AscendingOrder}},
        {{1, Qt::AscendingOrder}, {2, Qt::AscendingOrder}},
        {{2, Qt::AscendingOrder}},
        {{2, Qt::DescendingOrder}, {0, Qt::DescendingOrder}},
    };
    for (const SortIndicators& indicators : cases) {
        SCOPED_TRACE(indicators.size());
        // Artist and Bpm set nothing aside here except the empty artists, which both keep
        // at the end; compare the sorted part.
        QList<TrackPtr> withValues;
        for (const auto& t : list)
            if (!t->getTag(Column(indicators[0].first)).isEmpty())
                withValues << t;
        EXPECT_EQ(model->sortListByIndicators(withValues, indicators), chainSorted(withValues, indicators));
        // With a single indicator nothing follows the primary comparator. The case before the
        // first single one has two indicators, so a chain left over from it would be caught here.
        EXPECT_FALSE(SearchTableModel::hasCompare() && indicators.size() == 1);
    }
}

// A list long enough to be read in parts on several threads, with each text column ranked
// on its own, must still sort exactly like the comparator chain.
TEST_F(SortTest, LongListSortedInPartsMatchesTheComparatorChain)
{
    QList<TrackPtr> list;
    // No artist is empty, so nothing is set aside and the whole list can be compared without
    // filtering. The accented names check that case is also ignored outside ASCII, and that a name
    // which merely begins like another is kept apart from it.
    const char* artists[] = {"Abba", "abba", "Zed", "Élan", "élan", "ÉLAN x"};
    for (int i = 0; i < 17000; ++i)
        list << track(QString("/t%1").arg(i), {QString("T%1").arg(i % 997), artists[i % 6],
                                                   QString::number(100 + i % 7), QString::number(i % 26 - 1)});
    const QList<SortIndicators> cases {
        {{1, Qt::AscendingOrder}, {2, Qt::DescendingOrder}, {0, Qt::AscendingOrder}},
        {{1, Qt::DescendingOrder}, {5, Qt::AscendingOrder}},
    };
    for (const SortIndicators& indicators : cases) {
        SCOPED_TRACE(indicators.size());
        EXPECT_EQ(model->sortListByIndicators(list, indicators), chainSorted(list, indicators));
    }
}

TEST_F(SortTest, SettingsFormReadsUpToTheFirstJunkEntry)
{
    struct Case
    {
        const char* columns;
        const char* orders;
        SortIndicators expected;
    };
    // Columns and directions are paired by position, and reading stops where either side runs out
    // or holds something that is no number. "5 x 2" therefore yields column 5 alone, although the
    // 2 after the x is valid, and "3 4" with one direction yields column 3 alone. A direction of 7
    // reads as descending, just as 1 does.
    const Case cases[] = {
        {"0 1 2", "0 1 0", {{0, Qt::AscendingOrder}, {1, Qt::DescendingOrder}, {2, Qt::AscendingOrder}}},
        {"5 x 2", "1 0 0", {{5, Qt::DescendingOrder}}},
        {"3 4", "0", {{3, Qt::AscendingOrder}}},
        {"", "", {}},
        {"2", "7", {{2, Qt::DescendingOrder}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        EXPECT_EQ(sortIndicatorsFromSettings(c.columns, c.orders), c.expected);
    }
    // Writing the first case back must give the same two texts it was read from.
    const auto [columns, orders] = sortIndicatorsToSettings(cases[0].expected);
    EXPECT_EQ(columns, "0 1 2");
    EXPECT_EQ(orders, "0 1 0");
}

TEST_F(SortTest, SummaryText)
{
    struct Case
    {
        int rows;
        const char* length; // of every row but the last
        const char* lastLength;
        const char* expected;
    };
    // Fractions of a second are dropped, so 225.9 gives 225 s, or 3:45. 1862 + 1863 is 3725 s,
    // which needs the form with hours, 1:02:05. A total of zero gives an empty text, whether the
    // rows have no usable length or there are no rows.
    const Case cases[] = {
        {12, "235", "240", "12 songs, 47:05"}, // 2,825 s in all
        {1, "", "225.9", "1 songs, 3:45"},
        {2, "1862", "1863", "2 songs, 1:02:05"},
        {3, "0", "junk", ""},
        {0, "10", "10", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        QList<TrackPtr> list;
        for (int i = 0; i < c.rows; ++i)
            list << track(QString("/s%1").arg(i), {"t", "", "", "", i + 1 == c.rows ? c.lastLength : c.length});
        db()->setChannelTracks(list, 0);
        // The list went straight into the database, so the model has to add up the lengths again
        // before its text is read.
        model->updateTotalSeconds();
        EXPECT_EQ(model->GetTotalTimeString(), c.expected);
    }
}

TEST_F(SortTest, SortTableSortsTheChannelListAndKeepsTheIndicators)
{
    db()->setChannelTracks({track("/b", {"b"}), track("/a", {"a"})}, 0);
    const SortIndicators indicators {{0, Qt::AscendingOrder}, {1, Qt::DescendingOrder}};
    model->sortTable(indicators);
    // The result is written back to channel 0, so it is read from the database here and not from
    // the model.
    EXPECT_EQ(titles(db()->getChannelTracks(0)), QStringList({"a", "b"}));
    EXPECT_EQ(model->getCurrentSortedIndicators(), indicators);
}

// sortTable keeps a channel list it sorted itself when nothing it reads has changed since;
// after every kind of change the stored list must still be the one a fresh sort gives.
TEST_F(SortTest, SortTableFollowsEveryChangeSinceItsLastSort)
{
    // d, b and c share tempo 120, so a tempo sort has to fall back on their keys. By the time it
    // runs d has been removed, which leaves b with key 2 against c with key 5, later changed to 1.
    auto d = track("/d", {"d", "x", "120", "7"});
    auto b = track("/b", {"b", "y", "120", "2"});
    auto a = track("/a", {"a", "z", "90", "3"});
    auto c = track("/c", {"c", "w", "120", "5"});
    const SortIndicators byTitle {{0, Qt::AscendingOrder}};
    const SortIndicators byBpm {{2, Qt::AscendingOrder}};
    const SortIndicators bySeen {{25, Qt::AscendingOrder}};
    // A second model over the same database. Its sort replaces the order of the shared channel
    // list without the first model taking part, so having sorted once is no proof that the list is
    // still in that order.
    SearchTableModel other;

    // The steps build on one another: each change meets the list as the step before left it, so
    // moving or removing one alters what the later ones test.
    const struct Step
    {
        const char* what;
        SortIndicators indicators;
        std::function<void()> change;
    } steps[] = {
        {"first sort", byTitle, [&] { db()->setChannelTracks({d, b, a, c}, 0); }},
        {"nothing changed", byTitle, [] {}},
        {"a sorted title changed", byTitle, [&] { a->setTag(ColTitle, "zz"); }},
        {"another column changed", byTitle, [&] { b->setTag(ColArtist, "q"); }},
        {"a renamed file", byTitle, [&] { c->setFilename(QFileInfo("/m/aa.mp3")); }},
        {"the list replaced", byTitle, [&] { db()->setChannelTracks({c, d, b, a}, 0); }},
        {"a track removed", byTitle, [&] { db()->removeFromChannelTracks(d, 0); }},
        {"another model sorted the list", byTitle, [&] { other.sortTable({{1, Qt::DescendingOrder}}); }},
        {"tempo sort", byBpm, [] {}},
        {"the key breaking a tempo tie changed", byBpm, [&] { c->setTag(ColKey, "1"); }},
        {"date sort", bySeen, [] {}},
        {"the newest track dated back", bySeen, [&] {
             // The date is written into the map under the lock, with no setter call that could
             // announce the change.
             QMutexLocker lock(&c->m_mutex);
             c->m_dates[ColFirstSeen] = QDateTime(QDate(1990, 1, 1), QTime(0, 0));
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const QList<TrackPtr> before = db()->getChannelTracks(0);
        // The expected order comes from a fresh sort of the list as it stands after the change. It
        // has to be taken before sortTable overwrites the channel list.
        const QList<TrackPtr> expected = model->sortListByIndicators(before, step.indicators);
        model->sortTable(step.indicators);
        // Titles are compared first because they make a failure readable; the next check then
        // requires the very same track objects.
        EXPECT_EQ(titles(db()->getChannelTracks(0)), titles(expected));
        EXPECT_EQ(db()->getChannelTracks(0), expected);
        EXPECT_EQ(model->getCurrentSortedIndicators(), step.indicators);
    }
}
