#include "platform/hiir/HalfbandFilter.h"

#include "platform/hiir/HalfbandDesign.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

using quvara::dsp::HalfbandFilter;

namespace {

float designedCoef()
{
    return static_cast<float>(quvara::dsp::halfbandAllpassCoefs(1, 0.1).at(0));
}

std::vector<float> sineAt(double cyclesPerSample, int n)
{
    std::vector<float> s(n);
    for (int i = 0; i < n; ++i) {
        s[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * cyclesPerSample * i));
    }
    return s;
}

// Amplitude of the component at `cyclesPerSample`, from a projection over the signal after
// the filter has settled.
double amplitudeAt(const std::vector<float>& s, double cyclesPerSample)
{
    const size_t from = 2000;
    double re = 0.0;
    double im = 0.0;
    for (size_t i = from; i < s.size(); ++i) {
        const double ph = 2.0 * std::numbers::pi * cyclesPerSample * static_cast<double>(i);
        re += s[i] * std::cos(ph);
        im += s[i] * std::sin(ph);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(s.size() - from);
}

double db(double x)
{
    return 20.0 * std::log10(std::max(x, 1e-12));
}

} // namespace

// Frequencies are fractions of the doubled rate: the passband ends at 0.2, the stopband
// begins at 0.3.
TEST(HalfbandFilter, UpsamplerKeepsThePassbandAndRejectsTheImage)
{
    for (double f : {0.01, 0.05, 0.1, 0.15, 0.2}) {
        SCOPED_TRACE(testing::Message() << "frequency " << f);
        const int n = 40000;
        const auto in = sineAt(2.0 * f, n); // the same tone at the base rate
        std::vector<float> out(2 * n);
        HalfbandFilter up(designedCoef());
        up.upsample(in.data(), out.data(), n);
        EXPECT_NEAR(db(amplitudeAt(out, f)), 0.0, 0.1);
        EXPECT_LE(db(amplitudeAt(out, 0.5 - f)), -19.0); // the image of zero stuffing
    }
}

TEST(HalfbandFilter, DownsamplerKeepsThePassbandAndRejectsTheStopband)
{
    struct Case
    {
        double frequency;
        bool pass;
    };
    const Case cases[] = {{0.01, true}, {0.1, true}, {0.2, true}, {0.3, false}, {0.35, false}, {0.4, false},
        {0.45, false}, {0.49, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frequency " << c.frequency);
        const int n = 40000;
        const auto in = sineAt(c.frequency, 2 * n);
        std::vector<float> out(n);
        HalfbandFilter down(designedCoef());
        down.downsample(in.data(), out.data(), n);
        // At the base rate the tone lands on 2f, folded back below Nyquist.
        const double level = db(amplitudeAt(out, 2.0 * c.frequency));
        if (c.pass) {
            EXPECT_NEAR(level, 0.0, 0.1);
        } else {
            EXPECT_LE(level, -19.0);
        }
    }
}

TEST(HalfbandFilter, StateCarriesAcrossBlocks)
{
    const int n = 10000;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> in(2 * n);
    for (float& x : in) {
        x = noise(rng);
    }
    // 37 blocks of random sizes: 36 distinct cut points.
    std::vector<int> cuts(n - 1);
    std::iota(cuts.begin(), cuts.end(), 1);
    std::shuffle(cuts.begin(), cuts.end(), rng);
    cuts.resize(36);
    cuts.push_back(n);
    std::sort(cuts.begin(), cuts.end());
    std::vector<int> blocks;
    for (int i = 0, prev = 0; i < 37; prev = cuts[i++]) {
        blocks.push_back(cuts[i] - prev);
    }

    HalfbandFilter upWhole(designedCoef()), upSplit(designedCoef());
    HalfbandFilter downWhole(designedCoef()), downSplit(designedCoef());
    std::vector<float> upA(2 * n), upB(2 * n), downA(n), downB(n);
    upWhole.upsample(in.data(), upA.data(), n);
    downWhole.downsample(in.data(), downA.data(), n);
    int at = 0;
    for (int b : blocks) {
        upSplit.upsample(in.data() + at, upB.data() + 2 * at, b);
        downSplit.downsample(in.data() + 2 * at, downB.data() + at, b);
        at += b;
    }
    EXPECT_EQ(upA, upB);
    EXPECT_EQ(downA, downB);

    upSplit.clear();
    upSplit.upsample(in.data(), upB.data(), n);
    EXPECT_EQ(upA, upB) << "clear() returns to the initial state";
}
