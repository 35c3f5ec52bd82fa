/*
 * Tests the suggestion panel and its list: the order and look of the rows, the requests the panel
 * sends to its worker thread, and the smart mix view that bypasses the worker. In most tests the
 * worker's computation is replaced by one that records the request and returns no matches, so the
 * checks concern what was asked and how often. Recording happens on the worker thread and reading
 * on the test's thread, so access to the records is locked and results are awaited through the
 * event loop.
 */
#include "MixToolsFixture.h"

#include "core/SettingsConnectPageBase.h"
#include "core/SettingsWindowBase.h"
#include "tools/mix/MatchSongList.h"
#include "tools/mix/MatchSongWidget.h"
#include "tools/mix/MatchThread.h"

#include <QComboBox>
#include <QDrag>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

using namespace dj;
using namespace dj::dbase;

namespace {

class SuggestionPanelTest : public quvara::test::MixToolsFixture
{
protected:
    // Requests as the worker computed them, and the threads that computed them.
    struct Recorder
    {
        QMutex mutex;
        QList<MatchThread::Request> requests;
        QList<QThread*> threads;
        int size()
        {
            QMutexLocker lock(&mutex);
            return requests.size();
        }
        // At least one request must have been recorded, as the last entry of an empty list may not
        // be read.
        MatchThread::Request last()
        {
            QMutexLocker lock(&mutex);
            return requests.last();
        }
    };
    // Replaces the worker's computation. With a gate, each computation stops after being recorded
    // until a permit is released, which lets a test pile up requests behind it.
    static void record(MatchSongWidget& panel, Recorder& recorder, QSemaphore* gate = nullptr)
    {
        panel.worker()->setCompute([&recorder, gate](const MatchThread::Request& request) {
            {
                QMutexLocker lock(&recorder.mutex);
                recorder.requests << request;
                recorder.threads << QThread::currentThread();
            }
            // The lock is already released here. If it were held while waiting, size() would block
            // the test's thread and the gate could never be opened.
            if (gate)
                gate->acquire();
            return QMultiMap<int, QString>();
        });
    }
    static QString label(QWidget& w, const char* name) { return w.findChild<QLabel*>(name)->text(); }
};

class AccountsPage : public SettingsPageBase, public SettingsConnectPageBase
{
public:
    bool isGoConnected() const override { return go; }
    bool isTidalConnected() const override { return false; }
    QObject* getSoundCloudWidget() const override { return nullptr; }
    QObject* getTidalWidget() const override { return nullptr; }
    void saveSettings() override {}
    bool go = false;
};

} // namespace

