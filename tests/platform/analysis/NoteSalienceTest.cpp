#include "platform/analysis/NoteSalience.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

using namespace quvara::analysis;

namespace {

// Notes (MIDI numbers) sounding together, each with its first `partials` partials at `decay`
// of the one below.
std::vector<float> tones(const std::vector<int>& notes, int partials, double decay, double rate, double seconds)
{
    std::vector<float> out(size_t(rate * seconds), 0.0f);
    for (int note : notes) {
        const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        double level = 0.1;
        for (int h = 1; h <= partials && h * f0 < rate / 2; ++h, level *= decay)
            for (size_t i = 0; i < out.size(); ++i)
                out[i] += float(level * std::sin(2.0 * std::numbers::pi * h * f0 * double(i) / rate));
    }
    return out;
}

std::array<double, 12> salienceOf(const std::vector<float>& signal, double rate)
{
    NoteSalience notes(rate);
    notes.push(signal.data(), int(signal.size()));
    return notes.salient();
}

} // namespace

// Random small problems: the answer is not negative and meets the conditions of the
// constrained minimum (gradient 0 where x > 0, not negative where x = 0).
TEST(NonNegativeLeastSquares, FindsTheConstrainedMinimum)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    constexpr int kRows = 9, kColumns = 5;
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<double> a(kRows * kColumns), y(kRows);
        for (double& v : a)
            v = uniform(random);
        for (double& v : y)
            v = uniform(random);
        std::vector<double> gram(kColumns * kColumns, 0.0), aty(kColumns, 0.0);
        for (int i = 0; i < kColumns; ++i) {
            for (int j = 0; j < kColumns; ++j)
                for (int r = 0; r < kRows; ++r)
                    gram[size_t(i * kColumns + j)] += a[size_t(r * kColumns + i)] * a[size_t(r * kColumns + j)];
            for (int r = 0; r < kRows; ++r)
                aty[size_t(i)] += a[size_t(r * kColumns + i)] * y[size_t(r)];
        }
        const auto residual = [&](const std::vector<double>& x) {
            double sum = 0.0;
            for (int r = 0; r < kRows; ++r) {
                double v = -y[size_t(r)];
                for (int c = 0; c < kColumns; ++c)
                    v += a[size_t(r * kColumns + c)] * x[size_t(c)];
                sum += v * v;
            }
            return sum;
        };
        NonNegativeLeastSquares solver(gram);
        std::vector<double> x(kColumns);
        solver.solve(aty.data(), x.data(), kColumns);
        EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](double v) { return v >= 0.0; }));
        for (int c = 0; c < kColumns; ++c) {
            double gradient = -aty[size_t(c)];
            for (int k = 0; k < kColumns; ++k)
                gradient += gram[size_t(c * kColumns + k)] * x[size_t(k)];
            if (x[size_t(c)] > 0.0)
                EXPECT_NEAR(gradient, 0.0, 1e-9);
            else
                EXPECT_GE(gradient, -1e-9);
        }
        EXPECT_LE(residual(x), residual(std::vector<double>(kColumns, 0.0)) + 1e-12);
    }
}

// A note rich in partials is one note: its fifth above (the third partial) and its major
// third (the fifth partial) do not come out as notes of their own. A chord gives its notes.
TEST(NoteSalience, PartialsGoBackToTheirNote)
{
    struct Case
    {
        const char* name;
        std::vector<int> notes;
        double rate;
    };
    const Case cases[] = {{"A3", {57}, 5512.5}, {"C2", {36}, 6000.0}, {"E4", {64}, 8000.0},
        {"F major triad", {53, 57, 60}, 5512.5}, {"D minor triad", {50, 53, 57}, 6000.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::array<double, 12> levels = salienceOf(tones(c.notes, 8, 0.7, c.rate, 4.0), c.rate);
        double total = 0.0, ofTheNotes = 0.0;
        for (int k = 0; k < 12; ++k) {
            total += levels[size_t(k)];
            if (std::any_of(c.notes.begin(), c.notes.end(), [&](int n) { return n % 12 == k; }))
                ofTheNotes += levels[size_t(k)];
        }
        ASSERT_GT(total, 0.0);
        std::printf("%s: %.3f of the level on its notes (bound 0.9)\n", c.name, ofTheNotes / total);
        EXPECT_GT(ofTheNotes / total, 0.9);
    }
}

TEST(NoteSalience, SilenceHasNoNotes)
{
    const std::array<double, 12> levels = salienceOf(std::vector<float>(20000, 0.0f), 5512.5);
    EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 0.0);
}
