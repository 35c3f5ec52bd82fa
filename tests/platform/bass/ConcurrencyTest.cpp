// Control calls racing the device thread: adding, removing and freeing sources, DSPs and
// effects while a null device renders them. Run under the sanitizers, a use after free
// or a deadlock here is a real fault.
#include "BassTestSupport.h"

#include "platform/bass/bass_fx.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace quvara::bass::test {

namespace {

class ConcurrencyTest : public BassTest
{
};

void touch(HDSP, DWORD, void* buffer, DWORD length, void*)
{
    auto* v = static_cast<float*>(buffer);
    for (DWORD i = 0; i < length / 4; ++i)
        v[i] *= 0.5f;
}

}  // namespace

TEST_F(ConcurrencyTest, GraphChangesWhileTheDeviceRenders)
{
    ASSERT_TRUE(BASS_Init(1, 48000, 0));
    const HSTREAM output = BASS_Mixer_StreamCreate(48000, 2, BASS_SAMPLE_FLOAT | BASS_MIXER_NONSTOP);
    ASSERT_TRUE(BASS_ChannelPlay(output, FALSE));
    BASS_SetDevice(0);
    const HSTREAM deck = BASS_Mixer_StreamCreate(48000, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_MIXER_NONSTOP);
    BASS_SetDevice(1);
    const HSTREAM split = BASS_Split_StreamCreate(deck, BASS_STREAM_DECODE, nullptr);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(output, split, 0));
    BASS_SetDevice(0);
    std::mt19937 random(99);
    std::vector<HSTREAM> sources;
    std::vector<HDSP> dsps;
    std::vector<HFX> effects;
    ConstSource one;
    // At least 600 ms of changes and at least 400 of them, however busy the machine is.
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::milliseconds(600);
    const auto giveUp = start + std::chrono::seconds(30);
    int operations = 0;
    for (auto now = start; (now < until || operations < 400) && now < giveUp; now = std::chrono::steady_clock::now()) {
        switch (random() % 7) {
        case 0: {
            const HSTREAM s = one.create(random() % 2 ? 48000 : 44100);
            BASS_Mixer_StreamAddChannel(deck, s, random() % 2 ? BASS_MIXER_CHAN_PAUSE : 0);
            sources.push_back(s);
            break;
        }
        case 1:
            if (!sources.empty()) {
                const size_t i = random() % sources.size();
                EXPECT_TRUE(BASS_StreamFree(sources[i]));
                sources.erase(sources.begin() + long(i));
            }
            break;
        case 2:
            if (!sources.empty())
                BASS_Mixer_ChannelFlags(sources[random() % sources.size()], 0, BASS_MIXER_CHAN_PAUSE);
            break;
        case 3:
            dsps.push_back(BASS_ChannelSetDSP(deck, &touch, nullptr, int(random() % 100)));
            break;
        case 4:
            if (!dsps.empty()) {
                EXPECT_TRUE(BASS_ChannelRemoveDSP(deck, dsps.back()));
                dsps.pop_back();
            }
            break;
        case 5: {
            const HFX fx = BASS_ChannelSetFX(deck, BASS_FX_BFX_BQF, int(random() % 100));
            BASS_BFX_BQF p{BASS_BFX_BQF_LOWPASS, float(200 + random() % 10000), 0, 0, 0.7f, 0, -1};
            BASS_FXSetParameters(fx, &p);
            effects.push_back(fx);
            break;
        }
        case 6:
            if (!effects.empty()) {
                BASS_FXSetPriority(effects.front(), int(random() % 100));
                EXPECT_TRUE(BASS_ChannelRemoveFX(deck, effects.back()));
                effects.pop_back();
            }
            break;
        }
        ++operations;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_GE(operations, 400);
    EXPECT_GT(BASS_ChannelGetPosition(output, BASS_POS_BYTE), 0u);
    for (HSTREAM s : sources)
        EXPECT_TRUE(BASS_StreamFree(s));
    EXPECT_TRUE(BASS_StreamFree(deck));  // its split ends; the output keeps rendering
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    BASS_SetDevice(1);
    EXPECT_TRUE(BASS_Free());
    BASS_SetDevice(0);
    EXPECT_FALSE(BASS_StreamFree(split));  // went with device 1
}

// A stream reached again from inside its own render (a source that reads the mixer it is
// mixed into) plays silence for that block instead of waiting on its own lock, and says so.
TEST_F(ConcurrencyTest, ALoopInTheGraphPlaysSilenceInsteadOfDeadlocking)
{
    struct Loop
    {
        HSTREAM mixer = 0;
        std::vector<float> inner = std::vector<float>(512 * 2, 1.0f);
        DWORD innerBytes = 0;
        static DWORD proc(HSTREAM, void* buffer, DWORD length, void* user)
        {
            auto* self = static_cast<Loop*>(user);
            self->innerBytes = BASS_ChannelGetData(self->mixer, self->inner.data(), DWORD(self->inner.size() * 4));
            std::fill_n(static_cast<float*>(buffer), length / 4, 0.25f);
            return length;
        }
    } loop;
    loop.mixer = BASS_Mixer_StreamCreate(48000, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    const HSTREAM source = BASS_StreamCreate(48000, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, &Loop::proc, &loop);
    ASSERT_TRUE(loop.mixer && source);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(loop.mixer, source, BASS_MIXER_CHAN_NORAMPIN));
    const QWORD before = BASS_GetReentryCount();
    const std::vector<float> out = pull(loop.mixer, 512, 2);
    ASSERT_EQ(out.size(), 1024u);
    EXPECT_FLOAT_EQ(out[600], 0.25f);  // the source itself is heard
    EXPECT_EQ(loop.innerBytes, 512u * 2 * 4);  // the looped read answered at once...
    EXPECT_TRUE(std::all_of(loop.inner.begin(), loop.inner.end(), [](float x) { return x == 0.0f; }));  // ...silent
    EXPECT_GT(BASS_GetReentryCount(), before);
    EXPECT_TRUE(BASS_StreamFree(loop.mixer));
    EXPECT_TRUE(BASS_StreamFree(source));
}

// Two outputs sharing one mixer stream lock it twice from one thread: the lock is held
// twice and released twice, and the device's thread renders it again afterwards.
TEST_F(ConcurrencyTest, AChannelLockedTwiceByOneThreadIsReleasedByTwoUnlocks)
{
    const HSTREAM mixer = BASS_Mixer_StreamCreate(48000, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_MIXER_NONSTOP);
    ASSERT_TRUE(mixer);
    std::atomic<bool> locked{false};
    std::thread control([&] {
        BASS_ChannelLock(mixer, TRUE);
        BASS_ChannelLock(mixer, TRUE);
        locked.store(true);
        BASS_ChannelLock(mixer, FALSE);
        BASS_ChannelLock(mixer, FALSE);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!locked.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!locked.load()) {
        control.detach();  // stuck for good: the fault this guards against
        FAIL() << "the second lock waited on the first";
    }
    control.join();
    std::atomic<bool> rendered{false};
    std::thread device([&] {
        pull(mixer, 256, 2);
        rendered.store(true);
    });
    while (!rendered.load() && std::chrono::steady_clock::now() < until + std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!rendered.load()) {
        device.detach();
        FAIL() << "the mixer stayed locked";
    }
    device.join();
    EXPECT_TRUE(BASS_StreamFree(mixer));
}

}  // namespace quvara::bass::test
