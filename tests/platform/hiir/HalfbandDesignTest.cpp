#include "platform/hiir/HalfbandDesign.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using quvara::dsp::halfbandAllpassCoefs;
using quvara::dsp::halfbandMagnitude;
using quvara::dsp::halfbandStopbandAttenuation;

TEST(HalfbandDesign, OneCoefficientForTransitionTenthIsTheKnownValue)
{
    const auto c = halfbandAllpassCoefs(1, 0.1);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NEAR(c[0], 0.545324, 1e-5);

    double viaCallName[1] = {0.0};
    ASSERT_TRUE(quvara::hiir::PolyphaseIir2Designer::compute_coefs_spec_order_tbw(viaCallName, 1, 0.1));
    EXPECT_EQ(viaCallName[0], c[0]);
}

TEST(HalfbandDesign, RefusesArgumentsOutOfRange)
{
    EXPECT_TRUE(halfbandAllpassCoefs(0, 0.1).empty());
    EXPECT_TRUE(halfbandAllpassCoefs(2, 0.0).empty());
    EXPECT_TRUE(halfbandAllpassCoefs(2, 0.5).empty());
    EXPECT_TRUE(halfbandAllpassCoefs(2, std::nan("")).empty());
    double c[1] = {0.0};
    EXPECT_FALSE(quvara::hiir::PolyphaseIir2Designer::compute_coefs_spec_order_tbw(c, 1, -0.1));
    EXPECT_FALSE(quvara::hiir::PolyphaseIir2Designer::compute_coefs_spec_order_tbw(nullptr, 1, 0.1));
}

// Peaks of |H| in the stopband (its edge included). The elliptic design is the one whose
// peaks are all equal; a wrong coefficient tilts them at once.
static std::vector<double> stopbandPeaks(const std::vector<double>& coefs, double tbw)
{
    const double start = 0.25 + tbw / 2.0;
    const int n = 20000;
    std::vector<double> m(n + 1);
    for (int i = 0; i <= n; ++i) {
        m[i] = halfbandMagnitude(coefs, start + (0.5 - start) * i / n);
    }
    std::vector<double> peaks {m[0]};
    for (int i = 1; i < n; ++i) {
        if (m[i] > m[i - 1] && m[i] >= m[i + 1]) {
            peaks.push_back(m[i]);
        }
    }
    return peaks;
}

// Attenuation predicted from the nome q of the elliptic design alone (order n = 2N + 1):
// ½·10·log10(1 + 1 ÷ (16·qⁿ)), good to a fraction of a dB. It does not use the coefficient
// formula, so it checks it.
static double predictedAttenuationDb(int count, double tbw)
{
    const double t = std::tan((1.0 - 2.0 * tbw) * std::numbers::pi / 4.0);
    const double k = t * t;
    const double kp = std::pow(1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - kp) / (1.0 + kp);
    const double q = e + 2.0 * std::pow(e, 5) + 15.0 * std::pow(e, 9) + 150.0 * std::pow(e, 13);
    return 5.0 * std::log10(1.0 + 1.0 / (16.0 * std::pow(q, 2 * count + 1)));
}

TEST(HalfbandDesign, DesignsAreEquirippleAndMeetTheirAttenuation)
{
    struct Case
    {
        int count;
        double tbw;
    };
    const Case cases[] = {{1, 0.1}, {1, 0.05}, {2, 0.1}, {4, 0.05}, {6, 0.02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " coefficients, transition " << c.tbw);
        const auto coefs = halfbandAllpassCoefs(c.count, c.tbw);
        ASSERT_EQ(coefs.size(), static_cast<size_t>(c.count));
        for (size_t i = 0; i < coefs.size(); ++i) {
            EXPECT_GT(coefs[i], 0.0);
            EXPECT_LT(coefs[i], 1.0);
            if (i > 0) {
                EXPECT_GT(coefs[i], coefs[i - 1]);
            }
        }
        EXPECT_NEAR(halfbandStopbandAttenuation(coefs, c.tbw), predictedAttenuationDb(c.count, c.tbw), 0.25);
        const auto peaks = stopbandPeaks(coefs, c.tbw);
        ASSERT_EQ(peaks.size(), static_cast<size_t>(c.count) + 1) << "one ripple per zero";
        const auto [lo, hi] = std::minmax_element(peaks.begin(), peaks.end());
        EXPECT_LT(20.0 * std::log10(*hi / *lo), 0.05);
        // Power-complementary: what the passband edge loses, the stopband edge lets through.
        const double pass = halfbandMagnitude(coefs, 0.25 - c.tbw / 2.0);
        const double stop = halfbandMagnitude(coefs, 0.25 + c.tbw / 2.0);
        EXPECT_NEAR(pass * pass + stop * stop, 1.0, 1e-9);
    }
}
