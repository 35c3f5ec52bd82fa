// Mixers: outputs, routing, resampling and ramps.
#include "BassTestSupport.h"

#include <thread>

namespace quvara::bass::test {

namespace {

class MixerTest : public BassTest
{
};

constexpr DWORD kDecodeFloat = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT;

struct StallLog
{
    std::atomic<int> stalls{0};
    std::thread::id thread;
    static void proc(HSYNC, DWORD, DWORD data, void* user)
    {
        auto* self = static_cast<StallLog*>(user);
        if (data == 0)
            self->stalls.fetch_add(1);
        self->thread = std::this_thread::get_id();
    }
};

struct CallCounter
{
    std::atomic<int> calls{0};
    static void dsp(HDSP, DWORD, void*, DWORD, void* user) { static_cast<CallCounter*>(user)->calls.fetch_add(1); }
};

}  // namespace

TEST_F(MixerTest, NonstopMixerGivesFullSilenceAndRunsDsps)
{
    const HSTREAM mixer = BASS_Mixer_StreamCreate(48000, 2, kDecodeFloat | BASS_MIXER_NONSTOP);
    CallCounter dsp;
    BASS_ChannelSetDSP(mixer, &CallCounter::dsp, &dsp, 0);
    auto out = pull(mixer, 1000, 2);
    ASSERT_EQ(out.size(), 2000u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(dsp.calls.load(), 1);
    BASS_StreamFree(mixer);
}

TEST_F(MixerTest, StalledMixerReturnsZeroAndSyncsOnce)
{
    const HSTREAM mixer = BASS_Mixer_StreamCreate(48000, 2, kDecodeFloat);
    StallLog log;
    ASSERT_NE(BASS_ChannelSetSync(mixer, BASS_SYNC_STALL, 0, &StallLog::proc, &log), 0u);
    float buf[64];
    EXPECT_EQ(BASS_ChannelGetData(mixer, buf, sizeof(buf)), 0u);
    EXPECT_EQ(BASS_ChannelGetData(mixer, buf, sizeof(buf)), 0u);
    EXPECT_EQ(log.stalls.load(), 1);
    EXPECT_EQ(log.thread, std::this_thread::get_id());
    BASS_StreamFree(mixer);
}

TEST_F(MixerTest, SourcesSumWithVolumeAndPause)
{
    const HSTREAM mixer = BASS_Mixer_StreamCreate(48000, 2, kDecodeFloat);
    ConstSource a, b, paused;
    a.value = 0.25f;
    b.value = 0.5f;
    const HSTREAM sa = a.create(48000), sb = b.create(48000), sp = paused.create(48000);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer, sa, BASS_MIXER_CHAN_NORAMPIN));
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer, sb, BASS_MIXER_CHAN_NORAMPIN));
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer, sp, BASS_MIXER_CHAN_NORAMPIN | BASS_MIXER_CHAN_PAUSE));
    EXPECT_FALSE(BASS_Mixer_StreamAddChannel(mixer, sa, 0));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    BASS_ChannelSetAttribute(sb, BASS_ATTRIB_VOL, 0.5f);
    pull(mixer, 256, 2);  // the volume change ramps over this block
    auto out = pull(mixer, 256, 2);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[511], 0.5f);
    EXPECT_EQ(paused.calls.load(), 0);
    EXPECT_EQ(BASS_Mixer_ChannelFlags(sp, 0, BASS_MIXER_CHAN_PAUSE) & BASS_MIXER_CHAN_PAUSE, 0u);
    pull(mixer, 16, 2);
    EXPECT_GT(paused.calls.load(), 0);
    DWORD list[4];
    EXPECT_EQ(BASS_Mixer_StreamGetChannels(mixer, list, 4), 3u);
    EXPECT_TRUE(BASS_Mixer_ChannelRemove(sp));
    EXPECT_EQ(BASS_Mixer_ChannelFlags(sp, 0, BASS_MIXER_CHAN_PAUSE), DWORD(-1));
    EXPECT_EQ(BASS_Mixer_StreamGetChannels(mixer, list, 4), 2u);
    for (HSTREAM h : {sa, sb, sp, mixer})
        BASS_StreamFree(h);
}

