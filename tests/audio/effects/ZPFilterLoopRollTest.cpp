#include "EffectsTestSupport.h"
#include "audio/effects/zpeffects/ZPFilterLoopRoll.h"

#include <gtest/gtest.h>

using namespace dj::audio;
using namespace quvara::test;

namespace {

PlanarStereo ramp(size_t frames)
{
    PlanarStereo s(frames);
    for (size_t i = 0; i < frames; ++i)
        s.left[i] = s.right[i] = float(i) / float(frames);
    return s;
}

// The first frame from which the output repeats the input `period` frames earlier.
size_t repeatStart(const PlanarStereo& in, const PlanarStereo& out)
{
    for (size_t i = 0; i < out.frames(); ++i) {
        if (out.left[i] != in.left[i])
            return i;
    }
    return out.frames();
}

} // namespace

TEST(ZPFilterLoopRoll, CapturesFromTheNextBeat)
{
    struct Case
    {
        double progress;
        bool withSource;
        size_t captureStart;
    } cases[] = {
        {0.25, true, 16537},
        {-1.0, true, 0},
        {std::nan(""), true, 0},
        {0.0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        ScriptedBeatSource source;
        source.progress = c.progress;
        ZPFilterLoopRoll roll(44100.0f, 2);
        roll.LoadConfig(parseElement(
            QStringLiteral("<filter enabled=\"1\"><param1 value=\"4\"/><param2 value=\"0\"/><param3 value=\"1\"/></filter>")));
        if (c.withSource)
            roll.setBeatSource(&source);
        roll.Activate();
        const PlanarStereo in = ramp(16537 + 88200 * 3);
        PlanarStereo out = in;
        out.run(roll, 512);
        EXPECT_FALSE(roll.GetBypass());
        // The loop of 4 beats (88200 frames) starts repeating once it has been captured.
        EXPECT_EQ(repeatStart(in, out), c.captureStart + 88200);
        for (size_t i = c.captureStart + 88200; i < out.frames(); i += 101)
            ASSERT_EQ(out.left[i], in.left[c.captureStart + (i - c.captureStart) % 88200]) << i;
    }
}

TEST(ZPFilterLoopRoll, ActivationTunesToTheDeckTempo)
{
    struct Case
    {
        double bpm;
        float loopTempo;
        int processorBpm;
    } cases[] = {{127.9, 127.9f, 127}, {0.0, 120.0f, 120}, {-3.0, 120.0f, 120}, {std::nan(""), 120.0f, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        ScriptedBeatSource source;
        source.bpm = c.bpm;
        ZPFilterLoopRoll roll(44100.0f, 2);
        roll.setBeatSource(&source);
        roll.Activate();
        EXPECT_FLOAT_EQ(roll.loopTempo(), c.loopTempo);
        EXPECT_EQ(roll.lastResult(), 0);
    }
}

TEST(ZPFilterLoopRoll, SwitchingOffDropsTheLoopAndOptionsAreChecked)
{
    ScriptedBeatSource source;
    source.progress = 0.5;
    ZPFilterLoopRoll roll(44100.0f, 2);
    roll.setBeatSource(&source);
    PlanarStereo s(1024);
    s.run(roll);
    EXPECT_FALSE(roll.GetBypass());
    roll.effectWasTurnedOff();
    EXPECT_TRUE(roll.GetBypass());
    roll.receiveFadeTypeChanged(3);
    EXPECT_EQ(roll.GetFadeType(), 1);
    roll.receiveFadeTypeChanged(2);
    EXPECT_EQ(roll.GetFadeType(), 2);
    roll.LoadConfig(parseElement(QStringLiteral("<filter crossfader-type=\"7\"/>")));
    EXPECT_EQ(roll.GetFadeType(), 2);
    EXPECT_EQ(roll.GetParamInfo(0, 500).valueText, QString());
    roll.SetParam(1, 26.9f);
    EXPECT_EQ(roll.GetParamInfo(1, 27).valueText, QStringLiteral("27 ms"));
}
