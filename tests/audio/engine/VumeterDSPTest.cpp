#include "audio/engine/VumeterDSP.h"

#include "EngineTestSupport.h"

#include <algorithm>
#include <cmath>

using namespace dj::audio;
using namespace quvara::engine::test;

namespace {
class VumeterDSPTest : public OutputTest
{
};
} // namespace

// The meter holds each side's peak and lets it fall by exp(-1 / (rate x 0.3 s)) a frame. It
// reads the same whether a block is metered frame by frame or in chunks, at any block length
// and on the two channels it was placed on.
TEST_F(VumeterDSPTest, FollowsPeaksAndFallsFrameByFrame)
{
    struct Case
    {
        int channels;
        int first;
    };
    const Case cases[] = {{2, 0}, {4, 2}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels from " << c.first);
        // Bursts every 3000 frames that fall away, different on each channel.
        auto sample = [](int64_t frame, int channel) {
            const double burst = std::exp(-double(frame % 3000) / 200.0);
            return float(burst * (0.9 - 0.2 * channel) * std::sin(0.07 * double(frame) + channel));
        };
        FunctionSource source {sample, c.channels};
        const HSTREAM stream = source.create();
        VumeterDSP meter;
        meter.SetDSP(stream, c.first, 0);
        ASSERT_TRUE(meter.isInstalled());

        const float release = float(std::exp(-1.0 / (kRate * 0.3)));
        const int second = std::min(c.first + 1, c.channels - 1);
        float left = 0.0f;
        float right = 0.0f;
        int64_t frame = 0;
        std::vector<float> block;
        for (int length : {333, 512, 1, 7, 2048, 1000, 4096, 9}) {
            block.resize(size_t(length) * size_t(c.channels));
            ASSERT_EQ(BASS_ChannelGetData(stream, block.data(), DWORD(block.size() * sizeof(float))),
                DWORD(block.size() * sizeof(float)));
            for (int i = 0; i < length; ++i, ++frame) {
                left = std::max(std::fabs(sample(frame, c.first)), left * release);
                right = std::max(std::fabs(sample(frame, second)), right * release);
            }
            // The frame-by-frame fall rounds at every frame; within 1e-4 (0.001 dB) is the same.
            float measuredLeft = -1.0f;
            float measuredRight = -1.0f;
            meter.GetCurrentOutputLevel(measuredLeft, measuredRight);
            EXPECT_NEAR(measuredLeft, left, 1e-4f * left + 1e-9f) << "after frame " << frame;
            EXPECT_NEAR(measuredRight, right, 1e-4f * right + 1e-9f) << "after frame " << frame;
        }
        meter.RemoveDSP();
        BASS_StreamFree(stream);
    }
}
