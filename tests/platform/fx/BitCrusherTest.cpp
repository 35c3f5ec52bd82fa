#include "platform/fx/BitCrusher.h"

#include "FxTestSupport.h"

#include <gtest/gtest.h>
#include <set>

using quvara::fx::BitCrusher;
using quvara::fx::kFxInvalidArgument;
using quvara::fx::kFxOk;
using namespace quvara::test;

namespace {

struct Crusher
{
    BitCrusher* fx = nullptr;
    Crusher() { EXPECT_EQ(BitCrusher::create(fx, 2, 44100.0f), kFxOk); }
    ~Crusher() { BitCrusher::destroy(fx); }
};

} // namespace

TEST(BitCrusher, CreateRefusesNoChannelsAndStartsTransparent)
{
    BitCrusher* none = nullptr;
    EXPECT_EQ(BitCrusher::create(none, 0, 44100.0f), kFxInvalidArgument);
    EXPECT_EQ(none, nullptr);
    Crusher c;
    EXPECT_EQ(c.fx->param(BitCrusher::kBits), 16.0f);
    EXPECT_EQ(c.fx->param(BitCrusher::kFactor), 1.0f);
    EXPECT_EQ(c.fx->param(BitCrusher::kThresholdDb), 0.0f);
    EXPECT_EQ(c.fx->param(BitCrusher::kWrap), 0.0f);
    EXPECT_FALSE(c.fx->bypass());
}

TEST(BitCrusher, WordLengthLimitsTheDistinctLevels)
{
    for (int bits : {1, 4, 8, 12, 16}) {
        SCOPED_TRACE(bits);
        Crusher c;
        ASSERT_EQ(c.fx->setParam(BitCrusher::kBits, float(bits)), kFxOk);
        Stereo s = sine(997.0, 1.0, 44100, 44100.0);
        render(*c.fx, s);
        std::set<float> levels(s.left.begin(), s.left.end());
        const double step = std::ldexp(1.0, 1 - bits);
        EXPECT_LE(levels.size(), (size_t(1) << bits) + 1);
        for (float v : levels)
            EXPECT_NEAR(std::remainder(double(v), step), 0.0, 1e-9) << v;
    }
}

TEST(BitCrusher, SampleAndHoldRepeatsEachTakenSample)
{
    Crusher c;
    ASSERT_EQ(c.fx->setParam(BitCrusher::kFactor, 5.0f), kFxOk);
    Stereo s = noise(1000, 0.8);
    render(*c.fx, s, 333); // the hold runs across block edges
    for (size_t i = 0; i < s.frames(); i += 5) {
        for (size_t k = 1; k < 5 && i + k < s.frames(); ++k)
            ASSERT_EQ(s.left[i + k], s.left[i]) << i;
    }
    EXPECT_NE(s.left[0], s.left[5]);
}

TEST(BitCrusher, ThresholdClipsOrWraps)
{
    const float t = std::pow(10.0f, -6.0f / 20.0f);
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap);
        Crusher c;
        ASSERT_EQ(c.fx->setParam(BitCrusher::kThresholdDb, -6.0f), kFxOk);
        ASSERT_EQ(c.fx->setParam(BitCrusher::kWrap, wrap ? 1.0f : 0.0f), kFxOk);
        Stereo s = sine(50.0, 1.0, 4410, 44100.0);
        render(*c.fx, s);
        float peak = 0.0f;
        for (float v : s.left)
            peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, t + 1e-6f);
        EXPECT_NEAR(peak, 0.501f, 0.002f);
        // Wrapped, a sample of 0.7 comes back in at 0.7 - 2t.
        Stereo one(1, 0.7f);
        render(*c.fx, one);
        EXPECT_NEAR(one.left[0], wrap ? 0.7f - 2 * t : t, 1e-4f);
    }
}

TEST(BitCrusher, RefusedValuesKeepTheOldOne)
{
    struct Case
    {
        int index;
        float value;
    } cases[] = {{0, 0.0f}, {0, 33.0f}, {1, 0.0f}, {1, 129.0f}, {2, -101.0f}, {2, 1.0f}, {3, 1.5f},
        {0, std::nanf("")}, {2, INFINITY}, {4, 1.0f}};
    Crusher c;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        const float before = c.fx->param(k.index);
        EXPECT_EQ(c.fx->setParam(k.index, k.value), kFxInvalidArgument);
        EXPECT_EQ(c.fx->param(k.index), before);
    }
    EXPECT_EQ(c.fx->setParam(0, 8.5f), kFxOk);
    EXPECT_EQ(c.fx->param(0), 8.5f); // as set, acting as 8 bits
}
