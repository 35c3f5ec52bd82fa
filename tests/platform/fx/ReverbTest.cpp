#include "platform/fx/Reverb.h"

#include "FxTestSupport.h"

#include <gtest/gtest.h>

using quvara::fx::kFxInvalidArgument;
using quvara::fx::kFxOk;
using quvara::fx::Reverb;
using namespace quvara::test;

namespace {

constexpr int kRate = 44100;

struct Room
{
    Reverb* fx = nullptr;
    explicit Room(int quality = 1) { EXPECT_EQ(Reverb::create(fx, kRate, 2, quality), kFxOk); }
    ~Room() { Reverb::destroy(fx); }
};

// Second-order section (high pass or low pass, Q 0.7071), run over a whole signal.
void biquad(std::vector<double>& x, double hz, bool highPass)
{
    const double w = 2.0 * std::numbers::pi * hz / kRate;
    const double alpha = std::sin(w) / (2.0 * 0.70710678);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double b0 = (highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0) / a0;
    const double b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
    const double b2 = b0;
    const double a1 = -2.0 * c / a0;
    const double a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}

// Reverberation time by Schroeder backward integration of the 500 Hz - 2 kHz band: twice the
// time the decay curve takes from -5 to -35 dB (least-squares line).
double measuredRt60(Reverb& reverb, double expectedSeconds)
{
    reverb.setParam(Reverb::kWetness, 1.0f);
    reverb.reset();
    Stereo s = impulse(size_t((expectedSeconds * 1.1 + 0.4) * kRate));
    render(reverb, s);
    std::vector<double> h(s.left.begin(), s.left.end());
    biquad(h, 500.0, true);
    biquad(h, 500.0, true);
    biquad(h, 2000.0, false);
    biquad(h, 2000.0, false);
    std::vector<double> edc(h.size());
    double sum = 0.0;
    for (size_t i = h.size(); i-- > 0;) {
        sum += h[i] * h[i];
        edc[i] = sum;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (size_t i = 0; i < edc.size(); ++i) {
        const double db = 10.0 * std::log10(edc[i] / edc[0]);
        if (db > -5.0 || db < -35.0)
            continue;
        const double t = double(i) / kRate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++n;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); // dB per second
    return -60.0 / slope;
}

} // namespace

TEST(Reverb, PresetsMeetTheirReverberationTime)
{
    for (int preset = 0; preset < Reverb::kPresetCount; ++preset) {
        SCOPED_TRACE(preset);
        Room room(1);
        ASSERT_EQ(room.fx->loadPreset(preset), kFxOk);
        const double set = room.fx->param(Reverb::kReverbTime);
        const double rt = measuredRt60(*room.fx, set);
        std::printf("preset %d: RT60 %.3f s measured, %.3f s set (bound +-15 %%)\n", preset, rt, set);
        EXPECT_NEAR(rt, set, 0.15 * set);
    }
}

TEST(Reverb, EveryQualityMeetsTheReverberationTime)
{
    for (int quality = 0; quality < 4; ++quality) {
        for (float seconds : {0.5f, 2.0f, 5.0f}) {
            SCOPED_TRACE(testing::Message() << "quality " << quality << " time " << seconds);
            Room room(quality);
            ASSERT_EQ(room.fx->setParam(Reverb::kReverbTime, seconds), kFxOk);
            const double rt = measuredRt60(*room.fx, seconds);
            std::printf("quality %d: RT60 %.3f s measured, %.3f s set (bound +-15 %%)\n", quality, rt, seconds);
            EXPECT_NEAR(rt, seconds, 0.15 * seconds);
        }
    }
}

TEST(Reverb, FirstOutputComesAfterThePreDelay)
{
    Room room;
    room.fx->setParam(Reverb::kPreDelay, 0.1f);
    room.fx->setParam(Reverb::kWetness, 1.0f);
    room.fx->reset();
    Stereo s = impulse(8820);
    render(*room.fx, s);
    size_t first = 0;
    while (first < s.frames() && std::fabs(s.left[first]) < 1e-4f && std::fabs(s.right[first]) < 1e-4f)
        ++first;
    std::printf("first output at %.2f ms (pre-delay 100 ms, bound +-1 ms)\n", first * 1000.0 / kRate);
    EXPECT_NEAR(double(first), 4410.0, 44.1);
}

TEST(Reverb, DryAtWetnessZero)
{
    Room room;
    room.fx->setParam(Reverb::kWetness, 0.0f);
    room.fx->reset();
    const Stereo in = noise(20000, 0.9);
    Stereo out = in;
    render(*room.fx, out);
    for (size_t i = 0; i < in.frames(); ++i)
        ASSERT_NEAR(out.left[i], in.left[i], 1e-6f);
}

TEST(Reverb, FreezeHoldsTheTailAndAccumulateStaysBounded)
{
    Room room(0);
    room.fx->setParam(Reverb::kWetness, 1.0f);
    Stereo burst = noise(kRate, 0.5);
    render(*room.fx, burst);
    ASSERT_EQ(room.fx->setHold(Reverb::kFreeze), kFxOk);
    Stereo held(size_t(kRate) * 6);
    render(*room.fx, held);
    const double early = rms(held.left, kRate, kRate * 3 / 2);
    const double late = rms(held.left, kRate * 11 / 2, kRate * 6);
    const double driftDb = 20.0 * std::log10(late / early);
    std::printf("frozen tail drifts %.2f dB over 4.5 s (bound +-1 dB)\n", driftDb);
    EXPECT_NEAR(driftDb, 0.0, 1.0);

    ASSERT_EQ(room.fx->setHold(Reverb::kAccumulate), kFxOk);
    Stereo loud = noise(size_t(kRate) * 10, 1.0);
    render(*room.fx, loud);
    EXPECT_TRUE(allFinite(loud.left) && allFinite(loud.right));
    float peak = 0.0f;
    for (float v : loud.left)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 100.0f);
    EXPECT_EQ(room.fx->setHold(3), kFxInvalidArgument);
}

