// Effects installed on a real audio-layer channel (the headless device): the DSP functions
// run in the channel's chain as the decks use them.
#include "EffectsTestSupport.h"
#include "audio/effects/DeckEffectBanks.h"
#include "audio/effects/DeckEqualizer.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "platform/bass/bass.h"

#include <QFile>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace dj::audio;
using namespace quvara::test;

namespace {

// A stereo float sine of amplitude 2 (6 dB over full scale) at 44.1 kHz.
struct LoudSine
{
    long long frame = 0;
    static DWORD proc(HSTREAM, void* buffer, DWORD length, void* user)
    {
        auto* self = static_cast<LoudSine*>(user);
        auto* out = static_cast<float*>(buffer);
        const DWORD frames = length / 8;
        for (DWORD i = 0; i < frames; ++i, ++self->frame)
            out[2 * i] = out[2 * i + 1]
                = float(2.0 * std::sin(2 * std::numbers::pi * 1000 * double(self->frame) / 44100));
        return frames * 8;
    }
};

// The effect of the shipped list with that name.
QDomElement shippedEffect(const QString& name)
{
    QFile file(QStringLiteral(":/config/fx.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static QDomDocument doc;
    doc.setContent(&file);
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("effect")); !e.isNull();
        e = e.nextSiblingElement(QStringLiteral("effect"))) {
        if (e.attribute(QStringLiteral("name")) == name)
            return e;
    }
    return {};
}

// `effect` made as the shipped list's effect of that name, on `channel` at 44.1 kHz.
void loadShipped(CAudioEffectZPEffect& effect, const QString& name, HSTREAM channel)
{
    const QDomElement config = shippedEffect(name);
    ASSERT_FALSE(config.isNull()) << name.toStdString();
    effect.LoadConfig(config, false);
    effect.SetSampleRate(44100);
    effect.SetChannel(channel);
}

class ChannelDspTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("QUVARA_NULL_AUDIO", "outputs:1", 0);
        if (!BASS_Init(0, 44100, 0)) {
            ASSERT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
        }
        m_stream = BASS_StreamCreate(44100, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, &LoudSine::proc, &m_source);
        ASSERT_NE(m_stream, 0u);
    }
    void TearDown() override { BASS_StreamFree(m_stream); }

    std::vector<float> pull(int frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        const DWORD got = BASS_ChannelGetData(m_stream, out.data(), DWORD(out.size() * 4));
        EXPECT_EQ(got, DWORD(out.size() * 4));
        return out;
    }

    LoudSine m_source;
    HSTREAM m_stream = 0;
};

// A tone that a test can silence, as a deck that pauses.
struct SwitchedSine
{
    long long frame = 0;
    bool silent = false;
    static DWORD proc(HSTREAM, void* buffer, DWORD length, void* user)
    {
        auto* self = static_cast<SwitchedSine*>(user);
        auto* out = static_cast<float*>(buffer);
        for (DWORD i = 0; i < length / 8; ++i, ++self->frame)
            out[2 * i] = out[2 * i + 1] = self->silent
                ? 0.0f
                : float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(self->frame) / 44100));
        return length;
    }
};

} // namespace

TEST_F(ChannelDspTest, MasterLimiterOnTheChannelHoldsTheCeiling)
{
    QFile file(QStringLiteral(":/config/master-limiter.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&file));
    CAudioEffectZPEffect limiter(0, 0);
    limiter.LoadConfig(doc.documentElement().firstChildElement(QStringLiteral("effect")), false);
    limiter.SetChannel(m_stream);

    std::vector<float> out(size_t(44100) * 2);
    const DWORD got = BASS_ChannelGetData(m_stream, out.data(), DWORD(out.size() * 4));
    ASSERT_EQ(got, DWORD(out.size() * 4));
    EXPECT_LE(peakDb(out, 2 * 200), -0.1 + 1e-3);
    EXPECT_GT(peakDb(out, 2 * 200), -1.0);

    // Moved off the channel, the audio passes as it comes.
    limiter.SetChannel(0);
    BASS_ChannelGetData(m_stream, out.data(), DWORD(out.size() * 4));
    EXPECT_NEAR(peakDb(out), 20 * std::log10(2.0), 0.01);
}

TEST_F(ChannelDspTest, BandKillsAttachOnceAndLeaveNothingBehind)
{
    DeckEqualizer eq(1, {});
    eq.SetDSP_EQ(m_stream, 0);
    eq.kill(DeckEqualizer::Mid, 1);
    EXPECT_EQ(eq.killEffectCount(DeckEqualizer::Mid), 3);
    eq.kill(DeckEqualizer::Mid, 1);
    EXPECT_EQ(eq.killEffectCount(DeckEqualizer::Mid), 3);
    eq.kill(DeckEqualizer::Mid, 0);
    EXPECT_EQ(eq.killEffectCount(DeckEqualizer::Mid), 0);

    // With the low band killed a 1 kHz tone still passes; the kill cuts the bass region only.
    std::vector<float> out(size_t(22050) * 2);
    eq.kill(DeckEqualizer::Low, 1);
    BASS_ChannelGetData(m_stream, out.data(), DWORD(out.size() * 4));
    EXPECT_GT(peakDb(out, out.size() / 2), 0.0);
}

// An effect that is off costs its channel nothing: the chain skips it until it is switched
// on, runs it through its fade-out, then skips it again; what comes out never changes.
TEST_F(ChannelDspTest, AnEffectThatIsOffIsSkippedOnlyOnceItsFadeOutIsOver)
{
    // Largest distance of the next `frames` frames from the untouched tone.
    auto distance = [this](int frames) {
        const long long first = m_source.frame;
        const std::vector<float> out = pull(frames);
        double worst = 0.0;
        for (int i = 0; i < frames; ++i)
            worst = std::max(worst,
                std::abs(double(out[2 * size_t(i)])
                    - 2.0 * std::sin(2 * std::numbers::pi * 1000 * double(first + i) / 44100)));
        return worst;
    };
    CAudioEffectZPEffect crusher(0, 0);
    loadShipped(crusher, QStringLiteral("Bitcrusher"), m_stream);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(crusher.isBypassed());
    EXPECT_LT(distance(4410), 1e-5);
    EXPECT_EQ(crusher.processedBlocks(), 0u);

    crusher.ActivateEffect(true);
    EXPECT_FALSE(crusher.isBypassed());
    EXPECT_GT(distance(44100), 0.05);
    EXPECT_GT(crusher.processedBlocks(), 0u);

    // Switched off, it still fades out (20 ms), and is skipped after that.
    crusher.ActivateEffect(false);
    EXPECT_FALSE(crusher.isBypassed());
    const auto fading = crusher.processedBlocks();
    EXPECT_GT(distance(441), 0.05) << "the fade-out is heard";
    distance(4410);
    EXPECT_LT(distance(4410), 1e-5);
    EXPECT_GT(crusher.processedBlocks(), fading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return crusher.isBypassed(); }, 10000));
    const auto skipped = crusher.processedBlocks();
    EXPECT_LT(distance(4410), 1e-5);
    EXPECT_EQ(crusher.processedBlocks(), skipped);

    // "Always enabled" runs it whether it is switched on or not.
    crusher.setAllwayEnabled(true);
    EXPECT_FALSE(crusher.isBypassed());
    EXPECT_GT(distance(4410), 0.05);
    EXPECT_GT(crusher.processedBlocks(), skipped);
    crusher.SetChannel(0);
}

