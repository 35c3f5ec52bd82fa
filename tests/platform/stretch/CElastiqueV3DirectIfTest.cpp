#include "platform/stretch/CElastiqueV3DirectIf.h"

#include "StretchDriver.h"
#include "support/WavFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using quvara::stretch::CElastiqueV3DirectIf;
using quvara::stretch::StretchBackend;

namespace {

struct Destroy
{
    void operator()(CElastiqueV3DirectIf* s) const { CElastiqueV3DirectIf::DestroyInstance(s); }
};
using StretcherPtr = std::unique_ptr<CElastiqueV3DirectIf, Destroy>;

StretcherPtr make(StretchBackend backend, int channels = 2, float rate = 44100.0f)
{
    CElastiqueV3DirectIf* s = nullptr;
    EXPECT_EQ(CElastiqueV3DirectIf::CreateInstance(s, channels, 0, rate, 0.1, backend), 0);
    return StretcherPtr(s);
}

class StretchInterface : public testing::TestWithParam<StretchBackend>
{
};

} // namespace

TEST_P(StretchInterface, CreationRefusesBadArgumentsWithCodeTwo)
{
    struct Case
    {
        int channels;
        int mode;
        float rate;
        double minStretch;
    };
    const Case cases[] = {{0, 0, 44100.0f, 0.1}, {3, 0, 44100.0f, 0.1}, {2, 0, 0.0f, 0.1}, {2, 0, NAN, 0.1},
        {2, 0, 1e6f, 0.1}, {2, 1, 44100.0f, 0.1}, {2, 0, 44100.0f, 0.0}, {-1, 0, 44100.0f, 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, mode " << c.mode << ", rate " << c.rate
                                        << ", minimum " << c.minStretch);
        CElastiqueV3DirectIf* s = reinterpret_cast<CElastiqueV3DirectIf*>(0x1);
        EXPECT_EQ(CElastiqueV3DirectIf::CreateInstance(s, c.channels, c.mode, c.rate, c.minStretch, GetParam()),
            CElastiqueV3DirectIf::kInvalidArguments);
        EXPECT_EQ(s, nullptr);
    }
}

TEST_P(StretchInterface, SettingsAndCallsCheckTheirArguments)
{
    auto s = make(GetParam());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->setOption(0), 0);
    EXPECT_NE(s->setOption(5), 0);
    EXPECT_EQ(s->maxFramesPerCall(), CElastiqueV3DirectIf::kMaxFramesPerCall);
    EXPECT_GE(s->framesNeededForFirstBlock(), 1);
    EXPECT_LE(s->framesNeededForFirstBlock(), s->maxFramesPerCall());

    float pitch = 1.0f;
    EXPECT_EQ(s->setStretchFactor(1.0, pitch, 0), 0);
    pitch = 9.0f;
    EXPECT_EQ(s->setStretchFactor(-20.0, pitch, 1), 0) << "magnitudes, clamped";
    EXPECT_EQ(pitch, 9.0f) << "the caller's pitch is left as given";
    pitch = 1.0f;
    EXPECT_EQ(s->setStretchFactor(NAN, pitch), CElastiqueV3DirectIf::kInvalidArguments);
    pitch = INFINITY;
    EXPECT_EQ(s->setStretchFactor(1.0, pitch), CElastiqueV3DirectIf::kInvalidArguments);

    std::vector<float> left(8192), right(8192);
    const float* in[2] = {left.data(), right.data()};
    const float* missing[2] = {left.data(), nullptr};
    EXPECT_EQ(s->processData(in, s->maxFramesPerCall() + 1), CElastiqueV3DirectIf::kInvalidArguments);
    EXPECT_EQ(s->processData(in, -1), CElastiqueV3DirectIf::kInvalidArguments);
    EXPECT_EQ(s->processData(missing, 16), CElastiqueV3DirectIf::kInvalidArguments);
    EXPECT_EQ(s->processData(nullptr, 16), CElastiqueV3DirectIf::kInvalidArguments);
    float* out[2] = {left.data(), nullptr};
    EXPECT_EQ(s->processFirstBlock(in, 16, out), 0);
    EXPECT_EQ(s->fetchProcessedData(out), 0);
    EXPECT_EQ(s->flush(out), 0);
}

TEST_P(StretchInterface, ExtremeRatiosGiveFiniteOutput)
{
    const auto input = quvara::test::sine(440.0, 1.0, 0.5, 44100, 2);
    for (double time : {0.1, 10.0}) {
        for (float pitch : {0.25f, 4.0f}) {
            SCOPED_TRACE(testing::Message() << "time " << time << ", pitch " << pitch);
            auto s = make(GetParam());
            ASSERT_TRUE(s);
            ASSERT_EQ(s->setStretchFactor(time, pitch), 0);
            quvara::test::StretchDriver driver(*s, 2);
            driver.start(input);
            driver.finish();
            EXPECT_GT(driver.framesOut(), 44100 * time * 0.5);
            EXPECT_LT(driver.framesOut(), 44100 * time * 1.5 + 8192);
            for (float x : driver.output()) {
                ASSERT_TRUE(std::isfinite(x));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StretchInterface,
    testing::Values(StretchBackend::RubberBand, StretchBackend::Reference),
    [](const auto& info) { return info.param == StretchBackend::RubberBand ? "RubberBand" : "Reference"; });

TEST(StretchInterface, DefaultBackendIsTheEngineAndCanBeSwitchedForTests)
{
    // Stretched by 2, the engine keeps the pitch and the reference halves it.
    const auto input = quvara::test::sine(440.0, 1.0, 0.5, 48000, 1);
    auto pitchAfterStretch = [&input] {
        CElastiqueV3DirectIf* raw = nullptr;
        EXPECT_EQ(CElastiqueV3DirectIf::CreateInstance(raw, 1, 0, 48000.0f), 0);
        StretcherPtr s(raw);
        float pitch = 1.0f;
        s->setStretchFactor(2.0, pitch);
        quvara::test::StretchDriver driver(*s, 1);
        driver.start(input);
        driver.finish();
        return quvara::test::zeroCrossingFrequency(driver.output(), 1, 0, 48000);
    };
    EXPECT_EQ(CElastiqueV3DirectIf::defaultBackend(), StretchBackend::RubberBand);
    EXPECT_NEAR(pitchAfterStretch(), 440.0, 2.0);
    CElastiqueV3DirectIf::setDefaultBackend(StretchBackend::Reference);
    EXPECT_NEAR(pitchAfterStretch(), 220.0, 2.0);
    CElastiqueV3DirectIf::setDefaultBackend(StretchBackend::RubberBand);
}
