#include "core/ValueHelpers.h"

#include <gtest/gtest.h>

namespace {

using namespace dj;

TEST(ValueHelpers, XToYUsingPoints)
{
    const QList<QPointF> curve = {{0, 0}, {0.5, 1}, {1, 1}};
    struct Case
    {
        double x;
        double y;
    };
    const Case cases[] = {{0.25, 0.5}, {0.5, 1.0}, {0.75, 1.0}, {0.0, 0.0}, {2.0, 2.0}, {-0.5, -1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_DOUBLE_EQ(XToYUsingPoints(c.x, curve), c.y);
    }
    EXPECT_EQ(XToYUsingPoints(0.3, {{0, 0}, {1, 5}}), 0.3); // fewer than three points
    EXPECT_EQ(XToYUsingPoints(0.3, {}), 0.3);
    // A vertical step gives the earlier point's y.
    EXPECT_EQ(XToYUsingPoints(0.5, {{0, 0}, {0.5, 0.2}, {0.5, 0.9}, {1, 1}}), 0.0 + 0.2);
}

TEST(ValueHelpers, OptimumBpm)
{
    struct Case
    {
        float deck;
        float master;
        float expected;
    };
    const Case cases[] = {
        {120, 128, 128},
        {70, 128, 64},
        {96, 128, 128},
        {250, 128, 256},
        {128, 128, 128},
        {30, 128, 32},
        {0, 128, 128},
        {120, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deck << " vs " << c.master);
        EXPECT_FLOAT_EQ(getOptimumBPM(c.deck, c.master), c.expected);
    }
}

TEST(ValueHelpers, EnergyAndDanceability)
{
    EXPECT_FLOAT_EQ(getDanceabilityFromEnergy(1), 0.9588263f);
    EXPECT_FLOAT_EQ(getDanceabilityFromEnergy(6), 1.7869912f);
    EXPECT_EQ(getDanceabilityFromEnergy(7), 0.0f);
    EXPECT_EQ(getDanceabilityFromEnergy(0), 0.0f);
    EXPECT_EQ(getEnergyFromDanceability(0.0f), 0);
    EXPECT_EQ(getEnergyFromDanceability(1.0f), 2);
    EXPECT_EQ(getEnergyFromDanceability(1.5f), 4);
    EXPECT_EQ(getEnergyFromDanceability(2.0f), 6);
    EXPECT_EQ(getEnergyFromDanceability(0.5f), 1);
    for (int level = 1; level <= 6; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(getEnergyFromDanceability(getDanceabilityFromEnergy(level)), level);
    }
}

TEST(ValueHelpers, ValueToPrecision)
{
    EXPECT_EQ(getValueToPrecision(1.005, 2, false, 3), "1.01");
    EXPECT_EQ(getValueToPrecision(128.0, 1, false, 0), "128.0");
    EXPECT_EQ(getValueToPrecision(127.96, 1, true, 0), "128.0");
    // A tempo text is never shown one step low through binary rounding.
    EXPECT_EQ(getValueToPrecision(0.29, 2, true, 0), "0.29");
    EXPECT_EQ(getValueToPrecision(123.45, 2, true, 3), "123.45");
}

} // namespace