// A source paused in its mixer is not asked for audio and resumes on the very frame it left;
// a source that renders silence (a stopped deck) is left out of the sum, yet its volume
// change and ramp-in move on as if it had been mixed.
TEST_F(MixerTest, PausedSourcesResumeWhereTheyWereAndSilentSourcesKeepTheirRamps)
{
    const HSTREAM mixer = BASS_Mixer_StreamCreate(48000, 2, kDecodeFloat | BASS_MIXER_NONSTOP);
    CounterSource counter;
    const HSTREAM sc = counter.create(48000);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer, sc, BASS_MIXER_CHAN_NORAMPIN));
    auto out = pull(mixer, 100, 2);
    EXPECT_EQ(out[198], 100.0f);
    ASSERT_NE(BASS_Mixer_ChannelFlags(sc, BASS_MIXER_CHAN_PAUSE, BASS_MIXER_CHAN_PAUSE), DWORD(-1));
    const int calls = counter.calls.load();
    out = pull(mixer, 300, 2);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(counter.calls.load(), calls);
    ASSERT_NE(BASS_Mixer_ChannelFlags(sc, 0, BASS_MIXER_CHAN_PAUSE), DWORD(-1));
    out = pull(mixer, 10, 2);
    EXPECT_EQ(out[0], 101.0f) << "the frame after the last one heard";
    EXPECT_EQ(out[1], 101.5f);
    BASS_StreamFree(sc);

    struct Case
    {
        const char* name;
        DWORD flags;
        float volumeDuringSilence;
    };
    for (const Case& c : {Case {"volume change while silent", BASS_MIXER_CHAN_NORAMPIN, 0.5f},
             Case {"ramp-in while silent", 0, 1.0f}}) {
        SCOPED_TRACE(c.name);
        ConstSource source;
        source.value = 0.0f;
        const HSTREAM s = source.create(48000);
        ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer, s, c.flags));
        pull(mixer, 64, 2);
        BASS_ChannelSetAttribute(s, BASS_ATTRIB_VOL, c.volumeDuringSilence);
        pull(mixer, 2 * 128, 2);
        source.value = 1.0f;
        out = pull(mixer, 64, 2);
        EXPECT_EQ(out[0], c.volumeDuringSilence) << "no ramp left over from the silent blocks";
        EXPECT_EQ(out[127], c.volumeDuringSilence);
        BASS_StreamFree(s);
    }
    BASS_StreamFree(mixer);
}

TEST_F(MixerTest, UserSourceEndsAndRestartsLikeASamplerSlot)
{
    const HSTREAM mixer = BASS_Mixer_StreamCreate(48000, 2, kDecodeFloat | BASS_MIXER_NONSTOP);
    CounterSource counter;
    counter.endAt = 300;
    const HSTREAM s = counter.create(48000);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer, s, BASS_MIXER_CHAN_NORAMPIN | BASS_MIXER_CHAN_PAUSE));
    BASS_Mixer_ChannelFlags(s, 0, BASS_MIXER_CHAN_PAUSE);
    auto out = pull(mixer, 512, 2);
    EXPECT_EQ(out[299 * 2], 300.0f);
    EXPECT_EQ(out[300 * 2], 0.0f);
    const int callsAtEnd = counter.calls.load();
    pull(mixer, 512, 2);
    EXPECT_EQ(counter.calls.load(), callsAtEnd);  // no longer pulled
    // The sampler's restart: pause, rewind, unpause.
    BASS_Mixer_ChannelFlags(s, BASS_MIXER_CHAN_PAUSE, BASS_MIXER_CHAN_PAUSE);
    counter.next = 0;
    ASSERT_TRUE(BASS_ChannelSetPosition(s, 0, BASS_POS_BYTE));
    BASS_Mixer_ChannelFlags(s, 0, BASS_MIXER_CHAN_PAUSE);
    out = pull(mixer, 16, 2);
    EXPECT_EQ(out[0], 1.0f);
    BASS_StreamFree(s);
    BASS_StreamFree(mixer);
}

