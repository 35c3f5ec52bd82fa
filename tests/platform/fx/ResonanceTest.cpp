#include "platform/fx/Resonance.h"

#include "FxTestSupport.h"

#include <gtest/gtest.h>

using quvara::fx::kFxInvalidArgument;
using quvara::fx::kFxOk;
using quvara::fx::LfoFxProcessor;
using quvara::fx::Resonance;
using namespace quvara::test;

namespace {

constexpr double kRate = 48000.0;

struct Filter
{
    Resonance* fx = nullptr;
    Filter(int kind, float cutoff, float resonance, int order)
    {
        EXPECT_EQ(Resonance::create(fx, 2, kind, float(kRate)), kFxOk);
        fx->setLfoType(LfoFxProcessor::kNoOscillator);
        fx->setParam(Resonance::kCutoff, cutoff);
        fx->setParam(Resonance::kResonance, resonance);
        fx->setParam(Resonance::kOrder, float(order));
        fx->reset();
    }
    ~Filter() { Resonance::destroy(fx); }
    std::vector<float> response()
    {
        Stereo s = impulse(16384);
        render(*fx, s);
        return s.left;
    }
};

} // namespace

TEST(Resonance, SlopeFollowsTheOrder)
{
    // Three octaves beyond the cut-off a filter of n x 6 dB per octave has fallen by about
    // 18 x n dB.
    for (int kind : {0, 1}) {
        for (int order = 0; order < 4; ++order) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " order " << order);
            Filter f(kind, 1000.0f, 0.0f, order);
            const auto h = f.response();
            const double far = responseDb(h, kind == 0 ? 8000.0 : 125.0, kRate);
            const double pass = responseDb(h, kind == 0 ? 50.0 : 16000.0, kRate);
            EXPECT_NEAR(pass, 0.0, 0.5);
            EXPECT_NEAR(far, -18.0 * (order + 1), 4.0 + 2.0 * order);
        }
    }
}

TEST(Resonance, ResonancePeaksAtTheCutoff)
{
    Filter f(0, 1000.0f, 4.0f, 3);
    const auto h = f.response();
    const double atCutoff = responseDb(h, 1000.0, kRate);
    const double below = responseDb(h, 250.0, kRate);
    std::printf("peak at the cut-off %.1f dB above the pass band\n", atCutoff - below);
    EXPECT_GT(atCutoff - below, 12.0);
    EXPECT_LT(atCutoff - below, 30.0);
}

TEST(Resonance, ExtremeSettingsStayFiniteAndDecay)
{
    for (float cutoff : {20.0f, 20000.0f}) {
        for (int kind : {0, 1}) {
            SCOPED_TRACE(cutoff);
            Filter f(kind, cutoff, 4.0f, 3);
            f.fx->setLfoType(LfoFxProcessor::kSine);
            f.fx->setParam(Resonance::kLfoRate, 20.0f);
            f.fx->setParam(Resonance::kDepthHz, cutoff > 1000.0f ? 20.0f : 20000.0f);
            Stereo s = noise(44100, 1.0);
            render(*f.fx, s, 1);
            Stereo tail(48000 * 10);
            render(*f.fx, tail);
            EXPECT_TRUE(allFinite(s.left) && allFinite(tail.left));
            EXPECT_LT(rms(tail.left, tail.frames() - 4800), 1e-6);
        }
    }
}

TEST(Resonance, RefusesOutOfLimitValues)
{
    Filter f(0, 1000.0f, 1.0f, 1);
    EXPECT_EQ(f.fx->setParam(Resonance::kResonance, 4.5f), kFxInvalidArgument);
    EXPECT_EQ(f.fx->setParam(Resonance::kOrder, 4.0f), kFxInvalidArgument);
    EXPECT_EQ(f.fx->setParam(Resonance::kCutoff, 10.0f), kFxInvalidArgument);
    EXPECT_EQ(f.fx->setParam(Resonance::kCutoff, INFINITY), kFxInvalidArgument);
    EXPECT_EQ(f.fx->param(Resonance::kCutoff), 1000.0f);
    EXPECT_TRUE(f.fx->highPass() == false);
}
