#include "audio/deck/TimecodeReader.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;

// Runs `blocks` blocks of a carrier through a reader and returns the last block's speeds.
// rightLagQuarter: the right channel is a quarter period behind the left (+1) or ahead (-1).
std::vector<float> readCarrier(
    TimecodeReader::VinylType type, double frequency, double amplitude, int rightLagQuarter, int blocks = 200)
{
    TimecodeReader reader;
    reader.prepareToPlay(kRate, kBlock);
    reader.setType(type);
    std::vector<float> left(kBlock), right(kBlock);
    const double w = 2.0 * M_PI * frequency / kRate;
    long n = 0;
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < kBlock; ++i, ++n) {
            left[size_t(i)] = float(amplitude * std::sin(w * double(n)));
            right[size_t(i)] = float(amplitude * std::sin(w * double(n) - rightLagQuarter * M_PI / 2.0));
        }
        float* channels[] = {left.data(), right.data()};
        reader.processBlock(channels, kBlock);
    }
    return reader.getFreqArray();
}

TEST(TimecodeReaderTest, SpeedAndDirectionFollowTheCarrier)
{
    struct Case
    {
        const char* name;
        TimecodeReader::VinylType type;
        double frequency;
        double amplitude;
        int lag;
        float expected;
        float tolerance;
    };
    const Case cases[] = {
        {"nominal forward", TimecodeReader::Type1, 1225.0, 0.5, +1, 1.0f, 0.0f},
        {"phase reversed", TimecodeReader::Type1, 1225.0, 0.5, -1, -1.0f, 0.0f},
        {"below -30 dB", TimecodeReader::Type1, 1225.0, 0.01, +1, 0.0f, 0.0f},
        {"faster record", TimecodeReader::Type1, 1225.0 * 1.5, 0.5, +1, 1.5f, 0.075f},
        {"negative carrier flips the sense", TimecodeReader::Type2, 2000.0, 0.5, +1, -1.0f, 1e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> speeds = readCarrier(c.type, c.frequency, c.amplitude, c.lag);
        ASSERT_EQ(speeds.size(), size_t(kBlock));
        for (float s : speeds)
            EXPECT_NEAR(s, c.expected, c.tolerance + 1e-6f);
    }
}

TEST(TimecodeReaderTest, BlocksAreLeftAloneWithoutTypeOrPreparation)
{
    TimecodeReader unprepared;
    unprepared.setType(TimecodeReader::Type1);
    std::vector<float> left(64, 0.25f), right(64, -0.25f);
    float* channels[] = {left.data(), right.data()};
    unprepared.processBlock(channels, 64);
    EXPECT_EQ(left[10], 0.25f);
    EXPECT_TRUE(unprepared.getFreqArray().empty());

    TimecodeReader off;
    off.prepareToPlay(kRate, 64);
    off.setType(TimecodeReader::None);
    off.processBlock(channels, 64);
    EXPECT_EQ(right[10], -0.25f);
}

TEST(TimecodeReaderTest, CarrierTable)
{
    EXPECT_EQ(TimecodeReader::carrierFor(1), 1225.0f);
    EXPECT_EQ(TimecodeReader::carrierFor(5), -1000.0f);
    EXPECT_EQ(TimecodeReader::carrierFor(7), 3000.0f);
    EXPECT_EQ(TimecodeReader::carrierFor(8), 0.0f);
}

TEST(TurntableFilterTest, LowPassPassesDcAndBandPassIsUnityAtCentre)
{
    TurntableFilter lowPass;
    lowPass.makeLowPass(kRate, 1000.0f, 0.70710677f);
    std::vector<float> dc(4000, 1.0f);
    lowPass.processSamples(dc.data(), int(dc.size()));
    EXPECT_NEAR(dc.back(), 1.0f, 1e-4f);

    TurntableFilter bandPass;
    bandPass.makeBandPass(kRate, 1225.0f, 0.70710677f);
    std::vector<float> tone(8820);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(std::sin(2.0 * M_PI * 1225.0 * double(i) / kRate));
    bandPass.processSamples(tone.data(), int(tone.size()));
    float peak = 0.0f;
    for (size_t i = tone.size() / 2; i < tone.size(); ++i)
        peak = std::max(peak, std::fabs(tone[i]));
    EXPECT_NEAR(peak, 1.0f, 0.01f);
}

} // namespace
