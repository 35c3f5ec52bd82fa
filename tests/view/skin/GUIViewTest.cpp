/*
 * Exercises the window that stands between the engine's messages and the skin: what it passes on,
 * what it remembers for a deck and which actions it deals with itself. A test usually builds a
 * hub, feeds it through its receiving methods or key events, and reads the result from signal
 * spies. Tests of the sleeping tick use the real timer and first wait until it has stopped.
 * Dialogs are replaced through the SkinServices singleton and a scripted prompt. Those services
 * and the global settings outlive a test, so tests that change them put them back.
 */
#include "view/skin/GUIView.h"

#include "SkinTestSupport.h"
#include "core/AudioRecords.h"
#include "core/MetaTypes.h"
#include "core/RepaintHints.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "view/skin/DJWidget.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/HelpOverlay.h"
#include "view/skin/SkinServices.h"
#include "view/skin/SkinShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using dj::control_value;
using dj::UIActionEnum;
using dj::view::GUIView;

namespace {

class GUIViewTest : public skintest::SkinTest
{
protected:
    // The hub reads the load out of a visuals record, so a whole record is sent although only
    // engineLoad is set.
    static void setLoad(GUIView& hub, float load)
    {
        dj::VisualsSource visuals;
        visuals.engineLoad = load;
        hub.received_audio_visual_changed(dj::AUDIO_PROPERTY_1, 0, QVariant::fromValue(visuals));
    }
    // Reports a deck as heard or silent. The value has to be a real bool: the text "true" doesn't
    // change the deck's state.
    static void hear(GUIView& hub, int deck, bool heard)
    {
        hub.received_audio_property_changed(dj::AUDIO_PROPERTY_62, deck, QVariant(heard));
    }
    // Makes a one-byte file in the home folder, because a load request for a local path is dropped
    // when no such file exists.
    static QString touch(const QString& name)
    {
        const QString path = QDir::home().filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return path;
    }
};

// Records the order in which the hub connects nested widgets.
class ProbeWidget : public dj::view::DJWidget
{
public:
    ProbeWidget(QWidget* parent, QString name, QStringList* order)
        : DJWidget(parent)
        , m_name(std::move(name))
        , m_order(order)
    { }
    // Only notes the call, so the list ends up in the order in which the hub reached the probes.
    void initConnections(GUIView*) override { m_order->append(m_name); }
    void setChannel(int) override { }

private:
    QString m_name;
    // Not owned. The probes of a test share one list, which must still exist when
    // initConnections() runs.
    QStringList* m_order;
};

} // namespace

TEST_F(GUIViewTest, RepaintTickIsThinnedByEngineLoad)
{
    struct Case
    {
        float load;
        QList<int> ticks; // ticks 1-8 that repaint
    };
    // Each limit belongs to the slower rate: 0.5 already repaints on every second tick and 0.75 on
    // every fourth. A load above 1 gets no slower than that, and NaN, for which each ordered
    // comparison is false, gets the full rate.
    const Case cases[] = {
        {0.49f, {1, 2, 3, 4, 5, 6, 7, 8}},
        {0.5f, {2, 4, 6, 8}},
        {0.6f, {2, 4, 6, 8}},
        {0.74f, {2, 4, 6, 8}},
        {0.75f, {4, 8}},
        {0.8f, {4, 8}},
        {2.0f, {4, 8}},
        {std::nanf(""), {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.load);
        GUIView hub;
        setLoad(hub, c.load);
        QList<int> repainted;
        // The list only has to grow: a longer list after update_loop() means that this tick
        // repainted.
        QObject::connect(&hub, &GUIView::vsyncUpdate, [&] { repainted << repainted.size(); });
        QList<int> seen;
        for (int tick = 1; tick <= 8; ++tick) {
            const auto before = repainted.size();
            // Ticks are made by hand. The event loop doesn't run in between, so the hub's own
            // timer can't add any.
            hub.update_loop();
            if (repainted.size() > before)
                seen << tick;
        }
        EXPECT_EQ(seen, c.ticks);
    }
}

// The real timer: the visuals get each tick exactly once, never thinned by the load.
TEST_F(GUIViewTest, EveryTickReachesTheVisualsOnce)
{
    struct Case
    {
        float load;
        int ticksPerRepaint;
    };
    for (const Case& c : {Case {0.0f, 1}, Case {0.8f, 4}}) {
        SCOPED_TRACE(c.load);
        GUIView hub;
        QSignalSpy vsync(&hub, &GUIView::vsyncUpdate);
        QSignalSpy avs(&hub, &GUIView::updateAvs);
        setLoad(hub, c.load);
        // Asleep after its quiet ticks: every tick so far is counted by both spies.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.isRepaintTimerActive(); }, 5000));
        EXPECT_GE(avs.count(), GUIView::kQuietTicks);
        // Whole-number division drops the ticks after the last repaint: 10 ticks at load 0.8 give
        // 10 / 4 = 2 repaints.
        EXPECT_EQ(vsync.count(), avs.count() / c.ticksPerRepaint) << "ticks " << avs.count();
    }
}

TEST_F(GUIViewTest, VisualsWithoutARecordMeanFullRate)
{
    GUIView hub;
    setLoad(hub, 0.9f);
    EXPECT_FLOAT_EQ(hub.engineLoad(), 0.9f);
    // A value that isn't a visuals record sets the load back to 0 instead of keeping 0.9, so the
    // window doesn't stay at a slow rate on an outdated figure.
    hub.received_audio_visual_changed(dj::AUDIO_PROPERTY_1, 0, QVariant(QStringLiteral("noise")));
    EXPECT_FLOAT_EQ(hub.engineLoad(), 0.0f);
}

TEST_F(GUIViewTest, SettingsWindowStopsAndRestartsTheTick)
{
    GUIView hub;
    QSignalSpy vsync(&hub, &GUIView::vsyncUpdate);
    QSignalSpy avs(&hub, &GUIView::updateAvs);
    EXPECT_TRUE(hub.isRepaintTimerActive());
    // Stops the timer until settings_closed() starts it again; the two calls belong together.
    hub.hideBar();
    EXPECT_FALSE(hub.isRepaintTimerActive());
    // Long enough for several ticks if the timer still ran, so the zero counts below aren't just a
    // matter of timing.
    QTest::qWait(5 * GUIView::kTickMs);
    EXPECT_EQ(vsync.count(), 0);
    EXPECT_EQ(avs.count(), 0);

    hub.settings_closed();
    EXPECT_TRUE(hub.isRepaintTimerActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return vsync.count() >= 2 && avs.count() >= 2; }, 2000));
    // Only one tick connection after the reconnect: vsync never outruns the timer.
    EXPECT_LE(vsync.count(), avs.count());
}

