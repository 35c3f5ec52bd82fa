#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quvara::analysis {

class RealTransform;

// The complex spectral difference onset function (the Queen Mary detection function of that
// kind, same window and values to rounding): each frame of `frameLength` samples
// (even) is Hann-windowed, its halves swapped and transformed, and its value is the summed
// distance of every bin from where the two frames before put it, its magnitude kept and its
// phase turning on as it turned. The library works through each bin's phase (an arc tangent,
// a sine and a cosine per bin, and phases unwrapped for its other kinds): here the turn is
// carried as unit phasors, which costs a few products. Throws what RealTransform throws.
class ComplexOnsets
{
public:
    explicit ComplexOnsets(int frameLength);
    ~ComplexOnsets();
    ComplexOnsets(const ComplexOnsets&) = delete;
    ComplexOnsets& operator=(const ComplexOnsets&) = delete;

    double process(const double* frame);
    // The last frame's spectrum, bins 0 to frameLength / 2 (its halves swapped: each bin's
    // sign flips with its index, its power stays).
    const double* real() const { return m_re.data(); }
    const double* imag() const { return m_im.data(); }

private:
    int m_length;
    std::size_t m_bins = 0;
    std::unique_ptr<RealTransform> m_fft;
    std::vector<double> m_window, m_re, m_im;
    // Per bin, of the frame before: its magnitude and unit phasor; and the phasor before that.
    std::vector<double> m_magnitude, m_lastRe, m_lastIm, m_olderRe, m_olderIm;
    std::vector<double> m_distance; // per bin, this frame's
};

} // namespace quvara::analysis
