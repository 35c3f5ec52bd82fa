#include "EffectsTestSupport.h"
#include "audio/effects/zpeffects/ZPFilterBitCrush.h"

#include <gtest/gtest.h>

using namespace dj::audio;
using namespace quvara::test;

TEST(ZPFilterBitCrush, KnobsHandOverFractionalBits)
{
    ZPFilterBitCrush crush(44100.0f, 2);
    crush.updateParamMap(1, 1);
    crush.SetEffectParam(0, 500.0f);
    EXPECT_EQ(crush.GetParam(0), 8.5f);
    const ZPFilterParamInfo info = crush.GetParamInfo(0, 500);
    EXPECT_EQ(info.value, 9.0f);
    EXPECT_EQ(info.valueText, QStringLiteral("9 Bits"));
    EXPECT_NEAR(info.percent, 53.33f, 0.01f);
    EXPECT_EQ(crush.GetParamInfo(3, 1000).valueText, QStringLiteral("enabled"));
    EXPECT_EQ(crush.GetParamInfo(3, 1000).percent, 100.0f);
}

TEST(ZPFilterBitCrush, ReversedRangeAndMissingValues)
{
    ZPFilterBitCrush crush(44100.0f, 2);
    crush.LoadConfig(parseElement(QStringLiteral(
        "<filter enabled=\"1\"><param1 value=\"4\" min=\"4\" max=\"3.5\" mappings=\"1\"/></filter>")));
    crush.SetEffectParam(0, 1000.0f);
    EXPECT_EQ(crush.GetParam(0), 3.5f);
    EXPECT_EQ(crush.GetParam(2), -96.0f); // no param3: the default minimum
    EXPECT_EQ(crush.ranges()[2].min, -96.0f);
    EXPECT_EQ(crush.GetParam(1), 1.0f);
    crush.receiveParam4Changed(true);
    EXPECT_EQ(crush.GetParam(3), 1.0f);
    crush.receiveParam4Changed(false);
    EXPECT_EQ(crush.GetParam(3), 0.0f);
}

TEST(ZPFilterBitCrush, RefusedConfigurationKeepsTheOldValueAndTheChainRuns)
{
    ZPFilterBitCrush crush(44100.0f, 2);
    crush.SetParam(0, 6.0f);
    EXPECT_EQ(crush.SetParam(0, 0.0f), 2);
    EXPECT_EQ(crush.SetParam(1, 200.0f), 2);
    EXPECT_EQ(crush.GetParam(0), 6.0f);
    EXPECT_EQ(crush.lastResult(), 2);
    PlanarStereo s(64, 0.3f);
    s.run(crush);
    EXPECT_EQ(crush.lastResult(), 0);
    EXPECT_EQ(s.left[10], 0.3125f); // 6 bits: steps of 1/32
}
