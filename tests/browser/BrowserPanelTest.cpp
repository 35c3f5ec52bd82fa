// The browser panel: loading rows onto decks, following the decks, and the debounced search.
#include "BrowserFixture.h"

#include "browser/ExplorerTreeView.h"
#include "browser/browser_view.h"
#include "core/AudioRecords.h"
#include "core/global_settings.h"
#include "dbase/models/TrackHeaderView.h"
#include "dbase/LibraryServices.h"
#include "dbase/import/ImportWorkers.h"

#include <QAction>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

namespace {

using namespace dj;
using namespace dj::dbase;
using dj::view::browser_view;

// Builds a fresh panel for each test and records two of its signals: do_action, through which
// loads leave the panel, and send_error. A test drives the panel by its public calls and then
// reads the recorded signals by position. The first two spies are not cleared within a test, so
// every expected count includes the signals of the steps before it.
class BrowserPanelTest : public quvara::test::BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        panel = std::make_unique<browser_view>(nullptr, QStringLiteral("default;Roboto,9,-1,5,50,0,0,0,0,0;#000000"));
        actions = std::make_unique<QSignalSpy>(panel.get(), &browser_view::do_action);
        errors = std::make_unique<QSignalSpy>(panel.get(), &browser_view::send_error);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp. Destroying the panel writes its sort columns
        // to the browser settings, so it has to happen while the base fixture is still up.
        errors.reset();
        actions.reset();
        panel.reset();
        dj::dbase::SqlConnections::watchThread(nullptr);
        BrowserFixture::TearDown();
        dj::dbase::LibraryServices::setWorkers(nullptr);
    }
    // The row showing the track (the table sorts what it shows).
    QModelIndex rowOf(const dj::dbase::TrackPtr& track) const
    {
        // A linear search that compares the path stored under column 0, so it finds the track
        // wherever sorting has put it. An invalid index comes back when no row shows the path.
        auto* model = panel->table()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data(kPathRole).toString() == track->getTag(ColAbsolutePath))
                return model->index(r, 0);
        return {};
    }
    // The arguments of do_action are the action, the channel and the value, in that order.
    // QList::at needs an existing entry, which is why the tests assert the count before they call
    // these three.
    UIActionEnum action(int i) const { return actions->at(i).at(0).value<UIActionEnum>(); }
    int channelOf(int i) const { return actions->at(i).at(1).toInt(); }
    control_value valueOf(int i) const { return actions->at(i).at(2).value<control_value>(); }

    std::unique_ptr<browser_view> panel;
    std::unique_ptr<QSignalSpy> actions;
    std::unique_ptr<QSignalSpy> errors;
};

TEST_F(BrowserPanelTest, LoadFileSendsTheLoadOrSaysWhyNot)
{
    auto list = tracks({"a", "b"});
    // The first path lies in the music folder but no file is made for it. The second is a store
    // path that has no file on disk either, and it must load all the same.
    list << track(musicFolder() + "/gone.wav", {"gone"}) << track("beatport://tracks/12", {"bp"});
    show(*panel->table(), list);

    // The refusal travels as an ordinary do_action whose action is browser_error, not through
    // send_error. The channel is 0 because none has been set yet.
    panel->LoadFile(rowOf(list[2]));
    ASSERT_EQ(actions->count(), 1);
    EXPECT_EQ(action(0), UIActionEnum::browser_error);
    EXPECT_EQ(channelOf(0), 0);
    EXPECT_EQ(valueOf(0).text, QStringLiteral("File %1 does not exist. Please relocate.").arg(musicFolder() + "/gone.wav"));

    // The channel stays in force across loads: the second load after this call still carries 2.
    panel->setChannel(2);
    panel->LoadFile(rowOf(list[3]));
    panel->LoadFile(rowOf(list[0]));
    ASSERT_EQ(actions->count(), 3);
    EXPECT_EQ(action(1), UIActionEnum::load);
    EXPECT_EQ(valueOf(1).text, "beatport://tracks/12");
    EXPECT_EQ(action(2), UIActionEnum::load);
    EXPECT_EQ(channelOf(2), 2);
    EXPECT_EQ(valueOf(2).text, list[0]->getTag(ColAbsolutePath));
    EXPECT_EQ(valueOf(2).extra.toString(), panel->panelId());

    // With decks 1 to 4 all reported as playing, the next load is refused. It adds no do_action,
    // so the count stays 3, and the reason comes through send_error with the UIDJError as its
    // third argument.
    for (int deck = 1; deck <= 4; ++deck)
        panel->received_audio_property_changed(AUDIO_PLAY_STATE, deck, int(AUDIO_PLAY_STATE_PLAYING));
    panel->LoadFile(rowOf(list[0]));
    EXPECT_EQ(actions->count(), 3);
    ASSERT_EQ(errors->count(), 1);
    const auto error = errors->at(0).at(2).value<UIDJError>();
    EXPECT_EQ(error.code, 8);
    EXPECT_EQ(error.priority, 95);
    EXPECT_EQ(error.text, "All decks are playing. Stop one deck to load a new Track!");

    // Without the lock a fifth load goes to the decks anyway.
    global_settings.deck.update([](cfg_deck& d) { d.lockPlayingDeck = false; });
    panel->LoadFile(rowOf(list[0]));
    // The setting is global and would outlast this test. The next step also needs the lock on, or
    // a load after closing a deck would prove nothing.
    global_settings.deck.update([](cfg_deck& d) { d.lockPlayingDeck = true; });
    EXPECT_EQ(actions->count(), 4);
    EXPECT_EQ(errors->count(), 1);

    // A deck that closes frees the lock.
    panel->received_audio_property_changed(AUDIO_DECK_CLOSED, 3, {});
    // Decks 1, 2 and 4 still count as playing, so one free deck is enough for the load to pass
    // with the lock on.
    panel->LoadFile(rowOf(list[1]));
    EXPECT_EQ(actions->count(), 5);
}

