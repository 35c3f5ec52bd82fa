#include "platform/analysis/ComplexOnsets.h"

#include <base/Window.h>
#include <cmath>
#include <dsp/transforms/FFT.h>

namespace quvara::analysis {

ComplexOnsets::ComplexOnsets(int frameLength)
    : m_length(frameLength)
    , m_fft(std::make_unique<FFTReal>(frameLength))
    , m_window(size_t(frameLength), 1.0)
    , m_time(size_t(frameLength))
    , m_re(size_t(frameLength))
    , m_im(size_t(frameLength))
{
    // The library's own window, so the windowed frames are the same to the bit.
    Window<double>(HanningWindow, frameLength).cut(m_window.data());
    const size_t bins = size_t(frameLength / 2 + 1);
    m_magnitude.assign(bins, 0.0);
    // A phase of zero before the first frame.
    m_lastRe.assign(bins, 1.0);
    m_lastIm.assign(bins, 0.0);
    m_olderRe.assign(bins, 1.0);
    m_olderIm.assign(bins, 0.0);
}

ComplexOnsets::~ComplexOnsets() = default;

double ComplexOnsets::process(const double* frame)
{
    const int half = m_length / 2;
    for (int i = 0; i < half; ++i) {
        m_time[size_t(i)] = frame[i + half] * m_window[size_t(i + half)];
        m_time[size_t(i + half)] = frame[i] * m_window[size_t(i)];
    }
    m_fft->forward(m_time.data(), m_re.data(), m_im.data());
    double sum = 0.0;
    const size_t bins = m_magnitude.size();
    for (size_t b = 0; b < bins; ++b) {
        const double re = m_re[b], im = m_im[b];
        const double magnitude = std::sqrt(re * re + im * im);
        // The phase's second difference is that of this bin times conj(last)² · older: the
        // bin at its own magnitude and that deviation, beside the last magnitude at phase 0.
        const double lr = m_lastRe[b], li = m_lastIm[b];
        const double sr = lr * lr - li * li, si = -2.0 * lr * li;
        const double tr = sr * m_olderRe[b] - si * m_olderIm[b];
        const double ti = sr * m_olderIm[b] + si * m_olderRe[b];
        const double pr = re * tr - im * ti, pi = re * ti + im * tr;
        const double dr = m_magnitude[b] - pr;
        sum += std::sqrt(dr * dr + pi * pi);
        m_olderRe[b] = lr;
        m_olderIm[b] = li;
        if (magnitude > 0.0) {
            m_lastRe[b] = re / magnitude;
            m_lastIm[b] = im / magnitude;
        } else {
            // A silent bin's phase is its arc tangent's, as the library takes it (0 or π).
            const double phase = std::atan2(im, re);
            m_lastRe[b] = std::cos(phase);
            m_lastIm[b] = std::sin(phase);
        }
        m_magnitude[b] = magnitude;
    }
    return sum;
}

} // namespace quvara::analysis
