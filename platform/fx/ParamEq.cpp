#include "platform/fx/ParamEq.h"

#include <cmath>
#include <complex>
#include <limits>
#include <new>
#include <numbers>

namespace quvara::fx {
namespace {

constexpr float kMinFrequency = 10.0f;
constexpr float kMaxFrequency = 24000.0f;
constexpr float kMinQ = 0.1f;
constexpr float kMaxQ = 24.0f;
constexpr float kMinGain = -96.0f;
constexpr float kMaxGain = 24.0f;
// Small enough to be inaudible, large enough to keep recursive state out of subnormals.
constexpr double kNoiseLevel = 1e-18;

} // namespace

int ParamEq::create(ParamEq*& out, int channels, float sampleRate)
{
    out = nullptr;
    if (channels <= 0 || !(sampleRate > 0.0f))
        return kFxInvalidArgument;
    out = new (std::nothrow) ParamEq(channels, sampleRate);
    return out ? kFxOk : kFxInvalidArgument;
}

int ParamEq::destroy(ParamEq*& instance)
{
    if (!instance)
        return kFxInvalidArgument;
    delete instance;
    instance = nullptr;
    return kFxOk;
}

ParamEq::ParamEq(int channels, float sampleRate)
    : m_channels(channels)
    , m_rate(sampleRate)
    , m_state(size_t(channels))
{
    updateCoefficients();
}

bool ParamEq::usesQ(int type)
{
    switch (type) {
    case kLowPass2:
    case kHighPass2:
    case kBandPass:
    case kLowShelf2:
    case kHighShelf2:
    case kPeak:
    case kNotch:
    case kAllPass2:
        return true;
    default:
        return false;
    }
}

bool ParamEq::usesGain(int type)
{
    switch (type) {
    case kLowShelf1:
    case kLowShelf2:
    case kHighShelf1:
    case kHighShelf2:
    case kPeak:
        return true;
    default:
        return false;
    }
}

int ParamEq::setType(int type)
{
    if (type < 0 || type >= kTypeCount)
        return kFxInvalidArgument;
    m_type = type;
    updateCoefficients();
    return kFxOk;
}

int ParamEq::setParam(int index, float value)
{
    static constexpr float kLow[kParamCount] = {kMinFrequency, kMinQ, kMinGain};
    static constexpr float kHigh[kParamCount] = {kMaxFrequency, kMaxQ, kMaxGain};
    if (index < 0 || index >= kParamCount || !(value >= kLow[index] && value <= kHigh[index]))
        return kFxInvalidArgument;
    m_params[index] = value;
    updateCoefficients();
    return kFxOk;
}

float ParamEq::param(int index) const
{
    return index >= 0 && index < kParamCount ? m_params[index] : 0.0f;
}

int ParamEq::setNoiseAddition(bool on)
{
    m_noise = on;
    return kFxOk;
}

int ParamEq::setBypass(bool on)
{
    m_bypass = on;
    return kFxOk;
}

int ParamEq::reset()
{
    for (State& s : m_state)
        s = State {};
    return kFxOk;
}

void ParamEq::updateCoefficients()
{
    using std::numbers::pi;
    // Frequencies above the rate's Nyquist limit are held just below it.
    const double f = std::min<double>(m_params[kFrequency], 0.49 * m_rate);
    const double q = m_params[kQ];
    const double gainDb = m_params[kGain];
    const double w0 = 2.0 * pi * f / m_rate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a = std::pow(10.0, gainDb / 40.0); // square root of the linear gain
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;

    // First-order sections: analogue prototype (n1 s + n0) / (d1 s + d0) with s normalised
    // to the corner, through the bilinear transform with prewarping.
    auto firstOrder = [&](double n1, double n0, double d1, double d0) {
        const double k = std::tan(pi * f / m_rate);
        b0 = n1 + n0 * k;
        b1 = -n1 + n0 * k;
        a0 = d1 + d0 * k;
        a1 = -d1 + d0 * k;
    };

    switch (m_type) {
    case kLowPass1:
        firstOrder(0, 1, 1, 1);
        break;
    case kHighPass1:
        firstOrder(1, 0, 1, 1);
        break;
    case kLowShelf1:
        firstOrder(1, a, 1, 1 / a);
        break;
    case kHighShelf1:
        firstOrder(a, 1, 1 / a, 1);
        break;
    case kAllPass1:
        firstOrder(-1, 1, 1, 1);
        break;
    case kLowPass2:
        b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case kHighPass2:
        b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case kBandPass:
        b0 = alpha, b1 = 0, b2 = -alpha;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case kNotch:
        b0 = 1, b1 = -2 * cw, b2 = 1;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case kAllPass2:
        b0 = 1 - alpha, b1 = -2 * cw, b2 = 1 + alpha;
        a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case kPeak:
        b0 = 1 + alpha * a, b1 = -2 * cw, b2 = 1 - alpha * a;
        a0 = 1 + alpha / a, a1 = -2 * cw, a2 = 1 - alpha / a;
        break;
    case kLowShelf2: {
        const double s = 2 * std::sqrt(a) * alpha;
        b0 = a * ((a + 1) - (a - 1) * cw + s);
        b1 = 2 * a * ((a - 1) - (a + 1) * cw);
        b2 = a * ((a + 1) - (a - 1) * cw - s);
        a0 = (a + 1) + (a - 1) * cw + s;
        a1 = -2 * ((a - 1) + (a + 1) * cw);
        a2 = (a + 1) + (a - 1) * cw - s;
        break;
    }
    case kHighShelf2: {
        const double s = 2 * std::sqrt(a) * alpha;
        b0 = a * ((a + 1) + (a - 1) * cw + s);
        b1 = -2 * a * ((a - 1) + (a + 1) * cw);
        b2 = a * ((a + 1) + (a - 1) * cw - s);
        a0 = (a + 1) - (a - 1) * cw + s;
        a1 = 2 * ((a - 1) - (a + 1) * cw);
        a2 = (a + 1) - (a - 1) * cw - s;
        break;
    }
    default:
        break;
    }
    m_b0 = b0 / a0;
    m_b1 = b1 / a0;
    m_b2 = b2 / a0;
    m_a1 = a1 / a0;
    m_a2 = a2 / a0;
}

double ParamEq::magnitudeDb(double hz) const
{
    const double w = 2.0 * std::numbers::pi * hz / m_rate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = m_b0 + m_b1 * z1 + m_b2 * z2;
    const std::complex<double> den = 1.0 + m_a1 * z1 + m_a2 * z2;
    const double mag = std::abs(num) / std::abs(den);
    return mag > 0.0 ? 20.0 * std::log10(mag) : -std::numeric_limits<double>::infinity();
}

// audio thread
int ParamEq::process(float* const* channels, int frames)
{
    if (!channels || frames < 0)
        return kFxInvalidArgument;
    if (m_bypass)
        return kFxOk;
    const double b0 = m_b0, b1 = m_b1, b2 = m_b2, a1 = m_a1, a2 = m_a2;
    const double noiseStart = m_noise ? kNoiseLevel * m_noiseSign : 0.0;
    int c = 0;
    // Channel pairs run in one loop so their recursions overlap.
    for (; c + 1 < m_channels; c += 2) {
        float* x = channels[c];
        float* y = channels[c + 1];
        if (!x || !y)
            break;
        State& s0 = m_state[size_t(c)];
        State& s1 = m_state[size_t(c + 1)];
        double p1 = s0.z1, p2 = s0.z2, q1 = s1.z1, q2 = s1.z2;
        double noise = noiseStart;
        for (int i = 0; i < frames; ++i) {
            // Transposed direct form II.
            const double u = x[i] + noise;
            const double v = y[i] + noise;
            const double ou = b0 * u + p1;
            const double ov = b0 * v + q1;
            p1 = b1 * u - a1 * ou + p2;
            q1 = b1 * v - a1 * ov + q2;
            p2 = b2 * u - a2 * ou;
            q2 = b2 * v - a2 * ov;
            x[i] = float(ou);
            y[i] = float(ov);
            noise = -noise;
        }
        s0.z1 = p1, s0.z2 = p2, s1.z1 = q1, s1.z2 = q2;
    }
    for (; c < m_channels; ++c) {
        float* x = channels[c];
        if (!x)
            continue;
        State& s = m_state[size_t(c)];
        double z1 = s.z1, z2 = s.z2;
        double noise = noiseStart;
        for (int i = 0; i < frames; ++i) {
            const double in = x[i] + noise;
            const double out = b0 * in + z1;
            z1 = b1 * in - a1 * out + z2;
            z2 = b2 * in - a2 * out;
            x[i] = float(out);
            noise = -noise;
        }
        s.z1 = z1;
        s.z2 = z2;
    }
    if (m_noise && (frames & 1))
        m_noiseSign = -m_noiseSign;
    return kFxOk;
}

} // namespace quvara::fx