TEST_F(BrowserPanelTest, NextAndPreviousStepFromDeckOnesTrackAndStopAtTheEnds)
{
    auto list = tracks({"a", "b", "c"});
    show(*panel->table(), list);
    // This property carries the path of the track on the deck. For deck 1 the panel keeps it as
    // the place from which loadNext and loadPrevious step.
    panel->received_audio_property_changed(AUDIO_PROPERTY_8, 1, list[2]->getTag(ColAbsolutePath));
    EXPECT_EQ(panel->deck1Path(), list[2]->getTag(ColAbsolutePath));
    // Track c is in the last row, so there is nothing to step to: no signal is sent and the list
    // does not wrap round to a.
    panel->loadNext();
    EXPECT_EQ(actions->count(), 0);
    // One row up from c is b. The step starts from the path deck 1 reported, with no row selected
    // in the table.
    panel->loadPrevious();
    ASSERT_EQ(actions->count(), 1);
    EXPECT_EQ(valueOf(0).text, list[1]->getTag(ColAbsolutePath));

    panel->received_audio_property_changed(AUDIO_PROPERTY_8, 1, list[0]->getTag(ColAbsolutePath));
    panel->loadPrevious();
    EXPECT_EQ(actions->count(), 1);
}

TEST_F(BrowserPanelTest, ADecksLoadRequestLoadsTheSelectedRowOnThatDeck)
{
    auto list = tracks({"a", "b"});
    show(*panel->table(), list);
    // The request comes from deck 3 and names no track, so the panel has to take the path from the
    // selected row.
    panel->received_audio_property_changed(AUDIO_PROPERTY_73, 3, 0);
    EXPECT_EQ(actions->count(), 0); // nothing selected
    panel->table()->selectRow(1);
    panel->received_audio_property_changed(AUDIO_PROPERTY_73, 3, 0);
    ASSERT_EQ(actions->count(), 1);
    EXPECT_EQ(channelOf(0), 3);
    EXPECT_EQ(valueOf(0).text, list[1]->getTag(ColAbsolutePath));
    // Deck 3 was the target of that one load only; the panel's own channel keeps its value of 0.
    EXPECT_EQ(panel->channel(), 0);
}

