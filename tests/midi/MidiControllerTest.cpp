/*
 * Runs the MIDI runtime against an in-memory backend whose ports, replies and recorded writes the
 * tests control. Most tests share a fixture that sets up ports and settings, lets the runtime
 * enumerate, then connects with Init() and watches its signals or the backend's writes. The
 * settings and the runtime are process-wide, so the order of setup, use and release matters. Two
 * tests at the end work without the fixture: one drives the monitor thread alone, the other the
 * real backend.
 */
#include "core/AudioRecords.h"
#include "core/ControllerActionFlow.h"
#include "core/global_settings.h"
#include "midi/MidiController.h"
#include "midi/MidiDeviceFile.h"
#include "midi/MidiInputThread.h"
#include "midi/MidiMonitorThread.h"
#include "midi/MidiOutputDevice.h"
#include "midi/MidiProtocol.h"
#include "platform/midi/ReferenceMidiBackend.h"

#include "MidiTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>
#include <unistd.h>

namespace layer = quvara::platform::midi;
using quvara::midi::test::bytesOf;
using quvara::midi::test::waitFor;
using Ref = layer::ReferenceMidiBackend;
using dj::midi::MidiController;
using dj::midi::MidiDeviceEntry;

namespace {

// Builds an identity that has just a port name; the other fields keep their defaults.
dj::console_id named(const QString& name)
{
    dj::console_id id;
    id.portNames = {name};
    return id;
}

// Gives each test its own backend and cleared controller settings. The backend has to be installed
// before a test first asks for the runtime, and removed after the runtime is gone.
class Runtime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        layer::installBackend(ref);
        dj::global_settings.controllers.set({});
        dj::global_settings.activeDevices.set({});
        dj::global_settings.dualUsb.store(false);
    }
    void TearDown() override
    {
        // The runtime goes first, while the backend it has streams on is still installed.
        // Resetting the settings after that cannot reach a live runtime.
        MidiController::release();
        dj::global_settings.controllers.set({});
        dj::global_settings.activeDevices.set({});
        dj::global_settings.dualUsb.store(false);
        layer::installBackend(nullptr);
    }

    // Runs the re-enumeration and waits for its list.
    // Runs the re-enumeration (identity requests on the virtual clock) and waits for its list.
    void enumerate(MidiController* runtime)
    {
        ref->setVirtualClock(true);
        // The spy has to exist before the update starts, or a quick result could be missed. Its
        // wait() runs the event loop until the signal arrives.
        QSignalSpy updated(runtime, &MidiController::portmidiUpdated);
        ASSERT_TRUE(runtime->update_port_midi_if_needed());
        ASSERT_TRUE(updated.wait(10000));
    }

    // A controller is connected when it is in the controller list and also marked true in the
    // active list, so both are written here.
    void useControllers(const QStringList& names)
    {
        QList<dj::console_id> ids;
        QList<QPair<QString, bool>> active;
        for (const QString& n : names) {
            ids.append(named(n));
            active.append({n, true});
        }
        dj::global_settings.controllers.set(ids);
        dj::global_settings.activeDevices.set(active);
    }

    // The two-way port "Pad", in use, enumerated and connected.
    void connectPad(MidiController*& runtime)
    {
        // Ports and settings must be in place before the runtime enumerates and connects. The
        // pointer comes back through a parameter because the ASSERT macros need a function
        // returning void; callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop when it fails.
        ref->setPorts({{"Pad", 20, 0}});
        useControllers({"Pad"});
        runtime = MidiController::getInstance();
        enumerate(runtime);
        runtime->Init();
        ASSERT_EQ(runtime->outputCount(), 1);
    }

    // Shared with the installed backend, so tests can inject messages and read writes directly,
    // even after release().
    std::shared_ptr<Ref> ref = std::make_shared<Ref>();
};

} // namespace