TEST_F(GUIViewTest, TickSleepsWhileReportsRepeatAndWakesOnAChange)
{
    GUIView hub;
    QSignalSpy vsync(&hub, &GUIView::vsyncUpdate);
    // Reports are emitted on the shared feed rather than passed to the hub, which also covers the
    // hub's own connection to the feed.
    auto* feed = dj::view::EngineFeed::instance();
    dj::AudioSongPos positions;
    positions.deckPositions[0] = 12.5;
    dj::VisualsSource visuals;
    visuals.engineLoad = 0.02f;
    const auto report = [&] {
        emit feed->send_audio_position_changed(dj::AUDIO_POSITION, 1, QVariant::fromValue(positions));
        emit feed->send_audio_visuals_changed(dj::AUDIO_PROPERTY_38, 1, QVariant::fromValue(visuals));
    };
    report();
    // Paused decks: the same report again and again (the load moving by a hair) lets the
    // tick sleep, and a sleeping tick reaches no widget.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The load switches between 0.02 and 0.021 on each poll, so two reports in a row
            // always differ. A hub that compared the load exactly would stay awake and the wait
            // would run out.
            visuals.engineLoad = visuals.engineLoad == 0.02f ? 0.021f : 0.02f;
            report();
            return !hub.isRepaintTimerActive();
        },
        5000));
    vsync.clear();
    for (int i = 0; i < 10; ++i) {
        report();
        QTest::qWait(GUIView::kTickMs);
    }
    EXPECT_FALSE(hub.isRepaintTimerActive());
    EXPECT_EQ(vsync.count(), 0);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool wakesTick; // else one frame shows it
    };
    // The changes add up, since the lambdas share positions and visuals by reference. By the time
    // of the load case the hub has already seen the new position and meter value, so only the load
    // differs.
    const Case cases[] = {
        {"position", [&] { positions.deckPositions[0] += 0.033; report(); }, true},
        {"meter", [&] { visuals.left[1] = 0.5f; report(); }, true},
        {"message", [&] { hub.received_audio_property_changed(dj::AUDIO_PROPERTY_1, 1, QVariant()); }, true},
        {"input", [&] {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
             QCoreApplication::sendEvent(&hub, &press);
         }, true},
        // The engine load wanders while nothing plays: its meter gets a single frame.
        {"load", [&] { visuals.engineLoad = 0.3f; report(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case has to start with the timer asleep; otherwise a wake-up couldn't be told from
        // ticks left over from the case before.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.isRepaintTimerActive(); }, 5000));
        vsync.clear();
        c.change();
        // Read straight after the change with no wait, so a change that wakes the tick must
        // restart the timer within the call.
        EXPECT_EQ(hub.isRepaintTimerActive(), c.wakesTick);
        EXPECT_TRUE(QTest::qWaitFor([&] { return vsync.count() >= 1; }, 2000));
        if (!c.wakesTick) {
            // Had the timer been started after all, three tick lengths would bring more frames
            // than the one expected.
            QTest::qWait(3 * GUIView::kTickMs);
            EXPECT_EQ(vsync.count(), 1);
            EXPECT_FALSE(hub.isRepaintTimerActive());
        }
    }
    // Many load changes within the frame's delay still give one frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.isRepaintTimerActive(); }, 5000));
    // Lets a load frame that is still due come and go, so that the count below starts with none
    // pending.
    QTest::qWait(2 * GUIView::kLoadFrameMs);
    vsync.clear();
    for (int i = 0; i < 5; ++i) {
        // The load climbs from 0.1 to 0.3 in steps of 0.05. With a tenth of kLoadFrameMs after
        // each report, the five changes take about half the delay and have to share one frame.
        visuals.engineLoad = 0.1f + 0.05f * float(i);
        report();
        QTest::qWait(GUIView::kLoadFrameMs / 10);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return vsync.count() >= 1; }, 2000));
    // Leaves time for a second frame to show up if the later changes had asked for one of their
    // own.
    QTest::qWait(GUIView::kLoadFrameMs / 2);
    EXPECT_EQ(vsync.count(), 1);
}

