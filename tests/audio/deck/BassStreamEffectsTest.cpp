// The deck's equaliser, kill, filter and low-pass/high-pass stages, measured on what the
// deck mixer renders.
#include "DeckFixture.h"
#include "audio/deck/BassStream.h"
#include "audio/effects/DeckEqualizer.h"
#include "audio/effects/zpeffects/EffectConfig.h"
#include "audio/engine/TempoClock.h"
#include "core/AUDIOEnum.h"
#include "core/settings_manager.h"
#include "platform/bass/bass.h"
#include "platform/bass/bass_fx.h"
#include "support/AllocationCounter.h"

#include <QSignalSpy>
#include <cmath>
#include <numbers>
#include <vector>

using namespace dj::audio;

namespace quvara::deck::test {
namespace {

constexpr double kLowHz = 80.0;
constexpr double kHighHz = 5000.0;

// Equal parts of a low and a high tone.
float twoTones(int64_t frame, int)
{
    const double t = double(frame) / kRate;
    return float(
        0.25 * std::sin(2 * std::numbers::pi * kLowHz * t) + 0.25 * std::sin(2 * std::numbers::pi * kHighHz * t));
}

// Amplitude of one frequency in the left channel (Goertzel over whole periods).
double toneLevel(const std::vector<float>& interleaved, double hz)
{
    const size_t frames = interleaved.size() / 2;
    const double w = 2 * std::numbers::pi * hz / kRate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double s0 = interleaved[2 * i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(frames);
}

double db(double ratio)
{
    return 20 * std::log10(std::max(ratio, 1e-12));
}

class BassStreamEffectsTest : public DeckTest
{
protected:
    void SetUp() override
    {
        DeckTest::SetUp();
        m_clock.setSampleRate(kRate);
        // The deck starts from its stored gain: unity here.
        dj::settings_manager::instance()->set_property(dj::SETTINGS_AUDIO, "gain-deck1", "0");
        ASSERT_TRUE(m_deck.init(kRate));
        bool opened = false;
        m_deck.OpenStream(writeTrack("tones.wav", 20 * kRate, 2, twoTones), [&](bool ok) { opened = ok; });
        ASSERT_TRUE(opened);
        ASSERT_TRUE(m_deck.play());
        mix(8192); // past the start ramp
    }

    std::vector<float> mix(int frames) { return mixDeck(m_deck, frames); }

    // Levels of both tones once the stages have settled.
    std::pair<double, double> levels()
    {
        mix(22050);
        const std::vector<float> out = mix(44100);
        return {toneLevel(out, kLowHz), toneLevel(out, kHighHz)};
    }

    dj::TempoClock m_clock;
    BassStream m_deck {1, &m_clock, m_noRamp};
};

TEST_F(BassStreamEffectsTest, KillsAndPassStagesTakeOutTheirBand)
{
    const auto [low0, high0] = levels();
    ASSERT_NEAR(low0, 0.25, 0.03);
    ASSERT_NEAR(high0, 0.25, 0.03);

    struct Case
    {
        const char* name;
        std::function<void()> on, off;
        double maxLowDb, minLowDb; // level change of the low tone, dB
        double maxHighDb, minHighDb;
    };
    const Case cases[] = {
        {"bass kill", [&] { m_deck.killBass(1); }, [&] { m_deck.killBass(0); }, -20, -200, 1, -1},
        {"low-pass 1 kHz", [&] { EXPECT_NE(m_deck.SetLPF(1000, true), 0); },
            [&] { EXPECT_NE(m_deck.SetLPF(0, false), 0); }, 0.5, -4, -25, -200},
        {"high-pass 300 Hz", [&] { EXPECT_NE(m_deck.SetHPF(300, true), 0); },
            [&] { EXPECT_NE(m_deck.SetHPF(0, false), 0); }, -25, -200, 0.5, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.on();
        const auto [low, high] = levels();
        EXPECT_LE(db(low / low0), c.maxLowDb);
        EXPECT_GE(db(low / low0), c.minLowDb);
        EXPECT_LE(db(high / high0), c.maxHighDb);
        EXPECT_GE(db(high / high0), c.minHighDb);
        c.off();
        const auto [lowAfter, highAfter] = levels();
        EXPECT_NEAR(db(lowAfter / low0), 0.0, 0.5);
        EXPECT_NEAR(db(highAfter / high0), 0.0, 0.5);
    }
    EXPECT_EQ(m_deck.lowPassFx(), 0u);
    EXPECT_EQ(m_deck.highPassFx(), 0u);
    // The low-pass never reaches past the track's Nyquist frequency; the high-pass is as asked.
    ASSERT_NE(m_deck.SetLPF(30000, true), 0);
    ASSERT_NE(m_deck.SetHPF(30000, true), 0);
    BASS_BFX_BQF lowPass {}, highPass {};
    ASSERT_TRUE(BASS_FXGetParameters(m_deck.lowPassFx(), &lowPass));
    ASSERT_TRUE(BASS_FXGetParameters(m_deck.highPassFx(), &highPass));
    EXPECT_EQ(lowPass.lFilter, BASS_BFX_BQF_LOWPASS);
    EXPECT_FLOAT_EQ(lowPass.fCenter, kRate / 2 - 1);
    EXPECT_FLOAT_EQ(highPass.fCenter, 30000);
    EXPECT_FLOAT_EQ(highPass.fQ, 0.1f);
    m_deck.SetLPF(0, false);
    m_deck.SetHPF(0, false);
    // Off without a stage is a success; a stage needs a mixer.
    EXPECT_EQ(m_deck.SetLPF(0, false), 1);
    m_deck.closeDeckMixer();
    EXPECT_EQ(m_deck.SetHPF(1000, true), 0);
    EXPECT_EQ(m_deck.highPassFx(), 0u);
}

TEST_F(BassStreamEffectsTest, AllBandsKilledSilenceTheDeckWhateverTheGain)
{
    QSignalSpy spy(&m_deck, &BassStream::stream_property_changed);
    m_deck.killBass(1);
    m_deck.killMid(1);
    m_deck.killTreble(1);
    m_deck.setGain(6.0f);
    EXPECT_FLOAT_EQ(m_deck.getGain(), 6.0f);
    auto [low, high] = levels();
    EXPECT_LT(low + high, 1e-6);

    // Opening one band again brings back the gain set meanwhile.
    m_deck.killTreble(0);
    std::tie(low, high) = levels();
    EXPECT_GT(high, 0.3); // the 6 dB gain, less what the mid kill takes off

    QList<int> kills;
    for (const auto& args : spy)
        if (args.at(0).value<dj::AUDIOEnum>() == dj::AUDIO_KILL_TREBLE)
            kills << args.at(2).toInt();
    EXPECT_EQ(kills, (QList<int> {1, 0}));
}

TEST_F(BassStreamEffectsTest, KillsSurviveARebuiltMixer)
{
    m_deck.killBass(1);
    ASSERT_TRUE(m_deck.init(kRate));
    ASSERT_TRUE(m_deck.play());
    const auto [low, high] = levels();
    EXPECT_LT(db(low / 0.25), -20);
    EXPECT_NEAR(db(high / 0.25), 0.0, 1.0);
}

TEST_F(BassStreamEffectsTest, BandKnobsAndDepthsStayInRange)
{
    EXPECT_FALSE(m_deck.setBass(-1.01f));
    EXPECT_TRUE(m_deck.setMid(0.5f));
    double mid = 0;
    m_deck.getMid(&mid);
    EXPECT_DOUBLE_EQ(mid, 0.5);
    EXPECT_TRUE(m_deck.applyEQFade(0.5f, 2));
    EXPECT_FALSE(m_deck.applyEQFade(0.5f, 3));
    EXPECT_TRUE(m_deck.setBandDepth(0, -40.0f));
    EXPECT_FLOAT_EQ(m_deck.getBandDepth(0), -15.0f);
    EXPECT_TRUE(m_deck.setBandDepth(2, 2.0f));
    EXPECT_FLOAT_EQ(m_deck.getBandDepth(2), 2.0f);
    EXPECT_FALSE(m_deck.setBandDepth(3, 0.0f));
}

TEST_F(BassStreamEffectsTest, SteadyPlayWithEqualiserAndFiltersDoesNotAllocate)
{
    EffectConfig list;
    m_deck.updateCustomEffects(&list);
    m_deck.setBass(-0.6f);
    m_deck.setMid(0.3f);
    m_deck.setTreble(0.5f);
    m_deck.killMid(1);
    ASSERT_NE(m_deck.SetLPF(8000, true), 0);
    ASSERT_NE(m_deck.SetHPF(40, true), 0);
    for (double v = 0.05; v < 0.41; v += 0.05) { // small steps, as a knob turns (soft takeover)
        dj::control_value knob = dj::control_value::set(dj::AudioValue2UIValue(v, -1, 1, 0));
        knob.temporary = true;
        m_deck.setPassFilterAmount(knob, nullptr);
    }
    EXPECT_NEAR(m_deck.getPassFilterAmount(), 0.4, 0.01);
    ASSERT_TRUE(m_deck.isFilterEnabled());

    std::vector<float> block(1024);
    const auto render = [&](int blocks) {
        for (int i = 0; i < blocks; ++i)
            BASS_ChannelGetData(m_deck.deckMixer(), block.data(), DWORD(block.size() * 4));
    };
    waitDecoded(m_deck.playBuffer());
    render(200); // past every fade and first-use allocation
    long allocations = 0;
    {
        quvara::test::AllocationCounter counter;
        render(100); // 1.2 s, inside the decoded window
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    for (float s : block)
        ASSERT_TRUE(std::isfinite(s));
}

} // namespace
} // namespace quvara::deck::test
