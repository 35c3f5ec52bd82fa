#include "platform/fx/DynamicsProcessor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

using quvara::fx::DynamicsProcessor;
using quvara::fx::kFxInvalidArgument;
using quvara::fx::kFxOk;

namespace {

constexpr float kRate = 44100.0f;

struct Dyn
{
    DynamicsProcessor* p = nullptr;
    Dyn() { EXPECT_EQ(DynamicsProcessor::create(p, 2, kRate), kFxOk); }
    ~Dyn() { DynamicsProcessor::destroy(p); }
    void run(std::vector<float>& l, std::vector<float>& r)
    {
        float* ch[2] = {l.data(), r.data()};
        ASSERT_EQ(p->process(ch, nullptr, ch, int(l.size())), kFxOk);
    }
};

std::vector<float> sine(double hz, double amplitude, double seconds)
{
    std::vector<float> v(size_t(seconds * kRate));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / kRate));
    return v;
}

double peakDb(const std::vector<float>& v, size_t from)
{
    float p = 0;
    for (size_t i = from; i < v.size(); ++i)
        p = std::max(p, std::fabs(v[i]));
    return 20 * std::log10(std::max(p, 1e-12f));
}

double dbToAmp(double db)
{
    return std::pow(10.0, db / 20);
}

} // namespace

TEST(DynamicsProcessor, NewInstanceHasItsDocumentedDefaults)
{
    Dyn d;
    const float expected[] = {-6, 2, 0.001f, 0.2f, 0, 0};
    for (int i = 0; i < DynamicsProcessor::kParamCount; ++i)
        EXPECT_FLOAT_EQ(d.p->param(i), expected[i]) << i;
    EXPECT_EQ(d.p->mode(), DynamicsProcessor::kCompressor);
    EXPECT_FALSE(d.p->channelLink());
    EXPECT_FALSE(d.p->bypass());

    DynamicsProcessor* none = nullptr;
    EXPECT_EQ(DynamicsProcessor::create(none, 0, kRate), kFxInvalidArgument);
    EXPECT_EQ(none, nullptr);
}