// A controller runtime gets the engine's reports some sixty times a second while nothing
// plays; its queued calls light controllers and must not keep the idle window ticking.
TEST_F(GUIViewTest, QueuedCallsWakeTheTickUnlessTheirReceiverIsQuiet)
{
    GUIView hub;
    QObject quiet;
    // The mark is a dynamic property on the receiver, so any QObject can carry it without a class
    // of its own.
    quiet.setProperty(dj::kQuietReceiverProperty, true);
    QObject ordinary;
    for (QObject* receiver : {&quiet, &ordinary}) {
        SCOPED_TRACE(receiver == &quiet ? "quiet" : "ordinary");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.isRepaintTimerActive(); }, 5000));
        QMetaObject::invokeMethod(receiver, [] {}, Qt::QueuedConnection);
        // Delivers the queued call. Until then the hub has nothing to judge and the timer's state
        // would say nothing.
        QCoreApplication::processEvents();
        EXPECT_EQ(hub.isRepaintTimerActive(), receiver == &ordinary);
    }
    // The same for a periodic check's timer (the clock's, the device check's).
    QTimer quietTimer;
    quietTimer.setProperty(dj::kQuietReceiverProperty, true);
    QTimer ordinaryTimer;
    for (QTimer* timer : {&quietTimer, &ordinaryTimer}) {
        SCOPED_TRACE(timer == &quietTimer ? "quiet timer" : "ordinary timer");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.isRepaintTimerActive(); }, 5000));
        QSignalSpy fired(timer, &QTimer::timeout);
        // A single shot, because further timeouts of the ordinary timer would keep waking the tick
        // after its state was read.
        timer->setSingleShot(true);
        timer->start(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fired.isEmpty(); }, 5000));
        EXPECT_EQ(hub.isRepaintTimerActive(), timer == &ordinaryTimer);
    }
}

TEST_F(GUIViewTest, WindowActionsAreHandledHere)
{
    GUIView hub;
    QSignalSpy sent(&hub, &GUIView::send_ui_action);
    // None of these may leave the hub. The play action that follows proves that the spy would have
    // seen them.
    for (UIActionEnum action : {UIActionEnum::minimize, UIActionEnum::maximize, UIActionEnum::full_screen,
             UIActionEnum::about, UIActionEnum::settings, UIActionEnum::nothing})
        hub.receive_action(action, 1, control_value(dj::CONTROL_AUTO));
    EXPECT_EQ(sent.count(), 0);
    hub.receive_action(UIActionEnum::play, 2, control_value(dj::CONTROL_AUTO));
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0][0].value<UIActionEnum>(), UIActionEnum::play);
    EXPECT_EQ(sent[0][1].toInt(), 2);
}

TEST_F(GUIViewTest, RestartRequestsPassWithoutConfirmation)
{
    // These two numbers go through without a question even though deck 2 is heard. The number
    // arrives unchanged, but the channel doesn't: 3 goes in and 0 comes out.
    for (double code : {221133.0, 590250.0}) {
        SCOPED_TRACE(code);
        skintest::ScriptedPrompt prompt;
        GUIView hub;
        hear(hub, 2, true);
        QSignalSpy sent(&hub, &GUIView::send_ui_action);
        hub.receive_action(UIActionEnum::close, 3, control_value(dj::CONTROL_SET, code));
        ASSERT_EQ(sent.count(), 1);
        EXPECT_EQ(sent[0][1].toInt(), 0);
        EXPECT_EQ(sent[0][2].value<control_value>().number, code);
        EXPECT_EQ(prompt.boxes, 0);
    }
}

TEST_F(GUIViewTest, CloseAsksOnlyWhileADeckIsHeard)
{
    skintest::ScriptedPrompt prompt;
    {
        GUIView hub;
        QSignalSpy sent(&hub, &GUIView::send_ui_action);
        hub.receive_action(UIActionEnum::close, 0, control_value(dj::CONTROL_AUTO));
        ASSERT_EQ(sent.count(), 1);
        // A close asked for through receive_action() arrives with number 1 here, while the
        // window's own close() below arrives with -1.
        EXPECT_EQ(sent[0][2].value<control_value>().number, 1.0);
        EXPECT_EQ(prompt.boxes, 0);
    }
    {
        GUIView hub;
        hear(hub, 2, true);
        QSignalSpy sent(&hub, &GUIView::send_ui_action);
        // Answers the box with a refusal: the close is dropped, yet a later close() can still go
        // through.
        prompt.boxRole = QMessageBox::RejectRole;
        hub.close();
        EXPECT_EQ(prompt.boxes, 1);
        EXPECT_TRUE(prompt.lastText.contains("Decks are playing"));
        EXPECT_EQ(sent.count(), 0);

        prompt.boxRole = QMessageBox::AcceptRole;
        hub.close();
        ASSERT_EQ(sent.count(), 1);
        EXPECT_EQ(sent[0][0].value<UIActionEnum>(), UIActionEnum::close);
        EXPECT_EQ(sent[0][1].toInt(), 0);
        EXPECT_EQ(sent[0][2].value<control_value>().number, -1.0);
    }
    {
        // A newly loaded track is not heard until the engine says so.
        GUIView hub;
        // The deck is heard first and then gets a new path, which must clear that state, or
        // closing would ask about a deck that is silent.
        hear(hub, 1, true);
        hub.received_audio_property_changed(dj::AUDIO_PROPERTY_8, 1, QVariant(QStringLiteral("/m/a.wav")));
        EXPECT_FALSE(hub.deckPlaying(1));
        EXPECT_EQ(hub.deckPath(1), "/m/a.wav");
        // The prompt is shared by the three blocks, so its count is compared with the value from
        // before the request, not with 0.
        const int boxes = prompt.boxes;
        QSignalSpy sent(&hub, &GUIView::send_ui_action);
        hub.receive_action(UIActionEnum::close, 0, control_value(dj::CONTROL_AUTO));
        EXPECT_EQ(prompt.boxes, boxes);
        EXPECT_EQ(sent.count(), 1);
    }
}

