// DSP chains, VOLDSP, removal safety and the built-in filters.
#include "BassTestSupport.h"

#include "platform/bass/bass_ext.h"
#include "platform/bass/bass_fx.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace quvara::bass::test {

namespace {

class DspTest : public BassTest
{
};

constexpr DWORD kDecodeFloat = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT;

struct OrderLog
{
    std::mutex mutex;
    std::vector<int> ids;
};

struct Tagged
{
    OrderLog* log;
    int id;
    static void dsp(HDSP, DWORD, void*, DWORD, void* user)
    {
        auto* self = static_cast<Tagged*>(user);
        self->log->ids.push_back(self->id);
    }
};

struct Probe
{
    float first = -1;
    static void dsp(HDSP, DWORD, void* buffer, DWORD, void* user)
    {
        static_cast<Probe*>(user)->first = static_cast<float*>(buffer)[0];
    }
};

}  // namespace

TEST_F(DspTest, RunsByDescendingPriorityThenInstallationOrder)
{
    ConstSource one;
    const HSTREAM s = one.create(48000);
    const std::vector<int> priorities = {12000, 10000, 1000, 500, 300, 200, -4900, -5000};
    std::vector<int> shuffled = priorities;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    OrderLog log;
    std::vector<Tagged> tags;
    tags.reserve(20);
    for (int p : shuffled) {
        tags.push_back({&log, p});
        ASSERT_NE(BASS_ChannelSetDSP(s, &Tagged::dsp, &tags.back(), p), 0u);
    }
    // Two at the same priority keep their order (a meter before a limiter).
    tags.push_back({&log, 1});
    BASS_ChannelSetDSP(s, &Tagged::dsp, &tags.back(), -10002);
    tags.push_back({&log, 2});
    const HDSP second = BASS_ChannelSetDSP(s, &Tagged::dsp, &tags.back(), -10002);
    pull(s, 64, 2);
    std::vector<int> expected = priorities;
    expected.push_back(1);
    expected.push_back(2);
    EXPECT_EQ(log.ids, expected);
    // Re-prioritised: takes effect for the next block.
    log.ids.clear();
    ASSERT_TRUE(BASS_FXSetPriority(second, 20000));
    const HFX bqf = BASS_ChannelSetFX(s, BASS_FX_BFX_BQF, 0);
    EXPECT_TRUE(BASS_FXSetPriority(bqf, 100));
    pull(s, 64, 2);
    EXPECT_EQ(log.ids.front(), 2);
    BASS_StreamFree(s);
}

TEST_F(DspTest, ABypassedDspIsSkippedAndComesBackInItsPlace)
{
    ConstSource one;
    const HSTREAM s = one.create(48000);
    OrderLog log;
    std::vector<Tagged> tags;
    tags.reserve(4);
    std::vector<HDSP> dsps;
    // Three at one priority (a deck's effect bank) and one before them.
    for (int id : {1, 2, 3}) {
        tags.push_back({&log, id});
        dsps.push_back(BASS_ChannelSetDSP(s, &Tagged::dsp, &tags.back(), 100));
    }
    tags.push_back({&log, 0});
    BASS_ChannelSetDSP(s, &Tagged::dsp, &tags.back(), 200);

    ASSERT_TRUE(BASS_FXSetBypass(dsps[0], TRUE));
    ASSERT_TRUE(BASS_FXSetBypass(dsps[1], TRUE));
    ASSERT_TRUE(BASS_FXSetBypass(dsps[1], TRUE));  // twice is once
    pull(s, 64, 2);
    EXPECT_EQ(log.ids, (std::vector<int>{0, 3}));

    // Back from the bypass, a DSP runs where it was installed, not at the end.
    log.ids.clear();
    ASSERT_TRUE(BASS_FXSetBypass(dsps[0], FALSE));
    pull(s, 64, 2);
    EXPECT_EQ(log.ids, (std::vector<int>{0, 1, 3}));

    // A bypassed DSP is still the channel's: removed or freed with it like any other.
    EXPECT_TRUE(BASS_ChannelRemoveDSP(s, dsps[1]));
    EXPECT_FALSE(BASS_FXSetBypass(dsps[1], FALSE));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    ASSERT_TRUE(BASS_FXSetBypass(dsps[2], TRUE));
    BASS_StreamFree(s);
    EXPECT_FALSE(BASS_FXSetBypass(dsps[2], FALSE));
}

