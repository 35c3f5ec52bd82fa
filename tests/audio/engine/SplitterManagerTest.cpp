#include "audio/engine/SplitterManager.h"

#include "EngineTestSupport.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/engine/Deck.h"
#include "core/global_settings.h"

#include <cmath>
#include <cstdio>

using namespace dj::audio;
using namespace quvara::engine::test;

namespace {

class SplitterManagerTest : public OutputTest
{
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        m_master = openOutput(AUDIO_ELEMENT_MASTER, 1, &m_gain);
        m_headphones = openOutput(AUDIO_ELEMENT_HEADPHONES, 2, &m_gain);
        m_deck2 = openOutput(AUDIO_ELEMENT_DECK2, 3, &m_gain);
        ASSERT_TRUE(m_master && m_headphones && m_deck2);
        // Another deck's output is never fed by deck 2; it needs no stream for that.
        AudioElement deck3;
        deck3.type = AUDIO_ELEMENT_DECK3;
        m_deck3 = std::make_unique<AudioMixer>(deck3);
    }
    void TearDown() override
    {
        m_splits.DestroySplitters();
        for (auto* stream : {&m_source, &m_cue})
            if (*stream)
                BASS_StreamFree(*stream);
        m_master.reset();
        m_headphones.reset();
        m_deck2.reset();
        OutputTest::TearDown();
    }

    QList<AudioMixer*> allMixers() { return {m_master.get(), m_headphones.get(), m_deck2.get(), m_deck3.get()}; }

    float m_gain = 1.0f;
    std::unique_ptr<AudioMixer> m_master, m_headphones, m_deck2, m_deck3;
    SplitterManager m_splits;
    HSTREAM m_source = 0;
    HSTREAM m_cue = 0;
};

// A ramp that says which source frame a sample came from, small enough to pass the limiter.
float frameValue(int64_t frame, int)
{
    return float(frame + 1) * 1e-5f;
}

} // namespace

TEST_F(SplitterManagerTest, DeckFeedsMasterHeadphonesAndItsOwnOutputOnly)
{
    FunctionSource deck {frameValue};
    FunctionSource cue {[](int64_t, int) { return 0.1f; }};
    m_source = deck.create();
    m_cue = cue.create();
    m_splits.CreateSplitters(m_source, m_cue, allMixers(), elementTypeOfDeck(2));
    ASSERT_EQ(m_splits.splitters().size(), 3);
    EXPECT_EQ(m_splits.splitters()[0].mixer, m_master.get());
    EXPECT_EQ(m_splits.splitters()[1].mixer, m_headphones.get());
    EXPECT_EQ(m_splits.splitters()[2].mixer, m_deck2.get());
    EXPECT_EQ(BASS_Split_StreamGetSource(m_splits.splitters()[1].split), m_cue);
    EXPECT_EQ(BASS_Split_StreamGetSource(m_splits.splitters()[2].split), m_source);

    // Joined paused: silence until played.
    for (int n : {1, 2, 3})
        EXPECT_EQ(firstSoundingFrame(render(n, 512), 2, 0), -1) << n;
}

TEST_F(SplitterManagerTest, WithoutHeadphonesOnlyMasterAndOwnOutput)
{
    FunctionSource deck {frameValue};
    m_source = deck.create();
    m_splits.CreateSplitters(m_source, 0, {m_master.get(), m_deck2.get(), m_deck3.get()}, elementTypeOfDeck(2));
    EXPECT_EQ(m_splits.splitters().size(), 2);
    const HSTREAM preview = FunctionSource {frameValue}.create();
    m_splits.PlugStreamToHeadphones(preview); // no headphones mixer: nothing
    EXPECT_EQ(BASS_Mixer_ChannelGetMixer(preview), 0u);
    BASS_StreamFree(preview);
    EXPECT_TRUE(m_splits.setPrelistenVolume(0.3f)); // no pre-listen stream: nothing, true
}