TEST_F(GUIViewTest, LoadForwardsOnlyPlayablePaths)
{
    int unpackCalls = 0;
    QObject dialog;
    dj::view::SkinServices::instance().openUnpackDialog
        = [&](UIActionEnum action, int, const control_value&, bool, QWidget*) -> QObject* {
        EXPECT_EQ(action, UIActionEnum::load);
        ++unpackCalls;
        return &dialog;
    };
    GUIView hub;
    QSignalSpy sent(&hub, &GUIView::send_ui_action);
    const QString wav = touch("track.wav");
    // The capital letters check that a pack is recognised whatever the case of its extension.
    const QString pack = touch("pack.DJZ");
    struct Case
    {
        QString path;
        bool forwarded;
        int unpacks;
    };
    const Case cases[] = {
        {wav, true, 0},
        {"TIDAL://123", true, 0},
        {QDir::home().filePath("missing.wav"), false, 0},
        {"tidal://123", false, 0},
        {pack, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        sent.clear();
        unpackCalls = 0;
        hub.receive_action(UIActionEnum::load, 1, control_value::string(c.path));
        EXPECT_EQ(sent.count(), c.forwarded ? 1 : 0);
        EXPECT_EQ(unpackCalls, c.unpacks);
    }
    EXPECT_TRUE(QDir(dj::get_sample_pack_directory()).exists());
    // The function refers to local variables of this test, which SkinServices outlives.
    dj::view::SkinServices::instance().openUnpackDialog = nullptr;
}

TEST_F(GUIViewTest, PackWithoutUnpackDialogIsNotForwarded)
{
    GUIView hub;
    QSignalSpy sent(&hub, &GUIView::send_ui_action);
    // The pack exists, but no function is set to open the unpack dialog. The request is dropped
    // instead of reaching the engine as an ordinary track.
    hub.receive_action(UIActionEnum::load, 1, control_value::string(touch("a.djz")));
    EXPECT_EQ(sent.count(), 0);
}

TEST_F(GUIViewTest, InnerWidgetsAreConnectedFirst)
{
    GUIView hub;
    QStringList order;
    auto* outer = new ProbeWidget(&hub, "outer", &order);
    // A plain widget in between must not end the search: inner is found through it. The hub owns
    // the whole tree and deletes it.
    auto* plain = new QWidget(outer);
    new ProbeWidget(plain, "inner", &order);
    new ProbeWidget(outer, "sibling", &order);
    hub.connectAllDJWidgets(&hub);
    EXPECT_EQ(order, (QStringList {"inner", "sibling", "outer"}));
}

TEST_F(GUIViewTest, MessagesPassUnchangedAndOnlyDecksOneToFourChangeState)
{
    GUIView hub;
    QSignalSpy passed(&hub, &GUIView::send_audio_property_changed);
    QSignalSpy errors(&hub, &GUIView::send_error);
    for (int deck : {0, 7, -1})
        hear(hub, deck, true);
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_62, 1, QVariant(QStringLiteral("true"))); // not a bool
    // The text value was passed on as well, although it changed no state. It is removed here so
    // that the three bool messages remain.
    passed.removeLast();
    ASSERT_EQ(passed.count(), 3);
    // Deck 7 keeps its number on the way through, though the hub holds no state for it.
    EXPECT_EQ(passed[1][1].toInt(), 7);
    EXPECT_TRUE(passed[1][2].toBool());
    for (int deck = 1; deck <= 4; ++deck)
        EXPECT_FALSE(hub.deckPlaying(deck));

    // Samplers count only while the deck is in samplers mode.
    dj::AUDIODeckSamplersInfo samplers;
    samplers.entries.resize(2);
    samplers.entries[1].playing = true;
    // Sent before the deck is in samplers mode, so the playing entry doesn't count yet. After the
    // change of mode the same record is sent again, and then it does.
    hub.received_audio_property_changed(dj::AUDIO_SAMPLES, 3, QVariant::fromValue(samplers));
    EXPECT_FALSE(hub.deckPlaying(3));
    hub.received_audio_property_changed(dj::AUDIO_DECK_MODE, 3, QVariant(1));
    hub.received_audio_property_changed(dj::AUDIO_SAMPLES, 3, QVariant::fromValue(samplers));
    EXPECT_TRUE(hub.deckPlaying(3));
    // Closing the deck has to clear the state too, as no further samplers record says that the
    // playing has stopped.
    hub.received_audio_property_changed(dj::AUDIO_DECK_CLOSED, 3, QVariant());
    EXPECT_FALSE(hub.deckPlaying(3));

    hub.received_error(dj::DJERROR_NOTICE, 2, QVariant(5));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][1].toInt(), 2);
}

