/*
 * Runs real input threads against the in-memory reference backend, injecting port events and
 * checking the signals that come out. The fixture installs the backend, enumerates ports to get
 * controller ids, and takes everything down in reverse. The static message helpers are checked
 * without any thread, and the last test calls the processing steps from a plain thread while the
 * global lists are replaced under it. Signals may arrive on another thread, so their results are
 * kept in spies, atomics or a locked vector.
 */
#include "core/global_settings.h"
#include "midi/MidiController.h"
#include "midi/MidiInputThread.h"
#include "platform/midi/ReferenceMidiBackend.h"

#include "MidiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace layer = quvara::platform::midi;
using quvara::midi::test::bytesOf;
using quvara::midi::test::mapped;
using quvara::midi::test::waitFor;
using Ref = layer::ReferenceMidiBackend;
using dj::midi::MidiController;
using dj::midi::MidiInputThread;
using UA = dj::UIActionEnum;

namespace {

class InputThread : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The backend has to be in place before the first getInstance(), because enumeration runs
        // through it.
        layer::installBackend(ref);
        dj::global_settings.controllers.set({});
        dj::global_settings.activeDevices.set({});
    }
    void TearDown() override
    {
        // Learn mode is process-wide and would change what later tests see. The controller is
        // released while the backend is still installed, then the backend is removed.
        dj::global_settings.learnMode.store(0);
        MidiController::release();
        layer::installBackend(nullptr);
    }

    // Enumerates the given ports and returns their entries.
    QList<dj::midi::MidiDeviceEntry> enumerate(std::vector<Ref::Port> ports)
    {
        // The virtual clock covers the enumeration alone; real time is back before a test starts
        // its threads. The spy is made before the update is asked for, and wait() runs an event
        // loop until the signal arrives.
        ref->setVirtualClock(true);
        ref->setPorts(std::move(ports));
        MidiController* runtime = MidiController::getInstance();
        QSignalSpy updated(runtime, &MidiController::portmidiUpdated);
        EXPECT_TRUE(runtime->update_port_midi_if_needed());
        EXPECT_TRUE(updated.wait(10000));
        ref->setVirtualClock(false);
        return runtime->enum_midi_device_names();
    }

    std::shared_ptr<Ref> ref = std::make_shared<Ref>();
};

} // namespace

TEST(InputThreadMessages, NoteOffBecomesNoteOnAndTheChannelComesFromTheReply)
{
    // A note-off keeps its channel and note but loses its release velocity: 80 3C 40 becomes 90 3C
    // 00, and status 8A becomes 9A. Matching then has one form of release to deal with.
    EXPECT_EQ(MidiInputThread::noteOffAsNoteOn(0x403C80), 0x003C90);
    EXPECT_EQ(MidiInputThread::noteOffAsNoteOn(0x7F3C8A), 0x003C9A);
    EXPECT_EQ(MidiInputThread::noteOffAsNoteOn(0x7F3C90), 0x7F3C90);
    // The channel is the third byte of the reply, in hex. A reply that is too short, or has no hex
    // number there, gives 0.
    EXPECT_EQ(MidiInputThread::deviceChannelFromReply(QStringLiteral("F07E0306")), 3);
    EXPECT_EQ(MidiInputThread::deviceChannelFromReply(QStringLiteral("F07EZZ06")), 0);
    EXPECT_EQ(MidiInputThread::deviceChannelFromReply(QStringLiteral("F07E")), 0);
}

TEST(InputThreadMessages, HidFieldsAreReadWhereverTheReportHoldsThem)
{
    const uint8_t report[10] = {0x05, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xAB};
    struct Case
    {
        const char* name;
        int reportId, bitOffset, bitLength, length, value;
    };
    // Bit offsets include the ID byte, so offset 16 is report[2]. Several bytes join with the
    // lowest first: 0x11, 0x22 give 0x2211. The field has to end inside the report: 72 + 8 = 80
    // bits just fits in 10 bytes, 72 + 16 does not. Bits above the field are masked off but those
    // below stay, so 4 bits at 76 give 0xAB and 4 bits at 72 give 0x0B.
    const Case cases[] = {
        {"byte in the middle", 5, 16, 8, 10, 0x22},
        {"16 bits little-endian", 5, 8, 16, 10, 0x2211},
        {"last byte of the report", 5, 72, 8, 10, 0xAB},
        {"last two bytes", 5, 64, 16, 10, 0xAB88},
        {"beyond the report", 5, 72, 16, 10, -1},
        {"sub-byte field keeps the bits below it", 5, 76, 4, 10, 0xAB},
        {"low nibble", 5, 72, 4, 10, 0x0B},
        {"other report id", 6, 16, 8, 10, -1},
        {"bit length 0", 5, 16, 0, 10, -1},
        {"bit length 65", 5, 16, 65, 10, -1},
        {"offset above 8192", 5, 8200, 8, 10, -1},
        {"empty report", 5, 0, 8, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MidiInputThread::decodeHidField(report, c.length, c.reportId, c.bitOffset, c.bitLength), c.value);
    }
    EXPECT_EQ(MidiInputThread::decodeHidField(nullptr, 10, 5, 0, 8), -1);
}

