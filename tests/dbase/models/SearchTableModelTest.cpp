/*
 * Drives SearchTableModel through its item-model interface and compares what a view would read:
 * indexes, cell texts, colours, signals and the running total of seconds. Tracks are built from
 * texts in the order title, artist, BPM, key, length, then reach the rows through ReplaceTracks,
 * updateTrackFiles or the channel lists of db(). The model, the library behind db() and the
 * application settings are shared state, so a test sets up the list name, column order or theme
 * before it reads cells.
 */
#include "ModelsFixture.h"

#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/models/TrackItemPainter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace dj::dbase;
using quvara::test::ModelFixture;
using quvara::test::ModelTesterFailures;

namespace {

class ModelTest : public ModelFixture
{
protected:
    // Titles count down while rows count up, so a sort by title visibly reverses the list:
    // tracks(3) gives "title 3", "title 2", "title 1" with BPM 90, 91, 92. The key wraps at 24 to
    // stay within 0 to 23, and each length is 60 s, which makes totals easy to predict.
    QList<TrackPtr> tracks(int count)
    {
        QList<TrackPtr> list;
        for (int i = 0; i < count; ++i)
            list << track(QString("/m/t%1.mp3").arg(i),
                {QString("title %1").arg(count - i), "artist", QString::number(90 + i), QString::number(i % 24), "60"});
        return list;
    }

    // Goes through index(), so a row or column out of range reaches data() as an invalid index.
    QVariant cell(int row, int column, int role = Qt::DisplayRole)
    {
        return model->data(model->index(row, column), role);
    }
};

// The model tester's runs, so they can be run alone.
class SearchTableModelTester : public ModelTest
{ };

} // namespace