TEST_F(Runtime, EnumerationJoinsPortsByClientAndAsksOnlyTwoWayEntries)
{
    ref->setVirtualClock(true);
    // Five ports give four entries: the input 32:0 and the output 32:1 belong to one client and
    // become one two-way entry. The three ports called Pad belong to different clients and stay
    // apart, the later ones numbered (2) and (3).
    ref->setPorts({{"Pad", 20, 0, true, true}, {"Pad", 24, 0, true, true}, {"Pad", 28, 1, false, true},
                   {"Split In", 32, 0, true, false}, {"Split In", 32, 1, false, true}});
    // Replies are tied to a port handle. The first controller's answer marks wheel stop alone, the
    // second's longer answer marks wheel stop and dual USB, and client 32 gets no responder, so it
    // stays silent.
    ref->setResponder(layer::makePortHandle(20, 0),
                      {Ref::sysexWords(bytesOf(dj::midi::protocol::kWheelStopReplyA)), {}, 0, 1});
    ref->setResponder(layer::makePortHandle(24, 0),
                      {Ref::sysexWords(bytesOf(dj::midi::protocol::kLongWheelStopReply)), {}, 0, 1});
    const QList<MidiDeviceEntry> entries = MidiController::enumeratePorts(nullptr);

    ASSERT_EQ(entries.size(), 4);
    struct Expect
    {
        QString name;
        bool in, out;
        layer::PortHandle inHandle, outHandle;
        bool wheelStop, dualUsb;
    };
    const Expect expected[] = {
        {"Pad", true, true, layer::makePortHandle(20, 0), layer::makePortHandle(20, 0), true, false},
        {"Pad (2)", true, true, layer::makePortHandle(24, 0), layer::makePortHandle(24, 0), true, true},
        {"Pad (3)", false, true, -1, layer::makePortHandle(28, 1), false, false},
        {"Split In", true, true, layer::makePortHandle(32, 0), layer::makePortHandle(32, 1), false, false},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name.toStdString());
        const MidiDeviceEntry& e = entries[i];
        EXPECT_EQ(e.id.portNames, QStringList {expected[i].name});
        EXPECT_EQ(e.hasInput, expected[i].in);
        EXPECT_EQ(e.hasOutput, expected[i].out);
        EXPECT_EQ(e.inputEndpoint, expected[i].inHandle);
        EXPECT_EQ(e.outputEndpoint, expected[i].outHandle);
        EXPECT_EQ(e.id.wheelStop, expected[i].wheelStop);
        EXPECT_EQ(e.id.dualUsb, expected[i].dualUsb);
    }
    EXPECT_EQ(ref->identityRequests(layer::makePortHandle(28, 1)), 0) << "an output-only entry is never asked";
    EXPECT_EQ(ref->identityRequests(layer::makePortHandle(32, 1)), 10) << "a silent controller: 5 tries of 2 requests";
    EXPECT_EQ(ref->overlaps(), 0);
}

TEST_F(Runtime, ConnectingIsIdempotentAndFollowsTheActiveList)
{
    ref->setPorts({{"Pad", 20, 0}, {"Keys", 24, 0}, {"Off", 28, 0}});
    useControllers({"Pad", "Keys", "Off"});
    // Replaces the active list that useControllers() has just written: Keys is now absent and Off
    // is present but false. Either is enough to keep a controller from being connected.
    dj::global_settings.activeDevices.set({{"Pad", true}, {"Off", false}});
    MidiController* runtime = MidiController::getInstance();
    enumerate(runtime);
    // Created after the enumeration and before Init(), so the single refresh_ui action it records
    // comes from connecting.
    QSignalSpy actions(runtime, &MidiController::send_midi_action);
    runtime->Init();
    EXPECT_EQ(runtime->inputCount(), 1) << "Keys is not listed as active, Off is switched off";
    EXPECT_EQ(runtime->outputCount(), 1);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0][0].value<dj::UIActionEnum>(), dj::UIActionEnum::refresh_ui);

    // Connecting again and a change to unrelated settings must not open a second stream for the
    // same port or send another refresh.
    runtime->ConnectMIDIDevices();
    runtime->midi_settings_changed(dj::SETTINGS_MIXER);
    EXPECT_EQ(runtime->inputCount(), 1);
    EXPECT_EQ(runtime->outputCount(), 1);
    EXPECT_EQ(actions.size(), 1) << "nothing new lit, no refresh";

    // The settings take a controller out of use by both lists.
    dj::global_settings.controllers.set({named("Keys")});
    // Pad is now missing from the controller list and false in the active list, while Keys is in
    // the first list but not in the second. Nothing qualifies, so both counts drop to zero.
    dj::global_settings.activeDevices.set({{"Pad", false}});
    runtime->midi_settings_changed(dj::SETTINGS_MIDI);
    EXPECT_EQ(runtime->inputCount(), 0) << "a controller no longer in use is disconnected";
    EXPECT_EQ(runtime->outputCount(), 0);
}