TEST_F(MixerTest, SourceWithNothingNowIsAskedAtMostTwicePerBlock)
{
    struct Empty
    {
        std::atomic<int> calls{0};
        static DWORD proc(HSTREAM, void*, DWORD, void* user)
        {
            static_cast<Empty*>(user)->calls.fetch_add(1);
            return 0;
        }
    };
    Empty empty;
    const HSTREAM mixer = BASS_Mixer_StreamCreate(48000, 2, kDecodeFloat | BASS_MIXER_NONSTOP);
    const HSTREAM s = BASS_StreamCreate(44100, 2, kDecodeFloat, &Empty::proc, &empty);
    BASS_Mixer_StreamAddChannel(mixer, s, 0);
    pull(mixer, 512, 2);
    EXPECT_GE(empty.calls.load(), 1);
    EXPECT_LE(empty.calls.load(), 2);
    BASS_StreamFree(s);
    BASS_StreamFree(mixer);
}

TEST_F(MixerTest, RoutingTable)
{
    struct Case
    {
        const char* name;
        int sourceChans;
        int mixerChans;
        DWORD flags;
        std::vector<float> matrix;  // empty: none
        std::vector<float> expected;  // one output frame for the input frame {1, 2, 3, ...}
    };
    const std::vector<Case> cases = {
        {"stereo into 4, pair 2", 2, 4, BASS_MIXER_CHAN_MATRIX, {0, 0, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 2}},
        {"mono mic left", 1, 2, BASS_MIXER_CHAN_MATRIX, {1, 0}, {1, 0}},
        {"mono mic right", 1, 2, BASS_MIXER_CHAN_MATRIX, {0, 1}, {0, 1}},
        {"mono mic centre", 1, 2, BASS_MIXER_CHAN_MATRIX, {0.5f, 0.5f}, {0.5f, 0.5f}},
        {"2 into 3 without matrix", 2, 3, 0, {}, {1, 2, 0}},
        {"mono into stereo with downmix", 1, 2, BASS_MIXER_CHAN_DOWNMIX, {}, {1, 1}},
        {"5.1 downmix", 6, 2, BASS_MIXER_CHAN_DOWNMIX, {},
         {1 + 3 * 0.70710678f + 5 * 0.70710678f, 2 + 3 * 0.70710678f + 6 * 0.70710678f}},
        {"5.1 without downmix drops", 6, 2, 0, {}, {1, 2}},
    };
    struct Fixed
    {
        int chans;
        static DWORD proc(HSTREAM, void* buffer, DWORD length, void* user)
        {
            const int ch = static_cast<Fixed*>(user)->chans;
            auto* out = static_cast<float*>(buffer);
            for (DWORD i = 0; i < length / 4; ++i)
                out[i] = float(i % DWORD(ch) + 1);
            return length;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixed fixed{c.sourceChans};
        const HSTREAM mixer = BASS_Mixer_StreamCreate(48000, DWORD(c.mixerChans), kDecodeFloat);
        const HSTREAM s = BASS_StreamCreate(48000, DWORD(c.sourceChans), kDecodeFloat, &Fixed::proc, &fixed);
        ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer, s, c.flags | BASS_MIXER_CHAN_NORAMPIN));
        if (!c.matrix.empty()) {
            ASSERT_TRUE(BASS_Mixer_ChannelSetMatrix(s, c.matrix.data()));
        }
        auto out = pull(mixer, 8, c.mixerChans);
        ASSERT_EQ(out.size(), size_t(8 * c.mixerChans));
        for (int r = 0; r < c.mixerChans; ++r)
            EXPECT_NEAR(out[size_t(4 * c.mixerChans + r)], c.expected[size_t(r)], 1e-5) << "channel " << r;
        BASS_StreamFree(s);
        BASS_StreamFree(mixer);
    }
    // A matrix needs the MATRIX flag.
    CounterSource counter;
    const HSTREAM mixer = BASS_Mixer_StreamCreate(48000, 2, kDecodeFloat);
    const HSTREAM s = counter.create(48000);
    BASS_Mixer_StreamAddChannel(mixer, s, 0);
    const float m[4] = {1, 0, 0, 1};
    EXPECT_FALSE(BASS_Mixer_ChannelSetMatrix(s, m));
    BASS_StreamFree(s);
    BASS_StreamFree(mixer);
}