TEST(Reverb, ShortestTimeAndRefusedValues)
{
    Room room;
    ASSERT_EQ(room.fx->setParam(Reverb::kReverbTime, 1e-10f), kFxOk);
    Stereo s = noise(4410, 1.0);
    render(*room.fx, s);
    EXPECT_TRUE(allFinite(s.left));
    struct Case
    {
        int index;
        float value;
    } refused[] = {{1, 0.31f}, {2, 19.0f}, {3, 99.0f}, {5, 0.0f}, {5, 101.0f}, {6, -1.1f}, {0, NAN}, {12, 0.0f}};
    for (const Case& c : refused)
        EXPECT_EQ(room.fx->setParam(c.index, c.value), kFxInvalidArgument) << c.index;
    EXPECT_EQ(room.fx->loadPreset(7), kFxInvalidArgument);
    Reverb* none = nullptr;
    EXPECT_EQ(Reverb::create(none, kRate, 0, 1), kFxInvalidArgument);
}

// The stream sounds the same however it is cut: whole blocks, single frames (a knob gliding)
// and odd pieces that straddle the control grid take the block and the frame-by-frame paths
// in turn, and must agree sample for sample.
TEST(Reverb, AnyCutOfTheStreamSoundsTheSame)
{
    for (const int quality : {0, 3}) {
        for (const int hold : {Reverb::kOff, Reverb::kAccumulate}) {
            Room whole(quality), cut(quality);
            for (Room* r : {&whole, &cut}) {
                r->fx->setParam(Reverb::kWetness, 1.0f);
                r->fx->setParam(Reverb::kPreDelay, 0.0f);
                r->fx->setHold(hold);
            }
            const Stereo input = noise(size_t(kRate) / 2, 0.5);
            Stereo a = input;
            render(*whole.fx, a, 1024);
            Stereo b = input;
            const int pieces[] = {1, 3, 16, 5, 2, 17, 31, 1, 64};
            size_t at = 0;
            for (int p = 0; at < b.frames(); ++p) {
                const int n = int(std::min<size_t>(size_t(pieces[p % 9]), b.frames() - at));
                float* ch[2] = {b.left.data() + at, b.right.data() + at};
                ASSERT_EQ(cut.fx->process(ch, ch, n), kFxOk);
                at += size_t(n);
            }
            size_t differing = 0;
            for (size_t i = 0; i < a.frames(); ++i)
                differing += a.left[i] != b.left[i] || a.right[i] != b.right[i] ? 1 : 0;
            EXPECT_EQ(differing, 0u) << "quality " << quality << ", hold " << hold;
        }
    }
}
