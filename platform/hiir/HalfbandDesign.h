#pragma once

// Coefficients of a polyphase IIR half-band low-pass: two branches of cascaded first-order
// all-pass sections in z², H(z) = ½ (A0(z²) + z⁻¹ A1(z²)). The design is the elliptic
// (equiripple) one, computed from Jacobi theta-function series: `count` coefficients give a
// filter of order 2·count + 1 whose transition band, as a fraction of the sampling rate, is
// `transitionBw` wide and centred on a quarter of it. Coefficients are ascending; even
// indices belong to branch A0, odd ones to A1. One coefficient with transition 0.1 is about
// 0.5453237.

#include <vector>

namespace quvara::dsp {

// count ≥ 1, 0 < transitionBw < 0.5; otherwise an empty result.
std::vector<double> halfbandAllpassCoefs(int count, double transitionBw);

// Stopband attenuation in dB of that design (≥ 0), measured on its frequency response.
double halfbandStopbandAttenuation(const std::vector<double>& coefs, double transitionBw);

// |H| at `frequency` (fraction of the sampling rate, 0 … 0.5).
double halfbandMagnitude(const std::vector<double>& coefs, double frequency);

} // namespace quvara::dsp

namespace quvara::hiir {

// The decode buffer's call name for the same design.
struct PolyphaseIir2Designer
{
    // Fills coefs[0 … nbrCoefs) and returns true; false when the arguments are out of range.
    static bool compute_coefs_spec_order_tbw(double coefs[], int nbrCoefs, double transition);
};

} // namespace quvara::hiir