TEST_F(Runtime, AnUnrelatedDeviceLeavesControllersConnectedAndTheMonitorRearmed)
{
    MidiController* runtime = nullptr;
    ASSERT_NO_FATAL_FAILURE(connectPad(runtime));
    // The ports are the same as in the last enumeration, so no new one is started.
    EXPECT_FALSE(runtime->update_port_midi_if_needed()) << "nothing changed";

    // No update is requested here; the monitor thread has to notice the added port by itself.
    ref->setPorts({{"Pad", 20, 0}, {"Other", 24, 0, true, false}});
    QSignalSpy changed(runtime, &MidiController::midi_device_changed);
    QSignalSpy updated(runtime, &MidiController::portmidiUpdated);
    ASSERT_TRUE(changed.wait(10000)) << "the monitor saw the new port";
    // When the change has been announced, the new list has been published once and can be read.
    // Pad keeps its streams throughout.
    EXPECT_EQ(updated.size(), 1);
    EXPECT_EQ(runtime->enum_midi_device_names().size(), 2);
    EXPECT_EQ(runtime->inputCount(), 1);
    EXPECT_EQ(runtime->outputCount(), 1);
    // The monitor must be armed again after reporting, or the next change of ports would go
    // unnoticed.
    EXPECT_TRUE(runtime->monitor()->isArmed());
}

// An engine that falls behind holds the input threads back: at most a window of actions
// waits in its queue, the rest in the port, and once it catches up every action arrives in
// order. Closed (no acknowledging engine), nothing is held back.
TEST_F(Runtime, AFloodWaitsInThePortWhileTheEngineHasAWindowOfActionsToHandle)
{
    // Maps the controller message B0 01 to an action on deck 1, so that each injected message
    // yields one action to count.
    dj::global_settings.controllerLists.update([](dj::ControllerLists& lists) {
        lists.mappedActions = {{named("Pad"),
            {quvara::midi::test::mapped(dj::UIActionEnum::sync, 1, "B0 01 {value}", dj::CONSOLE_MESSAGE_INTERVAL)}}};
    });
    MidiController* runtime = nullptr;
    ASSERT_NO_FATAL_FAILURE(connectPad(runtime));
    // The values are appended on the thread that emits the action and read on the test's thread,
    // hence the lock on both sides.
    std::mutex mutex;
    std::vector<double> values;
    // A stalled engine: it takes the actions and acknowledges none until told to.
    QObject::connect(runtime, &MidiController::send_midi_action, runtime,
        [&](dj::UIActionEnum action, int, const dj::control_value& value) {
            if (action != dj::UIActionEnum::sync)
                return;
            const std::lock_guard lock(mutex);
            values.push_back(value.number);
        },
        Qt::DirectConnection);
    const auto received = [&] {
        const std::lock_guard lock(mutex);
        return values.size();
    };
    dj::ControllerActionFlow& flow = dj::controllerActionFlow();
    // From here on a sent action counts as in flight until handled() is called for it.
    flow.open();
    constexpr int kSent = 600;
    // The word holds status B0, controller 01 and the value in the third byte; for j = 5 it is
    // 0x0501B0. Values run from 0 to 99 six times over.
    for (int j = 0; j < kSent; ++j)
        ref->injectMessage(layer::makePortHandle(20, 0), int32_t(0xB0 | (0x01 << 8) | ((j % 100) << 16)));
    ASSERT_TRUE(waitFor([&] { return received() >= std::size_t(dj::ControllerActionFlow::kWindow); }));
    // Reaching the window is not enough: the pause gives a surplus action time to show up before
    // the count is compared exactly.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("a stalled engine has %zu actions waiting (window %d)\n", received(),
        dj::ControllerActionFlow::kWindow);
    EXPECT_EQ(received(), std::size_t(dj::ControllerActionFlow::kWindow));
    EXPECT_EQ(flow.inFlight(), dj::ControllerActionFlow::kWindow);

    // The engine catches up: the rest follows.
    QTimer engine;
    // Each tick acknowledges all that is outstanding, which frees the window for the next batch
    // from the port.
    QObject::connect(&engine, &QTimer::timeout, [&] {
        while (flow.inFlight() > 0)
            flow.handled();
    });
    engine.start(2);
    ASSERT_TRUE(waitFor([&] { return received() >= std::size_t(kSent); }));
    engine.stop();
    {
        const std::lock_guard lock(mutex);
        ASSERT_EQ(values.size(), std::size_t(kSent));
        // Checks order without assuming how a message value is scaled. The first 100 actions must
        // not decrease, and each later one must equal its counterpart in that first run: action
        // 250 must match action 50.
        for (int j = 1; j < kSent; ++j)
            ASSERT_EQ(values[std::size_t(j)], j < 100 ? std::max(values[std::size_t(j)], values[std::size_t(j - 1)])
                                                      : values[std::size_t(j % 100)])
                << "action " << j << " out of order";
        // The second flood is counted from zero.
        values.clear();
    }

    flow.close();
    // The timer is stopped, so nobody acknowledges these 600 actions; with the flow closed all of
    // them must still arrive.
    for (int j = 0; j < kSent; ++j)
        ref->injectMessage(layer::makePortHandle(20, 0), int32_t(0xB0 | (0x01 << 8) | ((j % 100) << 16)));
    ASSERT_TRUE(waitFor([&] { return received() >= std::size_t(kSent); })) << "closed, nothing waits";
}