TEST_F(InputThread, TheMonitorSeesTheLastTenEventsOfACycleAndLearnModeSeesAll)
{
    const auto entries = enumerate({{"Pad", 20, 0}});
    ASSERT_EQ(entries.size(), 1);
    MidiInputThread thread(entries[0].id);
    QSignalSpy running(&thread, &MidiInputThread::midi_input_running);
    QSignalSpy monitor(&thread, &MidiInputThread::send_midi_input);
    QSignalSpy learned(&dj::global_settings, &dj::app_settings::midi_control_learned);
    dj::global_settings.learnMode.store(dj::LEARN_MODE_MIDI);
    thread.start();
    // Injecting starts once the thread reports that it is running, so the burst meets a reader.
    ASSERT_TRUE(running.wait(5000));

    std::vector<layer::Event> burst;
    // Notes 0 to 24, as note-offs with velocity 0x40. The last ten are 15 to 24, which is why the
    // monitor starts at note 0x0F and ends at 0x18.
    for (int i = 0; i < 25; ++i)
        burst.push_back({0x400080 | (i << 8), 0});
    // Injected in one call so that one cycle can take it whole. The limit of ten applies per
    // cycle, and a burst split over two would show the monitor more.
    ref->inject(layer::makePortHandle(20, 0), burst);
    EXPECT_TRUE(waitFor([&] { return learned.size() >= 25 && monitor.size() >= 10; }, 5000));
    EXPECT_EQ(learned.size(), 25);
    EXPECT_EQ(monitor.size(), 10);
    EXPECT_EQ(monitor.first()[1].toInt(), 0x000F90) << "event 15, its note-off made a note-on";
    EXPECT_EQ(monitor.last()[1].toInt(), 0x001890);
    EXPECT_EQ(learned.first()[1].toInt(), 0x400080) << "learn mode sees what the port sent";
    thread.stop();
    EXPECT_TRUE(thread.isFinished());
}

