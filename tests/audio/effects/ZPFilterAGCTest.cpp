#include "audio/effects/zpeffects/ZPFilterAGC.h"

#include "EffectsTestSupport.h"

#include <gtest/gtest.h>

using dj::audio::ZPFilterAGC;
using quvara::test::parseElement;

TEST(ZPFilterAGC, ReadsEachChannelThroughItsOwnPointer)
{
    ZPFilterAGC agc(44100, 2);
    // Left and right live in unrelated buffers; right is silent, left loud.
    std::vector<float> left(8000, 0.0f);
    std::vector<float> gap(50000, 0.9f); // a neighbour that must never be read as the right channel
    std::vector<float> right(8000, 0.0f);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = float(0.5 * std::sin(double(i) * 0.05));
    const std::vector<float> leftIn = left;
    float* ch[2] = {left.data(), right.data()};
    agc.SetBypass(true); // the processor runs, the block stays untouched
    ASSERT_EQ(agc.Process(ch, ch, int(left.size())), 0);
    EXPECT_EQ(left, leftIn);
    agc.SetBypass(false);
    ASSERT_EQ(agc.Process(ch, ch, int(left.size())), 0);
    for (float v : right)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(gap.front(), 0.9f);
}

TEST(ZPFilterAGC, BlocksLongerThanTheBufferAreWorkedInPieces)
{
    ZPFilterAGC agc(44100, 2);
    const int capacity = agc.workBufferCapacity();
    EXPECT_EQ(capacity, 8820);
    const int frames = capacity * 3; // far beyond the buffer's stereo frames
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        l[i] = r[i] = float(0.3 * std::sin(i * 0.02));
    float* ch[2] = {l.data(), r.data()};
    ASSERT_EQ(agc.Process(ch, ch, frames), 0);
    EXPECT_EQ(agc.workBufferCapacity(), capacity);
    for (float v : l)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(ZPFilterAGC, ParametersAndInfo)
{
    ZPFilterAGC agc(44100, 2);
    const float initial[5] = {6, -42, -12, 5000, 35000};
    for (int p = 0; p < 5; ++p)
        EXPECT_FLOAT_EQ(agc.GetParam(p), initial[p]) << p;
    agc.LoadConfig(parseElement(QStringLiteral(R"(<filter name="AGC"/>)")));
    for (int p = 0; p < 3; ++p)
        EXPECT_FLOAT_EQ(agc.GetParam(p), -96) << p;
    EXPECT_FLOAT_EQ(agc.GetParam(3), 0);
    EXPECT_FLOAT_EQ(agc.GetParam(4), 0);

    ZPFilterAGC fresh(44100, 2);
    const dj::audio::ZPFilterParamInfo info = fresh.GetParamInfo(3, 500);
    EXPECT_FLOAT_EQ(info.value, 4999.5f);
    EXPECT_EQ(info.valueText, QStringLiteral("4999 ms"));
    EXPECT_FLOAT_EQ(info.percent, 50);
    EXPECT_TRUE(fresh.SetSampleRate(48000));

    // A knob over -96..96 dB at position 503 gives 0.576; the processor takes whole decibels.
    ZPFilterAGC knobbed(44100, 2);
    knobbed.LoadConfig(
        parseElement(QStringLiteral(R"(<filter><param1 value="6" min="-96" max="96" mappings="1"/></filter>)")));
    EXPECT_EQ(knobbed.SetEffectParam(0, 503), 1);
    EXPECT_NEAR(knobbed.GetParam(0), 0.576f, 1e-4f);
}