TEST_F(Runtime, ASilentControllerDoesNotStallTheGuiAndShutdownCancelsIt)
{
    // No responder and no virtual clock: the identity requests wait in real time for an answer
    // that never comes, which keeps the enumeration running through the measurement.
    ref->setPorts({{"Silent", 20, 0}});
    MidiController* runtime = MidiController::getInstance();
    ASSERT_TRUE(runtime->update_port_midi_if_needed());
    EXPECT_FALSE(runtime->update_port_midi_if_needed()) << "one enumeration at a time";
    EXPECT_TRUE(runtime->enum_midi_device_names().isEmpty()) << "the previous list until the new one is ready";

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    // Records the longest gap between two ticks of the event loop. The 10 ms interval is part of
    // that gap, so a bound of 50 leaves about 40 ms for blocking work.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(10);
    while (clock.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::printf("longest GUI stall %lld ms (bound 50)\n", static_cast<long long>(longest));
    EXPECT_LE(longest, 50);
    // If the enumeration had already ended, the measured stall would say nothing about it and
    // release() would have nothing to cancel.
    EXPECT_TRUE(runtime->isEnumerating());

    QElapsedTimer shutdown;
    shutdown.start();
    MidiController::release();
    std::printf("release during identity requests took %lld ms\n", static_cast<long long>(shutdown.elapsed()));
    EXPECT_LT(shutdown.elapsed(), 2000);
    // Release has to close what the interrupted enumeration had opened.
    EXPECT_EQ(ref->openStreams(), 0);
}

TEST_F(Runtime, EngineStateFanOutHoldsBackDecksUsedElsewhere)
{
    MidiController* runtime = MidiController::getInstance();
    QSignalSpy forwarded(runtime, &MidiController::send_audio_property_changed);
    QSignalSpy positions(runtime, &MidiController::send_audio_position_changed);
    struct Case
    {
        bool dualUsb;
        int deck;
        bool passes;
    };
    // Decks above the controller's own are held back just when dual USB is on: deck 5 passes with
    // it off and is stopped with it on, while decks 0 and 2 pass.
    const Case cases[] = {{false, 5, true}, {true, 5, false}, {true, 0, true}, {true, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dual " << c.dualUsb << " deck " << c.deck);
        dj::global_settings.dualUsb.store(c.dualUsb);
        forwarded.clear();
        positions.clear();
        // Properties and positions take separate entry points, and both have to apply the same
        // rule.
        runtime->received_audio_property_changed(dj::AUDIO_PLAY_STATE, c.deck, QVariant(1));
        runtime->received_audio_position_changed(dj::AUDIO_PLAY_STATE, c.deck, QVariant(1));
        EXPECT_EQ(forwarded.size(), c.passes ? 1 : 0);
        EXPECT_EQ(positions.size(), c.passes ? 1 : 0);
    }

    // Deck 2 taken by the other computer, then released while it was playing.
    dj::InUseDualData record;
    record.inUse = true;
    forwarded.clear();
    runtime->received_audio_property_changed(dj::AUDIO_PROPERTY_175, 2, QVariant::fromValue(record));
    EXPECT_EQ(forwarded.size(), 0) << "from free to in use: nothing";
    runtime->received_audio_property_changed(dj::AUDIO_PLAY_STATE, 2, QVariant(1));
    EXPECT_EQ(forwarded.size(), 0) << "held back while in use";
    record.inUse = false;
    record.wasPlaying = true;
    // Freeing the deck makes the runtime send a play state built from the record, because the real
    // change was held back in the meantime. wasPlaying yields the value 4.
    runtime->received_audio_property_changed(dj::AUDIO_PROPERTY_175, 2, QVariant::fromValue(record));
    ASSERT_EQ(forwarded.size(), 1);
    EXPECT_EQ(forwarded[0][0].value<dj::AUDIOEnum>(), dj::AUDIO_PLAY_STATE);
    EXPECT_EQ(forwarded[0][2].toInt(), 4);
}

TEST_F(Runtime, StatusCheckReportsAnInputHeldElsewhereAndControlsAreAskedForOnce)
{
    MidiController* runtime = nullptr;
    ASSERT_NO_FATAL_FAILURE(connectPad(runtime));

    // Drops whatever connecting wrote, so that the count covers the two calls below.
    ref->clearWrites();
    runtime->update_all_controls();
    runtime->update_all_controls();
    const auto writes = ref->writes();
    ASSERT_EQ(writes.size(), 1u);
    // Read from the lowest byte up, the message is B0 7F 7F.
    EXPECT_EQ(writes[0].message, 0x7F7FB0);

    // No input thread runs (as when another program holds the port).
    dj::midi::MidiInputThread* thread = runtime->inputThreads().value(0);
    ASSERT_NE(thread, nullptr);
    // The runtime still lists the input, but its thread is no longer running; that mismatch is
    // what the status check reports.
    thread->stop();
    QSignalSpy actions(runtime, &MidiController::send_midi_action);
    runtime->CheckMidiStatus();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0][0].value<dj::UIActionEnum>(), dj::UIActionEnum::midi_status);
    EXPECT_EQ(actions[0][2].value<dj::control_value>().text,
              QStringLiteral("MIDI input device is being used in another application"));
}