namespace {

// The value is given as text and parsed here. The word temporary in it matters: such an action is
// sent as pressed on activation and as not pressed when the key is let go.
dj::KeyboardShorcut mapEntry(UIActionEnum action, int channel, const QString& value, const QKeySequence& key)
{
    dj::KeyboardShorcut entry;
    entry.action = action;
    entry.channel = channel;
    entry.value = dj::get_value_by_string_value(value);
    entry.key = key;
    return entry;
}

// Installs a keyboard map for one test.
struct KeyboardMap
{
    // Tests create the map before the hub, whose shortcuts are built from it. Locals are destroyed
    // in reverse order, so the hub goes before the map is emptied.
    explicit KeyboardMap(const QList<dj::KeyboardShorcut>& entries)
    {
        dj::global_settings.keyboard_shortcuts.set(entries);
    }
    ~KeyboardMap() { dj::global_settings.keyboard_shortcuts.set({}); }
};

} // namespace

TEST_F(GUIViewTest, ShortcutsFollowTheKeyboardMap)
{
    // Five entries give three shortcuts: both entries on P share one, the entry without a key
    // gives none, and the sequence S, S is cut to its first key.
    const KeyboardMap map({mapEntry(UIActionEnum::play, 1, "0", QKeySequence(Qt::Key_P)),
        mapEntry(UIActionEnum::pitch_bend, 2, "+64 temporary", QKeySequence(Qt::Key_S, Qt::Key_S)),
        mapEntry(UIActionEnum::play, 2, "0", QKeySequence(Qt::Key_P)),
        mapEntry(UIActionEnum::loop_slice, 1, "3 temporary", QKeySequence(Qt::Key_L)),
        mapEntry(UIActionEnum::stop, 1, "0", QKeySequence())});
    GUIView hub;
    ASSERT_EQ(hub.shortcuts().size(), 3);
    EXPECT_EQ(hub.shortcuts()[0]->key(), QKeySequence(Qt::Key_P));
    EXPECT_EQ(hub.shortcuts()[1]->key(), QKeySequence(Qt::Key_S));
    QSignalSpy sent(&hub, &GUIView::send_ui_action);

    // Emitting the signal directly avoids any need for window focus. The one shortcut on P sends
    // both of its actions, in the order of the map.
    emit hub.shortcuts()[0]->activated();
    ASSERT_EQ(sent.count(), 2);
    EXPECT_EQ(sent[0][1].toInt(), 1);
    EXPECT_EQ(sent[1][1].toInt(), 2);
    QTest::keyRelease(&hub, Qt::Key_P); // not temporary: nothing on release
    EXPECT_EQ(sent.count(), 2);

    sent.clear();
    emit hub.shortcuts()[1]->activated();
    ASSERT_EQ(sent.count(), 1);
    EXPECT_TRUE(sent[0][2].value<control_value>().pressed);
    QTest::keyRelease(&hub, Qt::Key_X); // another key releases nothing
    EXPECT_EQ(sent.count(), 1);
    // Shift is held at the release though it wasn't part of the shortcut. The release must count
    // all the same, or the pitch bend would stay pressed.
    QTest::keyRelease(&hub, Qt::Key_S, Qt::ShiftModifier);
    ASSERT_EQ(sent.count(), 2);
    EXPECT_FALSE(sent[1][2].value<control_value>().pressed);
    EXPECT_TRUE(sent[1][2].value<control_value>().temporary);

    sent.clear();
    emit hub.shortcuts()[2]->activated();
    EXPECT_EQ(sent.count(), 0); // loop_slice only on release
    QTest::keyRelease(&hub, Qt::Key_L);
    // The single action comes from the release: the activation before it sent nothing.
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0][0].value<UIActionEnum>(), UIActionEnum::loop_slice);

    hub.enableSkinShortcuts(false);
    EXPECT_FALSE(hub.shortcuts()[0]->isEnabled());
    // Closing the settings enables the shortcuts again, besides restarting the repaint timer.
    hub.settings_closed();
    EXPECT_TRUE(hub.shortcuts()[0]->isEnabled());
}

TEST_F(GUIViewTest, HiddenSequenceOpensTheGameEachTimeItIsTyped)
{
    int games = 0;
    dj::view::SkinServices::instance().showGame = [&](QWidget*) { ++games; };
    GUIView hub;
    const QList<Qt::Key> sequence {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right,
        Qt::Key_Left, Qt::Key_Right, Qt::Key_B, Qt::Key_A};
    // Only releases are sent, so the sequence has to be followed on key release.
    for (Qt::Key key : sequence)
        QTest::keyRelease(&hub, key);
    EXPECT_EQ(games, 1);
    // The last key alone must not open the game again; the count of matched keys starts over once
    // the sequence is complete.
    QTest::keyRelease(&hub, Qt::Key_A);
    EXPECT_EQ(games, 1);
    for (Qt::Key key : sequence)
        QTest::keyRelease(&hub, key);
    EXPECT_EQ(games, 2);
    dj::view::SkinServices::instance().showGame = nullptr;
}

