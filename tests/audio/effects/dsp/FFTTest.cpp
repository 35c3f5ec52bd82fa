#include "audio/effects/dsp/FFT.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

TEST(FFT, SinusoidPeaksAtItsBinAfterReverse)
{
    for (int bin : {1, 37, 200, 511}) {
        SCOPED_TRACE(bin);
        std::vector<Complex> x(kFFTSize);
        for (int i = 0; i < kFFTSize; ++i)
            x[i] = {float(std::cos(2 * std::numbers::pi * bin * i / kFFTSize)), 0.0f};
        FFT(kFFTSize, x.data());
        Reverse(kFFTSize, x.data());
        int best = 0;
        for (int k = 1; k < kFFTSize / 2; ++k) {
            if (std::hypot(x[k].re, x[k].im) > std::hypot(x[best].re, x[best].im))
                best = k;
        }
        EXPECT_EQ(best, bin);
        EXPECT_NEAR(std::hypot(x[bin].re, x[bin].im), kFFTSize / 2.0, 0.5);
    }
}

TEST(FFT, InverseRestoresTheSignalScaledByN)
{
    std::vector<Complex> x(kFFTSize), orig;
    for (int i = 0; i < kFFTSize; ++i)
        x[i] = {float(std::sin(i * 0.37) + 0.2), float(std::cos(i * 1.3))};
    orig = x;
    FFT(kFFTSize, x.data());
    Reverse(kFFTSize, x.data());
    IFFT(kFFTSize, x.data());
    Reverse(kFFTSize, x.data());
    for (int i = 0; i < kFFTSize; ++i) {
        EXPECT_NEAR(x[i].re / kFFTSize, orig[i].re, 1e-4);
        EXPECT_NEAR(x[i].im / kFFTSize, orig[i].im, 1e-4);
    }
    // Reverse is its own inverse.
    Reverse(kFFTSize, x.data());
    Reverse(kFFTSize, x.data());
    EXPECT_NEAR(x[5].re / kFFTSize, orig[5].re, 1e-4);
}

// The transform takes two butterflies at once: every size's output, forward and inverse, is
// that of the butterflies one at a time to the bit (the overview waveform's stored colours
// rest on it).
TEST(FFT, EveryOutputIsThatOfOneButterflyAtATime)
{
    const auto oneAtATime = [](int n, std::vector<Complex> x, float sign) {
        for (int size = n; size >= 2; size /= 2) {
            const int h = size / 2;
            for (int start = 0; start < n; start += size)
                for (int k = 0; k < h; ++k) {
                    const Complex a = x[size_t(start + k)], b = x[size_t(start + k + h)];
                    const Complex w = g_fftTwiddles[h + k];
                    const float dr = a.re - b.re, di = a.im - b.im, wi = sign * w.im;
                    x[size_t(start + k)] = {a.re + b.re, a.im + b.im};
                    x[size_t(start + k + h)] = {dr * w.re - di * wi, dr * wi + di * w.re};
                }
        }
        return x;
    };
    unsigned seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(int(seed >> 8) - (1 << 23)) / float(1 << 20);
    };
    for (int n = 2; n <= kFFTSize; n *= 2) {
        SCOPED_TRACE(n);
        std::vector<Complex> x(static_cast<size_t>(n));
        for (Complex& c : x)
            c = {next(), next()};
        for (const float sign : {-1.0f, 1.0f}) {
            const std::vector<Complex> expected = oneAtATime(n, x, sign);
            std::vector<Complex> got = x;
            (sign < 0 ? FFT : IFFT)(n, got.data());
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(std::bit_cast<uint32_t>(got[size_t(i)].re), std::bit_cast<uint32_t>(expected[size_t(i)].re)) << i;
                EXPECT_EQ(std::bit_cast<uint32_t>(got[size_t(i)].im), std::bit_cast<uint32_t>(expected[size_t(i)].im)) << i;
            }
        }
    }
}
