// Real-time hygiene: a four-deck graph on two null devices must not allocate on the audio
// threads once it runs. Every operator new in this executable is counted per thread.
#include "BassTestSupport.h"
#include "FourDeckGraph.h"
#include "support/AllocationCounter.h"

#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>


namespace quvara::bass::test {

namespace {

class BassRealtimeTest : public BassTest
{
};

}  // namespace

TEST_F(BassRealtimeTest, FourDeckGraphOnTwoDevicesNeverAllocatesOnAudioThreads)
{
    BASS_SetThreadStartHook([](void*) { quvara::test::AllocationCounter::markAudioThread(); }, nullptr);
    BASS_SetConfig(BASS_CONFIG_DEVICE_PERIOD, 128);
    ASSERT_TRUE(BASS_Init(1, 48000, 0));
    ASSERT_TRUE(BASS_Init(2, 48000, 0));
    BASS_SetConfig(BASS_CONFIG_DEVICE_PERIOD, 0);
    FourDeckGraph graph;
    ASSERT_TRUE(graph.build());
    // Ten seconds of audio, run at four times real-time pace.
    BASS_NullSetClockRate(1, 48000.0 * 4);
    BASS_NullSetClockRate(2, 48000.0 * 4);
    ASSERT_TRUE(graph.play());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // warm-up
    const QWORD before = BASS_ChannelGetPosition(graph.output(0), BASS_POS_BYTE);
    long allocations = 0;
    {
        quvara::test::AllocationCounter counter;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        allocations = counter.count();
    }
    const QWORD rendered = (BASS_ChannelGetPosition(graph.output(0), BASS_POS_BYTE) - before) / 8;
    EXPECT_GT(rendered, 4800u);  // sanitizer builds render slowly; what counts is that it ran
    EXPECT_EQ(allocations, 0);
    BASS_NullSetClockRate(1, 0);
    BASS_NullSetClockRate(2, 0);
    graph.free();
    for (DWORD d : {1u, 2u}) {
        BASS_SetDevice(d);
        BASS_Free();
    }
    BASS_SetDevice(0);
    BASS_SetThreadStartHook(nullptr, nullptr);
}

}  // namespace quvara::bass::test
