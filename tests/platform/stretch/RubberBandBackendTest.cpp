#include "StretchDriver.h"
#include "platform/stretch/CElastiqueV3DirectIf.h"
#include "support/WavFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using quvara::stretch::CElastiqueV3DirectIf;
using quvara::stretch::StretchBackend;
using quvara::test::StretchDriver;

namespace {

constexpr int kRate = 44100;

std::unique_ptr<CElastiqueV3DirectIf> engine(double time, float pitch)
{
    CElastiqueV3DirectIf* s = nullptr;
    EXPECT_EQ(
        CElastiqueV3DirectIf::CreateInstance(s, 2, 0, static_cast<float>(kRate), 0.1, StretchBackend::RubberBand), 0);
    if (s != nullptr) {
        EXPECT_EQ(s->setStretchFactor(time, pitch), 0);
    }
    return std::unique_ptr<CElastiqueV3DirectIf>(s);
}

struct Conformance
{
    const char* name;
    double time;
    double pitch;
    double seconds; // expected length
    double lengthTolerance; // seconds
    double frequency; // expected
    double frequencyTolerance;
};

void PrintTo(const Conformance& c, std::ostream* os)
{
    *os << c.name;
}

class RubberBandConformance : public testing::TestWithParam<Conformance>
{
};

} // namespace

// 10 s of a 440 Hz stereo sine through the deck's calling sequence.
TEST_P(RubberBandConformance, LengthAndFrequency)
{
    const Conformance& c = GetParam();
    const auto input = quvara::test::sine(440.0, 10.0, 0.5, kRate, 2);
    auto s = engine(c.time, static_cast<float>(c.pitch));
    ASSERT_TRUE(s);
    StretchDriver driver(*s, 2);
    driver.start(input);
    driver.finish();

    EXPECT_NEAR(static_cast<double>(driver.framesOut()) / kRate, c.seconds, c.lengthTolerance);
    // Measure away from the ends, on both channels.
    const auto& out = driver.output();
    const size_t frames = out.size() / 2;
    const std::vector<float> middle(
        out.begin() + static_cast<long>(frames / 10) * 2, out.begin() + static_cast<long>(frames * 9 / 10) * 2);
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_NEAR(quvara::test::zeroCrossingFrequency(middle, 2, channel, kRate), c.frequency, c.frequencyTolerance)
            << "channel " << channel;
        EXPECT_NEAR(quvara::test::rms(middle, 2, channel), 0.5 / std::sqrt(2.0), 0.05) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RubberBandConformance,
    testing::Values(Conformance {"identity", 1.0, 1.0, 10.0, 4096.0 / kRate, 440.0, 0.5},
        Conformance {"stretch", 2.0, 1.0, 20.0, 0.2, 440.0, 1.0},
        Conformance {"compress", 0.5, 1.0, 5.0, 0.05, 440.0, 1.0},
        Conformance {"keyShift", 1.0, 1.122462048309373, 10.0, 0.1, 493.88, 2.0},
        Conformance {"varispeed", 1.0 / 1.08, 1.08, 9.259, 0.0926, 475.2, 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

// A single click must come out where its input frame maps to: the start pad and start delay
// are compensated, so beat grids don't shift: over the tempo and key range of everyday
// mixing, through the pitch path too. (Further from ratio 1 the engine smears a click over
// its window and its delay drifts by tens of frames, which it does not report.)
TEST(RubberBandBackend, ClickKeepsItsPosition)
{
    struct Case
    {
        double time;
        float pitch;
    };
    const Case cases[]
        = {{1.0, 1.0f}, {1.0, 1.06f}, {1.0, 0.94f}, {1.0 / 1.06, 1.0f}, {1.0 / 1.06, 1.06f}, {1.08, 1.0f}};
    std::vector<float> input(2 * 30000, 0.0f);
    input[2 * 10000] = input[2 * 10000 + 1] = 0.9f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << ", pitch " << c.pitch);
        auto s = engine(c.time, c.pitch);
        ASSERT_TRUE(s);
        StretchDriver driver(*s, 2);
        driver.start(input);
        driver.finish();
        const auto& out = driver.output();
        size_t loudest = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            if (std::fabs(out[i]) > std::fabs(out[loudest])) {
                loudest = i;
            }
        }
        EXPECT_NEAR(static_cast<double>(loudest / 2), 10000.0 * c.time, 64.0);
    }
}