// Whatever reaches the input ahead of a valid message, the running thread neither crashes nor
// loses that message, and a failed read never makes a carried event send again.
TEST_F(InputThread, HostileEventsNeitherCrashNorSwallowTheMessagesBehindThem)
{
    const auto entries = enumerate({{"Pad", 20, 0}});
    ASSERT_EQ(entries.size(), 1);
    const dj::ConsoleAction play = mapped(UA::play_pause, 1, "90 3C {value}", dj::CONSOLE_MESSAGE_TOGGLE);
    dj::ConsoleAction fader = mapped(UA::gain, 1, "B0 0C {value}", dj::CONSOLE_MESSAGE_INTERVAL);
    dj::ConsoleMessage lsb;
    lsb.message = dj::MidiMessageParser(QStringLiteral("B0 2C {value}"));
    fader.control.lsbInput = {lsb};
    dj::global_settings.controllerLists.update(
        [&](dj::ControllerLists& lists) { lists.mappedActions = {{entries[0].id, {play, fader}}}; });
    MidiInputThread thread(entries[0].id);
    QSignalSpy running(&thread, &MidiInputThread::midi_input_running);
    // The thread emits while the test reads: record under a lock.
    std::mutex sentMutex;
    std::vector<UA> sent;
    // Returns a copy, so the caller can search it after the lock is gone while the input thread
    // goes on adding.
    const auto taken = [&] {
        const std::lock_guard lock(sentMutex);
        return sent;
    };
    // A direct connection records on the input thread at the moment of sending. A queued one would
    // wait for the test's event loop, and the list would lag behind the thread.
    QObject::connect(
        &thread, &MidiInputThread::send_midi_action, &thread,
        [&](UA action, int, const dj::control_value&) {
            const std::lock_guard lock(sentMutex);
            sent.push_back(action);
        },
        Qt::DirectConnection);
    thread.start();
    ASSERT_TRUE(running.wait(5000));
    const layer::PortHandle pad = layer::makePortHandle(20, 0);
    constexpr int32_t kPlay = 0x7F3C90;

    std::vector<int32_t> flood(500, 0x00003C);
    struct Case
    {
        const char* name;
        std::vector<int32_t> before; // read in the cycle ahead of the valid message
        int failedRead; // the code of a failing read between the two, 0 for none
        std::vector<UA> actions;
    };
    // In the 14-bit cases one gain is expected, never two: a half without its partner goes out
    // once at 7 bits, and a real-time byte between the halves must not split the pair into two
    // sends.
    const Case cases[] = {
        {"stray data bytes", {0x3C, 0x7F3C, 0x7F}, 0, {UA::play_pause}},
        {"statuses without their data", {0x90, 0xB0, 0xE0}, 0, {UA::play_pause}},
        {"real-time and undefined statuses", {0xF8, 0xFA, 0xFC, 0xFE, 0xFF, 0xF4, 0xF5, 0xF9, 0xFD}, 0,
         {UA::play_pause}},
        {"SysEx words", {int32_t(0x06007EF0), 0x00000102, 0x000000F7}, 0, {UA::play_pause}},
        {"more events than one read takes", flood, 0, {UA::play_pause}},
        {"a 14-bit half without its partner", {0x200CB0, 0x4007B0}, 0, {UA::gain, UA::play_pause}},
        {"a real-time byte between the halves", {0x200CB0, 0xFA, 0x102CB0}, 0, {UA::gain, UA::play_pause}},
        {"a carried half and a read error", {0x200CB0}, layer::kHostError, {UA::gain, UA::play_pause}},
        {"a carried half and an overflow", {0x200CB0}, layer::kBufferOverflow, {UA::gain, UA::play_pause}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const std::lock_guard lock(sentMutex);
            sent.clear();
        }
        std::vector<layer::Event> events;
        for (int32_t message : c.before)
            events.push_back({message, 0});
        // Here the half goes in alone, and its 7-bit action proves that it was read and is now
        // carried. The next read then fails with that half still waiting, which is where a loop
        // could send it a second time.
        if (c.failedRead) {
            ref->inject(pad, events);
            ASSERT_TRUE(waitFor([&] { return !taken().empty(); }, 5000)) << "the half is sent at 7 bits";
            ref->failNextRead(pad, c.failedRead);
            events.clear();
        }
        events.push_back({kPlay, 0});
        ref->inject(pad, events);
        // Looks for the play action instead of counting, since a gain may come before it. The full
        // list is compared after the pause, so a late repeat makes the case fail.
        const auto played = [&] {
            const auto actions = taken();
            return std::find(actions.cbegin(), actions.cend(), UA::play_pause) != actions.cend();
        };
        ASSERT_TRUE(waitFor(played, 5000));
        // A few more cycles: nothing carried may come back.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        const std::vector<UA> actions = taken();
        EXPECT_EQ(actions, c.actions);
    }
    // The connected lambda writes to sent under sentMutex. Both are declared after the thread and
    // so destroyed before it, which means the thread must have ended by then.
    thread.stop();
    dj::global_settings.controllerLists.set({});
}

