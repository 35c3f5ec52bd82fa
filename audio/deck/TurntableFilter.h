#pragma once

// One biquad section in transposed direct form II, used by the timecode reader for its
// band-pass, low-pass, high-pass and speed-smoothing filters. The owner clears the state
// after each design. Coefficients and states are kept in double precision: the 10 Hz
// speed-smoothing low-pass has poles so close to 1 that single precision shifts its DC gain
// by about 0.1 %, which would turn a nominal speed of 1 into 1.001.

class TurntableFilter
{
public:
    // sampleRate > 0, 0 < frequency ≤ sampleRate / 2, q > 0.
    void makeLowPass(float sampleRate, float frequency, float q);
    void makeHighPass(float sampleRate, float frequency, float q);
    void makeBandPass(float sampleRate, float frequency, float q);
    // The high-pass from a precomputed tan(π·f/fs).
    void makeHighPassFromTan(double k, double q);

    void setCoefficients(float b0, float b1, float b2, float a0, float a1, float a2);
    void clear() { s1 = s2 = 0.0; }

    // In place; states at or below 1e-8 in magnitude are flushed to 0 after the block.
    void processSamples(float* samples, int count);

    double s1 = 0.0;
    double s2 = 0.0;
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};