TEST_F(DspTest, SixteenBitChannelsGiveTheirDspsSixteenBitBlocks)
{
    struct Words
    {
        static DWORD proc(HSTREAM, void* buffer, DWORD length, void*)
        {
            auto* out = static_cast<int16_t*>(buffer);
            for (DWORD i = 0; i < length / 2; ++i)
                out[i] = 1000;
            return length;
        }
        static void twice(HDSP, DWORD, void* buffer, DWORD length, void*)
        {
            auto* v = static_cast<int16_t*>(buffer);
            for (DWORD i = 0; i < length / 2; ++i)
                v[i] = int16_t(v[i] * 2);
        }
    };
    const HSTREAM s = BASS_StreamCreate(44100, 2, BASS_STREAM_DECODE, &Words::proc, nullptr);
    BASS_ChannelSetDSP(s, &Words::twice, nullptr, 0);
    int16_t out[8];
    ASSERT_EQ(BASS_ChannelGetData(s, out, sizeof(out)), sizeof(out));
    EXPECT_EQ(out[7], 2000);
    BASS_StreamFree(s);
}

TEST_F(DspTest, VolDspScalesAtItsPriority)
{
    ConstSource one;
    const HSTREAM s = one.create(48000);
    Probe before, after;
    BASS_ChannelSetDSP(s, &Probe::dsp, &before, -4799);
    BASS_ChannelSetDSP(s, &Probe::dsp, &after, -4801);
    ASSERT_TRUE(BASS_ChannelSetAttribute(s, BASS_ATTRIB_VOLDSP_PRIORITY, -4800));
    ASSERT_TRUE(BASS_ChannelSetAttribute(s, BASS_ATTRIB_VOLDSP, 0.5f));
    pull(s, 256, 2);  // the level ramps in over one block
    pull(s, 256, 2);
    EXPECT_EQ(before.first, 1.0f);
    EXPECT_EQ(after.first, 0.5f);
    float v = 0;
    ASSERT_TRUE(BASS_ChannelGetAttribute(s, BASS_ATTRIB_VOLDSP, &v));
    EXPECT_EQ(v, 0.5f);
    // GetData itself ignores VOL.
    BASS_ChannelSetAttribute(s, BASS_ATTRIB_VOL, 0.1f);
    EXPECT_EQ(pull(s, 4, 2)[0], 0.5f);
    BASS_StreamFree(s);
}

TEST_F(DspTest, ControlCallsNeverWaitForABlockHoldingAProgramLock)
{
    // The DSP takes the program's lock M for the block; the control thread holds M while
    // it re-prioritises and installs. Neither may wait on the other.
    struct Locked
    {
        std::mutex m;
        std::atomic<bool> inside{false};
        static void dsp(HDSP, DWORD, void*, DWORD, void* user)
        {
            auto* self = static_cast<Locked*>(user);
            self->inside = true;
            std::lock_guard lock(self->m);
        }
    };
    ConstSource one;
    const HSTREAM s = one.create(48000);
    Locked locked;
    const HDSP dsp = BASS_ChannelSetDSP(s, &Locked::dsp, &locked, 0);
    std::unique_lock hold(locked.m);
    std::thread render([&] { pull(s, 256, 2); });
    while (!locked.inside)
        std::this_thread::yield();
    EXPECT_TRUE(BASS_FXSetPriority(dsp, 5));
    EXPECT_NE(BASS_ChannelSetDSP(s, &Locked::dsp, &locked, 1), 0u);
    EXPECT_TRUE(BASS_ChannelSetAttribute(s, BASS_ATTRIB_VOLDSP, 0.5f));
    hold.unlock();
    render.join();
    BASS_StreamFree(s);
}