// At tempo 1 and pitch 1 the engine is bypassed: the audio comes out bit for bit.
TEST(RubberBandBackend, IdentityIsBitTransparent)
{
    const auto input = quvara::test::sine(440.0, 2.0, 0.5, kRate, 2);
    auto s = engine(1.0, 1.0f);
    ASSERT_TRUE(s);
    StretchDriver driver(*s, 2);
    driver.start(input);
    driver.finish();
    EXPECT_EQ(driver.output(), input);
}

namespace {
// Plays `input` at tempo and pitch 1 until `handOver` frames are out, then at the given
// ratios to the end.
std::vector<float> playThenChange(const std::vector<float>& input, int64_t handOver, double time, float pitch)
{
    auto s = engine(1.0, 1.0f);
    EXPECT_TRUE(s);
    StretchDriver driver(*s, 2);
    driver.start(input);
    while (driver.framesOut() < handOver) {
        driver.block();
    }
    EXPECT_EQ(s->setStretchFactor(time, pitch), 0);
    driver.finish();
    return driver.output();
}
} // namespace

// Leaving the bypass hands over to the engine warm: no gap, no click, no fade, and the
// positions carry on.
TEST(RubberBandBackend, HandOverFromIdentityIsSeamless)
{
    struct Case
    {
        double time;
        float pitch;
    };
    const Case cases[] = {{1.0 / 1.06, 1.0f}, {1.0 / 1.06, 1.06f}, {1.0, 1.0594631f}};
    const auto input = quvara::test::sine(440.0, 2.0, 0.5, kRate, 2);
    std::vector<float> clickInput(2 * 60000, 0.0f);
    clickInput[2 * 40000] = clickInput[2 * 40000 + 1] = 0.9f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << ", pitch " << c.pitch);
        const auto out = playThenChange(input, 22050, c.time, c.pitch);
        // A 0.5 sine at 440 Hz moves at most 0.031 per frame; a gap or a jump moves more.
        float jump = 0.0f;
        for (size_t i = 2; i < out.size() - 2 * 4096; i += 2) {
            jump = std::max(jump, std::fabs(out[i] - out[i - 2]));
        }
        EXPECT_LT(jump, 0.045f);
        // Level in 5 ms windows across the hand-over stays within 1 dB.
        for (size_t w = 20000; w < 26000; w += 220) {
            const std::vector<float> window(
                out.begin() + static_cast<long>(2 * w), out.begin() + static_cast<long>(2 * (w + 220)));
            const double level = 20.0 * std::log10(quvara::test::rms(window, 2, 0) / (0.5 / std::sqrt(2.0)));
            EXPECT_NEAR(level, 0.0, 1.0) << "window at " << w;
        }
        const std::vector<float> after(out.begin() + 2 * 30000, out.begin() + 2 * 70000);
        EXPECT_NEAR(quvara::test::zeroCrossingFrequency(after, 2, 0, kRate), 440.0 * c.pitch, 1.5);

        const auto clicks = playThenChange(clickInput, 22050, c.time, c.pitch);
        size_t loudest = 0;
        for (size_t i = 0; i < clicks.size(); i += 2) {
            if (std::fabs(clicks[i]) > std::fabs(clicks[loudest])) {
                loudest = i;
            }
        }
        const int64_t handedOver = 22050 + 4096; // at most one block past the mark
        const double lo = 22050 + (40000 - handedOver) * c.time + (handedOver - 22050);
        const double hi = 22050 + (40000 - 22050) * c.time;
        EXPECT_GE(static_cast<double>(loudest / 2), std::min(lo, hi) - 64);
        EXPECT_LE(static_cast<double>(loudest / 2), std::max(lo, hi) + 64);
    }
}