TEST_F(SearchTableModelTester, WalksResetsSortsAndRemovals)
{
    // Declared before the tester and so destroyed after it, which covers the checks the tester
    // makes on construction and on each later model signal.
    ModelTesterFailures failures;
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    auto list = tracks(20);
    model->ReplaceTracks(list, false);
    EXPECT_EQ(model->rowCount(), 20);
    // A sort by two columns followed by one by a single column: the second has to reorder rows
    // that are already sorted.
    model->sortTable({{0, Qt::AscendingOrder}, {2, Qt::DescendingOrder}});
    model->sortTable({{5, Qt::DescendingOrder}});
    // Entries 3 to 7 of the list. Going from 20 rows to 5 without a clear() between exposes any
    // row count or index that outlives the reset.
    auto fewer = list.mid(3, 5);
    model->ReplaceTracks(fewer, false);
    EXPECT_EQ(model->rowCount(), 5);
    model->updateRow(2);
    model->UpdateData({}, true);
    model->clear();
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(ModelTest, FlatTableIndexesAndFlags)
{
    auto list = tracks(3);
    model->ReplaceTracks(list, false);
    // Row -1 gives an index that belongs to the model but fails isValid(), because Qt asks for a
    // row of at least 0. Its parts are therefore compared one by one.
    const QModelIndex header = model->index(-1, 5);
    EXPECT_EQ(header.model(), model.get());
    EXPECT_EQ(header.row(), -1);
    EXPECT_EQ(header.column(), 5);
    EXPECT_EQ(header.internalId(), quintptr(-1));
    EXPECT_FALSE(model->index(-1, -1).isValid());
    // Three rows and 39 columns end at row 2 and column 38, so these two are the first positions
    // past the end.
    EXPECT_FALSE(model->index(3, 0).isValid());
    EXPECT_FALSE(model->index(0, 39).isValid());
    // Nothing lies below a row.
    const QModelIndex first = model->index(0, 0);
    EXPECT_EQ(model->rowCount(first), 0);
    EXPECT_FALSE(model->index(0, 0, first).isValid());
    EXPECT_EQ(model->columnCount(), 39);
    const Qt::ItemFlags all = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
    // Drops are accepted on the invalid root index and not on a row, so a view offers places
    // between rows rather than dropping onto a track.
    EXPECT_EQ(model->flags(QModelIndex()), Qt::ItemIsDropEnabled);
    EXPECT_EQ(model->flags(header), all);
    EXPECT_EQ(model->flags(first), all);
    EXPECT_FALSE(cell(5, 0).isValid());
}

TEST_F(ModelTest, RowUpdatesAndTheChannelOfUpdateData)
{
    SearchTableModel channel2(nullptr, 2);
    auto list = tracks(4);
    // Channel 2 holds just list[2], so the same track is row 2 in channel 0 and row 0 in channel
    // 2. The different numbers show which channel a row came from.
    db()->setChannelTracks(list, 0);
    db()->setChannelTracks({list[2]}, 2);
    // The rows always come from channel 0; UpdateData maps through the model's own channel.
    EXPECT_EQ(channel2.rowCount(), 4);
    QSignalSpy changed(&channel2, &QAbstractItemModel::dataChanged);
    channel2.updateRow(3);
    // updateRow emits once per column, hence 39 signals for one row; row -1 emits none.
    EXPECT_EQ(changed.count(), 39);
    changed.clear();
    channel2.updateRow(-1);
    EXPECT_EQ(changed.count(), 0);
    // list[2] maps to row 0 of channel 2 and list[1] is not in that channel, so a single signal
    // comes out, reaching to the last column, 38.
    channel2.UpdateData({list[2], list[1]}, false);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().column(), 38);
    // The total is that of the shown list (four tracks of 60 s), not the updated ones added.
    EXPECT_EQ(channel2.GetTotalSeconds(), 240);
    changed.clear();
    // With channel 0 empty there is no row range to announce, and even a full update has to stay
    // silent.
    db()->setChannelTracks({}, 0);
    channel2.UpdateData({}, true);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ModelTest, KeyBpmStatusAndTextCells)
{
    auto& settings = dj::app_settings::instance();
    // get() is changed here and handed back whole through set(); the same copy is changed again
    // below to switch the notation.
    auto general = settings.general.get();
    general.tonalityStandardNotation = true;
    general.bpmHighPrecision = false;
    settings.general.set(general);

    // Key 7 is a real key. The next three rows hold values that are none: -1 below the range, "x"
    // not a number, and 24 one past the last key, 23.
    QList<TrackPtr> list {track("/m/k7.mp3", {"line\nbreak", "", "128", "7", "225"}),
        track("/m/unknown.mp3", {"", "", "0", "-1", ""}), track("/m/junk.mp3", {"", "", "", "x"}),
        track("/m/out.mp3", {"", "", "", "24"}), track("TIDAL://123", {})};
    model->ReplaceTracks(list, false);
    EXPECT_EQ(cell(0, ColKey).toString(), "E  Maj");
    const auto colour = TrackItemPainter::fromVariant(cell(0, ColKey, Qt::DecorationRole));
    EXPECT_EQ(colour.colour(), QColor("#00fcfa"));
    EXPECT_EQ(colour.colouredText(), "E  Maj");
    // A line break in a title becomes a tab, which keeps the cell on one line.
    EXPECT_EQ(cell(0, ColTitle).toString(), "line\tbreak");
    // With high precision off the BPM gets one decimal. The length 225 s is 3 * 60 + 45, so
    // "3:45". A BPM of 0 and an empty length show blank text.
    EXPECT_EQ(cell(0, ColBpm).toString(), "128.0");
    EXPECT_EQ(cell(0, ColLength).toString(), "3:45");
    EXPECT_EQ(cell(1, ColBpm).toString(), "");
    EXPECT_EQ(cell(1, ColLength).toString(), "");
    EXPECT_EQ(cell(1, ColKey).toString(), "");
    for (int row : {1, 2, 3}) {
        SCOPED_TRACE(row);
        const auto none = TrackItemPainter::fromVariant(cell(row, ColKey, Qt::DecorationRole));
        // A key that can't be read still yields a decoration, but with a fully transparent colour
        // and no text.
        EXPECT_EQ(none.colour().alpha(), 0);
        EXPECT_TRUE(none.colouredText().isEmpty());
    }
    EXPECT_FALSE(cell(2, ColKey).isValid());
    EXPECT_FALSE(cell(3, ColKey).isValid());
    // The display text of a streaming path is the service's name, while kPathRole hands out the
    // path itself.
    EXPECT_EQ(cell(4, ColAbsolutePath).toString(), "Tidal");
    EXPECT_EQ(cell(0, ColAbsolutePath, kPathRole).toString(), "/m/k7.mp3");
    EXPECT_EQ(cell(0, ColTitle, kTrackRole).value<TrackPtr>(), list[0]);

    general.tonalityStandardNotation = false;
    settings.general.set(general);
    EXPECT_EQ(cell(0, ColKey).toString(), "5D");

    // Advice for one path adds up instead of replacing: 2 and then 4 give "2 4 ", each number
    // followed by a space. A track without advice has no status value at all.
    model->SmartAdvise("/m/k7.mp3", 2);
    model->SmartAdvise("/m/k7.mp3", 4);
    const auto status = TrackItemPainter::fromVariant(cell(0, ColTrackStatus));
    EXPECT_EQ(status.centredText(), "2 4 ");
    EXPECT_TRUE(status.image().isNull());
    EXPECT_FALSE(cell(1, ColTrackStatus).isValid());

    // One-digit numbers are padded to two places; a negative number is left as it is.
    EXPECT_EQ(GetStringForNumber(7), "07");
    EXPECT_EQ(GetStringForNumber(10), "10");
    EXPECT_EQ(GetStringForNumber(-3), "-3");
}