TEST_F(SuggestionPanelTest, RowsComeBestFirstWithTheirTempoKeyAndEnergyColour)
{
    // Starts from the saved settings so that only the notation differs; the key texts expected
    // below depend on it.
    auto general = m_general;
    general.tonalityStandardNotation = true;
    global_settings.general.set(general);
    QList<TrackPtr> tracks;
    for (int i = 0; i < 12; ++i)
        tracks << add(QStringLiteral("t%1").arg(i));
    // Tracks 3 and 8 score 10 and tracks 1, 2 and 5 score 9, which fills the five rows. Equal
    // scores are expected in the order they were inserted, although QMultiMap itself puts the
    // newest of equal keys first.
    const int scores[12] = {7, 9, 9, 10, 7, 9, 3, 2, 10, 1, 0, 5};
    QMultiMap<int, QString> matches;
    matches.insert(10, musicFolder() + "/unknown.mp3"); // not in the library: no row, not counted
    for (int i = 0; i < 12; ++i)
        matches.insert(scores[i], pathOf(tracks[i]));
    matches.insert(11, pathOf(tracks[10])); // never shown
    MatchSongList list(nullptr, QFont(), true);
    list.setMatchList(matches);
    EXPECT_EQ(list.rowPaths(), (QList<QString> {pathOf(tracks[3]), pathOf(tracks[8]), pathOf(tracks[1]),
                                   pathOf(tracks[2]), pathOf(tracks[5])}));
    EXPECT_EQ(list.currentRow(), 0);
    list.setNumberOfItemsToDisplay(0);
    list.init();
    EXPECT_EQ(list.count(), 0);

    struct Case
    {
        float bpm;
        int key;
        int energy;
        bool colours;
        const char* bpmText;
        const char* keyText;
        const char* bar;
    };
    // A tempo is cut and not rounded, so 127.9 shows as 127. Key -1 gives an empty text and energy
    // 0 a grey bar. With colours off the bar is black, although energy 6 is red in the first case.
    const Case cases[] = {
        {127.9f, 0, 6, true, "127", "A  Maj", "#ff0000"},
        {90.0f, -1, 0, true, "90", "", "#646464"},
        {128.0f, 5, 6, false, "128", "D  Maj", "#000000"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpmText);
        const TrackPtr track = add(QStringLiteral("row%1").arg(n++), c.bpm, c.key, c.energy);
        MatchSongList one(nullptr, QFont(), c.colours);
        one.setMatchList({{10, pathOf(track)}});
        SongItem* row = one.rowWidget(0);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->bpmText(), c.bpmText);
        EXPECT_EQ(row->keyText(), c.keyText);
        EXPECT_EQ(row->barColor(), c.bar);
        one.setColor(row);
        // With colours the frame of the selected row follows its bar; without them it takes the
        // palette's accent colour and not the black of the bar.
        const QString frame = QString::fromLatin1(c.colours ? c.bar : (global_settings.isAlternatePalette() ? "#5632ed" : "#00a4ff"));
        EXPECT_TRUE(one.styleSheet().contains("item:selected { border: 2px solid " + frame)) << one.styleSheet().toStdString();
    }
}

TEST_F(SuggestionPanelTest, EnergyStepsMoveTheTargetWithinOneToSix)
{
    const TrackPtr reference = add("ref", 120, 0, 4);
    MatchSongWidget panel(QFont(), nullptr);
    Recorder recorder;
    record(panel, recorder);
    QSignalSpy actions(&panel, &view::AssistantTool::do_action);
    // The panel has to be visible, because energy steps are ignored while it is hidden.
    panel.show();
    panel.setLoadedTrack(pathOf(reference), 0);
    ASSERT_TRUE(runUntil([&] { return recorder.size() == 1; }));
    EXPECT_EQ(label(panel, "labelEnergyVal"), "4");
    // -1 means that no target was chosen: the label and the library show the track's own energy 4,
    // while the request leaves the target open.
    EXPECT_EQ(recorder.last().targetEnergy, -1);
    EXPECT_EQ(recorder.last().referencePath, pathOf(reference));
    EXPECT_EQ(recorder.last().location, 0);
    EXPECT_EQ(db()->getTargetedEnergyLevel(), 4);
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.last().at(0).value<UIActionEnum>(), UIActionEnum::send_energy_target);

    panel.adjustTargetEnergyLevel(1);
    ASSERT_TRUE(runUntil([&] { return recorder.size() == 2; }));
    EXPECT_EQ(label(panel, "labelEnergyVal"), "5");
    // One step up from the track's own 4 makes the target explicit, and from now on the request
    // carries it.
    EXPECT_EQ(recorder.last().targetEnergy, 5);
    panel.adjustTargetEnergyLevel(1);
    ASSERT_TRUE(runUntil([&] { return recorder.size() == 3; }));
    EXPECT_EQ(label(panel, "labelEnergyVal"), "6");
    // Noted before two steps that must do nothing: 6 + 1 lies outside the range, and the step down
    // comes while the panel is hidden.
    const int sent = int(actions.size());
    panel.adjustTargetEnergyLevel(1); // would leave 1-6
    panel.hide();
    panel.adjustTargetEnergyLevel(-1); // hidden
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.size(), 3);
    EXPECT_EQ(actions.size(), sent);

    // A new track on the source deck starts from its own energy again.
    const TrackPtr other = add("other", 120, 0, 2);
    panel.show();
    panel.setLoadedTrack(pathOf(other), 0);
    ASSERT_TRUE(runUntil([&] { return recorder.size() == 4; }));
    EXPECT_EQ(label(panel, "labelEnergyVal"), "2");
    // The target of 6 chosen for the previous track is forgotten.
    EXPECT_EQ(recorder.last().targetEnergy, -1);

    // The interface thread never computes.
    QMutexLocker lock(&recorder.mutex);
    for (QThread* thread : recorder.threads)
        EXPECT_NE(thread, QCoreApplication::instance()->thread());
}

