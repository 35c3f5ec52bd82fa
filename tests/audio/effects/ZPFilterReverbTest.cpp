#include "EffectsTestSupport.h"
#include "audio/effects/zpeffects/ZPFilterReverb.h"

#include <gtest/gtest.h>

using namespace dj::audio;
using namespace quvara::test;

TEST(ZPFilterReverb, HoldElementBypassFlagAndPresets)
{
    ZPFilterReverb reverb(44100.0f, 2, 0);
    EXPECT_EQ(reverb.GetHold(), 1);
    EXPECT_EQ(reverb.GetParam(5), 1.8f); // preset 0, the medium concert hall
    reverb.LoadConfig(parseElement(QStringLiteral("<filter enabled=\"1\"><hold value=\"0\"/></filter>")));
    EXPECT_EQ(reverb.GetHold(), 0);
    reverb.LoadConfig(parseElement(QStringLiteral("<filter enabled=\"1\"><hold value=\"5\"/></filter>")));
    EXPECT_EQ(reverb.GetHold(), 0); // outside 0-2: ignored
    reverb.LoadConfig(parseElement(QStringLiteral("<filter enabled=\"1\"/>")));
    EXPECT_EQ(reverb.GetHold(), 0); // no hold element: unchanged

    reverb.receiveLoadPreset(3);
    EXPECT_EQ(reverb.GetParam(5), 5.5f);
    reverb.receiveLoadPreset(7);
    EXPECT_EQ(reverb.GetParam(5), 5.5f);

    // The filter's own bypass leaves the block as it is and the chain goes on.
    reverb.SetBypass(true);
    EXPECT_TRUE(reverb.GetBypass());
    PlanarStereo s(2048, 0.25f);
    s.run(reverb);
    for (float v : s.left)
        ASSERT_EQ(v, 0.25f);
    EXPECT_EQ(reverb.lastResult(), 0);

    reverb.SetHold(2);
    reverb.SetSampleRate(48000);
    EXPECT_EQ(reverb.GetHold(), 2);
    EXPECT_TRUE(reverb.GetBypass());
    EXPECT_EQ(reverb.GetParam(5), 5.5f);
    EXPECT_EQ(reverb.GetFilterType(), ZPFilterType_ReverbHighQuality);
}
