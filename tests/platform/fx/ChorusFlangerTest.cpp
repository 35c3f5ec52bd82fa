#include "platform/fx/ChorusFlanger.h"

#include "FxTestSupport.h"

#include <gtest/gtest.h>

using quvara::fx::ChorusFlanger;
using quvara::fx::kFxInvalidArgument;
using quvara::fx::kFxOk;
using namespace quvara::test;

namespace {

struct Chorus
{
    ChorusFlanger* fx = nullptr;
    Chorus() { EXPECT_EQ(ChorusFlanger::create(fx, 2, 44100.0f), kFxOk); }
    ~Chorus() { ChorusFlanger::destroy(fx); }
};

// The lag (frames) at which `out` best matches `in` around frame `at`, or -1 when no lag
// matches clearly (normalised correlation below 0.5).
int lagAt(const std::vector<float>& in, const std::vector<float>& out, size_t at, int maxLag)
{
    int best = -1;
    double bestScore = 0.0;
    double energyOut = 0.0;
    for (size_t i = at; i < at + 256; ++i)
        energyOut += double(out[i]) * out[i];
    for (int lag = 0; lag <= maxLag; ++lag) {
        double score = 0.0, energyIn = 0.0;
        for (size_t i = at; i < at + 256; ++i) {
            score += double(out[i]) * in[i - size_t(lag)];
            energyIn += double(in[i - size_t(lag)]) * in[i - size_t(lag)];
        }
        score /= std::sqrt(energyOut * energyIn) + 1e-30;
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return bestScore > 0.5 ? best : -1;
}

} // namespace

TEST(ChorusFlanger, StartsOnTheDefaultChorus)
{
    Chorus c;
    const float preset0[9] = {0.002f, 1.5f, 0.002f, 0.0f, 0.70710678f, 1.0f, 0.0f, 0.0f, 1.0f};
    for (int p = 0; p < 9; ++p)
        EXPECT_EQ(c.fx->param(p), preset0[p]) << p;
}

TEST(ChorusFlanger, VibratoSweepsTheDelayOverItsDepth)
{
    Chorus c;
    ASSERT_EQ(c.fx->loadPreset(4), kFxOk); // vibrato: depth 3 ms peak to peak, 3 Hz, only the delayed path
    EXPECT_EQ(c.fx->lfoType(), 0);
    EXPECT_EQ(c.fx->lfoPhase(), 1);
    c.fx->reset();
    const Stereo in = noise(44100, 0.5);
    Stereo out = in;
    render(*c.fx, out, 64);
    int lo = 1000, hi = -1;
    for (size_t at = 2000; at + 256 < 44100; at += 200) {
        const int lag = lagAt(in.left, out.left, at, 200);
        if (lag < 0)
            continue;
        lo = std::min(lo, lag);
        hi = std::max(hi, lag);
    }
    const int expected = int(0.003 * 44100); // 132 frames
    std::printf("vibrato sweep %d frames peak to peak (expected %d +- 6)\n", hi - lo, expected);
    EXPECT_NEAR(hi - lo, expected, 6);
    EXPECT_LE(lo, 2);
}

TEST(ChorusFlanger, FlangerPresetsWithZeroDelayStayFinite)
{
    for (int preset : {2, 3}) {
        SCOPED_TRACE(preset);
        Chorus c;
        ASSERT_EQ(c.fx->loadPreset(preset), kFxOk);
        ASSERT_EQ(c.fx->setParam(7, 1.0f), kFxOk);
        Stereo s = noise(44100 * 2, 1.0);
        render(*c.fx, s);
        Stereo tail(44100 * 10);
        render(*c.fx, tail);
        EXPECT_TRUE(allFinite(s.left) && allFinite(tail.left) && allFinite(tail.right));
        EXPECT_LT(rms(tail.left, tail.frames() - 4410), 1e-6);
    }
}

TEST(ChorusFlanger, NegativeFeedbackAllowedAndPresetIndexChecked)
{
    Chorus c;
    EXPECT_EQ(c.fx->setParam(3, -0.9999f), kFxOk);
    EXPECT_EQ(c.fx->setParam(3, -1.0f), kFxInvalidArgument);
    EXPECT_EQ(c.fx->setParam(2, 0.151f), kFxInvalidArgument);
    EXPECT_EQ(c.fx->setParam(0, 0.11f), kFxInvalidArgument);
    EXPECT_EQ(c.fx->loadPreset(5), kFxInvalidArgument);
    EXPECT_EQ(c.fx->loadPreset(-1), kFxInvalidArgument);
    EXPECT_EQ(c.fx->param(3), -0.9999f);
}

// Reset empties the delay lines that were written (fresh ones are left as calloc gave
// them): after a burst and a reset, silence in is silence out.
TEST(ChorusFlanger, ResetSilencesWhatTheLinesHeld)
{
    Chorus c;
    ASSERT_EQ(c.fx->loadPreset(4), kFxOk); // only the delayed path
    c.fx->reset();
    Stereo burst = noise(44100, 0.5);
    render(*c.fx, burst, 64);
    c.fx->reset();
    Stereo quiet(4410);
    render(*c.fx, quiet, 64);
    const double left = rms(quiet.left);
    std::printf("output rms after reset %.3g (bound 1e-9)\n", left);
    EXPECT_LT(left, 1e-9);
}