// All outputs of a source start in the same mixing cycle: the first source frame lands at
// the same output frame on every device, and the volume of the source scales every split.
TEST_F(SplitterManagerTest, SplitsStartTogetherAndShareTheSourceVolume)
{
    FunctionSource deck {frameValue};
    m_source = deck.create();
    // Compared on the bare routing: the limiters would shape each output's onset.
    for (auto* mixer : {m_master.get(), m_headphones.get(), m_deck2.get()})
        mixer->limiter()->SetChannel(0);
    m_splits.CreateSplitters(m_source, m_source, allMixers(), elementTypeOfDeck(2));
    for (int n : {1, 2, 3})
        render(n, 300);
    ASSERT_TRUE(m_splits.PlaySplitters());

    std::vector<float> out[3];
    for (int n = 1; n <= 3; ++n)
        out[n - 1] = render(n, 2048);
    const int start = firstSoundingFrame(out[0], 2, 0);
    ASSERT_GE(start, 0);
    for (int n = 1; n < 3; ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(firstSoundingFrame(out[n], 2, 0), start);
        // Rendered one device after the other, the later ones read what the first pulled in
        // the same cycle: that is no lag, so no drift correction, and every output carries
        // the same samples.
        EXPECT_EQ(out[n], out[0]);
    }
    // Past the fade-in each output frame is the next source frame.
    EXPECT_NEAR(out[0][2000 * 2 + 2] - out[0][2000 * 2], 1e-5f, 1e-7f);

    dj::global_settings.mixer.update([](dj::cfg_mixer& m) { m.master_headroom = 0; });
    ASSERT_TRUE(m_splits.SetVolumeSplitters(0.5f, false, true));
    for (int n = 1; n <= 3; ++n)
        out[n - 1] = render(n, 8192);
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n + 1);
        // Once the layer's volume glide settled, each output climbs at half the source's slope.
        const size_t i = size_t(8000) * 2;
        EXPECT_NEAR(out[n][i + 2] - out[n][i], 0.5e-5f, 1e-7f);
    }
}

// A routing change that keeps the source: splits made beside the running ones, swapped in
// one locked step, carry on with the very next source frame. Nothing is replayed from when
// they were made, nothing skipped, and the old splits fall silent. On the same channels the
// sound goes on at full level from the first frame; an output that starts ramps in.
TEST_F(SplitterManagerTest, SwappedSplitsCarryOnWithTheNextSourceFrame)
{
    struct Case
    {
        const char* what;
        int output; // null output of the new mixer
        size_t exactFrom; // first frame after the swap that must be the next source frame
    };
    for (const Case& c : {Case {"the same channels", 1, 0}, Case {"another card", 3, 200}}) {
        SCOPED_TRACE(c.what);
        FunctionSource deck {frameValue};
        m_source = deck.create();
        std::unique_ptr<AudioMixer> same = c.output == 1 ? openOutput(AUDIO_ELEMENT_MASTER, 1, &m_gain) : nullptr;
        AudioMixer* next = same ? same.get() : m_deck2.get();
        for (auto* mixer : {m_master.get(), next})
            mixer->limiter()->SetChannel(0);
        m_splits.CreateSplitters(m_source, 0, {m_master.get()}, elementTypeOfDeck(2));
        ASSERT_TRUE(m_splits.PlaySplitters());
        render(1, 4096); // past the fade-in
        QList<AudioSplitter> fresh = SplitterManager::createSplits(m_source, 0, {next}, elementTypeOfDeck(2));
        ASSERT_EQ(fresh.size(), 1);
        if (c.output != 1)
            EXPECT_EQ(firstSoundingFrame(render(c.output, 512), 2, 0), -1) << "a split made for the change plays";
        const std::vector<float> before = render(1, 1024); // the source moves on meanwhile
        const float last = before[before.size() - 2];

        const QList<unsigned int> locked = SplitterManager::lockMixers({m_master->handle(), next->handle()});
        EXPECT_EQ(locked.size(), 2);
        const QList<AudioSplitter> old = m_splits.swapSplitters(std::move(fresh));
        SplitterManager::unlockMixers(locked);
        ASSERT_EQ(m_splits.splitters().size(), 1);
        EXPECT_EQ(m_splits.splitters()[0].mixer, next);

        const std::vector<float> after = render(c.output, 2048);
        EXPECT_EQ(firstSoundingFrame(after, 2, 0), 0) << "a gap at the swap";
        double worst = 0.0;
        for (size_t i = c.exactFrom; i < 2048; ++i)
            worst = std::max(worst, std::abs(double(after[i * 2]) - double(last + float(i + 1) * 1e-5f)));
        std::printf("[swap] %s: from frame %zu on, largest difference from the next source frames %.2e (bound 2e-6)\n",
            c.what, c.exactFrom, worst);
        EXPECT_LT(worst, 2e-6);
        SplitterManager::freeSplits(old);
        if (c.output != 1)
            EXPECT_EQ(firstSoundingFrame(render(1, 1024), 2, 0), -1) << "the old output still plays";
        m_splits.DestroySplitters();
        BASS_StreamFree(m_source);
        m_source = 0;
    }
}

