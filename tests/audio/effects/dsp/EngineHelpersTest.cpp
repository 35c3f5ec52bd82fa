#include "audio/effects/dsp/EngineHelpers.h"

#include "core/AudioProperty.h"
#include "core/AudioRecords.h"

#include <gtest/gtest.h>

using namespace dj::audio;

TEST(EngineHelpers, AdaptBpmFoldsIntoTheChosenRange)
{
    struct Case
    {
        double bpm;
        int range;
        double expected;
    };
    for (Case c : {Case {200, 2, 100}, Case {30, 2, 120}, Case {0, 2, 0}, Case {140, 5, 140}, Case {300, 0, 300},
             Case {-5, 3, -5}, Case {50, 9, 50}}) {
        SCOPED_TRACE(c.bpm);
        EXPECT_DOUBLE_EQ(adaptBPMtoRange(c.bpm, c.range), c.expected);
    }
}

TEST(EngineHelpers, WaveInterpolatorIsExactOnConstantsAndBetweenTheMiddleSamples)
{
    const float flat[6] = {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f};
    for (float x : {0.0f, 0.25f, 0.5f, 1.0f})
        EXPECT_NEAR(wave_interpolator(x, flat), 0.3f, 1e-6f);
    // A straight line is followed closely between y[2] and y[3].
    const float ramp[6] = {0, 1, 2, 3, 4, 5};
    EXPECT_NEAR(wave_interpolator(0.0f, ramp), 2.0f, 0.01f);
    EXPECT_NEAR(wave_interpolator(0.5f, ramp), 2.5f, 0.01f);
    EXPECT_NEAR(wave_interpolator(1.0f, ramp), 3.0f, 0.01f);
}

TEST(EngineHelpers, VectorInterpolatorGivesTheScalarResultInEveryLane)
{
    // The drift correction interpolates two stereo frames at once; each lane must be the
    // scalar interpolator to the bit.
    const float samples[2][6] = {{0.1f, -0.7f, 0.93f, 0.25f, -1.0f, 0.004f}, {-0.3f, 0.5f, 0.6f, -0.2f, 0.8f, 1e-7f}};
    for (float x0 : {0.0f, 0.1234567f, 0.5f, 0.9999f}) {
        const float x1 = 1.0f - x0;
        WaveDouble4 y[6];
        for (int k = 0; k < 6; ++k)
            y[k] = WaveDouble4 {samples[0][k], samples[1][k], samples[1][k], samples[0][k]};
        const WaveFloat4 got = waveInterpolate<WaveDouble4, WaveFloat4, WaveFloat4>(WaveFloat4 {x0, x0, x1, x1}, y);
        const float expected[4] = {wave_interpolator(x0, samples[0]), wave_interpolator(x0, samples[1]),
            wave_interpolator(x1, samples[1]), wave_interpolator(x1, samples[0])};
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(got[lane], expected[lane]) << x0 << " lane " << lane;
    }
}

TEST(EngineHelpers, PropVariantCarriesTheUiValueOrThePendingTakeover)
{
    AudioProperty p(-1, 1, 0);
    p.value = 0.5;
    dj::AudioProp prop = audio_prop_variant(p, true, true).value<dj::AudioProp>();
    EXPECT_FALSE(prop.uiValueSet);
    EXPECT_DOUBLE_EQ(prop.uiValue, dj::AudioValue2UIValue(0.5, -1, 1, 0));
    EXPECT_DOUBLE_EQ(prop.value, 0.5);
    EXPECT_TRUE(prop.flag);

    p.lastUIValue = 1234;
    prop = audio_prop_variant(p, false, false).value<dj::AudioProp>();
    EXPECT_TRUE(prop.uiValueSet);
    EXPECT_DOUBLE_EQ(prop.uiValue, 1234);
}
