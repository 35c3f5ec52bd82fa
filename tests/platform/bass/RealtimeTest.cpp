// Real-time hygiene: a four-deck graph on two null devices must not allocate on the audio
// threads once it runs. Every operator new in this executable is counted per thread.
#include "BassTestSupport.h"
#include "FourDeckGraph.h"

#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_audioAllocations{0};
thread_local bool t_audioThread = false;

void* countedAlloc(std::size_t size, std::size_t align = 0)
{
    if (t_audioThread && g_counting.load(std::memory_order_relaxed))
        g_audioAllocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0)
        size = 1;
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                                : std::malloc(size);
    return p;
}

}  // namespace

void* operator new(std::size_t size)
{
    if (void* p = countedAlloc(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    if (void* p = countedAlloc(size, std::size_t(align)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return operator new(size, align);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAlloc(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

namespace quvara::bass::test {

namespace {

class RealtimeTest : public BassTest
{
};

}  // namespace

TEST_F(RealtimeTest, FourDeckGraphOnTwoDevicesNeverAllocatesOnAudioThreads)
{
    BASS_SetThreadStartHook([](void*) { t_audioThread = true; }, nullptr);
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
    g_counting = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    g_counting = false;
    const QWORD rendered = (BASS_ChannelGetPosition(graph.output(0), BASS_POS_BYTE) - before) / 8;
    EXPECT_GT(rendered, 4800u);  // sanitizer builds render slowly; what counts is that it ran
    EXPECT_EQ(g_audioAllocations.load(), 0);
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