// An output that lags behind another output on the same source consumes its mix 1 % faster
// until it has caught up, then returns to real time. Outputs in step never correct.
TEST_F(SplitterManagerTest, LaggingOutputCatchesUp)
{
    FunctionSource deck {[](int64_t frame, int) { return float(std::sin(frame * 0.05)) * 0.1f; }};
    m_source = deck.create();
    m_splits.CreateSplitters(m_source, m_source, {m_master.get(), m_headphones.get()}, elementTypeOfDeck(1));
    ASSERT_TRUE(m_splits.PlaySplitters());
    auto& leader = *m_master->element().device;
    auto& follower = *m_headphones->element().device;
    // In step: the follower reads the block the leader pulled in the same cycle.
    for (int i = 0; i < 20; ++i) {
        render(1, 1024);
        render(2, 1024);
    }
    EXPECT_DOUBLE_EQ(follower.driftRate(), 1.0);
    EXPECT_FALSE(follower.isResampling());

    render(1, 1024); // the leader runs a block ahead
    render(1, 1024);
    const auto first = render(2, 1024); // a whole block is left behind after this one
    EXPECT_DOUBLE_EQ(leader.driftRate(), 1.0);
    EXPECT_DOUBLE_EQ(follower.driftRate(), 1.01);
    EXPECT_TRUE(follower.isResampling());

    // No click where interpolation starts or anywhere after: a 0.1 sine moving 0.05 rad a
    // frame never steps by more than 0.005 (0.00505 at the faster rate).
    float previous = first[0];
    auto expectSmooth = [&](const std::vector<float>& out) {
        for (size_t i = 0; i < out.size(); i += 2) {
            ASSERT_LE(std::fabs(out[i] - previous), 0.0052f) << "frame " << i / 2;
            previous = out[i];
        }
    };
    expectSmooth(first);
    // Output 2 alone: it eats the backlog and then stays in real time.
    for (int i = 0; i < 200 && follower.driftRate() != 1.0; ++i)
        expectSmooth(render(2, 1024));
    EXPECT_DOUBLE_EQ(follower.driftRate(), 1.0);
    EXPECT_TRUE(follower.isResampling()); // the interpolating path stays in use
}

TEST_F(SplitterManagerTest, HeadroomScalesHeadphoneAndAllOutputForms)
{
    FunctionSource deck {[](int64_t, int) { return 0.2f; }};
    FunctionSource cue {[](int64_t, int) { return 0.2f; }};
    m_source = deck.create();
    m_cue = cue.create();
    m_splits.CreateSplitters(m_source, m_cue, allMixers(), elementTypeOfDeck(2));
    ASSERT_TRUE(m_splits.PlaySplitters());
    struct Case
    {
        int headroom;
        bool headphones;
        bool all;
        float master;
        float phones;
    };
    const Case cases[] = {
        {0, false, false, 0.2f * 0.5f, 0.2f}, // headphones untouched
        {-6, true, false, 0.2f * 0.5f, 0.2f * 0.5f * 0.501187f}, // master keeps its level
        {-319, false, true, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headroom);
        dj::global_settings.mixer.update([&](dj::cfg_mixer& m) { m.master_headroom = c.headroom; });
        ASSERT_TRUE(m_splits.SetVolumeSplitters(0.5f, c.headphones, c.all));
        // The layer glides a volume change over a few milliseconds; read where it settled.
        const auto master = render(1, 8192);
        const auto phones = render(2, 8192);
        render(3, 8192);
        EXPECT_NEAR(master.back(), c.master, 1e-4f);
        EXPECT_NEAR(phones.back(), c.phones, 1e-4f);
    }
    dj::global_settings.mixer.update([](dj::cfg_mixer& m) { m.master_headroom = 0; });
}

TEST(DeckSidesTest, LeftIsZeroEveryOtherValueIsRight)
{
    struct TestDeck : Deck
    {
        float getDeckVolume() override { return 1; }
        float getFade() override { return 1; }
        void setDeckVolume(float) override { }
        void applyFade(float) override { }
    } deck;
    EXPECT_EQ(deck.m_deckNumber, -1);
    EXPECT_FALSE(deck.getCFPos(CF_POS_LEFT));
    deck.setCFPos(cf_pos_enum(7), true);
    EXPECT_TRUE(deck.getCFPos(CF_POS_RIGHT));
    EXPECT_TRUE(deck.getCFPos(cf_pos_enum(7)));
    EXPECT_FALSE(deck.getCFPos(CF_POS_LEFT));
}

TEST(DriftRateTest, SwitchesAboveSixtyAndBackBelowTwentyPercent)
{
    struct Case
    {
        double rate;
        int64_t backlog;
        double next;
    };
    const Case cases[] = {
        {1.0, 600, 1.0},
        {1.0, 601, 1.01},
        {1.01, 300, 1.01},
        {1.01, 200, 1.01},
        {1.01, 199, 1.0},
        {1.0, 100, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(AudioDevice::nextDriftRate(c.rate, c.backlog, 1000), c.next) << c.rate << " " << c.backlog;
}
