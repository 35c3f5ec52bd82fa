#include "audio/effects/dsp/FFT.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

Complex g_fftTwiddles[kFFTSize];
int BitRev[kFFTSize];

void (*FFT)(int, Complex*) = FFT_C;
void (*IFFT)(int, Complex*) = IFFT_C;
void (*FFT2D)(int, Complex (*)[kFFTSize], void (*)(int, Complex*)) = FFT2D_C;

void FFTInit()
{
    // Entry m + b holds e^(i pi b / m) for the block of half-length m.
    for (int m = 1; m < kFFTSize; m *= 2) {
        for (int b = 0; b < m; ++b) {
            const double a = std::numbers::pi * b / m;
            g_fftTwiddles[m + b] = {float(std::cos(a)), float(std::sin(a))};
        }
    }
    g_fftTwiddles[0] = {1.0f, 0.0f};
    for (int i = 0; i < kFFTSize; ++i) {
        int r = 0;
        for (int bit = 0; bit < 10; ++bit)
            r |= ((i >> bit) & 1) << (9 - bit);
        BitRev[i] = r;
    }
}

namespace {

struct TableInit
{
    TableInit() { FFTInit(); }
} g_tableInit;

using Floats = float __attribute__((vector_size(16)));

Floats loadTwo(const Complex* p)
{
    Floats v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void storeTwo(Complex* p, Floats v)
{
    std::memcpy(p, &v, sizeof v);
}

// Decimation in frequency; `sign` -1 uses the conjugate twiddles (forward transform). Stages
// of half-length 2 and more take two butterflies at once, each value the same operations in
// the same order as one at a time (so the same bits).
void transform(int n, Complex* x, float sign)
{
    const Floats negateReal = {-1.0f, 1.0f, -1.0f, 1.0f};
    for (int size = n; size >= 2; size /= 2) {
        const int h = size / 2;
        for (int start = 0; start < n; start += size) {
            Complex* blk = x + start;
            if (h >= 2) {
                for (int k = 0; k < h; k += 2) {
                    const Floats a = loadTwo(blk + k);
                    const Floats b = loadTwo(blk + k + h);
                    const Floats w = loadTwo(g_fftTwiddles + h + k);
                    storeTwo(blk + k, a + b);
                    const Floats d = a - b; // dr, di of both
                    const Floats wr = __builtin_shufflevector(w, w, 0, 0, 2, 2);
                    const Floats wi = __builtin_shufflevector(w, w, 1, 1, 3, 3) * sign;
                    const Floats crossed = __builtin_shufflevector(d, d, 1, 0, 3, 2); // di, dr
                    // {dr·wr - di·wi, di·wr + dr·wi}; x - y is x + (-y) to the bit.
                    storeTwo(blk + k + h, d * wr + crossed * wi * negateReal);
                }
                continue;
            }
            const Complex a = blk[0];
            const Complex b = blk[1];
            const Complex w = g_fftTwiddles[1];
            const float dr = a.re - b.re;
            const float di = a.im - b.im;
            blk[0] = {a.re + b.re, a.im + b.im};
            const float wi = sign * w.im;
            blk[1] = {dr * w.re - di * wi, dr * wi + di * w.re};
        }
    }
}

} // namespace

void FFT_C(int n, Complex* data)
{
    if (n < 2 || n > kFFTSize || (n & (n - 1)) || !data)
        return;
    transform(n, data, -1.0f);
}

void IFFT_C(int n, Complex* data)
{
    if (n < 2 || n > kFFTSize || (n & (n - 1)) || !data)
        return;
    transform(n, data, 1.0f);
}

void Reverse(int n, Complex* data)
{
    if (!data)
        return;
    for (int i = 0; i < n && i < kFFTSize; ++i) {
        const int j = BitRev[i];
        if (i < j && j < n)
            std::swap(data[i], data[j]);
    }
}

void FFT2D_C(int n, Complex (*data)[kFFTSize], void (*fn)(int, Complex*))
{
    if (!data || !fn || n > kFFTSize)
        return;
    std::vector<Complex> column(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        for (int r = 0; r < n; ++r)
            column[size_t(r)] = data[r][c];
        fn(n, column.data());
        for (int r = 0; r < n; ++r)
            data[r][c] = column[size_t(r)];
    }
    for (int r = 0; r < n; ++r)
        fn(n, data[r]);
}
