#include "audio/effects/dsp/FFT.h"

#include <cmath>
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