TEST_F(DspTest, RemoveWaitsForARunningCallAndNeverCallsAgain)
{
    struct Sleeper
    {
        std::atomic<int> calls{0};
        std::atomic<bool> running{false};
        static void dsp(HDSP, DWORD, void*, DWORD, void* user)
        {
            auto* self = static_cast<Sleeper*>(user);
            self->running = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            self->calls.fetch_add(1);
            self->running = false;
        }
    };
    ConstSource one;
    const HSTREAM s = one.create(48000);
    Sleeper sleeper;
    const HDSP dsp = BASS_ChannelSetDSP(s, &Sleeper::dsp, &sleeper, 0);
    std::atomic<bool> stop{false};
    std::thread render([&] {
        while (!stop)
            pull(s, 64, 2);
    });
    while (!sleeper.running)
        std::this_thread::yield();
    ASSERT_TRUE(BASS_ChannelRemoveDSP(s, dsp));
    EXPECT_FALSE(sleeper.running.load());
    const int calls = sleeper.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sleeper.calls.load(), calls);
    stop = true;
    render.join();
    EXPECT_FALSE(BASS_ChannelRemoveDSP(s, dsp));
    BASS_StreamFree(s);
}

TEST_F(DspTest, CallbacksMayRemoveThemselvesAndPushData)
{
    struct SelfRemover
    {
        HSTREAM stream = 0;
        HSTREAM push = 0;
        HDSP self = 0;
        int calls = 0;
        static void dsp(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user)
        {
            auto* me = static_cast<SelfRemover*>(user);
            ++me->calls;
            BASS_StreamPutData(me->push, buffer, length);
            BASS_ChannelRemoveDSP(channel, handle);
        }
    };
    ConstSource one;
    SelfRemover remover;
    remover.stream = one.create(48000);
    remover.push = BASS_StreamCreate(48000, 2, kDecodeFloat, STREAMPROC_PUSH, nullptr);
    BASS_ChannelSetDSP(remover.stream, &SelfRemover::dsp, &remover, 0);
    pull(remover.stream, 64, 2);
    pull(remover.stream, 64, 2);
    EXPECT_EQ(remover.calls, 1);
    EXPECT_EQ(pull(remover.push, 100, 2).size(), 128u);
    BASS_StreamFree(remover.stream);
    BASS_StreamFree(remover.push);
}

TEST_F(DspTest, BiquadMagnitudesMatchTheCookbook)
{
    struct Case
    {
        int type;
        float q;
        double frequency;
        double expectedDb;
    };
    // Magnitudes of the cookbook filters at 1 kHz, 48 kHz.
    auto lp = [](double f, double q) {
        const double w0 = 2 * M_PI * 1000 / 48000, w = 2 * M_PI * f / 48000;
        const double cw = std::cos(w0), alpha = std::sin(w0) / (2 * q);
        const double b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = b0, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        auto mag = [&](double c0, double c1, double c2) {
            const double re = c0 + c1 * std::cos(w) + c2 * std::cos(2 * w);
            const double im = -c1 * std::sin(w) - c2 * std::sin(2 * w);
            return std::hypot(re, im);
        };
        return 20 * std::log10(mag(b0, b1, b2) / mag(a0, a1, a2));
    };
    auto hp = [](double f, double q) {
        const double w0 = 2 * M_PI * 1000 / 48000, w = 2 * M_PI * f / 48000;
        const double cw = std::cos(w0), alpha = std::sin(w0) / (2 * q);
        const double b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = b0, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        auto mag = [&](double c0, double c1, double c2) {
            const double re = c0 + c1 * std::cos(w) + c2 * std::cos(2 * w);
            const double im = -c1 * std::sin(w) - c2 * std::sin(2 * w);
            return std::hypot(re, im);
        };
        return 20 * std::log10(mag(b0, b1, b2) / mag(a0, a1, a2));
    };
    std::vector<Case> cases;
    for (float q : {0.1f, 0.707f})
        for (double f : {100.0, 1000.0, 10000.0}) {
            cases.push_back({BASS_BFX_BQF_LOWPASS, q, f, lp(f, q)});
            cases.push_back({BASS_BFX_BQF_HIGHPASS, q, f, hp(f, q)});
        }
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " q " + std::to_string(c.q) + " at " +
                     std::to_string(c.frequency));
        SineSource sine;
        sine.rate = 48000;
        sine.frequency = c.frequency;
        const HSTREAM s = sine.create();
        const HFX fx = BASS_ChannelSetFX(s, BASS_FX_BFX_BQF, 0);
        BASS_BFX_BQF p{c.type, 1000.0f, 0.0f, 0.0f, c.q, 0.0f, BASS_BFX_CHANALL};
        ASSERT_TRUE(BASS_FXSetParameters(fx, &p));
        auto out = pull(s, 48000, 1);
        EXPECT_NEAR(levelDb(out, 1, 0, 0.5, 24000), c.expectedDb, 0.5);
        BASS_StreamFree(s);
    }
}