TEST_F(GUIViewTest, EscapeLeavesFullScreenForTheFormerState)
{
    GUIView hub;
    QSignalSpy avs(&hub, &GUIView::avsFullScreen);
    hub.handleScreenActions(UIActionEnum::full_screen); // not shown yet: maximised, switch pending
    EXPECT_TRUE(hub.isMaximized());
    EXPECT_FALSE(hub.isFullScreen());
    // The first call only maximised the window because it wasn't shown yet, so a second one is
    // needed to reach full screen.
    hub.handleScreenActions(UIActionEnum::full_screen);
    EXPECT_TRUE(hub.isFullScreen());
    QTest::keyRelease(&hub, Qt::Key_Escape);
    EXPECT_TRUE(hub.isMaximized());
    EXPECT_FALSE(hub.isFullScreen());
    // The one signal is the false sent on leaving; entering through handleScreenActions() sent
    // none. With F11 the change to full screen does send true.
    ASSERT_EQ(avs.count(), 1);
    EXPECT_FALSE(avs[0][0].toBool());
    QTest::keyRelease(&hub, Qt::Key_F11);
    EXPECT_TRUE(avs[1][0].toBool());

    hub.handleScreenActions(UIActionEnum::maximize); // maximised: back to normal
    EXPECT_FALSE(hub.isMaximized());
}

// Esc on the help overlay closes the overlay and nothing else; the next Esc leaves full screen.
TEST_F(GUIViewTest, EscapeOnTheHelpOverlayClosesOnlyTheOverlay)
{
    GUIView hub;
    QSignalSpy avs(&hub, &GUIView::avsFullScreen);
    hub.handleScreenActions(UIActionEnum::full_screen);
    hub.handleScreenActions(UIActionEnum::full_screen);
    ASSERT_TRUE(hub.isFullScreen());
    hub.helpOverlay()->showHelp(true, false);
    // The key goes to the hub while the overlay is open, so the hub has to offer Esc to the
    // overlay before it thinks of full screen.
    QTest::keyRelease(&hub, Qt::Key_Escape);
    EXPECT_FALSE(hub.helpOverlay()->isShowingHelp());
    EXPECT_TRUE(hub.isFullScreen());
    EXPECT_EQ(avs.count(), 0);
    QTest::keyRelease(&hub, Qt::Key_Escape);
    EXPECT_FALSE(hub.isFullScreen());
    EXPECT_EQ(avs.count(), 1);
}

namespace {

// Stands in for the recording-options dialog: Save pressed while it runs.
class FakeOptions : public QDialog
{
    Q_OBJECT

public:
    int saves = 0;

public slots:
    void saveBTn_pressed() { ++saves; }
};

// Stands in for the pack-information dialog.
class FakePackEditor : public QDialog
{
    Q_OBJECT

signals:
    void send_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);
};

// Replaces the services with a default set, even when an ASSERT leaves the test early. As the
// first local of a test it is destroyed last, so the hub is gone by then.
struct ServicesReset
{
    ~ServicesReset() { dj::view::SkinServices::instance() = dj::view::SkinServices {}; }
};

} // namespace

TEST_F(GUIViewTest, RecordingOptionsRunOnceAndASecondRequestPressesSave)
{
    ServicesReset reset;
    skintest::ScriptedPrompt prompt;
    GUIView hub;
    // Turns null by itself when the dialog is deleted, so it can't be left pointing at a dead one.
    QPointer<FakeOptions> dialog;
    dj::view::SkinServices::instance().makeRecordingOptions = [&](QWidget*) {
        dialog = new FakeOptions;
        // The function gives the chosen option, and its 2 comes back as the extra value of
        // encode_start.
        return dj::view::SkinServices::RecordingOptions {dialog, [] { return 2; }};
    };
    // Shared with the hub through the message: it reads true while the options dialog runs and
    // false once that is over.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    QSignalSpy sent(&hub, &GUIView::send_ui_action);
    QSignalSpy started(&hub, &GUIView::recording_started);
    prompt.onDialog = [&](QDialog&) {
        EXPECT_TRUE(flag->load());
        // Sends the same message again from inside the running dialog. It must not open another
        // one, which is why one dialog and one start are expected below.
        hub.received_audio_property_changed(dj::AUDIO_PROPERTY_118, 0, QVariant::fromValue(flag));
        return QDialog::Accepted;
    };
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_118, 0, QVariant::fromValue(flag));
    EXPECT_EQ(prompt.dialogs, 1);
    EXPECT_EQ(started.count(), 1);
    EXPECT_FALSE(flag->load());
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0][0].value<UIActionEnum>(), UIActionEnum::encode_start);
    EXPECT_EQ(sent[0][2].value<control_value>().extra.toInt(), 2);

    // Any other value only passes through.
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_118, 0, QVariant(true));
    EXPECT_EQ(prompt.dialogs, 1);
}

