#include "platform/bass/Biquad.h"

#include <algorithm>
#include <cmath>

namespace quvara::bass {

BiquadCoefs designBiquad(BiquadType type, double sampleRate, double centre, double gainDb, double bandwidth, double q,
                         double slope)
{
    const double nyquist = sampleRate / 2.0;
    centre = std::clamp(centre, 1.0, nyquist * 0.995);
    const double w0 = 2.0 * M_PI * centre / sampleRate;
    const double cw = std::cos(w0), sw = std::sin(w0);
    const double a = std::pow(10.0, gainDb / 40.0);
    double alpha;
    if (bandwidth > 0.0)
        alpha = sw * std::sinh(std::log(2.0) / 2.0 * bandwidth * w0 / sw);
    else
        alpha = sw / (2.0 * std::max(q, 1e-4));
    if (type == BiquadType::LowShelf || type == BiquadType::HighShelf) {
        const double s = slope > 0.0 ? slope : 1.0;
        alpha = sw / 2.0 * std::sqrt((a + 1.0 / a) * (1.0 / s - 1.0) + 2.0);
    }
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
    case BiquadType::LowPass:
        b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case BiquadType::HighPass:
        b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case BiquadType::BandPass:
        b0 = sw / 2, b1 = 0, b2 = -sw / 2, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case BiquadType::BandPassQ:
        b0 = alpha, b1 = 0, b2 = -alpha, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case BiquadType::Notch:
        b0 = 1, b1 = -2 * cw, b2 = 1, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case BiquadType::AllPass:
        b0 = 1 - alpha, b1 = -2 * cw, b2 = 1 + alpha, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        break;
    case BiquadType::Peaking:
        b0 = 1 + alpha * a, b1 = -2 * cw, b2 = 1 - alpha * a, a0 = 1 + alpha / a, a1 = -2 * cw, a2 = 1 - alpha / a;
        break;
    case BiquadType::LowShelf: {
        const double sq = 2 * std::sqrt(a) * alpha;
        b0 = a * ((a + 1) - (a - 1) * cw + sq), b1 = 2 * a * ((a - 1) - (a + 1) * cw),
        b2 = a * ((a + 1) - (a - 1) * cw - sq), a0 = (a + 1) + (a - 1) * cw + sq, a1 = -2 * ((a - 1) + (a + 1) * cw),
        a2 = (a + 1) + (a - 1) * cw - sq;
        break;
    }
    case BiquadType::HighShelf: {
        const double sq = 2 * std::sqrt(a) * alpha;
        b0 = a * ((a + 1) + (a - 1) * cw + sq), b1 = -2 * a * ((a - 1) + (a + 1) * cw),
        b2 = a * ((a + 1) + (a - 1) * cw - sq), a0 = (a + 1) - (a - 1) * cw + sq, a1 = 2 * ((a - 1) - (a + 1) * cw),
        a2 = (a + 1) - (a - 1) * cw - sq;
        break;
    }
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace quvara::bass
