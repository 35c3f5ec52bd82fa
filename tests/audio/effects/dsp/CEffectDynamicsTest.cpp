#include "audio/effects/dsp/CEffectDynamics.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

std::vector<float> stereoSine(double amplitude, double seconds, double hz = 440.0, double rate = 44100.0)
{
    std::vector<float> v(size_t(seconds * rate) * 2);
    for (size_t i = 0; i < v.size() / 2; ++i)
        v[2 * i] = v[2 * i + 1] = float(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return v;
}

float peak(const std::vector<float>& v, size_t fromFrame)
{
    float p = 0;
    for (size_t i = fromFrame * 2; i < v.size(); ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}

void run(CEffectDynamics& fx, std::vector<float>& v)
{
    fx.process(reinterpret_cast<float(*)[2]>(v.data()), int(v.size() / 2), 0.0f);
}

} // namespace

TEST(CEffectDynamics, FastDbApproximatesTwentyLog10)
{
    for (float x : {0.001f, 0.1f, 0.5f, 1.0f, 3.0f}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(CEffectDynamics::fastDb(x), 20 * std::log10(x), 0.2 + std::fabs(20 * std::log10(x)) * 0.005);
    }
    EXPECT_EQ(CEffectDynamics::dbToLinear(-400), 0.0f);
}

TEST(CEffectDynamics, StoppedProcessorLeavesFramesAlone)
{
    CEffectDynamics fx(nullptr, 44100);
    auto v = stereoSine(0.5, 0.01);
    const auto before = v;
    run(fx, v);
    EXPECT_EQ(v, before);
    fx.start();
    fx.stop();
    run(fx, v);
    EXPECT_EQ(v, before);
}

TEST(CEffectDynamics, AgcBringsALoudSignalTowardsTheTargetAndReleasesAfterSilence)
{
    CEffectDynamics fx(nullptr, 44100);
    fx.setparam(CEffectDynamics::kFallTime, 50);
    fx.setparam(CEffectDynamics::kRiseTime, 50);
    fx.start();
    auto loud = stereoSine(0.9, 1.0);
    run(fx, loud);
    EXPECT_LT(fx.currentGain(), 0.5); // pulled down towards the -12 dB target
    EXPECT_LT(peak(loud, 30000), 0.6);

    // Below the threshold for more than four seconds the aim returns to 1.
    std::vector<float> quiet(size_t(44100 * 4.5) * 2, 0.0f);
    run(fx, quiet);
    EXPECT_NEAR(fx.currentGain(), 1.0, 0.01);
}

TEST(CEffectDynamics, LimiterPresetCatchesPeaksAtTheCeiling)
{
    CEffectDynamics fx(nullptr, 44100);
    fx.setparam(CEffectDynamics::kPreset, CEffectDynamics::kPresetLimiter);
    fx.start();
    auto v = stereoSine(1.0, 0.5);
    run(fx, v);
    // Threshold -1.5 dB with a very high ratio: peaks settle close to -1.5 dBFS.
    EXPECT_LT(20 * std::log10(peak(v, 4410)), -1.0);
    EXPECT_GT(20 * std::log10(peak(v, 4410)), -3.0);
}

TEST(CEffectDynamics, ZeroTimesAndExtremeLevelsStayFinite)
{
    CEffectDynamics fx(nullptr, 44100);
    fx.setparam(CEffectDynamics::kInputGain, 100000);
    fx.setparam(CEffectDynamics::kTargetLevel, 100000);
    fx.setparam(CEffectDynamics::kFallTime, 0);
    fx.setparam(CEffectDynamics::kRiseTime, 0);
    fx.start();
    auto v = stereoSine(0.9, 0.2);
    run(fx, v);
    for (float s : v)
        ASSERT_TRUE(std::isfinite(s));
    EXPECT_GT(fx.currentGain(), 0.0);
}