// An echo that is on keeps ringing after its deck falls silent.
TEST_F(ChannelDspTest, AnEchoThatIsOnRingsOnAfterItsInputFallsSilent)
{
    SwitchedSine tone;
    const HSTREAM stream = BASS_StreamCreate(44100, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, &SwitchedSine::proc, &tone);
    ASSERT_NE(stream, 0u);
    CAudioEffectZPEffect echo(0, 0);
    loadShipped(echo, QStringLiteral("Echo"), stream);
    ASSERT_FALSE(HasFatalFailure());
    echo.ActivateEffect(true);
    std::vector<float> out(size_t(22050) * 2);
    BASS_ChannelGetData(stream, out.data(), DWORD(out.size() * 4));
    tone.silent = true;
    BASS_ChannelGetData(stream, out.data(), DWORD(out.size() * 4));
    const double tail = peakDb(out);
    std::printf("echo tail over the first 0.5 s of silence: %.1f dBFS (bound > -60)\n", tail);
    EXPECT_GT(tail, -60.0);
    EXPECT_FALSE(echo.isBypassed());
    echo.SetChannel(0);
    BASS_StreamFree(stream);
}

// A unit with no effect running is left out of its deck's chain and changes no sample; an
// echo of it switched on brings the unit back at once and rings on after the deck falls
// silent; switched off, it fades and the unit is left out again.
TEST_F(ChannelDspTest, AUnitWithNoEffectRunningIsSkippedAndItsEchoStillRings)
{
    SwitchedSine tone;
    const HSTREAM stream = BASS_StreamCreate(44100, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, &SwitchedSine::proc, &tone);
    ASSERT_NE(stream, 0u);
    auto pullStream = [stream](int frames) {
        std::vector<float> out(size_t(frames) * 2);
        BASS_ChannelGetData(stream, out.data(), DWORD(out.size() * 4));
        return out;
    };
    CAudioEffectZPEffect echo(12000, -4900);
    loadShipped(echo, QStringLiteral("Echo"), 0);
    ASSERT_FALSE(HasFatalFailure());
    DeckEffectBanks banks(1, nullptr);
    banks.receiveCustomEffectListElementAdded(&echo);
    banks.resetEffects(stream);
    banks.setOrder(0, {0});
    EXPECT_TRUE(banks.dryWetSkipped(0));
    EXPECT_TRUE(banks.dryWetSkipped(1));
    const long long first = tone.frame;
    const std::vector<float> untouched = pullStream(4410);
    for (int i = 0; i < 4410; ++i) {
        const float expected = float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(first + i) / 44100));
        ASSERT_EQ(untouched[2 * size_t(i)], expected) << "frame " << i;
    }

    banks.setEffectBankWetness(0, 0.5f);
    banks.setEffectBank(0, true, false);
    ASSERT_TRUE(banks.ActivateEffect(1, 1, 0));
    EXPECT_FALSE(banks.dryWetSkipped(0));
    EXPECT_TRUE(banks.dryWetSkipped(1));
    pullStream(22050);
    tone.silent = true;
    const double tail = peakDb(pullStream(22050));
    std::printf("echo tail through the unit over 0.5 s of silence: %.1f dBFS (bound > -60)\n", tail);
    EXPECT_GT(tail, -60.0);

    ASSERT_TRUE(banks.ActivateEffect(1, 0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (pullStream(4410), banks.dryWetSkipped(0)); }, 20000));
    const std::vector<float> after = pullStream(4410);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float x) { return x == 0.0f; })) << "the tail ends with the fade";
    banks.resetEffects(0);
    BASS_StreamFree(stream);
}