TEST_F(Runtime, AReleasedDeckIsShownAgainOnTheDualUsbController)
{
    // The pad's mapping file declares dual USB; its play light of deck 2 and its sync light.
    QDir().mkpath(dj::userMidiFolder());
    // The file must exist before the controller connects, since its dual USB declaration has to be
    // known by the time a deck is taken.
    QFile file(dj::userMidiFolder() + QStringLiteral("/Pad.djm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<!DOCTYPE MidiML>\n<midi name=\"Pad\">\n <decks hasDualUsb=\"true\"/>\n</midi>\n");
    file.close();
    // Builds an action for deck 2 with a single note output parsed from the given pattern.
    auto light = [](dj::UIActionEnum action, const QString& pattern) {
        dj::ConsoleAction a;
        a.action = action;
        a.channel = 2;
        a.control.name = pattern;
        dj::OutputConsoleMessage out;
        out.message = dj::MidiMessageParser(pattern);
        out.note = true;
        a.control.outputs = {out};
        return a;
    };
    dj::global_settings.controllerLists.update([&](dj::ControllerLists& lists) {
        lists.mappedActions = {{named("Pad"), {light(dj::UIActionEnum::sync, "91 0D 7F")}}};
    });
    MidiController* runtime = nullptr;
    ASSERT_NO_FATAL_FAILURE(connectPad(runtime));

    dj::InUseDualData record;
    record.inUse = true;
    runtime->received_audio_property_changed(dj::AUDIO_PROPERTY_175, 2, QVariant::fromValue(record));
    // Leaves just the messages that the coming release of the deck causes.
    ref->clearWrites();
    record.inUse = false;
    record.sync = true;
    runtime->received_audio_property_changed(dj::AUDIO_PROPERTY_175, 2, QVariant::fromValue(record));
    std::vector<int32_t> sent;
    for (const auto& w : ref->writes())
        sent.push_back(w.message);
    // The first word is 81 0D 00, the note-off matching the light's 91 0D; the second is 91 0D 7F,
    // the note-on. The order matters: switching off last would leave the sync light dark.
    EXPECT_EQ(sent, (std::vector<int32_t> {0x000D81, 0x7F0D91})) << "deck 2 switched off, then its sync shown";
    // The fixture's teardown does not reset the controller lists, so the mapping is removed here.
    dj::global_settings.controllerLists.set({});
}

// The monitor sleeps a whole poll between tests, and stop() still ends it at once.
TEST(MidiMonitor, SleepsAWholePollYetStopsAtOnce)
{
    // Atomic because the callback counts on the monitor's thread while this one reads.
    std::atomic<int> tests {0};
    dj::midi::MidiMonitorThread monitor(
        [&] {
            ++tests;
            return false;
        },
        60.0);
    monitor.start();
    // Waits for the first test of the ports, so that stop() meets the thread in its 60 s sleep and
    // not before its first round.
    ASSERT_TRUE(waitFor([&] { return tests.load() == 1; }, 10000));
    QElapsedTimer clock;
    clock.start();
    monitor.stop();
    std::printf("stop during a 60 s poll took %lld ms (bound 2000)\n", static_cast<long long>(clock.elapsed()));
    EXPECT_LT(clock.elapsed(), 2000);
    // Being woken to stop must not trigger another test of the ports.
    EXPECT_EQ(tests.load(), 1);
    EXPECT_TRUE(monitor.isFinished());
}

// The build and CI machines have no sequencer device: the runtime on the real backend then
// starts and monitors in silence, finds no controller and does not enumerate again and again.
TEST(RealMidiRuntime, WithoutASequencerStartsAndMonitorsQuietly)
{
    if (::access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has a sequencer device";
    // With no backend installed by a test, the runtime uses the real one.
    layer::installBackend(nullptr);
    // Empties the buffer before the switch, so that earlier text does not count as output of the
    // runtime.
    std::fflush(stderr);
    char path[] = "/tmp/quvara-runtime-stderr-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    // Standard error is redirected at descriptor level, which also catches what C libraries print.
    // The duplicate keeps the old target for restoring it.
    const int saved = ::dup(2);
    ::dup2(file, 2);

    MidiController* runtime = MidiController::getInstance();
    QSignalSpy enumerated(runtime, &MidiController::portmidiUpdated);
    runtime->Init();
    // The condition is never true, so this simply lets the runtime work for the full 3 s.
    waitFor([] { return false; }, 3000);
    const int ports = int(runtime->enum_midi_device_names().size());
    const int enumerations = int(enumerated.size());
    // Released before standard error is restored, so that messages printed during shutdown are
    // captured too.
    MidiController::release();

    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    QFile captured(QString::fromLatin1(path));
    ASSERT_TRUE(captured.open(QIODevice::ReadOnly));
    const QByteArray text = captured.readAll();
    ::close(file);
    std::remove(path);

    std::printf("3 s of monitoring without a sequencer: %d enumeration(s), %d ports, %lld bytes on stderr\n",
        enumerations, ports, static_cast<long long>(text.size()));
    EXPECT_LE(enumerations, 1);
    EXPECT_EQ(ports, 0);
    EXPECT_EQ(text, QByteArray());
}