TEST_F(BrowserPanelTest, TypingRunsOneSearchAfterThePause)
{
    auto list = tracks({"red house", "blue", "red sky"});
    show(*panel->table(), list);
    // Five keystrokes within 200 ms: the list is reset only by the one search that runs
    // 300 ms after the last of them.
    QElapsedTimer sinceLast;
    QList<qint64> resetsAfterLastKey;
    // A reset is the visible trace of a search, so each one is noted with the time since the
    // latest key. A search started between two keys would show up as a time far below the delay.
    QObject::connect(panel->table()->model(), &QAbstractItemModel::modelAboutToBeReset, panel.get(),
        [&] { resetsAfterLastKey << sinceLast.elapsed(); });
    for (const char* key : {"r", "e", "d", " ", "h"}) {
        // Started before the keystroke restarts the search timer, so that the time measured
        // is never shorter than the pause the timer waited.
        sinceLast.start();
        QTest::keyClicks(panel->searchBar(), key);
        // Five waits of 35 ms make about 175 ms, less than one search delay, so each key arrives
        // while the timer is still running and restarts it.
        QTest::qWait(35);
    }
    EXPECT_EQ(panel->table()->model()->rowCount(), 3);
    // Only "red house" contains "red h"; a search for the first three letters would have kept "red
    // sky" as well and left two rows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->table()->model()->rowCount() == 1; }, 2000));
    // Waits out one more whole delay, so that a second search would have time to run and be
    // recorded before the checks.
    QTest::qWait(browser_view::kSearchDelayMs + 50);
    ASSERT_FALSE(resetsAfterLastKey.isEmpty());
    for (qint64 ms : resetsAfterLastKey) {
        std::printf("list reset %lld ms after the last key (bound >= %d)\n", static_cast<long long>(ms),
            browser_view::kSearchDelayMs);
        EXPECT_GE(ms, browser_view::kSearchDelayMs);
    }
    // One search may reset the list more than once, so the spread is bounded and not the number.
    // Resets within 100 ms of each other cannot come from two searches a full delay apart.
    EXPECT_LE(resetsAfterLastKey.last() - resetsAfterLastKey.first(), 100);
    EXPECT_EQ(shownTitles(*panel->table()), QStringList({"red house"}));
    // A fresh menu checks Title and All Songs only; with every option off Title comes back.
    QStringList checked;
    for (QAction* action : panel->searchOptionsMenu()->actions())
        if (action->isChecked())
            checked << action->text();
    EXPECT_EQ(checked, QStringList({"&Title", "&All Songs"}));
    // Unchecking goes one action at a time, and the panel must bring Title back once none is left.
    // Title is the first action and counts 1 in the mask.
    for (QAction* action : panel->searchActions())
        action->setChecked(false);
    EXPECT_EQ(panel->searchMask(), 1);
    EXPECT_TRUE(panel->searchActions().first()->isChecked());
}

TEST_F(BrowserPanelTest, OnlyAStoredOneChecksASearchOption)
{
    struct Case
    {
        const char* title;
        const char* artist;
        // Title counts 1 and Artist 2. "true" with "1" gives 2, as only Artist is on; "1 " with
        // "0" turns both off and gives 1 through the fallback; "1" with "yes" gives 1 because
        // Title itself is on.
        int mask;
    };
    // Anything but exactly "1" leaves an option off; with none on, Title comes back.
    const Case cases[] = {{"true", "1", 2}, {"1 ", "0", 1}, {"1", "yes", 1}, {"0", "1", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + "/" + c.artist);
        // The options are read while a panel is built, so each case needs a new one. The old panel
        // goes before the settings are changed, since closing a panel writes browser settings too.
        panel.reset();
        setBrowser("SEARCHBY_TITLE", QString::fromLatin1(c.title));
        setBrowser("SEARCHBY_ARTIST", QString::fromLatin1(c.artist));
        panel = std::make_unique<browser_view>(nullptr, QStringLiteral("default;Roboto,9,-1,5,50,0,0,0,0,0;#000000"));
        EXPECT_EQ(panel->searchMask(), c.mask);
    }
}

TEST_F(BrowserPanelTest, ChoosingATreeNodeFillsTheTableOnceItSettles)
{
    dj::dbase::ImportWorkers::install();
    for (const char* title : {"one", "two"}) {
        const QString path = makeFile(musicFolder() + "/" + QString::fromLatin1(title) + ".wav");
        db()->m_allTracksInsert(path, analysed(track(path, {title})));
    }
    QSignalSpy reports(panel->tree(), &dj::view::ExplorerTreeView::updateTracksTable);
    // Positions are restored once per tree: the first call does the work and returns true, a
    // repeated call returns false and must not cause a second report.
    EXPECT_TRUE(panel->tree()->restorePositions());
    EXPECT_FALSE(panel->tree()->restorePositions());
    EXPECT_EQ(panel->tree()->currentCategory(), CAT_ALL_SONGS);
    // The report to the table comes some time after the node is chosen, and the rows arrive later
    // still, so both are waited for with the event loop running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports.count() == 1; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->table()->model()->rowCount() == 2; }, 10000));
}

TEST_F(BrowserPanelTest, APlaylistOpensInItsOwnOrderAndHandsTheUsersSortBackAfterwards)
{
    dj::dbase::ImportWorkers::install();
    QStringList order;
    for (const char* title : {"zulu", "alpha", "mike"}) {
        const QString path = makeFile(musicFolder() + "/" + QString::fromLatin1(title) + ".wav");
        db()->m_allTracksInsert(path, analysed(track(path, {title})));
        order << path;
    }
    // The list is now zulu, forgotten, alpha, mike. This order differs from the alphabetical one,
    // so a table that sorted by title would fail the check below.
    order.insert(1, musicFolder() + "/forgotten.wav"); // not in the library: listed as a new record
    auto playlist = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Warm up", QString());
    playlist->SetTracks(order);
    db()->addPlaylist("#", playlist, false);

    dj::view::TrackListView* table = panel->table();
    table->sortByIndicators({}, false); // the user sorts nothing
    // The playlist brings its own order. The user's sort, here an empty one, is set aside and
    // marked as pending while the header shows list order.
    table->UpdateView(playlist->getFullPath(), CAT_PLAYLIST, {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 4; }, 5000));
    EXPECT_EQ(shownTitles(*table), QStringList({"zulu", "forgotten", "alpha", "mike"}));
    EXPECT_TRUE(table->isSortPending());
    EXPECT_TRUE(dj::view::TrackListView::IsSortingByListOrder(table->header()->getSortIndicators()));
    // Leaving the playlist hands the sort back within the call, so the two checks need no wait.
    table->UpdateView(QString(), CAT_ALL_SONGS, {});
    EXPECT_FALSE(table->isSortPending());
    EXPECT_TRUE(table->header()->getSortIndicators().isEmpty());
}

