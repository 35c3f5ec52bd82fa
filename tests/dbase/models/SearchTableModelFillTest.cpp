/*
 * Checks how a track list model fills its rows: local and library-wide search, history and rating
 * filters, folder workers and streaming lists. Tests add records to the library or hand the model
 * a list, run a filter and compare the titles shown. The current list name in the database ties a
 * worker's answer to the request still waiting for it. Global search is an application setting,
 * which the fixture's TearDown switches off again.
 */
#include "ModelsFixture.h"

#include "core/global_settings.h"
#include "dbase/LibraryTextHelpers.h"
#include "dbase/ScanTracksFolderWorker.h"
#include "dbase/models/BrowserCategory.h"

#include <QSignalSpy>

using namespace dj::dbase;
using quvara::test::ModelFixture;
using quvara::test::ModelTesterFailures;

namespace {

class FillTest : public ModelFixture
{
protected:
    void addToLibrary(const QList<TrackPtr>& tracks)
    {
        for (const TrackPtr& t : tracks)
            db()->m_allTracksInsert(t->getTag(ColAbsolutePath), t);
    }
};

void setDate(const TrackPtr& t, Column column, const QDateTime& when)
{
    // The date map is written directly, so the track's own mutex has to be held here.
    QMutexLocker lock(&t->m_mutex);
    t->m_dates[column] = when;
}

} // namespace

