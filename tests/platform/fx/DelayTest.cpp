#include "platform/fx/Delay.h"

#include "FxTestSupport.h"

#include <gtest/gtest.h>

using quvara::fx::Delay;
using quvara::fx::kFxInvalidArgument;
using quvara::fx::kFxOk;
using namespace quvara::test;

namespace {

struct Echo
{
    Delay* fx = nullptr;
    explicit Echo(float rate = 44100.0f) { EXPECT_EQ(Delay::create(fx, 2, rate, 8.0f, 0.0f), kFxOk); }
    ~Echo() { Delay::destroy(fx); }
    // Plain echo: only the delayed path at the output.
    void plain(float seconds, float feedback)
    {
        const float values[9] = {0.0f, 0.1f, seconds, feedback, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
        for (int p = 0; p < 9; ++p)
            ASSERT_EQ(fx->setParam(p, values[p]), kFxOk) << p;
        fx->reset(); // settle the glides
    }
};

} // namespace

TEST(Delay, InitialStateAndLineLength)
{
    struct Case
    {
        float rate;
        double maxSeconds;
    } cases[] = {{44100.0f, 11.8886}, {48000.0f, 10.9226}, {96000.0f, 10.9227}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Echo e(c.rate);
        EXPECT_NEAR(e.fx->maxDelaySeconds(), c.maxSeconds, 1e-4);
        const float initial[9] = {0.0f, 0.1f, 0.3f, 0.0f, 0.7071f, 0.7071f, 0.2f, 0.3f, 1.0f};
        for (int p = 0; p < 9; ++p)
            EXPECT_EQ(e.fx->param(p), initial[p]);
        EXPECT_TRUE(e.fx->noiseAddition());
    }
    Delay* none = nullptr;
    EXPECT_EQ(Delay::create(none, 0, 44100.0f, 8.0f, 0.0f), kFxInvalidArgument);
}

TEST(Delay, EchoesLandOnTheDelayTimeWithTheFeedbackGain)
{
    Echo e;
    e.plain(0.5f, 0.5f);
    Stereo s = impulse(50000);
    render(*e.fx, s);
    EXPECT_NEAR(s.left[22050], 1.0f, 0.01f);
    EXPECT_NEAR(s.left[44100], 0.5f, 0.005f);
    EXPECT_NEAR(s.right[44100], 0.5f, 0.005f);
    for (size_t i = 0; i < s.frames(); ++i) {
        if (i != 22050 && i != 44100) {
            ASSERT_LT(std::fabs(s.left[i]), 1e-6f) << i;
        }
    }
}

TEST(Delay, CrossFeedbackNeverRaisesTheLoopGain)
{
    Echo e;
    e.plain(0.01f, 0.9999f);
    ASSERT_EQ(e.fx->setParam(7, 1.0f), kFxOk);
    e.fx->reset();
    Stereo s = noise(44100, 1.0);
    render(*e.fx, s);
    Stereo tail(44100 * 10);
    render(*e.fx, tail);
    EXPECT_TRUE(allFinite(tail.left));
    EXPECT_LT(rms(tail.left, tail.frames() - 4410), rms(tail.left, 0, 4410));
}

TEST(Delay, ZeroTimeWithFullFeedbackStaysFinite)
{
    Echo e;
    e.plain(0.0f, 0.9999f);
    Stereo s = noise(44100, 1.0);
    render(*e.fx, s);
    EXPECT_TRUE(allFinite(s.left));
    EXPECT_TRUE(allFinite(s.right));
}

TEST(Delay, TimeJumpCrossfadesWithoutAClick)
{
    Echo e;
    e.plain(0.1f, 0.0f);
    Stereo s = sine(997.0, 0.5, 44100, 44100.0);
    float* ch[2] = {s.left.data(), s.right.data()};
    e.fx->process(ch, ch, 22050);
    ASSERT_EQ(e.fx->setParam(2, 0.1234f), kFxOk);
    float* rest[2] = {s.left.data() + 22050, s.right.data() + 22050};
    e.fx->process(rest, rest, 22050);
    float before = 0.0f, during = 0.0f;
    for (size_t i = 10000; i < 22050; ++i)
        before = std::max(before, std::fabs(s.left[i] - s.left[i - 1]));
    for (size_t i = 22050; i < 44100; ++i)
        during = std::max(during, std::fabs(s.left[i] - s.left[i - 1]));
    EXPECT_LE(during, before * 1.5f) << "largest step " << during << " against " << before;
}

TEST(Delay, RefusesValuesOutsideItsLimits)
{
    Echo e;
    const float max = float(e.fx->maxDelaySeconds());
    EXPECT_EQ(e.fx->setParam(2, max), kFxOk);
    EXPECT_EQ(e.fx->param(2), max);
    struct Case
    {
        int index;
        float value;
    } cases[] = {{2, max * 1.001f}, {2, -0.1f}, {3, 1.0f}, {8, 1.5f}, {1, std::nanf("")}, {0, INFINITY}, {9, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const float before = e.fx->param(c.index);
        EXPECT_EQ(e.fx->setParam(c.index, c.value), kFxInvalidArgument);
        EXPECT_EQ(e.fx->param(c.index), before);
    }
    EXPECT_EQ(e.fx->setLfoType(4), kFxInvalidArgument);
    EXPECT_EQ(e.fx->setLfoPhase(-1), kFxInvalidArgument);
}

