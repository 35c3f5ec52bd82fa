/*
 * Checks the danceability figure from its statistics helpers up to the whole fit. Samples go in
 * through collect(), which turns each full window into one deviation, and finish() makes the
 * figure from that list; fromDeviations() runs the fit on a ready-made list. Random input comes
 * from fixed seeds, so a failure can be repeated.
 */
#include "analysis/danceability.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace dj::audio;

TEST(DanceabilityTest, StatisticsHelpers)
{
    // The ranges are half-open: 1 to 5 takes 1, 2, 3, 4, and the nines on both sides would show an
    // index that is off by one. The squared distances from 2.5 add up to 5, divided by n - 1 = 3.
    const QList<double> values = {9, 1, 2, 3, 4, 9};
    EXPECT_DOUBLE_EQ(mean(values, 1, 5), 2.5);
    EXPECT_NEAR(stddev(values, 1, 5), std::sqrt(5.0 / 3.0), 1e-12);
    const float floats[] = {1, 2, 3, 4};
    EXPECT_DOUBLE_EQ(mean(floats, 4), 2.5);
    EXPECT_NEAR(stddev(floats, 4), std::sqrt(5.0 / 3.0), 1e-12);
    // Points on a line leave no residual; (0,0), (1,1), (2,0) leave 2/9 on average.
    EXPECT_NEAR(residualError(values, 1, 5), 0.0, 1e-12);
    // The best line here is flat at 1/3, so the squared residuals are 1/9, 4/9 and 1/9, and their
    // mean is 2/9.
    EXPECT_NEAR(residualError(QList<double>({0, 1, 0}), 0, 3), 2.0 / 9.0, 1e-12);
}

TEST(DanceabilityTest, WindowIsTenMilliseconds)
{
    EXPECT_EQ(Danceability(44100).window(), 441);
    EXPECT_EQ(Danceability(48000).window(), 480);
}

TEST(DanceabilityTest, ShortListsAndSilenceGiveZero)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(0.0, 1.0);
    // The smallest scale of the fit spans 31 values: 30 are too few for it, and 31 leave no second
    // scale to take a slope from.
    for (int n : {0, 1, 30, 31}) {
        SCOPED_TRACE(n);
        QList<double> values;
        for (int i = 0; i < n; ++i)
            values << noise(random);
        EXPECT_EQ(Danceability::fromDeviations(values), 0.0f);
    }
    Danceability silent(44100);
    const std::vector<float> block(4096 * 2, 0.0f);
    // 819200 frames fill 1857 windows, so the zero comes from the silence and not from a short
    // list.
    for (int i = 0; i < 200; ++i)
        silent.collect(block.data(), 4096, 2);
    EXPECT_EQ(silent.finish(), 0.0f);
}

TEST(DanceabilityTest, OnlyTheFirstChannelCounts)
{
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    std::vector<float> mono(44100 * 20);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = noise(random) * float(1.0 + std::sin(double(i) / 44100.0 * 12.0));
    std::vector<float> stereo(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i) {
        stereo[2 * i] = mono[i];
        // Unrelated noise on the second channel would change the deviations if it were mixed in.
        stereo[2 * i + 1] = noise(random);
    }
    Danceability a(44100), b(44100);
    // A block of 4096 frames holds 9 windows and 127 frames over, so windows must carry on from
    // one call to the next.
    for (size_t at = 0; at < mono.size(); at += 4096) {
        const int n = int(std::min<size_t>(4096, mono.size() - at));
        a.collect(mono.data() + at, n, 1);
        b.collect(stereo.data() + 2 * at, n, 2);
    }
    EXPECT_EQ(a.deviations().size(), qsizetype(mono.size() / 441));
    EXPECT_EQ(a.deviations(), b.deviations());
    // Each value is its own window's deviation to the bit, however many windows a block ends.
    for (qsizetype w = 0; w < a.deviations().size(); ++w)
        ASSERT_EQ(a.deviations()[w], stddev(mono.data() + w * 441, 441)) << "window " << w;
    const float figure = a.finish();
    std::printf("danceability of modulated noise: %.4f\n", figure);
    EXPECT_GT(figure, 0.0f);
    EXPECT_EQ(figure, b.finish());
}

TEST(DanceabilityTest, AFitToldToGiveUpStopsAtOnce)
{
    QList<double> values;
    for (int i = 0; i < 5000; ++i)
        values << 0.2 + 0.1 * std::sin(i * 0.37) + 0.05 * ((i * 7919) % 13);
    // Run to its end this list gives a figure, so the zero below can only come from giving up.
    ASSERT_GT(Danceability::fromDeviations(values), 0.0f);
    int asked = 0;
    EXPECT_EQ(Danceability::fromDeviations(values, [&] { return ++asked >= 3; }), 0.0f);
    // Exactly three: once the callback has returned true it is not asked again.
    EXPECT_EQ(asked, 3);
}

// The fit takes each window's residual from running sums; on a long profile that drifts far
// from zero (a quiet intro, then loud music) it must give the figure of the direct fit.
TEST(DanceabilityTest, FitFromRunningSumsMatchesTheDirectFit)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(0.0, 0.05);
    QList<double> values;
    // The quiet part averages about 0.035 against an overall mean near 0.228, so the running sum
    // falls to about -773 before it climbs back.
    for (int i = 0; i < 12000; ++i)
        values << (i < 4000 ? 0.01 : 0.3 + 0.2 * std::sin(i * 0.05)) + noise(rng);
    // The direct fit, window by window.
    const auto direct = [](QList<double> v) {
        const int n = int(v.size());
        const double m = mean(v, 0, n);
        double running = 0.0;
        for (double& x : v)
            x = running += x - m;
        QList<double> f;
        QList<int> used;
        // Scales grow by a tenth: 31, 34, 37 values and so on. Up to 99 values the window moves by
        // 1, from 100 by 2.
        for (double tau = 310.0; tau <= 8800.0 && int(tau / 10.0) <= n; tau *= 1.1) {
            const int s = int(tau / 10.0), step = std::max(1, s / 50);
            double sum = 0.0;
            for (int start = 0; start < n - s; start += step)
                sum += residualError(v, start, start + s);
            f << std::sqrt(sum / (double(n - s) / step));
            used << s;
        }
        double slopes = 0.0;
        for (int i = 0; i + 1 < int(f.size()); ++i)
            slopes += std::log10(f[i + 1] / f[i]) / std::log10((used[i + 1] + 3.0) / (used[i] + 3.0));
        // The figure is the inverse of the mean slope between neighbouring scales: a steady slope
        // of 0.5 would give 2.
        return float(1.0 / (slopes / double(f.size() - 1)));
    };
    const float expected = direct(values);
    const float figure = Danceability::fromDeviations(values);
    std::printf("danceability from running sums %.7f, direct %.7f (bound: relative 1e-5)\n", figure, expected);
    EXPECT_NEAR(figure, expected, std::abs(expected) * 1e-5);
}
