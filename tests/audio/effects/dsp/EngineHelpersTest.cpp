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