TEST_F(InputThread, StoppingManyThreadsMidFloodJoinsThemAll)
{
    std::vector<Ref::Port> ports;
    for (int i = 0; i < 10; ++i)
        ports.push_back({"Pad " + std::to_string(i), 20 + i, 0});
    const auto entries = enumerate(ports);
    ASSERT_EQ(entries.size(), 10);

    std::vector<std::unique_ptr<MidiInputThread>> threads;
    // Ten threads share each port, so opening, reading and closing overlap on the same handles.
    for (int i = 0; i < 100; ++i) {
        threads.push_back(std::make_unique<MidiInputThread>(entries[i % 10].id));
        threads.back()->start();
    }
    // The flood runs until the last stop() has returned, so the threads are stopped with events
    // still coming in. The time taken is printed and not checked.
    std::atomic<bool> flooding {true};
    std::thread flood([&] {
        while (flooding.load())
            for (int i = 0; i < 10; ++i)
                ref->injectMessage(layer::makePortHandle(20 + i, 0), 0x7F3C90);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    QElapsedTimer clock;
    clock.start();
    for (auto& thread : threads)
        thread->stop();
    const qint64 took = clock.elapsed();
    flooding.store(false);
    flood.join();
    std::printf("stopping 100 input threads took %lld ms\n", static_cast<long long>(took));
    for (auto& thread : threads)
        EXPECT_TRUE(thread->isFinished());
    EXPECT_EQ(ref->overlaps(), 0);
}

// The input thread's work (matching events, stopping wheels from the mapping headers) runs
// while the window replaces the lists and reloads the actions; the sanitizers judge it.
TEST(InputThreadLists, ReadingWhileTheListsAreReplacedTenThousandTimes)
{
    dj::console_id pad;
    pad.portNames = {QStringLiteral("Pad")};
    pad.wheelStop = true;
    dj::ConsoleAction wheel;
    wheel.action = dj::UIActionEnum::spin_wheel;
    wheel.channel = 1;
    wheel.control.name = QStringLiteral("Wheel");
    dj::InputConsoleMessage input;
    input.type = dj::CONSOLE_MESSAGE_INTERVAL;
    input.incremental = true;
    input.message = dj::MidiMessageParser(QStringLiteral("B1 10 {value}"));
    wheel.control.input = {input};
    dj::ConsoleAction knob = wheel;
    knob.action = dj::UIActionEnum::crossfader;
    knob.control.name = QStringLiteral("Knob");
    knob.control.input.first().incremental = false;
    knob.control.input.first().max = 0x7F;
    knob.control.input.first().message = dj::MidiMessageParser(QStringLiteral("B0 07 {value}"));
    // Builds complete new lists for round i under the same id, so the reader always finds its
    // controller. The deck cycles through 1 to 4, the two actions swap places on odd rounds and
    // the flag is set on each third, so a reference kept into an old list would meet different
    // data.
    auto listsFor = [&](int i) {
        dj::ControllerLists lists;
        dj::ConsoleMapping header;
        header.id = pad;
        header.id.firstDeck = 1 + i % 4;
        header.mapName = QStringLiteral("map %1").arg(i);
        lists.mappingHeaders = {{pad, header}};
        lists.mappedActions = {{pad, i % 2 ? QList<dj::ConsoleAction> {wheel, knob} : QList<dj::ConsoleAction> {knob, wheel}}};
        lists.masterFlags = {{pad, i % 3 == 0}};
        return lists;
    };
    dj::global_settings.controllers.set({pad});
    dj::global_settings.controllerLists.set(listsFor(0));
    // This thread is never started: the reader below calls its three steps in its place, so the
    // test decides when each runs.
    MidiInputThread thread(pad);
    std::atomic<int> actions {0};
    std::atomic<int> wheelStops {0};
    // The lambda runs on the reader's thread while this one polls wheelStops, hence the atomic
    // counters.
    QObject::connect(&thread, &MidiInputThread::send_midi_action, &thread,
                     [&](dj::UIActionEnum action, int, dj::control_value) {
                         ++actions;
                         if (action == dj::UIActionEnum::stop_wheel)
                             ++wheelStops;
                     }, Qt::DirectConnection);

    std::atomic<bool> done {false};
    std::thread reader([&] {
        QElapsedTimer sinceTurn;
        sinceTurn.start();
        while (!done.load()) {
            // The wheel turns every 60 ms, so it is released (from the headers) in between.
            const bool turn = sinceTurn.hasExpired(60);
            if (turn)
                sinceTurn.restart();
            // A turn puts one wheel step between two knob moves; otherwise a third knob move takes
            // its place. The array is built anew for each cycle because processMidiEvents() may
            // rewrite it.
            std::array<int32_t, 3> cycle {0x4007B0, turn ? 0x0110B1 : 0x4107B0, 0x7F07B0};
            thread.processMidiEvents(cycle.data(), int(cycle.size()));
            thread.releaseWheels();
            thread.processHeldControls();
        }
    });
    constexpr int kReplacements = 10000;
    QElapsedTimer clock;
    clock.start();
    int replaced = 0;
    // At least the 10,000 replacements, and long enough for the reader to stop the wheel a few times.
    while ((replaced < kReplacements || wheelStops.load() < 3) && clock.elapsed() < 30000) {
        // Replaces the lists as a whole while the reader may be in the middle of a cycle; each
        // tenth round also announces a settings change. The 30 s limit ends the loop if the wheel
        // stops never come, and the checks below then fail.
        dj::global_settings.controllerLists.set(listsFor(replaced));
        if (replaced % 10 == 0)
            emit dj::global_settings.settings_changed(dj::SETTINGS_MIDI);
        ++replaced;
    }
    // The reader is joined before the counters are read and the lists emptied, so nothing is still
    // using them.
    done.store(true);
    reader.join();
    std::printf("%d list replacements, %d actions sent, %d wheel stops\n", replaced, actions.load(), wheelStops.load());
    EXPECT_GE(replaced, kReplacements);
    EXPECT_GT(actions.load(), 0);
    EXPECT_GE(wheelStops.load(), 3) << "the headers were read while being replaced";
    // There is no fixture here to restore the global settings, so the test empties both lists.
    dj::global_settings.controllers.set({});
    dj::global_settings.controllerLists.set({});
}