TEST_F(GUIViewTest, PackEditSendsQuantisationOnlyWhenSized)
{
    ServicesReset reset;
    skintest::ScriptedPrompt prompt;
    GUIView hub;
    dj::view::SkinServices::instance().makePackEditor
        = [&](const dj::AUDIOPackInfo&, const dj::AUDIODeckSamplersInfo&, int, QWidget*) {
              return dj::view::SkinServices::PackEditor {new FakePackEditor, [] { return 0.0f; }};
          };
    dj::AUDIOPackInfo pack;
    pack.mode = dj::SAMPLE_PACK_SAVE_INFO;
    pack.pack.path = "/packs/deep.djs";
    QSignalSpy sent(&hub, &GUIView::send_ui_action);
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_135, 2, QVariant::fromValue(pack));
    QList<UIActionEnum> actions;
    for (const auto& call : sent)
        actions << call[0].value<UIActionEnum>();
    // The order counts: database comes first with the pack's path as its text, then
    // toggle_sampler_quantization with number 0, for an editor whose function returns 0.0f.
    EXPECT_EQ(actions, (QList<UIActionEnum> {UIActionEnum::database, UIActionEnum::toggle_sampler_quantization}));
    EXPECT_EQ(sent[0][2].value<control_value>().text, "/packs/deep.djs");
    EXPECT_EQ(sent[1][2].value<control_value>().number, 0);

    // Export proposals are safe file names in the desktop folder.
    pack.mode = dj::SAMPLE_PACK_SAVE_EXPORT;
    pack.pack.title = "Deep House";
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_135, 2, QVariant::fromValue(pack));
    EXPECT_EQ(QFileInfo(prompt.lastProposal).fileName(), "Deep House.djz");
    EXPECT_EQ(prompt.lastTitle, "Save Sample Pack");
    // Characters that can't stand in a file name become _, so a/b:c gives a_b_c. Leading dots are
    // removed as well: ../..x turns into .._..x and then into _..x.
    EXPECT_EQ(QFileInfo(GUIView::packExportProposal("a/b:c")).fileName(), "a_b_c.djz");
    EXPECT_EQ(QFileInfo(GUIView::packExportProposal("../..x")).fileName(), "_..x.djz");
}

TEST_F(GUIViewTest, UploadWithoutAccountSilencesShortcutsUntilItCloses)
{
    ServicesReset reset;
    const KeyboardMap map({mapEntry(UIActionEnum::play, 1, "0", QKeySequence(Qt::Key_P))});
    // Works on a copy: the change takes effect only through set(), and this has to happen before
    // the message that makes the hub choose a service.
    auto accounts = dj::global_settings.accounts.get();
    accounts.defaultShareService = 1;
    dj::global_settings.accounts.set(accounts);
    GUIView hub;
    QPointer<QWidget> dialog;
    dj::view::SkinServices::instance().makeUploadDialog = [&](int service, const QString&, QWidget* window) {
        EXPECT_EQ(service, 1);
        dialog = new QWidget(window);
        return dialog.data();
    };
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_122, 0, QVariant(QStringLiteral("/rec/mix.wav")));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(hub.shortcuts()[0]->isEnabled());
    // Destroying the dialog is what ends the silence. It needs no closing signal, so a dialog
    // deleted in some other way can't leave the shortcuts off.
    delete dialog;
    EXPECT_TRUE(hub.shortcuts()[0]->isEnabled());
    accounts.defaultShareService = 0;
    dj::global_settings.accounts.set(accounts);
}

#include "GUIViewTest.moc"

namespace {

// The now-playing settings for one test; the library knows two tracks.
struct NowPlaying
{
    // Keeps the former record settings before changing them, and the destructor writes them back.
    // The output path lies in a subfolder that nothing here creates.
    NowPlaying(const QString& format, bool enabled = true)
    {
        saved = dj::global_settings.record.get();
        auto record = saved;
        record.outputEnabled = enabled;
        record.outputFormat = format;
        record.outputFile = QDir::home().filePath("out/playing.txt");
        dj::global_settings.record.set(record);
        dj::view::SkinServices::instance().mediaInfo = [](const QString& path) {
            dj::AudioMediaInfo media;
            if (path == "/m/blue.wav") {
                media.title = "Blue";
                media.artist = "Nova";
                media.album = "Tides";
            } else if (path == "/m/odd.wav") {
                media.title = "50%AR%";
                media.artist = "X";
            }
            // An unknown path gets only its path filled in, so title, artist and album are empty
            // and show up as gaps in the line.
            media.path = path;
            return media;
        };
    }
    ~NowPlaying()
    {
        dj::global_settings.record.set(saved);
        dj::view::SkinServices::instance().mediaInfo = nullptr;
    }
    static QString file() { return QDir::home().filePath("out/playing.txt"); }
    static QByteArray contents()
    {
        QFile f(file());
        // Tells an absent file from an empty one. An empty file is a valid result: no deck is
        // heard.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    dj::cfg_record saved;
};

// The path has to come first, because loading a track clears the heard state.
void loadAndHear(GUIView& hub, int deck, const QString& path, bool heard = true)
{
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_8, deck, QVariant(path));
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_62, deck, QVariant(heard));
}

} // namespace

TEST_F(GUIViewTest, NowPlayingFileListsTheHeardDecks)
{
    const NowPlaying settings("%TI% %DE% %AR% %AL%");
    GUIView hub;
    loadAndHear(hub, 2, "/m/blue.wav");
    EXPECT_EQ(NowPlaying::contents(), "Blue 2 Nova Tides\n");
    loadAndHear(hub, 3, "/m/other.wav");
    loadAndHear(hub, 1, "/m/blue.wav");
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_62, 2, QVariant(false));
    // One line for each heard deck, in the order of decks and not of loading: deck 1 came last and
    // stands first, and deck 2 has gone silent. The track on deck 3 is unknown, so only the number
    // and the spaces of the format are left.
    EXPECT_EQ(NowPlaying::contents(), "Blue 1 Nova Tides\n 3  \n");

    // An unchanged audibility writes nothing; deck 0 or 9 only passes through.
    QFile::remove(NowPlaying::file());
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_62, 1, QVariant(true));
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_62, 0, QVariant(false));
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_62, 9, QVariant(false));
    EXPECT_FALSE(QFile::exists(NowPlaying::file()));

    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_62, 1, QVariant(false));
    hub.received_audio_property_changed(dj::AUDIO_PROPERTY_62, 3, QVariant(false));
    // When the last deck falls silent the file is emptied, not removed.
    EXPECT_EQ(NowPlaying::contents(), "");
}