TEST(DynamicsProcessor, RefusesValuesOutsideTheAcceptedRanges)
{
    Dyn d;
    struct Case
    {
        int index;
        float bad;
        float good;
    };
    const Case cases[] = {{0, 3, -0.1f}, {0, -121, -120}, {1, 0.5f, 100}, {1, 101, 1}, {2, 0, 1e-12f}, {2, 0.2f, 0.1f},
        {3, 0.0005f, 4}, {3, 5, 0.001f}, {4, 81, -80}, {5, 0.02f, 0.01f}, {5, -0.001f, 0}, {0, NAN, -10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ASSERT_EQ(d.p->setParam(c.index, c.good), kFxOk);
        EXPECT_EQ(d.p->setParam(c.index, c.bad), kFxInvalidArgument);
        EXPECT_FLOAT_EQ(d.p->param(c.index), c.good);
    }
    EXPECT_EQ(d.p->setParam(6, 0), kFxInvalidArgument);
    EXPECT_EQ(d.p->setMode(4), kFxInvalidArgument);
    EXPECT_EQ(d.p->mode(), DynamicsProcessor::kCompressor);
}

TEST(DynamicsProcessor, LimiterWithLookAheadHoldsTheCeiling)
{
    Dyn d;
    d.p->setMode(DynamicsProcessor::kLimiter);
    d.p->setParam(DynamicsProcessor::kThreshold, -6);
    d.p->setParam(DynamicsProcessor::kLookAhead, 0.005f);
    // Silence, then a full-scale burst.
    std::vector<float> l(size_t(kRate * 0.05), 0.0f);
    const auto burst = sine(997, 1.0, 0.3);
    l.insert(l.end(), burst.begin(), burst.end());
    std::vector<float> r = l;
    d.run(l, r);
    EXPECT_LE(peakDb(l, size_t(0.005 * kRate)), -5.8);
    EXPECT_GT(peakDb(l, size_t(0.005 * kRate)), -7.0); // limited, not muted
}

TEST(DynamicsProcessor, CompressorSettlesOnItsStaticCurve)
{
    Dyn d;
    d.p->setParam(DynamicsProcessor::kThreshold, -20);
    d.p->setParam(DynamicsProcessor::kRatio, 4);
    auto l = sine(1000, dbToAmp(-8), 1.0);
    auto r = l;
    d.run(l, r);
    EXPECT_NEAR(peakDb(l, size_t(0.5 * kRate)), -17.0, 0.5);
}

TEST(DynamicsProcessor, GateSilencesNoiseBelowItsThreshold)
{
    Dyn d;
    d.p->setMode(DynamicsProcessor::kGate);
    d.p->setParam(DynamicsProcessor::kThreshold, -40);
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> l(44100), r(44100);
    for (size_t i = 0; i < l.size(); ++i) {
        l[i] = float(dbToAmp(-60)) * dist(gen);
        r[i] = float(dbToAmp(-60)) * dist(gen);
    }
    d.run(l, r);
    EXPECT_LT(peakDb(l, size_t(0.25 * kRate)), -90);
    EXPECT_LT(peakDb(r, size_t(0.25 * kRate)), -90);
}

TEST(DynamicsProcessor, ChannelLinkSharesTheGain)
{
    for (bool linked : {true, false}) {
        SCOPED_TRACE(linked);
        Dyn d;
        d.p->setMode(DynamicsProcessor::kLimiter);
        d.p->setParam(DynamicsProcessor::kThreshold, -12);
        d.p->setChannelLink(linked);
        auto l = sine(500, 1.0, 0.5);
        auto r = sine(500, dbToAmp(-30), 0.5);
        d.run(l, r);
        const double rightChange = peakDb(r, size_t(0.25 * kRate)) - (-30.0);
        if (linked) {
            EXPECT_NEAR(rightChange, -12.0, 0.5);
        }
        else
            EXPECT_NEAR(rightChange, 0.0, 0.05);
    }
}

TEST(DynamicsProcessor, BypassPassesAudioAndResetForgetsTheGain)
{
    Dyn d;
    d.p->setMode(DynamicsProcessor::kLimiter);
    d.p->setParam(DynamicsProcessor::kThreshold, -20);
    d.p->setParam(DynamicsProcessor::kRelease, 4);
    auto l = sine(440, 1.0, 0.1);
    auto r = l;
    d.run(l, r); // the gain is pulled down hard

    d.p->reset();
    auto quiet = sine(440, dbToAmp(-30), 0.05);
    auto ql = quiet, qr = quiet;
    d.run(ql, qr);
    EXPECT_NEAR(peakDb(ql, 0), -30.0, 0.05); // no leftover gain reduction

    d.p->setBypass(true);
    auto bl = sine(440, 1.0, 0.05);
    auto expected = bl;
    auto br = bl;
    d.run(bl, br);
    EXPECT_EQ(bl, expected);
}

TEST(DynamicsProcessor, StereoInBlocksOfAnySizeMatchesEachChannelAlone)
{
    // The stereo detectors run side by side and the delay line is copied in runs: cut into
    // blocks shorter and longer than the look-ahead, the result is still each channel's own.
    struct Case
    {
        int mode;
        float lookAhead;
    };
    for (Case c : {Case {DynamicsProcessor::kLimiter, 0.002f}, Case {DynamicsProcessor::kLimiter, 0.01f},
             Case {DynamicsProcessor::kCompressor, 0.005f}, Case {DynamicsProcessor::kGate, 0.0f}}) {
        SCOPED_TRACE(c.mode);
        SCOPED_TRACE(c.lookAhead);
        auto setUp = [&](DynamicsProcessor* p) {
            p->setMode(c.mode);
            p->setParam(DynamicsProcessor::kThreshold, -10);
            p->setParam(DynamicsProcessor::kLookAhead, c.lookAhead);
        };
        auto l = sine(300, 1.0, 0.2);
        auto r = sine(1300, 0.4, 0.2);
        std::vector<float> monoL = l, monoR = r;
        for (std::vector<float>* channel : {&monoL, &monoR}) {
            DynamicsProcessor* mono = nullptr;
            ASSERT_EQ(DynamicsProcessor::create(mono, 1, kRate), kFxOk);
            setUp(mono);
            float* ch[1] = {channel->data()};
            ASSERT_EQ(mono->process(ch, nullptr, ch, int(channel->size())), kFxOk);
            DynamicsProcessor::destroy(mono);
        }
        Dyn d;
        setUp(d.p);
        const int sizes[] = {1, 7, 256, 300, 1000, 33};
        for (size_t at = 0, k = 0; at < l.size(); ++k) {
            const int n = int(std::min<size_t>(size_t(sizes[k % 6]), l.size() - at));
            float* ch[2] = {l.data() + at, r.data() + at};
            ASSERT_EQ(d.p->process(ch, nullptr, ch, n), kFxOk);
            at += size_t(n);
        }
        EXPECT_EQ(l, monoL);
        EXPECT_EQ(r, monoR);
    }
}