TEST_F(ModelTest, AvailabilityPlayedColourAndHeaderFollowTheTheme)
{
    QList<TrackPtr> list {track("/missing/a.mp3"), track("/missing/sample.wav")};
    list[0]->setTag(ColTrackIcon, "0");
    list[1]->setTag(ColTrackIcon, "5");
    list[0]->setWasPlayed(true);
    model->ReplaceTracks(list, false);
    EXPECT_TRUE(cell(0, 0, kAvailableRole).toBool());
    EXPECT_FALSE(cell(1, 0, kAvailableRole).toBool());
    // Row 0 changes its answer with the flag and changes back, without the tracks being set again.
    model->setIsOnItunes(true);
    EXPECT_FALSE(cell(0, 0, kAvailableRole).toBool());
    model->setIsOnItunes(false);
    // A played track gets a colour of its own. For an unplayed one the role is empty, which leaves
    // the colour to the view.
    EXPECT_EQ(cell(0, 0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::yellow));
    EXPECT_FALSE(cell(1, 0, Qt::ForegroundRole).isValid());

    // Makes the column order the identity, so that section n of the header is column n in the
    // checks below.
    db()->m_columnOrder.clear();
    for (int c = 0; c < 39; ++c)
        db()->m_columnOrder << c;
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "TITLE");
    EXPECT_EQ(model->headerData(31, Qt::Horizontal).toString(), "");
    EXPECT_EQ(model->headerData(26, Qt::Horizontal).toString(), "");
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));

    // The theme is switched without touching the model, so cells and header must look it up when
    // asked: yellow becomes blue and white becomes black.
    dj::app_settings::instance().lightTheme = true;
    EXPECT_EQ(cell(0, 0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    // The missing file shows the warning icon, from the light cache now.
    const auto icon = TrackItemPainter::fromVariant(cell(0, ColTrackIcon));
    // Two null images compare equal, so the comparison below means something only once this holds.
    ASSERT_FALSE(icon.image().isNull());
    EXPECT_EQ(icon.image(), model->getImageFromCachedMap(":/browser/icon_warning.svg"));
    // The icon read earlier is kept while the theme goes back, which shows that the two themes
    // have different cached images. It also leaves the shared setting dark for later tests.
    dj::app_settings::instance().lightTheme = false;
    EXPECT_NE(icon.image(), model->getImageFromCachedMap(":/browser/icon_warning.svg"));
}

TEST_F(ModelTest, WorkerResultsForAnotherListAreStale)
{
    QSignalSpy messages(model.get(), &SearchTableModel::sendLoadingMessage);
    QSignalSpy updated(model.get(), &SearchTableModel::updateTable);
    const QString folder = QDir::homePath() + "/Music";
    db()->setCurrentListName(folder);
    model->sendLoadingNotif(folder);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages[0][0].toString(), "Loading files.Please wait...");

    // A result for a folder other than the current list is dropped whole: no rows, no updateTable,
    // and the loading message stays up.
    model->updateTrackFiles(tracks(2), QDir::homePath() + "/Documents");
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(updated.count(), 0);

    // A trailing slash still names the current folder. An accepted result clears the message with
    // an empty text and emits updateTable once.
    model->updateTrackFiles(tracks(3), folder + "/");
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(messages.last()[0].toString(), "");
    EXPECT_EQ(updated.count(), 1);
    // Shown sorted by the current indicators (Title ascending).
    EXPECT_EQ(cell(0, ColTitle).toString(), "title 1");
    EXPECT_EQ(model->GetTotalSeconds(), 180);
}