TEST_F(SuggestionPanelTest, QuickRefreshesComputeOnlyTheNewestAndTheChoiceIsKept)
{
    // None of the three is a valid choice; the constructor must store the defaults 0, 0 and 1 in
    // their place.
    setSetting("assistant-source", "x");
    setSetting("assistant-number", "9");
    setSetting("assistant-colors", "-1");
    const TrackPtr reference = add("ref");
    // Starts without permits, so the first computation stays held until the release below.
    QSemaphore gate;
    Recorder recorder;
    {
        MatchSongWidget panel(QFont(), nullptr);
        EXPECT_EQ(setting("assistant-source"), "0");
        EXPECT_EQ(setting("assistant-number"), "0");
        EXPECT_EQ(setting("assistant-colors"), "1");
        record(panel, recorder, &gate);
        panel.setLoadedTrack(pathOf(reference), 1);
        panel.refreshList();
        ASSERT_TRUE(runUntil([&] { return recorder.size() == 1; })); // the worker holds the first
        auto* number = panel.findChild<QComboBox*>("comboBoxTrackNumber");
        // Two changes while the worker is busy: the request for index 1 must be replaced by the
        // one for index 2 before it is ever computed.
        number->setCurrentIndex(1);
        number->setCurrentIndex(2);
        EXPECT_EQ(setting("assistant-number"), "2");
        // More permits than the two computations expected, so a superfluous third would not be
        // stuck behind the second but would show up in the count.
        gate.release(10);
        ASSERT_TRUE(runUntil([&] { return recorder.size() == 2; }));
        QThread::msleep(250);
        EXPECT_EQ(recorder.size(), 2);
        EXPECT_EQ(recorder.last().count, 20);
    }
    // The first panel is gone by now, so the choice can only come from the settings: index 2 is
    // the entry for 20 tracks.
    MatchSongWidget again(QFont(), nullptr);
    EXPECT_EQ(again.findChild<QComboBox*>("comboBoxTrackNumber")->currentText(), "20");
}

