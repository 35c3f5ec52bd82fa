#include "platform/hiir/HalfbandDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace quvara::dsp {

namespace {
constexpr double kPi = std::numbers::pi;

// One all-pass coefficient from the elliptic pole position: numerator and denominator of
// the theta-function quotient, each summed until its terms vanish.
double coefficient(int index, int order, double q, double k)
{
    double num = 0.0;
    for (int m = 0;; ++m) {
        const double term = std::pow(q, m * (m + 1.0)) * std::sin((2 * m + 1) * index * kPi / order);
        num += (m % 2 == 0 ? term : -term);
        if (std::fabs(term) < 1e-16 || m > 100) {
            break;
        }
    }
    double den = 0.0;
    for (int m = 1;; ++m) {
        const double term = std::pow(q, static_cast<double>(m) * m) * std::cos(2.0 * m * index * kPi / order);
        den += (m % 2 == 0 ? term : -term);
        if (std::fabs(term) < 1e-16 || m > 100) {
            break;
        }
    }
    const double w = std::pow(q, 0.25) * num / (0.5 + den);
    const double w2 = w * w;
    const double x = std::sqrt((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
    return (1.0 - x) / (1.0 + x);
}
} // namespace

std::vector<double> halfbandAllpassCoefs(int count, double transitionBw)
{
    if (count < 1 || !(transitionBw > 0.0 && transitionBw < 0.5)) {
        return {};
    }
    const double t = std::tan((1.0 - 2.0 * transitionBw) * kPi / 4.0);
    const double k = t * t;
    const double kPrime = std::pow(1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - kPrime) / (1.0 + kPrime);
    const double e4 = e * e * e * e;
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
    const int order = 2 * count + 1;
    std::vector<double> coefs(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        coefs[static_cast<size_t>(i)] = coefficient(i + 1, order, q, k);
    }
    std::sort(coefs.begin(), coefs.end());
    return coefs;
}

double halfbandMagnitude(const std::vector<double>& coefs, double frequency)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * frequency); // z⁻¹
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> branch[2] = {1.0, z1};
    for (size_t i = 0; i < coefs.size(); ++i) {
        const double a = coefs[i];
        branch[i % 2] *= (a + z2) / (1.0 + a * z2);
    }
    return std::abs(0.5 * (branch[0] + branch[1]));
}

double halfbandStopbandAttenuation(const std::vector<double>& coefs, double transitionBw)
{
    const double start = 0.25 + transitionBw / 2.0;
    double worst = 0.0;
    constexpr int kPoints = 4000;
    for (int i = 0; i <= kPoints; ++i) {
        worst = std::max(worst, halfbandMagnitude(coefs, start + (0.5 - start) * i / kPoints));
    }
    return -20.0 * std::log10(std::max(worst, 1e-300));
}

} // namespace quvara::dsp

namespace quvara::hiir {

bool PolyphaseIir2Designer::compute_coefs_spec_order_tbw(double coefs[], int nbrCoefs, double transition)
{
    const std::vector<double> c = dsp::halfbandAllpassCoefs(nbrCoefs, transition);
    if (c.empty() || coefs == nullptr) {
        return false;
    }
    std::copy(c.begin(), c.end(), coefs);
    return true;
}

} // namespace quvara::hiir
