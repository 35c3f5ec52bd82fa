#pragma once

// Radix-2 complex FFT of up to 1024 points with process-wide tables. Outputs are in
// bit-reversed order; `Reverse` puts a 1024-point result in natural order.
struct Complex
{
    float re;
    float im;
};

inline constexpr int kFFTSize = 1024;

extern Complex g_fftTwiddles[kFFTSize];
extern int BitRev[kFFTSize];

void FFTInit();
void FFT_C(int n, Complex* data);
void IFFT_C(int n, Complex* data);
void Reverse(int n, Complex* data);
void FFT2D_C(int n, Complex (*data)[kFFTSize], void (*transform)(int, Complex*));

extern void (*FFT)(int, Complex*);
extern void (*IFFT)(int, Complex*);
extern void (*FFT2D)(int, Complex (*)[kFFTSize], void (*)(int, Complex*));
