#include "audio/effects/zpeffects/MFilterDynamics.h"

#include "EffectsTestSupport.h"

#include <gtest/gtest.h>

using dj::audio::MFilterDynamics;

namespace {

// Steady-state RMS in dB of a sine with the given RMS level through the filter.
double settledRmsDb(MFilterDynamics& f, double rmsLevel)
{
    const int n = 44100;
    std::vector<float> l(n), r(n);
    for (int i = 0; i < n; ++i)
        l[i] = r[i] = float(rmsLevel * std::sqrt(2.0) * std::sin(2 * std::numbers::pi * 1000 * i / 44100.0));
    float* ch[2] = {l.data(), r.data()};
    f.Process(ch, ch, n);
    double s = 0;
    for (int i = n / 2; i < n; ++i)
        s += double(l[i]) * l[i];
    return 10 * std::log10(s / (n / 2));
}

} // namespace

TEST(MFilterDynamics, StaticCurvesOfCompressorAndLimiter)
{
    struct Case
    {
        const char* name;
        int mode;
        float threshold;
        float ratio;
        float gain;
        double level;
        double expectDb;
    };
    const Case cases[] = {
        {"initial settings pass", 0, -10, 1, 0, 1.0, 0.0},
        {"compressor 4:1", 0, -20, 4, 0, 1.0, -15.0},
        {"limiter", 1, -20, 4, 0, 1.0, -20.0},
        {"gate mode limits too", 3, -20, 1, 0, 1.0, -20.0},
        {"below threshold: make-up only", 0, -20, 4, 6, 0.01, -40.0 + 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MFilterDynamics f(44100, 2);
        f.SetMode(c.mode);
        f.SetParam(0, c.threshold);
        f.SetParam(1, c.ratio);
        f.SetParam(3, 0.05f);
        f.SetParam(4, c.gain);
        EXPECT_NEAR(settledRmsDb(f, c.level), c.expectDb, 0.6);
    }
}

TEST(MFilterDynamics, LoudMaterialThenSilenceNeverTurnsIntoNaN)
{
    MFilterDynamics f(44100, 2);
    f.SetParam(0, -30);
    f.SetParam(1, 4);
    std::vector<float> l(4096), r(4096);
    // Loud values of very different size, then digital silence: the running sum of squares
    // drifts below zero in single precision unless it is held at zero.
    for (int block = 0; block < 50; ++block) {
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = block % 2 == 0 ? float((i % 7) * 1000.0 + 0.001 * double(i)) : 0.0f;
        float* ch[2] = {l.data(), r.data()};
        f.Process(ch, ch, int(l.size()));
        for (float v : l)
            ASSERT_TRUE(std::isfinite(v));
    }
    std::vector<float> quiet(512, 0.25f), quietR(512, 0.25f);
    float* ch[2] = {quiet.data(), quietR.data()};
    f.Process(ch, ch, 512);
    EXPECT_TRUE(std::isfinite(quiet.back()));
    EXPECT_GT(quiet.back(), 0.0f);
}

TEST(MFilterDynamics, ExtremeValuesFromAFileStayFinite)
{
    MFilterDynamics f(44100, 2);
    f.SetParam(4, 1e30f);
    f.SetParam(0, -1e30f);
    f.SetParam(1, 0.0f);
    std::vector<float> l(256, 0.5f), r(256, 0.5f);
    float* ch[2] = {l.data(), r.data()};
    f.Process(ch, ch, 256);
    for (float v : l)
        ASSERT_TRUE(std::isfinite(v));
}