TEST_F(DspTest, NotchPeakEqAndClampedCentres)
{
    auto measure = [](double frequency, int rate, auto&& setup) {
        SineSource sine;
        sine.rate = rate;
        sine.frequency = frequency;
        const HSTREAM s = sine.create();
        setup(s);
        auto out = pull(s, rate, 1);
        BASS_StreamFree(s);
        return out;
    };
    // Notch at 1 kHz, Q 0.7.
    auto notched = measure(1000, 48000, [](HSTREAM s) {
        BASS_BFX_BQF p{BASS_BFX_BQF_NOTCH, 1000.0f, 0.0f, 0.0f, 0.7f, 0.0f, -1};
        BASS_FXSetParameters(BASS_ChannelSetFX(s, BASS_FX_BFX_BQF, 0), &p);
    });
    EXPECT_LT(levelDb(notched, 1, 0, 0.5, 24000), -30.0);
    // A centre above the channel's Nyquist is clamped, not refused.
    auto clamped = measure(1000, 44100, [](HSTREAM s) {
        BASS_BFX_BQF p{BASS_BFX_BQF_LOWPASS, 47999.0f, 0.0f, 0.0f, 0.1f, 0.0f, -1};
        EXPECT_TRUE(BASS_FXSetParameters(BASS_ChannelSetFX(s, BASS_FX_BFX_BQF, 0), &p));
    });
    EXPECT_TRUE(std::all_of(clamped.begin(), clamped.end(), [](float v) { return std::isfinite(v); }));
    // Two bands of one PEAKEQ at -15 dB; fQ left as garbage.
    for (const float centre : {100.0f, 1000.0f}) {
        auto cut = measure(centre, 48000, [](HSTREAM s) {
            const HFX eq = BASS_ChannelSetFX(s, BASS_FX_BFX_PEAKEQ, 1000);
            BASS_BFX_PEAKEQ low{0, 1.0f, std::nanf(""), 100.0f, -15.0f, -1};
            BASS_BFX_PEAKEQ mid{1, 1.0f, 1e30f, 1000.0f, -15.0f, -1};
            EXPECT_TRUE(BASS_FXSetParameters(eq, &low));
            EXPECT_TRUE(BASS_FXSetParameters(eq, &mid));
        });
        EXPECT_NEAR(levelDb(cut, 1, 0, 0.5, 24000), -15.0, 0.5) << centre;
    }
    auto killed = measure(1000, 48000, [](HSTREAM s) {
        for (int i = 0; i < 3; ++i) {
            BASS_BFX_PEAKEQ band{0, 1.0f, 0.0f, 1000.0f, -15.0f, -1};
            BASS_FXSetParameters(BASS_ChannelSetFX(s, BASS_FX_BFX_PEAKEQ, 1000), &band);
        }
    });
    EXPECT_NEAR(levelDb(killed, 1, 0, 0.5, 24000), -45.0, 1.5);
}

TEST_F(DspTest, RemovedEffectLeavesABitExactPassThroughAndBadParametersFail)
{
    SineSource a, b;
    a.rate = b.rate = 48000;
    const HSTREAM sa = a.create(), sb = b.create();
    const HFX eq = BASS_ChannelSetFX(sa, BASS_FX_BFX_PEAKEQ, 1000);
    BASS_BFX_PEAKEQ band{0, 1.0f, 0.0f, 1000.0f, -15.0f, -1};
    BASS_FXSetParameters(eq, &band);
    pull(sa, 1000, 1);
    pull(sb, 1000, 1);
    ASSERT_TRUE(BASS_ChannelRemoveFX(sa, eq));
    EXPECT_EQ(pull(sa, 1000, 1), pull(sb, 1000, 1));
    EXPECT_FALSE(BASS_FXSetParameters(eq, &band));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_EQ(BASS_ChannelSetFX(sa, 0x12345, 0), 0u);
    const HFX bqf = BASS_ChannelSetFX(sa, BASS_FX_BFX_BQF, 0);
    BASS_BFX_BQF bad{99, 1000.0f, 0, 0, 1, 0, -1};
    EXPECT_FALSE(BASS_FXSetParameters(bqf, &bad));
    BASS_StreamFree(sa);
    BASS_StreamFree(sb);
}

}  // namespace quvara::bass::test
