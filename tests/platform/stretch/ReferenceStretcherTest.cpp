#include "platform/stretch/ReferenceStretcher.h"

#include "StretchDriver.h"
#include "platform/stretch/CElastiqueV3DirectIf.h"
#include "support/WavFixture.h"

#include <cmath>
#include <gtest/gtest.h>

using quvara::stretch::ReferenceStretcher;
using quvara::test::StretchDriver;

// Output frame k is the input at k ÷ time ratio, and the consumed figure is exact.
TEST(ReferenceStretcher, OutputAndPositionsAreExact)
{
    std::vector<float> ramp(2 * 20000);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<float>(i / 2) * (i % 2 == 0 ? 1e-4f : -1e-4f);
    }
    for (double time : {1.0, 2.0, 0.5, 1.0 / 1.06}) {
        SCOPED_TRACE(testing::Message() << "time " << time);
        ReferenceStretcher s(2, 0.1);
        float pitch = 3.0f; // ignored
        ASSERT_EQ(s.setStretchFactor(time, pitch), 0);
        StretchDriver driver(s, 2);
        driver.start(ramp);
        int64_t delivered = 0;
        for (int b = 0; b < 10; ++b) {
            delivered += driver.block();
            EXPECT_EQ(s.inputFramesConsumed(), static_cast<int64_t>(std::floor(delivered * (1.0 / time))));
            EXPECT_EQ(s.position(), s.inputFramesConsumed() - driver.framesFed());
            EXPECT_LE(driver.framesFed() - s.inputFramesConsumed(),
                ReferenceStretcher::kLookahead + 2 + ReferenceStretcher::kBlockFrames);
        }
        driver.finish();
        const auto& out = driver.output();
        EXPECT_NEAR(static_cast<double>(out.size() / 2), 20000.0 * time, 1.0);
        for (size_t k = 0; k + 1 < out.size() / 2; k += 97) {
            const double at = static_cast<double>(k) / time;
            ASSERT_NEAR(out[2 * k], at * 1e-4, 1e-5) << "frame " << k;
            ASSERT_NEAR(out[2 * k + 1], -at * 1e-4, 1e-5) << "frame " << k;
        }
    }
}

TEST(ReferenceStretcher, BlocksAreWorkedOffInSteps)
{
    ReferenceStretcher s(1, 0.1);
    std::vector<float> in(4096, 0.25f), out(65536);
    const float* inPlanes[1] = {in.data()};
    float* outPlanes[1] = {out.data()};
    s.processFirstBlock(inPlanes, 1024, outPlanes);
    ASSERT_EQ(s.processData(inPlanes, 1300), 0);
    EXPECT_EQ(s.processStepCount(), 3);
    EXPECT_EQ(s.processStep(), 0);
    EXPECT_EQ(s.processStepCount(), 2);
    // A fetch works off what is left.
    EXPECT_GT(s.fetchProcessedData(outPlanes), 0);
    EXPECT_EQ(s.processStepCount(), 0);
}
