#include "core/global_settings.h"
#include "midi/MidiController.h"
#include "midi/MidiInputThread.h"
#include "platform/midi/ReferenceMidiBackend.h"

#include "MidiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <thread>

namespace layer = quvara::platform::midi;
using quvara::midi::test::bytesOf;
using quvara::midi::test::waitFor;
using Ref = layer::ReferenceMidiBackend;
using dj::midi::MidiController;
using dj::midi::MidiInputThread;

namespace {

class InputThread : public ::testing::Test
{
protected:
    void SetUp() override
    {
        layer::installBackend(ref);
        dj::global_settings.controllers.set({});
        dj::global_settings.activeDevices.set({});
    }
    void TearDown() override
    {
        dj::global_settings.learnMode.store(0);
        MidiController::release();
        layer::installBackend(nullptr);
    }

    // Enumerates the given ports and returns their entries.
    QList<dj::midi::MidiDeviceEntry> enumerate(std::vector<Ref::Port> ports)
    {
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
    EXPECT_EQ(MidiInputThread::noteOffAsNoteOn(0x403C80), 0x003C90);
    EXPECT_EQ(MidiInputThread::noteOffAsNoteOn(0x7F3C8A), 0x003C9A);
    EXPECT_EQ(MidiInputThread::noteOffAsNoteOn(0x7F3C90), 0x7F3C90);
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
    ASSERT_TRUE(running.wait(5000));

    std::vector<layer::Event> burst;
    for (int i = 0; i < 25; ++i)
        burst.push_back({0x400080 | (i << 8), 0});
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

TEST_F(InputThread, StoppingManyThreadsMidFloodJoinsThemAll)
{
    std::vector<Ref::Port> ports;
    for (int i = 0; i < 10; ++i)
        ports.push_back({"Pad " + std::to_string(i), 20 + i, 0});
    const auto entries = enumerate(ports);
    ASSERT_EQ(entries.size(), 10);

    std::vector<std::unique_ptr<MidiInputThread>> threads;
    for (int i = 0; i < 100; ++i) {
        threads.push_back(std::make_unique<MidiInputThread>(entries[i % 10].id));
        threads.back()->start();
    }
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