TEST_F(SuggestionPanelTest, SmartMixShowsThePlanAfterTheCursorAndDragsRemove)
{
    const auto a = add("a", 120, 0, 3);
    const auto b = add("b", 121, 0, 3);
    const auto c = add("c", 150, 5, 3);
    db()->setChannelTracks({a, b, c}, 1);
    db()->StartMix(1, true, pathOf(a));
    QList<QString> plan;
    int cursor = -1;
    db()->GetSmartMixPlanSnapshot(plan, cursor);
    // The third track, at 150 with another key, stays in the plan although it fits the others
    // poorly.
    ASSERT_EQ(plan.size(), 3);

    MatchSongWidget panel(QFont(), nullptr);
    Recorder recorder;
    record(panel, recorder);
    panel.setWidgetMode(BEHAVIOR_SMART_MIX);
    // The cursor stands on the first entry, so the rows are the two entries after it.
    EXPECT_EQ(panel.list()->rowPaths(), plan.mid(1));
    EXPECT_TRUE(panel.list()->removeOnDrag());
    panel.receiveResultsReady({{10, pathOf(a)}}); // worker results are dropped in this mode
    EXPECT_EQ(panel.list()->rowPaths(), plan.mid(1));

    // A row let go outside the list leaves the plan.
    QSignalSpy removed(panel.list(), &MatchSongList::removeTrack);
    panel.list()->dragExecutor() = [](QDrag& drag) {
        // The row carries its own format and no file addresses, so a target that looks for files
        // finds none.
        EXPECT_TRUE(drag.mimeData()->hasFormat("REMOVE_FROM_MIX"));
        EXPECT_FALSE(drag.mimeData()->hasUrls());
        // Says that no target took the row, which is exactly the case in which it is removed from
        // the plan.
        return Qt::IgnoreAction;
    };
    panel.list()->setCurrentRow(0);
    QWidget* viewport = panel.list()->viewport();
    const QPoint start = panel.list()->visualItemRect(panel.list()->item(0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, start, viewport->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &press);
    const QPoint far = start + QPoint(40, 40);
    QMouseEvent move(QEvent::MouseMove, far, viewport->mapToGlobal(far), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &move);
    ASSERT_EQ(removed.size(), 1);
    // The first row was plan entry 1, the one after the cursor. The local copy of the plan dates
    // from before the drag and still holds it.
    EXPECT_EQ(removed[0][0].toString(), plan[1]);
    EXPECT_FALSE(db()->GetSmartMixPlan().contains(plan[1]));

    // The cursor on the last entry leaves nothing to show.
    for (int i = 0; i < 5; ++i) {
        db()->GetSmartMixPlanSnapshot(plan, cursor);
        if (cursor == plan.size() - 1)
            break;
        db()->SetNextAutomixTrack();
    }
    ASSERT_EQ(cursor, plan.size() - 1);
    ASSERT_GE(plan.size(), 2);
    panel.refreshFromPlan();
    EXPECT_EQ(panel.list()->count(), 0);
    // The smart mix view is filled from the plan alone, so the worker was never asked.
    EXPECT_EQ(recorder.size(), 0);
}

TEST_F(SuggestionPanelTest, RelatedTracksOnlyForASoundCloudReferenceWithGoPlus)
{
    auto* page = new AccountsPage;
    settings_manager::instance()->register_settings_panel(SETTINGS_CONNECT, page);
    MatchSongWidget panel(QFont(), nullptr);
    Recorder recorder;
    record(panel, recorder);
    auto* target = panel.findChild<QComboBox*>("comboSearchTarget");
    // Two search targets are always offered; the third, for related tracks, needs both a
    // SoundCloud reference and Go+. The prefix is compared with regard to case, so the lower-case
    // address in the last case gets two.
    struct Case
    {
        const char* reference;
        bool go;
        int items;
    };
    const Case cases[] = {
        {"/music/a.mp3", true, 2},
        {"SOUNDCLOUD://42", false, 2},
        {"SOUNDCLOUD://42", true, 3},
        {"soundcloud://42", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        // The same panel serves all cases, so the third entry must also disappear again: the last
        // case goes from three back to two.
        page->go = c.go;
        panel.setLoadedTrack(QString::fromLatin1(c.reference), 0);
        panel.refreshList();
        EXPECT_EQ(target->count(), c.items);
    }
    // Related tracks chosen: the request asks for location 3.
    page->go = true;
    panel.setLoadedTrack(QStringLiteral("SOUNDCLOUD://42"), 0);
    panel.refreshList();
    target->setCurrentIndex(2);
    // The size is tested first because last() needs an entry. Requests made before the choice
    // carry other locations, so the test waits for the newest.
    ASSERT_TRUE(runUntil([&] { return recorder.size() > 0 && recorder.last().location == 3; }));
    // The settings manager is shared by all tests and would otherwise go on offering this page to
    // later ones.
    settings_manager::instance()->unregister_settings_panel(SETTINGS_CONNECT);
}
