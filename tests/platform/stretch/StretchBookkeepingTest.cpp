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

class StretchBookkeeping : public testing::TestWithParam<StretchBackend>
{
protected:
    std::unique_ptr<CElastiqueV3DirectIf> create()
    {
        CElastiqueV3DirectIf* s = nullptr;
        EXPECT_EQ(CElastiqueV3DirectIf::CreateInstance(s, 2, 0, 44100.0f, 0.1, GetParam()), 0);
        return std::unique_ptr<CElastiqueV3DirectIf>(s);
    }

    // A stretcher with a driver started on `seconds` of a 440 Hz stereo sine.
    void begin(double seconds)
    {
        s = create();
        ASSERT_TRUE(s);
        input = quvara::test::sine(440.0, seconds, 0.5, 44100, 2);
        driver = std::make_unique<StretchDriver>(*s, 2);
        driver->start(input);
    }

    std::unique_ptr<CElastiqueV3DirectIf> s;
    std::vector<float> input;
    std::unique_ptr<StretchDriver> driver;
};

} // namespace

// The consumed figure drives the audible position: it must never run backwards, never pass
// what was fed, and stay within the engine's latency and one block of the output's worth.
TEST_P(StretchBookkeeping, ConsumedInputFollowsTheOutputThroughRatioChanges)
{
    ASSERT_NO_FATAL_FAILURE(begin(60.0));
    const double times[] = {1.0, 1.0 / 1.06, 0.8, 1.5, 1.0 / 1.02, 2.0};
    const float pitches[] = {1.0f, 1.06f, 0.94f, 1.0f, 1.2f, 0.8f};
    double expected = 0.0; // Σ delivered ÷ ratio
    int64_t previous = 0;
    for (int b = 0; b < 200; ++b) {
        const double time = times[(b / 25) % 6];
        float pitch = pitches[(b / 15) % 6];
        ASSERT_EQ(s->setStretchFactor(time, pitch), 0);
        expected += driver->block() / time;
        const int64_t consumed = s->inputFramesConsumed();
        SCOPED_TRACE(testing::Message() << "block " << b);
        EXPECT_GE(consumed, previous);
        EXPECT_LE(consumed, driver->framesFed());
        EXPECT_EQ(s->position(), consumed - driver->framesFed());
        // Rubber Band's start pad and delay are compensated, so the latency left is the
        // look-ahead the engine holds back, well under 4096 frames.
        EXPECT_LE(std::fabs(static_cast<double>(consumed) - expected), 4096.0 + s->maxFramesPerCall());
        previous = consumed;
    }
    EXPECT_GT(previous, 150 * 512);
}

TEST_P(StretchBookkeeping, ResetZeroesEveryCounter)
{
    ASSERT_NO_FATAL_FAILURE(begin(2.0));
    for (int b = 0; b < 20; ++b) {
        driver->block();
    }
    std::vector<float> l(4096), r(4096);
    const float* in[2] = {l.data(), r.data()};
    ASSERT_EQ(s->processData(in, 2048), 0);
    ASSERT_GT(s->processStepCount(), 0);
    ASSERT_GT(s->inputFramesConsumed(), 0);

    ASSERT_EQ(s->reset(), 0);
    EXPECT_EQ(s->inputFramesConsumed(), 0);
    EXPECT_EQ(s->position(), 0);
    EXPECT_EQ(s->processStepCount(), 0);
    std::vector<float> ol(65536), orr(65536);
    float* out[2] = {ol.data(), orr.data()};
    EXPECT_EQ(s->fetchProcessedData(out), 0) << "nothing left from before the reset";

    // And it starts over cleanly: the same audio gives the same output as a fresh start.
    StretchDriver again(*s, 2);
    again.start(input);
    again.finish();
    auto fresh = create();
    StretchDriver reference(*fresh, 2);
    reference.start(input);
    reference.finish();
    EXPECT_EQ(again.output(), reference.output());
}

TEST_P(StretchBookkeeping, FlushDeliversTheTailOnceAndOnlyResetFollows)
{
    ASSERT_NO_FATAL_FAILURE(begin(1.0));
    driver->finish();
    EXPECT_NEAR(static_cast<double>(driver->framesOut()), 44100.0, 4096.0);
    EXPECT_LE(s->inputFramesConsumed(), driver->framesFed());
    std::vector<float> l(65536), r(65536);
    float* out[2] = {l.data(), r.data()};
    const float* in[2] = {l.data(), r.data()};
    EXPECT_EQ(s->flush(out), 0);
    EXPECT_EQ(s->processData(in, 128), CElastiqueV3DirectIf::kInvalidArguments);
    EXPECT_EQ(s->reset(), 0);
    EXPECT_EQ(s->processData(in, 128), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, StretchBookkeeping,
    testing::Values(StretchBackend::RubberBand, StretchBackend::Reference),
    [](const auto& info) { return info.param == StretchBackend::RubberBand ? "RubberBand" : "Reference"; });
