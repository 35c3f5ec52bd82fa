#include "platform/fx/LoopRoll.h"

#include "FxTestSupport.h"

#include <gtest/gtest.h>

using quvara::fx::kFxInvalidArgument;
using quvara::fx::kFxOk;
using quvara::fx::LoopRoll;
using namespace quvara::test;

namespace {

struct Roll
{
    LoopRoll* fx = nullptr;
    Roll()
    {
        EXPECT_EQ(LoopRoll::create(fx, 2, 44100.0f), kFxOk);
        EXPECT_EQ(fx->initialise(120, 8, 1000), kFxOk);
    }
    ~Roll() { LoopRoll::destroy(fx); }
};

// A ramp: every frame has its own value, so a repeat shows where it came from.
Stereo ramp(size_t frames)
{
    Stereo s(frames);
    for (size_t i = 0; i < frames; ++i)
        s.left[i] = s.right[i] = float(i) / float(frames);
    return s;
}

} // namespace

TEST(LoopRoll, CapturesAfterTheOffsetAndRepeats)
{
    Roll r;
    ASSERT_EQ(r.fx->setParam(LoopRoll::kLengthBeats, 4.0f), kFxOk);
    ASSERT_EQ(r.fx->setParam(LoopRoll::kDryWet, 1.0f), kFxOk);
    EXPECT_TRUE(r.fx->bypass());
    ASSERT_EQ(r.fx->setBypass(false, 16537), kFxOk);
    const Stereo in = ramp(16537 + 88200 * 3);
    Stereo out = in;
    render(*r.fx, out, 512);
    // Live until the loop has been captured, then the captured 4 beats again and again.
    for (size_t i = 0; i < 16537 + 88200; i += 97)
        ASSERT_EQ(out.left[i], in.left[i]) << i;
    for (size_t i = 16537 + 88200; i < out.frames(); i += 97)
        ASSERT_EQ(out.left[i], in.left[16537 + (i - 16537) % 88200]) << i;
}

TEST(LoopRoll, CrossfadeSmoothsTheSeam)
{
    for (int curve : {0, 1, 2}) {
        SCOPED_TRACE(curve);
        auto largestSeamStep = [&](float crossfadeMs) {
            Roll r;
            r.fx->setParam(LoopRoll::kLengthBeats, 1.0f);
            r.fx->setParam(LoopRoll::kCrossfadeMs, crossfadeMs);
            r.fx->setFadeCurve(curve);
            r.fx->setBypass(false, 100); // the loop ends half a cycle away from its start
            Stereo s = sine(997.0, 0.5, 22050 * 3, 44100.0);
            render(*r.fx, s);
            float step = 0.0f;
            for (size_t i = 22100; i < s.frames(); ++i)
                step = std::max(step, std::fabs(s.left[i] - s.left[i - 1]));
            return step;
        };
        const float own = float(0.5 * 2.0 * std::numbers::pi * 997.0 / 44100.0);
        EXPECT_LE(largestSeamStep(10.0f), 1.5f * own);
        EXPECT_GT(largestSeamStep(0.0f), 1.5f * own);
    }
}

TEST(LoopRoll, EdgesOfTheContract)
{
    Roll r;
    EXPECT_EQ(r.fx->process(nullptr, nullptr, 0), kFxOk);
    EXPECT_EQ(r.fx->process(nullptr, nullptr, 512), kFxOk);
    // Dry/wet 0 returns the input while looping.
    r.fx->setParam(LoopRoll::kDryWet, 0.0f);
    r.fx->reset();
    Stereo in = noise(100000, 0.5);
    Stereo out = in;
    render(*r.fx, out);
    EXPECT_EQ(out.left, in.left);
    struct Case
    {
        int index;
        float value;
    } refused[] = {{0, 0.5f}, {0, 9.0f}, {1, -1.0f}, {1, 1001.0f}, {2, 1.5f}, {2, NAN}};
    for (const Case& c : refused)
        EXPECT_EQ(r.fx->setParam(c.index, c.value), kFxInvalidArgument) << c.index;
    EXPECT_EQ(r.fx->setFadeCurve(3), kFxInvalidArgument);
    EXPECT_EQ(r.fx->initialise(0, 8, 1000), kFxInvalidArgument);
}
