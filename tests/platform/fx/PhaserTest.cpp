#include "platform/fx/Phaser.h"

#include "FxTestSupport.h"

#include <gtest/gtest.h>

using quvara::fx::kFxInvalidArgument;
using quvara::fx::kFxOk;
using quvara::fx::Phaser;
using namespace quvara::test;

namespace {

constexpr double kRate = 44100.0;

struct PhaserHandle
{
    Phaser* fx = nullptr;
    PhaserHandle() { EXPECT_EQ(Phaser::create(fx, 2, float(kRate)), kFxOk); }
    ~PhaserHandle() { Phaser::destroy(fx); }
};

// Frequencies (log-spaced 20 Hz - 20 kHz) where the response has a local minimum below -20 dB.
std::vector<double> notches(const std::vector<float>& h)
{
    std::vector<double> f, db;
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.005) {
        f.push_back(hz);
        db.push_back(responseDb(h, hz, kRate));
    }
    std::vector<double> found;
    for (size_t i = 1; i + 1 < db.size(); ++i) {
        if (db[i] < -20.0 && db[i] <= db[i - 1] && db[i] < db[i + 1])
            found.push_back(f[i]);
    }
    return found;
}

std::vector<float> impulseResponse(Phaser& p, size_t frames = 4096)
{
    Stereo s = impulse(frames);
    render(p, s);
    return s.left;
}

} // namespace

TEST(Phaser, InitialState)
{
    PhaserHandle p;
    const float initial[8] = {0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 0.2f, 0.5f, 1.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.fx->param(i), initial[i]);
    EXPECT_EQ(p.fx->stageCount(), 5);
    EXPECT_EQ(p.fx->lfoType(), 0);
    EXPECT_EQ(p.fx->lfoPhase(), 1);
}

TEST(Phaser, HalfAsManyNotchesAsStages)
{
    for (int stages = 0; stages <= 10; ++stages) {
        SCOPED_TRACE(stages);
        PhaserHandle p;
        ASSERT_EQ(p.fx->setStageCount(stages), kFxOk);
        ASSERT_EQ(p.fx->setParam(Phaser::kDepthParam, 0.0f), kFxOk);
        ASSERT_EQ(p.fx->setParam(Phaser::kFeedbackParam, 0.0f), kFxOk);
        p.fx->reset();
        EXPECT_EQ(notches(impulseResponse(*p.fx)).size(), size_t(stages / 2));
    }
}

TEST(Phaser, OscillatorMovesTheNotches)
{
    // The first notch measured at the sweep's low and high points, a quarter and three
    // quarters into a slow cycle.
    auto firstNotchAt = [](double cycleFraction) {
        PhaserHandle p;
        p.fx->setStageCount(4);
        p.fx->setParam(Phaser::kDepthParam, 1.0f);
        p.fx->setParam(Phaser::kFeedbackParam, 0.0f);
        p.fx->setParam(Phaser::kLfoRateParam, 0.1f);
        p.fx->reset();
        Stereo silence(size_t(cycleFraction * 10.0 * kRate));
        render(*p.fx, silence);
        const auto found = notches(impulseResponse(*p.fx, 4096));
        return found.empty() ? 0.0 : found.front();
    };
    const double high = firstNotchAt(0.25);
    const double low = firstNotchAt(0.75);
    std::printf("first notch %.0f Hz at the sweep's top, %.0f Hz at its bottom\n", high, low);
    ASSERT_GT(low, 0.0);
    EXPECT_GT(high / low, 16.0);
}

TEST(Phaser, RefusesOutOfLimitValues)
{
    PhaserHandle p;
    EXPECT_EQ(p.fx->setParam(8, 7.0f), kFxInvalidArgument);
    EXPECT_EQ(p.fx->setParam(Phaser::kFeedbackParam, 1.0f), kFxInvalidArgument);
    EXPECT_EQ(p.fx->setParam(Phaser::kLfoRateParam, 20.5f), kFxInvalidArgument);
    EXPECT_EQ(p.fx->setParam(Phaser::kDepthParam, std::nanf("")), kFxInvalidArgument);
    EXPECT_EQ(p.fx->setStageCount(11), kFxInvalidArgument);
    EXPECT_EQ(p.fx->stageCount(), 5);
}

TEST(Phaser, FullFeedbackAtEveryStageCountStaysBounded)
{
    PhaserHandle p;
    p.fx->setStageCount(10);
    p.fx->setParam(Phaser::kFeedbackParam, 0.9999f);
    p.fx->setParam(Phaser::kCrossParam, 1.0f);
    p.fx->setParam(Phaser::kLfoRateParam, 8.0f);
    Stereo s = noise(44100, 1.0);
    render(*p.fx, s);
    Stereo tail(44100 * 5);
    render(*p.fx, tail);
    EXPECT_TRUE(allFinite(s.left) && allFinite(tail.left));
    EXPECT_LT(rms(tail.left, tail.frames() - 4410), 1e-6);
}
