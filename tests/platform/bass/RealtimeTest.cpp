// Real-time hygiene: a four-deck graph on two null devices must not allocate on the audio
// threads once it runs. Every operator new in this executable is counted per thread.
#include "BassTestSupport.h"

#include "platform/bass/bass_fx.h"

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

struct Gain
{
    static void dsp(HDSP, DWORD, void* buffer, DWORD length, void*)
    {
        auto* v = static_cast<float*>(buffer);
        for (DWORD i = 0; i < length / 4; ++i)
            v[i] *= 0.999f;
    }
};

struct Tap
{
    HSTREAM push = 0;
    static void dsp(HDSP, DWORD, void* buffer, DWORD length, void* user)
    {
        auto* self = static_cast<Tap*>(user);
        BASS_StreamPutData(self->push, buffer, length);
    }
};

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
    std::vector<HSTREAM> handles;
    HSTREAM outputs[3];
    for (int o = 0; o < 3; ++o) {
        BASS_SetDevice(o == 0 ? 1 : 2);
        outputs[o] = BASS_Mixer_StreamCreate(48000, 2, BASS_SAMPLE_FLOAT | BASS_MIXER_NONSTOP);
        BASS_ChannelSetAttribute(outputs[o], BASS_ATTRIB_NOBUFFER, 1);
        handles.push_back(outputs[o]);
    }
    BASS_SetDevice(0);
    SineSource sines[4];
    Tap taps[4];
    for (int d = 0; d < 4; ++d) {
        sines[d].rate = 44100;
        sines[d].channels = 2;
        sines[d].frequency = 200.0 * (d + 1);
        const HSTREAM track = sines[d].create();
        const HSTREAM deck = BASS_Mixer_StreamCreate(48000, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
        ASSERT_TRUE(BASS_Mixer_StreamAddChannel(deck, track, 0));
        for (int i = 0; i < 6; ++i)
            BASS_ChannelSetDSP(deck, &Gain::dsp, nullptr, 1000 - i);
        const HFX bqf = BASS_ChannelSetFX(deck, BASS_FX_BFX_BQF, 1000);
        BASS_BFX_BQF lp{BASS_BFX_BQF_LOWPASS, 8000.0f, 0, 0, 0.7f, 0, -1};
        BASS_FXSetParameters(bqf, &lp);
        const HFX eq = BASS_ChannelSetFX(deck, BASS_FX_BFX_PEAKEQ, 1000);
        BASS_BFX_PEAKEQ band{0, 1.0f, 0, 1000.0f, -6.0f, -1};
        BASS_FXSetParameters(eq, &band);
        BASS_ChannelSetAttribute(deck, BASS_ATTRIB_VOLDSP_PRIORITY, -4800);
        BASS_ChannelSetAttribute(deck, BASS_ATTRIB_VOLDSP, 0.8f);
        taps[d].push = BASS_StreamCreate(48000, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
        BASS_ChannelSetDSP(deck, &Tap::dsp, &taps[d], -5000);
        ASSERT_TRUE(BASS_Mixer_StreamAddChannel(outputs[2], taps[d].push, 0));
        for (int o = 0; o < 3; ++o) {
            BASS_SetDevice(o == 0 ? 1 : 2);
            const HSTREAM split = BASS_Split_StreamCreate(deck, BASS_STREAM_DECODE, nullptr);
            ASSERT_TRUE(BASS_Mixer_StreamAddChannel(outputs[o], split, 0x10));
            handles.push_back(split);
            BASS_SetDevice(0);
        }
        handles.insert(handles.end(), {track, deck, taps[d].push});
    }
    // Ten seconds of audio, run at four times real-time pace.
    BASS_NullSetClockRate(1, 48000.0 * 4);
    BASS_NullSetClockRate(2, 48000.0 * 4);
    for (int o = 0; o < 3; ++o)
        ASSERT_TRUE(BASS_ChannelPlay(outputs[o], FALSE));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // warm-up
    const QWORD before = BASS_ChannelGetPosition(outputs[0], BASS_POS_BYTE);
    g_counting = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    g_counting = false;
    const QWORD rendered = (BASS_ChannelGetPosition(outputs[0], BASS_POS_BYTE) - before) / 8;
    EXPECT_GT(rendered, 48000u);  // the pace a sanitizer build keeps; release runs it at full speed
    EXPECT_EQ(g_audioAllocations.load(), 0);
    BASS_NullSetClockRate(1, 0);
    BASS_NullSetClockRate(2, 0);
    for (HSTREAM h : handles)
        BASS_StreamFree(h);
    for (DWORD d : {1u, 2u}) {
        BASS_SetDevice(d);
        BASS_Free();
    }
    BASS_SetDevice(0);
    BASS_SetThreadStartHook(nullptr, nullptr);
}

}  // namespace quvara::bass::test
