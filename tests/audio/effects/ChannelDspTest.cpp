// Effects installed on a real audio-layer channel (the headless device): the DSP functions
// run in the channel's chain as the decks use them.
#include "EffectsTestSupport.h"
#include "audio/effects/DeckEqualizer.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "platform/bass/bass.h"

#include <QFile>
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

    LoudSine m_source;
    HSTREAM m_stream = 0;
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
