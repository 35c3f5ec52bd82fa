#pragma once

namespace quvara::bass {

struct BiquadCoefs
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

enum class BiquadType { LowPass, HighPass, BandPass, BandPassQ, Notch, AllPass, Peaking, LowShelf, HighShelf };

// Cookbook biquad designs. `bandwidth` in octaves wins over `q` when positive; `slope`
// shapes the shelves. Centres at or above Nyquist are pulled just inside it.
BiquadCoefs designBiquad(BiquadType type, double sampleRate, double centre, double gainDb, double bandwidth, double q,
                         double slope);

// Transposed direct form II state of one channel.
struct BiquadState
{
    double z1 = 0, z2 = 0;

    // audio thread
    inline float tick(const BiquadCoefs& c, float in)
    {
        const double x = in;
        const double y = c.b0 * x + z1;
        z1 = c.b1 * x - c.a1 * y + z2;
        z2 = c.b2 * x - c.a2 * y;
        return float(y);
    }
};

}  // namespace quvara::bass
