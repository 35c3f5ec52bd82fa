#include "platform/analysis/ComplexOnsets.h"

#include "platform/analysis/MonoMix.h"
#include "platform/analysis/RealTransform.h"

#include <base/Window.h>
#include <cmath>
#include <emmintrin.h>

namespace quvara::analysis {

namespace {

using Pair = double __attribute__((vector_size(16)));

Pair load(const double* p)
{
    return loadVector<Pair>(p);
}

} // namespace

ComplexOnsets::ComplexOnsets(int frameLength)
    : m_length(frameLength)
    , m_fft(std::make_unique<RealTransform>(frameLength))
    , m_window(size_t(frameLength), 1.0)
    , m_time(size_t(frameLength))
    , m_re(size_t(frameLength))
    , m_im(size_t(frameLength))
{
    // The library's own window, so the windowed frames are the same to the bit.
    Window<double>(HanningWindow, frameLength).cut(m_window.data());
    m_bins = size_t(frameLength / 2 + 1);
    const size_t bins = (m_bins + 1) / 2 * 2;
    m_magnitude.assign(bins, 0.0);
    m_distance.assign(bins, 0.0);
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
    // Two bins at once, each the same operations in the same order as alone (the same bits),
    // over an even count (the transform's output has room; the spare lane is never read); the
    // distances are summed in bin order after. The phase's second difference is that of this
    // bin times conj(last)² · older: the bin at its own magnitude and that deviation, beside
    // the last magnitude at phase 0.
    for (size_t b = 0; b < m_magnitude.size(); b += 2) {
        const Pair re = load(&m_re[b]), im = load(&m_im[b]);
        const Pair magnitude = _mm_sqrt_pd(re * re + im * im);
        const Pair lr = load(&m_lastRe[b]), li = load(&m_lastIm[b]);
        const Pair olderRe = load(&m_olderRe[b]), olderIm = load(&m_olderIm[b]);
        const Pair sr = lr * lr - li * li, si = -2.0 * lr * li;
        const Pair tr = sr * olderRe - si * olderIm;
        const Pair ti = sr * olderIm + si * olderRe;
        const Pair pr = re * tr - im * ti, pi = re * ti + im * tr;
        const Pair dr = load(&m_magnitude[b]) - pr;
        storeVector(&m_distance[b], _mm_sqrt_pd(dr * dr + pi * pi));
        storeVector(&m_olderRe[b], lr);
        storeVector(&m_olderIm[b], li);
        const Pair divisor = magnitude > 0.0 ? magnitude : Pair {1.0, 1.0};
        storeVector(&m_lastRe[b], re / divisor);
        storeVector(&m_lastIm[b], im / divisor);
        storeVector(&m_magnitude[b], magnitude);
    }
    double sum = 0.0;
    for (size_t i = 0; i < m_bins; ++i) {
        sum += m_distance[i];
        if (!(m_magnitude[i] > 0.0)) {
            // A silent bin's phase is its arc tangent's, as the library takes it (0 or π).
            const double phase = std::atan2(m_im[i], m_re[i]);
            m_lastRe[i] = std::cos(phase);
            m_lastIm[i] = std::sin(phase);
        }
    }
    return sum;
}

} // namespace quvara::analysis
