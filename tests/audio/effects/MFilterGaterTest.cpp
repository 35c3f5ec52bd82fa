#include "EffectsTestSupport.h"
#include "audio/effects/zpeffects/MFilterGater.h"

#include <functional>
#include <gtest/gtest.h>

using namespace dj::audio;
using namespace quvara::test;

namespace {

// The gain the gate applies to a constant 1 over `beats` beats, with the source advancing
// its beat phase every block as a playing deck does.
std::vector<float> gateGains(MFilterGater& gate, ScriptedBeatSource& source, double beats, int block = 441,
    std::function<void(size_t)> onBlock = nullptr)
{
    gate.setBeatSource(&source);
    PlanarStereo s(size_t(beats * 60.0 / source.bpm * 44100.0), 1.0f);
    double position = 0.0; // in beats, at the end of the last block
    s.run(gate, block, [&](size_t at) {
        if (onBlock)
            onBlock(at);
        position += double(std::min<size_t>(size_t(block), s.frames() - at)) * source.bpm / 60.0 / 44100.0;
        source.progress = position - std::floor(position);
    });
    return s.left;
}

} // namespace

TEST(MFilterGater, QuarterGateSilencesTheSecondAndFourthQuarters)
{
    ScriptedBeatSource source;
    MFilterGater gate(44100.0f, 2);
    EXPECT_EQ(gate.decayFrames(), 132);
    const auto g = gateGains(gate, source, 4.0);
    for (size_t beat = 1; beat < 4; ++beat) {
        const size_t start = beat * 22050;
        SCOPED_TRACE(beat);
        EXPECT_FLOAT_EQ(g[start + 2000], 1.0f);           // first quarter sounds
        EXPECT_NEAR(g[start + 5512 + 2000], 0.0f, 1e-9f);    // second is silent
        EXPECT_FLOAT_EQ(g[start + 11025 + 2000], 1.0f);   // third sounds
        EXPECT_NEAR(g[start + 16537 + 2000], 0.0f, 1e-9f);   // fourth is silent
        // The edge: a 132-frame ramp smoothed over 40 frames, so it ends within 172 frames.
        const size_t edge = start + 5512;
        EXPECT_GT(g[edge + 20], 0.5f);
        EXPECT_LT(g[edge + 100], 0.5f);
        EXPECT_NEAR(g[edge + 175], 0.0f, 1e-9f);
        // The pattern repeats every 11025 frames.
        EXPECT_NEAR(g[start + 300], g[start + 11025 + 300], 1e-5f);
    }
}

TEST(MFilterGater, NegativeHalfSwapsTheHalves)
{
    ScriptedBeatSource source;
    MFilterGater half(44100.0f, 2), negative(44100.0f, 2);
    half.SetParam(2, 1.0f);
    negative.SetParam(2, 0.0f);
    const auto a = gateGains(half, source, 3.0);
    ScriptedBeatSource other;
    const auto b = gateGains(negative, other, 3.0);
    EXPECT_FLOAT_EQ(a[22050 + 5000], 1.0f);
    EXPECT_NEAR(b[22050 + 5000], 0.0f, 1e-9f);
    EXPECT_NEAR(a[22050 + 16000], 0.0f, 1e-9f);
    EXPECT_FLOAT_EQ(b[22050 + 16000], 1.0f);
}

TEST(MFilterGater, FollowsATempoChange)
{
    ScriptedBeatSource source;
    MFilterGater gate(44100.0f, 2);
    const auto g = gateGains(gate, source, 6.0, 441, [&](size_t at) {
        if (at >= 44100)
            source.bpm = 126.0;
    });
    // After the change the silent quarters start every 10500 frames.
    std::vector<size_t> falls;
    for (size_t i = 44100 + 1000; i < g.size(); ++i) {
        if (g[i - 1] >= 0.5f && g[i] < 0.5f)
            falls.push_back(i);
    }
    ASSERT_GE(falls.size(), 4u);
    for (size_t k = 2; k < falls.size(); ++k)
        EXPECT_NEAR(double(falls[k] - falls[k - 1]), 10500.0, 40.0);
}

TEST(MFilterGater, LongDecayAtTheShortestRateKeepsTheLevelUp)
{
    ScriptedBeatSource source;
    MFilterGater gate(44100.0f, 2);
    gate.SetParam(0, 500.0f);
    gate.SetParam(2, 5.0f);
    const auto g = gateGains(gate, source, 4.0);
    float lowest = 1.0f;
    for (size_t i = 22050; i < g.size(); ++i)
        lowest = std::min(lowest, g[i]);
    EXPECT_GT(lowest, 0.9f);
}

TEST(MFilterGater, WithoutATempoTheGateOpens)
{
    for (double bpm : {0.0, -10.0, std::nan("")}) {
        SCOPED_TRACE(bpm);
        ScriptedBeatSource source;
        MFilterGater gate(44100.0f, 2);
        gateGains(gate, source, 1.0); // leaves the gate closing at some point
        source.bpm = bpm;
        PlanarStereo s(4410, 1.0f);
        s.run(gate, 441);
        EXPECT_FLOAT_EQ(s.left.back(), 1.0f);
        EXPECT_FLOAT_EQ(s.left[45], 1.0f); // at unity within one ring length
    }
    MFilterGater alone(44100.0f, 2);
    PlanarStereo s(441, 1.0f);
    s.run(alone, 441);
    EXPECT_FLOAT_EQ(s.left.back(), 1.0f);
}

TEST(MFilterGater, RateIndexKeptInTheTableAndBypassPasses)
{
    MFilterGater gate(44100.0f, 2);
    gate.SetParam(2, 9.0f);
    EXPECT_EQ(gate.rateIndex(), 5);
    gate.SetParam(2, -3.0f);
    EXPECT_EQ(gate.rateIndex(), 0);
    EXPECT_EQ(gate.GetParamInfo(2, 1000).valueText, QStringLiteral("1/32"));
    gate.SetBypass(true);
    ScriptedBeatSource source;
    const auto g = gateGains(gate, source, 2.0);
    for (float v : g)
        ASSERT_EQ(v, 1.0f);
}