TEST_F(MixerTest, ResamplesASecondOfSineCleanlyWithoutPadding)
{
    SineSource sine;
    sine.rate = 44100;
    sine.frames = 44100;
    sine.frequency = 1000.0;
    const HSTREAM mixer = BASS_Mixer_StreamCreate(48000, 1, kDecodeFloat);
    const HSTREAM s = sine.create();
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer, s, BASS_MIXER_CHAN_NORAMPIN | BASS_MIXER_CHAN_DOWNMIX));
    auto out = pullAll(mixer, 1, 4096);
    EXPECT_NEAR(double(out.size()), 48000.0, 2.0);
    // No leading delay: the output follows sin(2 pi f t) from t = 0.
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR(out[size_t(i)], 0.5 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0), 0.02);
    // The tail is the sine's own end, not padding.
    std::vector<float> middle(out.begin() + 2000, out.end() - 2000);
    EXPECT_LT(thdPlusNoiseDb(middle, 1000.0, 48000), -90.0);
    BASS_StreamFree(s);
    BASS_StreamFree(mixer);
}

TEST_F(MixerTest, ResamplerIsFlatInThePassBandAndQuietInTheStopBand)
{
    struct Case
    {
        int inRate, outRate;
        double frequency;
        bool passband;
    };
    const std::vector<Case> cases = {
        {44100, 48000, 0.9 * 22050, true}, {44100, 48000, 5000, true},  {48000, 44100, 0.9 * 22050, true},
        {96000, 44100, 19000, true},       {48000, 44100, 23000, false}, {96000, 44100, 30000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.inRate) + " -> " + std::to_string(c.outRate) + " at " +
                     std::to_string(c.frequency));
        SineSource sine;
        sine.rate = c.inRate;
        sine.frequency = c.frequency;
        sine.frames = c.inRate / 2;
        const HSTREAM mixer = BASS_Mixer_StreamCreate(DWORD(c.outRate), 1, kDecodeFloat);
        const HSTREAM s = sine.create();
        BASS_Mixer_StreamAddChannel(mixer, s, BASS_MIXER_CHAN_NORAMPIN);
        auto out = pullAll(mixer, 1);
        std::vector<float> middle(out.begin() + 2000, out.end() - 2000);
        const double db = levelDb(middle, 1, 0, 0.5, 0);
        if (c.passband) {
            EXPECT_NEAR(db, 0.0, 0.01);
        }
        else
            EXPECT_LT(db, -90.0);
        BASS_StreamFree(s);
        BASS_StreamFree(mixer);
    }
}

TEST_F(MixerTest, RampInRisesMonotonicallyUnlessDisabled)
{
    for (const bool noRamp : {false, true}) {
        SCOPED_TRACE(noRamp ? "NORAMPIN" : "ramp");
        ConstSource one;
        const HSTREAM mixer = BASS_Mixer_StreamCreate(48000, 2, kDecodeFloat);
        const HSTREAM s = one.create(48000);
        BASS_Mixer_StreamAddChannel(mixer, s, noRamp ? BASS_MIXER_CHAN_NORAMPIN : 0);
        auto out = pull(mixer, 1024, 2);
        if (noRamp) {
            EXPECT_EQ(out[0], 1.0f);
        } else {
            EXPECT_LT(out[0], 0.1f);
            int reached = -1;
            for (int i = 1; i < 1024; ++i) {
                ASSERT_GE(out[size_t(i) * 2], out[size_t(i - 1) * 2]);
                if (reached < 0 && out[size_t(i) * 2] == 1.0f)
                    reached = i;
            }
            EXPECT_GT(reached, 32);
            EXPECT_LT(reached, 512);
        }
        EXPECT_EQ(out[2047], 1.0f);
        BASS_StreamFree(s);
        BASS_StreamFree(mixer);
    }
}

}  // namespace quvara::bass::test
