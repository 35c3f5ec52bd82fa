#include "platform/analysis/ComplexOnsets.h"

#include "platform/analysis/MonoMix.h"
#include "platform/analysis/RealTransform.h"

#include <algorithm>
#include <base/Window.h>
#include <cmath>
#include <immintrin.h>

namespace quvara::analysis {

namespace {

using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));

// The distances of the bins from their predictions, and the bins kept for the next frame: two
// or four bins at once, each the same operations in the same order as alone (the same bits),
// over a count of whole vectors (the spare lanes are never read). The phase's second
// difference is that of this bin times conj(last)² · older: the bin at its own magnitude and
// that deviation, beside the last magnitude at phase 0.
struct Bins
{
    const double* re;
    const double* im;
    double* magnitude;
    double* distance;
    double* lastRe;
    double* lastIm;
    double* olderRe;
    double* olderIm;
};

template<typename V, typename Root>
inline __attribute__((always_inline)) void distancesOf(const Bins& b, size_t count, Root root)
{
    constexpr size_t kLanes = sizeof(V) / sizeof(double);
    const V one = V {} + 1.0;
    for (size_t i = 0; i < count; i += kLanes) {
        const V re = loadVector<V>(b.re + i), im = loadVector<V>(b.im + i);
        const V magnitude = root(re * re + im * im);
        const V lr = loadVector<V>(b.lastRe + i), li = loadVector<V>(b.lastIm + i);
        const V olderRe = loadVector<V>(b.olderRe + i), olderIm = loadVector<V>(b.olderIm + i);
        const V sr = lr * lr - li * li, si = -2.0 * lr * li;
        const V tr = sr * olderRe - si * olderIm;
        const V ti = sr * olderIm + si * olderRe;
        const V pr = re * tr - im * ti, pi = re * ti + im * tr;
        const V dr = loadVector<V>(b.magnitude + i) - pr;
        storeVector(b.distance + i, root(dr * dr + pi * pi));
        storeVector(b.olderRe + i, lr);
        storeVector(b.olderIm + i, li);
        const V divisor = magnitude > 0.0 ? magnitude : one;
        storeVector(b.lastRe + i, re / divisor);
        storeVector(b.lastIm + i, im / divisor);
        storeVector(b.magnitude + i, magnitude);
    }
}

__attribute__((target("avx"))) void distancesWide(const Bins& b, size_t count)
{
    distancesOf<Quad>(b, count, [](Quad x) __attribute__((target("avx"))) { return Quad(_mm256_sqrt_pd(x)); });
}

void distances(const Bins& b, size_t count)
{
    if (hasWideVectors())
        distancesWide(b, count);
    else
        distancesOf<Pair>(b, count, [](Pair x) { return Pair(_mm_sqrt_pd(x)); });
}

} // namespace

ComplexOnsets::ComplexOnsets(int frameLength)
    : m_length(frameLength)
    , m_fft(std::make_unique<RealTransform>(frameLength))
    , m_window(size_t(frameLength), 1.0)
    , m_re(size_t(frameLength))
    , m_im(size_t(frameLength))
{
    // The library's own window, so the windowed frames are the same to the bit.
    Window<double>(HanningWindow, frameLength).cut(m_window.data());
    m_bins = size_t(frameLength / 2 + 1);
    const size_t bins = (m_bins + 3) / 4 * 4;
    // The vectors read the spare lanes of the transform's output too.
    m_re.resize(std::max(m_re.size(), bins));
    m_im.resize(std::max(m_im.size(), bins));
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
    // The windowed, rotated frame is made in the transform's own input (not copied there).
    const int half = m_length / 2;
    double* time = m_fft->input();
    for (int i = 0; i < half; ++i) {
        time[i] = frame[i + half] * m_window[size_t(i + half)];
        time[i + half] = frame[i] * m_window[size_t(i)];
    }
    m_fft->forward(time, m_re.data(), m_im.data());
    distances({m_re.data(), m_im.data(), m_magnitude.data(), m_distance.data(), m_lastRe.data(), m_lastIm.data(),
                  m_olderRe.data(), m_olderIm.data()},
        m_magnitude.size());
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
