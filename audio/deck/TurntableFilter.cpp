#include "audio/deck/TurntableFilter.h"

#include <cmath>

namespace {
constexpr double kPi = double(3.1415927f);
}

void TurntableFilter::makeLowPass(float sampleRate, float frequency, float q)
{
    const double k = 1.0 / std::tan(kPi * frequency / sampleRate);
    const double d = 1.0 / (1.0 + k / q + k * k);
    b0 = d;
    b1 = 2.0 * d;
    b2 = d;
    a1 = 2.0 * d * (1.0 - k * k);
    a2 = d * (1.0 - k / q + k * k);
}

void TurntableFilter::makeHighPass(float sampleRate, float frequency, float q)
{
    makeHighPassFromTan(std::tan(kPi * frequency / sampleRate), q);
}

void TurntableFilter::makeHighPassFromTan(double k, double q)
{
    const double e = 1.0 / (1.0 + k / q + k * k);
    b0 = e;
    b1 = -2.0 * e;
    b2 = e;
    a1 = 2.0 * e * (k * k - 1.0);
    a2 = e * (1.0 - k / q + k * k);
}

void TurntableFilter::makeBandPass(float sampleRate, float frequency, float q)
{
    const double k = 1.0 / std::tan(kPi * frequency / sampleRate);
    const double e = 1.0 / (1.0 + k / q + k * k);
    b0 = e * k / q;
    b1 = 0.0;
    b2 = -e * k / q;
    a1 = 2.0 * e * (1.0 - k * k);
    a2 = e * (1.0 - k / q + k * k);
}

void TurntableFilter::setCoefficients(float nb0, float nb1, float nb2, float a0, float na1, float na2)
{
    b0 = nb0 / a0;
    b1 = nb1 / a0;
    b2 = nb2 / a0;
    a1 = na1 / a0;
    a2 = na2 / a0;
}

void TurntableFilter::processSamples(float* samples, int count)
{
    double z1 = s1;
    double z2 = s2;
    for (int i = 0; i < count; ++i) {
        const double x = samples[i];
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        samples[i] = float(y);
    }
    s1 = std::fabs(z1) > 1e-8 ? z1 : 0.0;
    s2 = std::fabs(z2) > 1e-8 ? z2 : 0.0;
}
