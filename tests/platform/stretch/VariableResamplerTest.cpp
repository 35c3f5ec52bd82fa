#include "platform/stretch/VariableResampler.h"

#include "support/WavFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using quvara::stretch::VariableResampler;

namespace {

// Resamples a mono signal in blocks of `block` frames at a fixed step.
std::vector<float> resample(const std::vector<float>& in, double step, int block)
{
    VariableResampler r(1, block);
    std::vector<float> out;
    std::vector<float> buffer(static_cast<size_t>(VariableResampler::maxOutputFrames(block)));
    float* outPlanes[1] = {buffer.data()};
    for (size_t at = 0; at < in.size(); at += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), in.size() - at));
        const float* inPlanes[1] = {in.data() + at};
        const int got = r.process(inPlanes, n, step, outPlanes, static_cast<int>(buffer.size()));
        EXPECT_GE(got, 0);
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    const int got = r.flush(step, outPlanes, static_cast<int>(buffer.size()));
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    return out;
}

} // namespace

TEST(VariableResampler, StepOnePassesTheSignalThroughUntouched)
{
    const auto in = quvara::test::sine(1000.0, 0.5, 0.7, 44100, 1);
    EXPECT_EQ(resample(in, 1.0, 512), in);
}

TEST(VariableResampler, StepScalesFrequencyAndLength)
{
    const auto in = quvara::test::sine(1000.0, 2.0, 0.5, 44100, 1);
    for (double step : {0.25, 0.5, 1.0 / 1.06, 1.06, 1.5, 4.0}) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const auto out = resample(in, step, 512);
        EXPECT_NEAR(static_cast<double>(out.size()), in.size() / step, 2.0);
        const std::vector<float> middle(
            out.begin() + static_cast<long>(out.size() / 10), out.end() - static_cast<long>(out.size() / 10));
        EXPECT_NEAR(quvara::test::zeroCrossingFrequency(middle, 1, 0, 44100), 1000.0 * step, 1.0);
        EXPECT_NEAR(quvara::test::rms(middle, 1, 0), 0.5 / std::sqrt(2.0), 0.01);
    }
}

TEST(VariableResampler, RaisingThePitchDoesNotAlias)
{
    // 15 kHz read twice as fast would fold back to 14.1 kHz; it must be filtered away instead.
    const auto in = quvara::test::sine(15000.0, 1.0, 0.5, 44100, 1);
    const auto out = resample(in, 2.0, 512);
    const std::vector<float> middle(out.begin() + 2000, out.end() - 2000);
    EXPECT_LT(20.0 * std::log10(quvara::test::rms(middle, 1, 0) / (0.5 / std::sqrt(2.0))), -60.0);
}

TEST(VariableResampler, BlockSizeDoesNotChangeTheOutput)
{
    const auto in = quvara::test::sine(3000.0, 0.5, 0.5, 44100, 1);
    const auto whole = resample(in, 1.37, 4096);
    EXPECT_EQ(resample(in, 1.37, 97), whole);
    EXPECT_EQ(resample(in, 1.37, 1), whole);
}
