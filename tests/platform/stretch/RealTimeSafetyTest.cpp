#include "AllocationCounter.h"
#include "StretchDriver.h"
#include "platform/stretch/CElastiqueV3DirectIf.h"
#include "support/WavFixture.h"

#include <gtest/gtest.h>
#include <memory>

using quvara::stretch::CElastiqueV3DirectIf;
using quvara::stretch::StretchBackend;
using quvara::test::AllocationCounter;
using quvara::test::StretchDriver;

namespace {
class StretchRealTime : public testing::TestWithParam<StretchBackend>
{
};
} // namespace

TEST(StretchRealTime, CounterSeesAllocations)
{
    AllocationCounter counter;
    auto p = std::make_unique<std::vector<float>>(1000);
    EXPECT_GT(counter.count(), 0);
}

// The audio thread's whole repertoire — blocks, steps, fetches, tempo and pitch changes over
// the full range, seeks (reset and first block), playing at tempo 1 and leaving it, and a stop
// (tail) — after warm-up, with not a single heap allocation.
TEST_P(StretchRealTime, RenderingNeverAllocates)
{
    CElastiqueV3DirectIf* raw = nullptr;
    ASSERT_EQ(CElastiqueV3DirectIf::CreateInstance(raw, 2, 0, 44100.0f, 0.1, GetParam()), 0);
    std::unique_ptr<CElastiqueV3DirectIf> s(raw);
    const auto input = quvara::test::sine(440.0, 60.0, 0.5, 44100, 2);
    StretchDriver driver(*s, 2);
    driver.start(input);
    float pitch = 1.0f;
    s->setStretchFactor(1.0 / 1.06, pitch);
    for (int b = 0; b < 50; ++b) {
        driver.block(false);
    }

    std::vector<float> l(65536), r(65536);
    float* out[2] = {l.data(), r.data()};
    const double times[] = {1.0 / 1.06, 0.1, 10.0, 0.93, 1.0, 2.5, 0.4};
    const float pitches[] = {1.0f, 1.06f, 0.25f, 4.0f, 0.8123f, 1.3377f, 0.5511f, 0.9713f};
    long allocations = 0;
    {
        AllocationCounter counter;
        for (int b = 0; b < 1000; ++b) {
            if (b % 7 == 0) {
                float p = pitches[(b / 7) % 8];
                s->setStretchFactor(times[(b / 11) % 7], p);
            }
            if (b % 250 == 249) {
                while (s->flush(out, 100) > 0) { }
                float one = 1.0f;
                s->setStretchFactor(1.0, one);
                driver.start(input); // a seek at tempo 1: reset, a first block, later a hand-over
            }
            driver.block(false);
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, StretchRealTime,
    testing::Values(StretchBackend::RubberBand, StretchBackend::Reference),
    [](const auto& info) { return info.param == StretchBackend::RubberBand ? "RubberBand" : "Reference"; });