TEST_F(BrowserPanelTest, StoredSortIsRestoredUpToTheShorterListAndWrittenOnClose)
{
    panel.reset();
    // Two columns but only one order: the lists are paired up to the shorter one, so column 3 gets
    // order 1, which is descending, and column 5 is dropped.
    setBrowser("sorted_column", "3 5");
    setBrowser("sort_order", "1");
    panel = std::make_unique<browser_view>(nullptr, QStringLiteral("default;Roboto,9,-1,5,50,0,0,0,0,0;#000000"));
    EXPECT_EQ(panel->table()->storedIndicators(), SortIndicators({{3, Qt::DescendingOrder}}));
    panel->table()->sortByIndicators({{1, Qt::AscendingOrder}, {2, Qt::DescendingOrder}});
    // The sort is written when the panel is destroyed, so the settings can be read only after
    // this. Ascending is stored as 0 and descending as 1, which gives "1 2" and "0 1".
    panel.reset();
    EXPECT_EQ(browser("sorted_column"), "1 2");
    EXPECT_EQ(browser("sort_order"), "0 1");

    // No sort at all is stored as two empty texts.
    panel = std::make_unique<browser_view>(nullptr, QStringLiteral("default;Roboto,9,-1,5,50,0,0,0,0,0;#000000"));
    panel->table()->sortByIndicators({});
    panel.reset();
    EXPECT_EQ(browser("sorted_column"), "");
    EXPECT_EQ(browser("sort_order"), "");
}

// Every column title fits its section whole, beside the room the sort arrow takes at the
// section's right edge, in both themes, as built and after the zoom changes the font.
TEST_F(BrowserPanelTest, ColumnTitlesFitTheirSectionsInBothThemes)
{
    const bool wasLight = global_settings.isLightTheme();
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        // The theme is changed only while no panel exists, so that each panel is built wholly in
        // the theme under test.
        panel.reset();
        global_settings.lightTheme = light;
        panel = std::make_unique<browser_view>(nullptr, QStringLiteral("default;Roboto,9,-1,5,50,0,0,0,0,0;#000000"));
        panel->resize(1920, 400);
        panel->show();
        TrackHeaderView* header = panel->table()->header();
        int builtLength = 0;
        // The three steps run in this order on the same panel, and each starts from the font the
        // one before it left.
        for (const char* step : {"as built", "zoomed in", "zoomed back"}) {
            SCOPED_TRACE(step);
            if (std::string(step) == "zoomed in")
                panel->IncreaseTrackListFont();
            if (std::string(step) == "zoomed back")
                panel->DecreaseTrackListFont();
            // Lets posted events be handled before anything is measured, the first time also those
            // of showing the panel.
            QCoreApplication::processEvents();
            if (std::string(step) == "as built")
                builtLength = header->sectionSize(ColLength);
            const QFontMetrics metrics(header->font());
            // The section style's padding (4 px each side) and the arrow's square plus its margin.
            const int chrome = 8 + std::max(0, int(header->font().pointSizeF())) + 4;
            int checked = 0;
            for (int i = 0; i < header->count(); ++i) {
                const QString title = header->model()->headerData(i, Qt::Horizontal).toString();
                if (header->isSectionHidden(i) || title.isEmpty())
                    continue;
                ++checked;
                // With a 9 point font the room beside the title is 8 + 9 + 4 = 21 px, so a title
                // 40 px wide needs a section of at least 61 px. A font sized in pixels reports -1
                // points, which counts as 0.
                const int needed = metrics.horizontalAdvance(title) + chrome;
                EXPECT_LE(needed, header->sectionSize(i))
                    << title.toStdString() << " needs " << needed << " px, its section is " << header->sectionSize(i);
            }
            // Keeps the loop from passing without having measured anything, for example when most
            // sections are hidden.
            EXPECT_GT(checked, 5);
        }
        // A column the user cannot resize shrinks back with the font.
        EXPECT_EQ(header->sectionSize(ColLength), builtLength);
    }
    panel.reset();
    global_settings.lightTheme = wasLight;
}

} // namespace
