#include "platform/fx/ParamEq.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using quvara::fx::kFxInvalidArgument;
using quvara::fx::kFxOk;
using quvara::fx::ParamEq;

namespace {

constexpr float kRate = 44100.0f;

struct EqHandle
{
    ParamEq* eq = nullptr;
    EqHandle(int type, float fc, float q, float gain)
    {
        EXPECT_EQ(ParamEq::create(eq, 2, kRate), kFxOk);
        EXPECT_EQ(eq->setType(type), kFxOk);
        EXPECT_EQ(eq->setParam(ParamEq::kFrequency, fc), kFxOk);
        EXPECT_EQ(eq->setParam(ParamEq::kQ, q), kFxOk);
        EXPECT_EQ(eq->setParam(ParamEq::kGain, gain), kFxOk);
    }
    ~EqHandle() { ParamEq::destroy(eq); }
};

// Steady-state gain in dB of a sine through the equaliser, measured after 0.5 s.
double measuredGainDb(ParamEq& eq, double hz)
{
    eq.reset();
    const int frames = int(kRate * 0.7);
    std::vector<float> left(frames), right(frames);
    for (int i = 0; i < frames; ++i)
        left[i] = right[i] = float(0.25 * std::sin(2 * std::numbers::pi * hz * i / kRate));
    float* ch[2] = {left.data(), right.data()};
    EXPECT_EQ(eq.process(ch, frames), kFxOk);
    double in = 0, out = 0;
    for (int i = int(kRate * 0.5); i < frames; ++i) {
        const double x = 0.25 * std::sin(2 * std::numbers::pi * hz * i / kRate);
        in += x * x;
        out += double(right[i]) * right[i];
    }
    return 10 * std::log10(out / in);
}

} // namespace

TEST(ParamEq, ResponseOfEachTypeMatchesItsShape)
{
    struct Case
    {
        const char* name;
        int type;
        float gain;
        double hz;
        double expectDb;
        double tolerance;
    };
    const Case cases[] = {
        {"LP2 at fc", ParamEq::kLowPass2, 0, 1000, -3.01, 0.2},
        // The bilinear transform folds the response towards Nyquist: a decade above the corner the
        // digital sections sit below the analogue -40 and -20 dB.
        {"LP2 a decade up", ParamEq::kLowPass2, 0, 10000, -43.3, 1.0},
        {"HP2 at fc", ParamEq::kHighPass2, 0, 1000, -3.01, 0.2},
        {"HP2 a decade down", ParamEq::kHighPass2, 0, 100, -40, 1.0},
        {"LP1 at fc", ParamEq::kLowPass1, 0, 1000, -3.01, 0.2},
        {"LP1 a decade up", ParamEq::kLowPass1, 0, 10000, -21.7, 1.0},
        {"HP1 a decade down", ParamEq::kHighPass1, 0, 100, -20, 1.0},
        {"peak at fc", ParamEq::kPeak, 6, 1000, 6, 0.1},
        {"peak far below", ParamEq::kPeak, 6, 100, 0, 0.2},
        {"cut peak at fc", ParamEq::kPeak, -6, 1000, -6, 0.1},
        {"low shelf 2 at 50 Hz", ParamEq::kLowShelf2, 6, 50, 6, 0.2},
        {"low shelf 2 far above", ParamEq::kLowShelf2, 6, 15000, 0, 0.2},
        {"low shelf 1 at 20 Hz", ParamEq::kLowShelf1, 6, 20, 6, 0.2},
        {"high shelf 2 at 15 kHz", ParamEq::kHighShelf2, -6, 15000, -6, 0.2},
        {"high shelf 1 at 20 kHz", ParamEq::kHighShelf1, 6, 20000, 6, 0.3},
        {"band pass at fc", ParamEq::kBandPass, 0, 1000, 0, 0.1},
        {"all pass 1", ParamEq::kAllPass1, 0, 3000, 0, 0.05},
        {"all pass 2", ParamEq::kAllPass2, 0, 700, 0, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EqHandle h(c.type, 1000, 0.7071f, c.gain);
        EXPECT_NEAR(measuredGainDb(*h.eq, c.hz), c.expectDb, c.tolerance);
    }
    EqHandle notch(ParamEq::kNotch, 1000, 0.7071f, 0);
    EXPECT_LT(measuredGainDb(*notch.eq, 1000), -30);
}

TEST(ParamEq, MagnitudeResponseAgreesWithRenderedGain)
{
    for (int type = 0; type < ParamEq::kTypeCount; ++type) {
        SCOPED_TRACE(type);
        EqHandle h(type, 1000, 0.7071f, 6);
        for (double hz : {40.0, 100.0, 300.0, 700.0, 900.0, 1200.0, 2000.0, 4000.0, 8000.0, 15000.0}) {
            const double predicted = h.eq->magnitudeDb(hz);
            if (predicted < -60)
                continue; // too deep to measure against rounding
            EXPECT_NEAR(measuredGainDb(*h.eq, hz), predicted, 0.2) << hz << " Hz";
        }
    }
}

TEST(ParamEq, RefusesOutOfRangeValuesAndKeepsTheOldOne)
{
    EqHandle h(ParamEq::kPeak, 1000, 1, 3);
    struct Case
    {
        int index;
        float value;
    };
    for (Case c : {Case {0, 5.0f}, Case {0, 30000.0f}, Case {1, 0.05f}, Case {1, 25.0f}, Case {2, -97.0f},
             Case {2, 25.0f}, Case {2, NAN}, Case {3, 1.0f}}) {
        SCOPED_TRACE(c.index);
        const float before = h.eq->param(c.index);
        EXPECT_EQ(h.eq->setParam(c.index, c.value), kFxInvalidArgument);
        EXPECT_EQ(h.eq->param(c.index), before);
    }
    EXPECT_EQ(h.eq->setType(13), kFxInvalidArgument);
    EXPECT_EQ(h.eq->setType(-1), kFxInvalidArgument);
    EXPECT_EQ(h.eq->type(), ParamEq::kPeak);

    ParamEq* none = nullptr;
    EXPECT_EQ(ParamEq::create(none, 0, kRate), kFxInvalidArgument);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ParamEq::destroy(none), kFxInvalidArgument);
}

TEST(ParamEq, BypassPassesAudioAndResetClearsTheTail)
{
    EqHandle h(ParamEq::kLowPass2, 200, 4, 0);
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    l[0] = r[0] = 1.0f;
    float* ch[2] = {l.data(), r.data()};
    ASSERT_EQ(h.eq->setBypass(true), kFxOk);
    ASSERT_EQ(h.eq->process(ch, 64), kFxOk);
    EXPECT_EQ(l[0], 1.0f);
    EXPECT_EQ(l[1], 0.0f);

    ASSERT_EQ(h.eq->setBypass(false), kFxOk);
    ASSERT_EQ(h.eq->process(ch, 64), kFxOk); // rings on after the impulse
    h.eq->reset();
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    ASSERT_EQ(h.eq->process(ch, 64), kFxOk);
    for (float v : l)
        ASSERT_EQ(v, 0.0f);
}

TEST(ParamEq, NoiseAdditionKeepsTheStateOutOfSubnormals)
{
    EqHandle h(ParamEq::kPeak, 40, 10, 12);
    h.eq->setNoiseAddition(true);
    std::vector<float> l(44100, 0.0f), r(44100, 0.0f);
    l[0] = r[0] = 1.0f;
    float* ch[2] = {l.data(), r.data()};
    for (int block = 0; block < 10; ++block) {
        ASSERT_EQ(h.eq->process(ch, 44100), kFxOk);
        for (float v : l)
            ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
    }
}