TEST_F(FillTest, LocalSearchByOptions)
{
    QList<TrackPtr> list {track("/1", {"Café del Mar", "", "128.9", "3"}), track("/2", {"cafe", "", "127.9", "12"}),
        track("/3", {"other", "", "128.0", "7", "100"}), track("/4", {"none", "", "", "-1"})};
    model->ReplaceTracks(list, false);
    // Declared before the tester so that it is destroyed after it; warnings raised until then
    // still become test failures.
    ModelTesterFailures failures;
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    struct Case
    {
        const char* text;
        int mask;
        QStringList expected;
    };
    // Tempo matches on its whole part: 128.7 finds 128.9 and 128.0, but not 127.9 or the track
    // without a tempo. Of the keys, 3 and 7 match "maj" while 12 and -1 do not. Titles match
    // without regard to case or accents, so cafe and CAFÉ find the same two tracks.
    const Case cases[] = {
        {"maj", SEARCHBY_KEY, {"Café del Mar", "other"}},
        {"128.7", SEARCHBY_BPM, {"Café del Mar", "other"}},
        {"cafe", SEARCHBY_TITLE, {"Café del Mar", "cafe"}},
        {"CAFÉ", SEARCHBY_TITLE, {"Café del Mar", "cafe"}},
        {"zzz", SEARCHBY_TITLE | SEARCHBY_ARTIST, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        model->SearchTrack(c.text, c.mask);
        // These cases check which rows are found, not their order, so both sides are sorted first.
        QStringList got = shown();
        got.sort();
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(got, expected);
    }
    model->SearchTrack("other", SEARCHBY_TITLE);
    EXPECT_EQ(model->GetTotalTimeString(), "1 songs, 1:40");
    // An empty text with options set shows the whole list again.
    model->SearchTrack("", SEARCHBY_TITLE);
    EXPECT_EQ(model->rowCount(), 4);
    // The search keeps the order of the sorted list, so other comes before none; neither café
    // title contains an o.
    model->sortTable({{0, Qt::DescendingOrder}});
    model->SearchTrack("o", SEARCHBY_TITLE);
    EXPECT_EQ(shown(), QStringList({"other", "none"}));
}

// A list long enough to be read and searched in parts on several threads keeps its order
// and sums the lengths of exactly the tracks kept and found.
TEST_F(FillTest, LongListReadAndSearchedInPartsKeepsItsOrder)
{
    QList<TrackPtr> list;
    QStringList expected;
    for (int i = 0; i < 17000; ++i) {
        // 7919 shares no factor with 17000, so each number from 0 to 16999 turns up once, in
        // scattered order: 0, 7919, 15838, 6757 and so on. A part joined in the wrong place would
        // therefore show up in the comparison.
        const QString title = QString("Tune %1").arg((i * 7919) % 17000);
        list << track(QString("/t%1").arg(i), {title, "", "", "", "2"});
        if (title.contains("12"))
            expected << title;
    }
    // Accepted as a worker result, read in parts as well.
    model->sortTable({});
    // The name has to be set before the result arrives, because a result for another list is
    // dropped.
    db()->setCurrentListName("All Songs");
    model->updateTrackFiles(list, "All Songs");
    EXPECT_EQ(model->rowSource(), list);
    EXPECT_EQ(model->GetTotalSeconds(), 2 * 17000);
    model->SearchTrack("12", SEARCHBY_TITLE);
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(model->GetTotalTimeString(),
        QString("%1 songs, ").arg(expected.size()) + secToPrettyTime(int(2 * expected.size())));
}

TEST_F(FillTest, GlobalSearchAsksTheWholeLibrary)
{
    auto browser = dj::app_settings::instance().browser.get();
    browser.globalSearch = true;
    dj::app_settings::instance().browser.set(browser);
    // Held by the library but not by the list shown, so finding it proves the search went beyond
    // that list.
    const TrackPtr elsewhere = analysed(track("/lib/deep.mp3", {"deep house"}));
    addToLibrary({elsewhere});
    QList<TrackPtr> list {track("/shown.mp3", {"shown"})};
    model->ReplaceTracks(list, false);
    model->SearchTrack("deep", SEARCHBY_TITLE);
    EXPECT_EQ(shown(), QStringList({"deep house"}));
}

TEST_F(FillTest, HistoryPeriodsAndTheirBadTexts)
{
    const TrackPtr march = analysed(track("/h/march.mp3", {"march"}));
    const TrackPtr april = analysed(track("/h/april.mp3", {"april"}));
    // The two plays lie ninety minutes apart across the end of the month, so a filter that is off
    // by a day would put one of them in the wrong period.
    setDate(march, ColLastPlayed, QDateTime(QDate(2024, 3, 31), QTime(23, 0)));
    setDate(april, ColLastPlayed, QDateTime(QDate(2024, 4, 1), QTime(0, 30)));
    addToLibrary({march, april});
    model->filterHistory("march-2024", 52);
    EXPECT_EQ(shown(), QStringList({"march"}));
    model->filterHistory("2024-04-01", 53);
    EXPECT_EQ(shown(), QStringList({"april"}));
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    // Each text has the wrong form for its kind: a bare year where a full date is due, an unknown
    // month, a year with a letter in it. The rows stay as they were, yet the model still resets
    // once per call, hence three resets.
    for (const auto& [text, kind] : {std::pair{"2024", 53}, {"Smarch-2024", 52}, {"20x4", 16}}) {
        SCOPED_TRACE(text);
        model->filterHistory(text, kind);
        EXPECT_EQ(shown(), QStringList({"april"}));
    }
    EXPECT_EQ(reset.count(), 3);
    model->filterHistory("2024", 16);
    EXPECT_EQ(shown().size(), 2);
}

TEST_F(FillTest, RecentlyAddedStartsAfterMidnightFiveDaysAgo)
{
    // The limit is exclusive: a track first seen at exactly 00:00:00 is left out, one seen a
    // second later is in.
    const QDateTime midnight(QDate::currentDate().addDays(-5), QTime(0, 0));
    const TrackPtr atMidnight = analysed(track("/r/old.mp3", {"old"}));
    const TrackPtr second = analysed(track("/r/new.mp3", {"new"}));
    setDate(atMidnight, ColFirstSeen, midnight);
    setDate(second, ColFirstSeen, midnight.addSecs(1));
    addToLibrary({atMidnight, second});
    model->filterRecentlyAdded();
    EXPECT_EQ(shown(), QStringList({"new"}));
}

TEST_F(FillTest, TopRatedAndMostPlayedTimeCoversTheRowsShown)
{
    QList<TrackPtr> tracks;
    for (int i = 0; i < 4; ++i) {
        // Track i gets rating i + 2 and i plays, so ratings run from 2 to 5 and plays from 0 to 3.
        // Top rated keeps ratings 4 and 5, which is 200 s; most played drops r0, which has no
        // plays, and leaves 300 s.
        auto t = analysed(track(QString("/t/%1.mp3").arg(i), {QString("r%1").arg(i), "", "", "", "100", QString::number(i + 2)}));
        t->setTag(ColPlayCount, QString::number(i));
        setDate(t, ColLastPlayed, QDateTime::currentDateTime().addDays(-1));
        tracks << t;
    }
    addToLibrary(tracks);
    model->filterTopRated();
    EXPECT_EQ(shown(), QStringList({"r3", "r2"}));
    EXPECT_EQ(model->GetTotalSeconds(), 200);
    model->filterMostPlayed();
    EXPECT_EQ(shown(), QStringList({"r3", "r2", "r1"}));
    EXPECT_EQ(model->GetTotalSeconds(), 300);
}

TEST_F(FillTest, WorkerRequestsNameTheListAndOnlyItsResultShows)
{
    ScanTracksFolderWorker* made = nullptr;
    // The factory hands the test a pointer to the worker, so the test can send the answers itself.
    // It captures a local variable by reference and must be cleared before the test ends.
    SearchTableModel::folderWorkerFactory() = [&] { return made = new ScanTracksFolderWorker(); };
    QSignalSpy messages(model.get(), &SearchTableModel::sendLoadingMessage);
    const QString folder = QDir::homePath() + "/Music";
    model->filterDir(folder);
    SearchTableModel::folderWorkerFactory() = nullptr;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(db()->getCurrentListName(), folder);
    EXPECT_EQ(messages.count(), 0);
    model->filterAllSongs();
    EXPECT_EQ(db()->getCurrentListName(), "All Songs");
    EXPECT_EQ(messages.last()[0].toString(), "Loading files.Please wait...");
    // The folder's late answer is stale now.
    emit made->updateTracksTable({track("/late.mp3", {"late"})}, folder);
    EXPECT_EQ(model->rowCount(), 0);
    // The same worker now answers under the current list's name and is accepted: the name decides,
    // not the sender.
    emit made->updateTracksTable({track("/a.mp3", {"all"})}, "All Songs");
    EXPECT_EQ(shown(), QStringList({"all"}));
}

TEST_F(FillTest, ServiceListsWithoutTheirServiceStayEmpty)
{
    QList<TrackPtr> list {track("/x.mp3", {"x"})};
    model->ReplaceTracks(list, false);
    QSignalSpy messages(model.get(), &SearchTableModel::sendLoadingMessage);
    QSignalSpy wheel(model.get(), &SearchTableModel::showWheel);
    // Without a service the request still renames the current list and drops the old row. The
    // wheel must not start, since no answer would come to stop it.
    model->filterBeatport(CAT_BEATPORT_TOP100_GENRE, 12);
    EXPECT_EQ(db()->getCurrentListName(), "BEATPORT://top100//12");
    EXPECT_EQ(model->rowCount(), 0);
    model->getSCPlaylist("SoundCloud Tracks");
    model->getTidalPlaylist("pop", 8);
    model->checkTidalMixes();
    db()->setCurrentListName("Tidal Search");
    model->SearchTrack("house", SEARCHBY_TITLE);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(wheel.count(), 0);
    ASSERT_FALSE(messages.isEmpty());
    for (const auto& m : messages)
        EXPECT_EQ(m[0].toString(), "");
}