// The status bar's total is the sum of the shown tracks' lengths cut to whole seconds once:
// fractions are kept, a list delivered again replaces the total, and an updated length
// replaces the old one.
TEST_F(ModelTest, TotalIsTheRoundedSumOfTheShownLengths)
{
    struct Case
    {
        const char* what;
        QStringList lengths;
        int seconds;
    };
    // 200.6 + 199.7 is 400.3, so 400, where rounding each length first would give 401. Ten times
    // 0.1 adds up to just under 1 in double arithmetic, and a bare cut would show 0. Qt parses
    // "nan" and "inf" as numbers, so these have to be left out explicitly, as does -5; only 120.4
    // counts.
    const Case cases[] = {
        {"fractions add up", {"200.6", "199.7"}, 400},
        {"ten halves", QStringList(10, "0.5"), 5},
        {"ten tenths", QStringList(10, "0.1"), 1},
        {"texts that are no length", {"abc", "", "-5", "nan", "inf", "120.4"}, 120},
    };
    const QString folder = QDir::homePath() + "/Music";
    db()->setCurrentListName(folder);
    // One model runs through the cases, so a total left over from the case before would show up
    // here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Paths of its own: ReplaceTracks shows the library's record of a known path.
        QList<TrackPtr> list;
        for (qsizetype i = 0; i < c.lengths.size(); ++i)
            list << track(QString("/m/%1/len%2.mp3").arg(c.what).arg(i), {QString("t%1").arg(i), "a", "", "", c.lengths[i]});
        model->updateTrackFiles(list, folder);
        EXPECT_EQ(model->GetTotalSeconds(), c.seconds);
        // The same list delivered again, as a second load of the list does.
        model->updateTrackFiles(list, folder);
        EXPECT_EQ(model->GetTotalSeconds(), c.seconds);
        // Reaches the total by two other routes, a replaced list and a direct recount; both must
        // agree with the delivery.
        model->ReplaceTracks(list, false);
        EXPECT_EQ(model->GetTotalSeconds(), c.seconds);
        model->updateTotalSeconds();
        EXPECT_EQ(model->GetTotalSeconds(), c.seconds);
    }
    // A track of the list measured anew: 60 s become 90 s, and the total moves by 30 s.
    QList<TrackPtr> list {track("/m/a.mp3", {"a", "", "", "", "60"}), track("/m/b.mp3", {"b", "", "", "", "100.5"})};
    model->updateTrackFiles(list, folder);
    // 60 + 100.5 is 160.5 and shows as 160: a half is not rounded up.
    EXPECT_EQ(model->GetTotalSeconds(), 160);
    list[0]->setTag(ColLength, "90");
    // The tag was changed on the shared track, so the model has to swap the old 60 for 90: 190.5,
    // shown as 190. The repeated call finds nothing new and must not add 30 again. 190 s reads as
    // 3:10.
    model->UpdateData({list[0]}, false);
    EXPECT_EQ(model->GetTotalSeconds(), 190);
    model->UpdateData({list[0]}, false);
    EXPECT_EQ(model->GetTotalSeconds(), 190);
    EXPECT_EQ(model->GetTotalTimeString(), "2 songs, 3:10");
}

TEST_F(ModelTest, ReplaceTracksShowsTheLibraryRecordOfAKnownPath)
{
    const TrackPtr known = track("/m/known.mp3", {"library"});
    // The library has its record before the list arrives. The given track with the same path is a
    // different object, and the row must show the library's; the unknown path is entered into the
    // library as given.
    db()->m_allTracksInsert("/m/known.mp3", known);
    QList<TrackPtr> given {track("/m/known.mp3", {"given"}), track("/m/new.mp3", {"new"})};
    model->ReplaceTracks(given, false);
    EXPECT_EQ(cell(0, ColTitle).value<QString>(), "library");
    EXPECT_EQ(cell(0, ColTitle, kTrackRole).value<TrackPtr>(), known);
    EXPECT_EQ(db()->m_allTracksValue("/m/new.mp3"), given[1]);
    // clear keeps the total.
    const int total = model->GetTotalSeconds();
    model->clear();
    EXPECT_EQ(model->GetTotalSeconds(), total);
}

TEST_F(ModelTest, DemoItemsStayInsideTheDemoFolder)
{
    QList<std::pair<int, QString>> events;
    dj::setUsageRecorder([&](int event, const QString& label) { events.append({event, label}); });
    const QString demo = dj::get_demo_directory(true);
    QDir().mkpath(demo);
    const QString outside = QDir::homePath() + "/precious.mp3";
    // Opening for writing creates the empty file, and the temporary QFile closes it at once.
    QFile(outside).open(QIODevice::WriteOnly);
    const QString inside = demo + "/song.mp3";
    QFile(inside).open(QIODevice::WriteOnly);

    // A catalogue path that climbs out of the folder deletes nothing.
    model->processDemo(QUrl("https://demo.example/x.mp3"), demo + "/../precious.mp3", "evil");
    EXPECT_TRUE(QFile::exists(outside));
    model->processDemo(QUrl("https://demo.example/x.mp3"), outside, "evil");
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(events.isEmpty());

    // A demo that is present is removed.
    model->processDemo(QUrl("https://demo.example/x.mp3"), inside, "Song");
    EXPECT_FALSE(QFile::exists(inside));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0], std::make_pair(115, QString("Song")));

    // No download from a server other than the catalogue's (none is configured here).
    model->processDemo(QUrl("https://elsewhere.example/x.mp3"), inside, "Song");
    EXPECT_FALSE(model->isDemoDownloading());
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_EQ(events.size(), 1);
    // The recorder refers to the local events list, so it has to be dropped before the test
    // returns.
    dj::setUsageRecorder({});
}