TEST_F(GUIViewTest, NowPlayingTokensAreReplacedOnce)
{
    // The title itself contains a token. It must stay as it is, not turn into 50X, so replaced
    // text may not be searched again.
    const dj::AudioMediaInfo odd = [] {
        dj::AudioMediaInfo media;
        media.title = "50%AR%";
        media.artist = "X";
        media.path = "/m/odd.wav";
        return media;
    }();
    struct Case
    {
        QString format;
        QString line;
    };
    // Token names ignore case and %% stands for a single %. An unknown name, or a token without
    // its closing %, stays as typed. The time is passed in, which makes the result of %CT%
    // predictable.
    const Case cases[] = {
        {"%ti% by %Ar%", "50%AR% by X"},
        {"100%% %DE%", "100% 4"},
        {"%FL%|%CT%", "/m/odd.wav|12:34:56"},
        {"", ""},
        {"%XX% %TI", "%XX% %TI"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GUIView::nowPlayingLine(c.format, 4, odd, QTime(12, 34, 56)), c.line) << c.format.toStdString();

    {
        const NowPlaying off("%TI%", false);
        GUIView hub;
        loadAndHear(hub, 1, "/m/blue.wav");
        // Switched off, the hub creates no file at all, although deck 1 is heard.
        EXPECT_EQ(NowPlaying::contents(), "<missing>");
    }
    {
        const NowPlaying settings("%TI%");
        auto record = dj::global_settings.record.get();
        record.outputFile = QDir::homePath(); // a folder: nothing written, nothing else changes
        dj::global_settings.record.set(record);
        GUIView hub;
        loadAndHear(hub, 1, "/m/blue.wav");
        // The failed write must not undo the deck's state, which is kept apart from the file.
        EXPECT_TRUE(hub.deckPlaying(1));
    }
}

TEST_F(GUIViewTest, HelpMapFindsTheVisibleNamedAreas)
{
    GUIView hub;
    hub.resize(400, 300);
    auto* central = new QWidget(&hub);
    hub.setCentralWidget(central);
    auto* first = new QWidget(central);
    first->setObjectName("hHotcue");
    first->setGeometry(10, 20, 30, 40);
    auto* second = new QWidget(central);
    second->setObjectName("hHotcue");
    second->setGeometry(100, 20, 30, 40);
    auto* hidden = new QWidget(central);
    hidden->setObjectName("hLoop");
    auto* other = new QWidget(central);
    other->setObjectName("notAHelpId");
    hub.show();
    hidden->hide();

    hub.computeMap(false);
    const auto& map = hub.helpOverlay()->map();
    // Both areas have the same name, so they share one key and the map holds two rectangles under
    // it. The hidden area and the one with an unknown name are left out.
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map.uniqueKeys().size(), 1);
    EXPECT_TRUE(map.firstKey().contains("HOTCUE :"));
    // The rectangles are in the hub's coordinates, not in those of the parent widget, because the
    // overlay covers the whole window.
    EXPECT_TRUE(map.values().contains(QRect(first->mapTo(&hub, QPoint()), QSize(30, 40))));

    // Notifications, then a resize while the overlay shows: back to help texts.
    first->setObjectName("hEasyLearning");
    hub.setNotificationText("hEasyLearning", "<b>New lessons</b>");
    // With true the map takes the notification texts instead of the help texts, so the area still
    // named hHotcue has no part in the first key.
    hub.computeMap(true);
    EXPECT_EQ(hub.helpOverlay()->map().firstKey(), "<b>New lessons</b>");
    hub.helpOverlay()->showHelp(false, false);
    hub.resize(500, 300);
    // Gives the event loop a turn, so that a map rebuilt because of the resize is in place before
    // it is read.
    QTest::qWait(1);
    EXPECT_TRUE(hub.helpOverlay()->map().firstKey().contains("HOTCUE :"));

    // Minimise hides the overlay; restoring shows it only if it was shown.
    hub.showMinimized();
    EXPECT_FALSE(hub.helpOverlay()->isShowingHelp());
    hub.showNormal();
    EXPECT_TRUE(hub.helpOverlay()->isShowingHelp());
    // This time the overlay is hidden on purpose, so restoring the window must not bring it back.
    hub.helpOverlay()->hideHelp();
    hub.showMinimized();
    hub.showNormal();
    EXPECT_FALSE(hub.helpOverlay()->isShowingHelp());
}

TEST_F(GUIViewTest, HelpModeTextFollowsTheTheme)
{
    dj::settings_manager::instance()->set_property(dj::SETTINGS_ABOUT, "help-manual-url", "https://example.org/manual");
    GUIView hub;
    EXPECT_TRUE(hub.getHelp().contains("color: #ffffff"));
    EXPECT_TRUE(hub.getHelp().contains("HELP MODE"));
    // The theme is read at each call of getHelp(), so the same hub changes from white to black
    // text without being built again.
    dj::global_settings.lightTheme = true;
    EXPECT_TRUE(hub.getHelp().contains("color: #000000"));
    // The setting is global, so the dark theme is put back for the tests that follow.
    dj::global_settings.lightTheme = false;
    dj::settings_manager::instance()->set_property(dj::SETTINGS_ABOUT, "help-manual-url", "");
}
