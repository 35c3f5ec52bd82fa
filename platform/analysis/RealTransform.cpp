#include "platform/analysis/RealTransform.h"

#include "platform/analysis/MonoMix.h"

#include <algorithm>
#include <cmath>
#include <fftw3.h>
#include <immintrin.h>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

namespace quvara::analysis {

namespace {
std::mutex g_planLock;

using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));

// The magnitudes of `bins` interleaved complex values, each the same operations as alone (the
// same bits): two or four at a time, the rest one by one.
template<typename V, typename Split, typename Root>
inline __attribute__((always_inline)) void magnitudesOf(
    const double* values, int bins, double* magnitude, Split split, Root root)
{
    constexpr int kLanes = int(sizeof(V) / sizeof(double));
    int i = 0;
    for (; i + kLanes <= bins; i += kLanes) {
        V re, im;
        split(loadVector<V>(values + 2 * i), loadVector<V>(values + 2 * i + kLanes), re, im);
        storeVector(magnitude + i, root(re * re + im * im));
    }
    for (; i < bins; ++i)
        magnitude[i] = std::sqrt(values[2 * i] * values[2 * i] + values[2 * i + 1] * values[2 * i + 1]);
}

__attribute__((target("avx"))) void magnitudesWide(const double* values, int bins, double* magnitude)
{
    magnitudesOf<Quad>(
        values, bins, magnitude,
        [](Quad a, Quad b, Quad& re, Quad& im) __attribute__((target("avx"))) {
            const Quad low = _mm256_permute2f128_pd(a, b, 0x20), high = _mm256_permute2f128_pd(a, b, 0x31);
            re = _mm256_unpacklo_pd(low, high);
            im = _mm256_unpackhi_pd(low, high);
        },
        [](Quad x) __attribute__((target("avx"))) { return Quad(_mm256_sqrt_pd(x)); });
}

void magnitudes(const double* values, int bins, double* magnitude)
{
    if (hasWideVectors()) {
        magnitudesWide(values, bins, magnitude);
        return;
    }
    magnitudesOf<Pair>(
        values, bins, magnitude,
        [](Pair a, Pair b, Pair& re, Pair& im) {
            re = _mm_unpacklo_pd(a, b);
            im = _mm_unpackhi_pd(a, b);
        },
        [](Pair x) { return Pair(_mm_sqrt_pd(x)); });
}

// Bins `from` to `to` (excluded) of the transform's interleaved output into re and im, and with
// `size`, bins size - to + 1 to size - from of the conjugate upper half (bin k there is bin
// size - k's conjugate): four bins at a time, straight copies and sign changes.
__attribute__((target("avx"))) int splitWide(const double* out, int from, int to, double* re, double* im, int size)
{
    int i = from;
    for (; i + 4 <= to; i += 4) {
        const Quad a = loadVector<Quad>(out + 2 * i), b = loadVector<Quad>(out + 2 * i + 4);
        const Quad low = _mm256_permute2f128_pd(a, b, 0x20), high = _mm256_permute2f128_pd(a, b, 0x31);
        const Quad r = _mm256_unpacklo_pd(low, high), m = _mm256_unpackhi_pd(low, high);
        storeVector(re + i, r);
        storeVector(im + i, m);
        if (size > 0) {
            // Bins i to i + 3 go to size - i - 3 to size - i, in reverse order.
            const auto reversed = [](Quad x) __attribute__((target("avx"))) {
                return Quad(_mm256_permute_pd(_mm256_permute2f128_pd(x, x, 0x01), 0x5));
            };
            storeVector(re + size - i - 3, reversed(r));
            storeVector(im + size - i - 3, -reversed(m));
        }
    }
    return i;
}

// The plans are kept for the process: a few sizes, a few kilobytes each. Never destroyed: an
// analysis still ending while the process exits may run a transform after static
// destruction has begun, and a destroyed plan (or FFTW cleaned up under it) would crash it.
struct Plans
{
    std::map<int, fftw_plan> bySize;
};

fftw_plan planFor(int size)
{
    static auto* kept = new Plans;
    auto& plans = kept->bySize;
    const std::lock_guard<std::mutex> hold(g_planLock);
    auto found = plans.find(size);
    if (found != plans.end())
        return found->second;
    // FFTW_ESTIMATE picks the algorithm without timing: the same bins in every run.
    double* in = fftw_alloc_real(size_t(size));
    fftw_complex* out = fftw_alloc_complex(size_t(size / 2 + 1));
    fftw_plan plan = in && out ? fftw_plan_dft_r2c_1d(size, in, out, FFTW_ESTIMATE) : nullptr;
    fftw_free(in);
    fftw_free(out);
    if (!plan)
        throw std::bad_alloc();
    plans.emplace(size, plan);
    return plan;
}
} // namespace

struct RealTransform::Buffers
{
    fftw_plan plan = nullptr;
    double* in = nullptr;
    fftw_complex* out = nullptr;
    ~Buffers()
    {
        fftw_free(in);
        fftw_free(out);
    }
};

RealTransform::RealTransform(int size)
    : m_size(size)
    , m_buffers(std::make_unique<Buffers>())
{
    if (size < 2 || size % 2 != 0)
        throw std::invalid_argument("real transform of an odd size");
    m_buffers->plan = planFor(size);
    m_buffers->in = fftw_alloc_real(size_t(size));
    m_buffers->out = fftw_alloc_complex(size_t(size / 2 + 1));
    if (!m_buffers->in || !m_buffers->out)
        throw std::bad_alloc();
}

RealTransform::~RealTransform() = default;

void RealTransform::run(const double* in)
{
    if (in != m_buffers->in)
        std::copy(in, in + m_size, m_buffers->in);
    fftw_execute_dft_r2c(m_buffers->plan, m_buffers->in, m_buffers->out);
}

void RealTransform::forward(const double* in, double* re, double* im, bool full)
{
    run(in);
    const fftw_complex* out = m_buffers->out;
    const int half = m_size / 2;
    // Bins 1 to half - 1 have their conjugates in the upper half; bins 0 and half are their
    // own. In vectors where the processor has them, the rest one by one.
    int i = 0;
    if (hasWideVectors() && half > 1) {
        re[0] = out[0][0];
        im[0] = out[0][1];
        i = splitWide(&out[0][0], 1, half, re, im, full ? m_size : 0);
    }
    const int mirrored = i;
    for (; i <= half; ++i) {
        re[i] = out[i][0];
        im[i] = out[i][1];
    }
    if (full)
        for (i = half + 1; i < m_size; ++i) {
            if (m_size - i < mirrored)
                break;
            re[i] = out[m_size - i][0];
            im[i] = -out[m_size - i][1];
        }
}

void RealTransform::forwardMagnitude(const double* in, double* magnitude)
{
    run(in);
    magnitudes(&m_buffers->out[0][0], m_size / 2 + 1, magnitude);
}

double* RealTransform::input()
{
    return m_buffers->in;
}

void RealTransform::forwardPowers(double* power)
{
    fftw_execute_dft_r2c(m_buffers->plan, m_buffers->in, m_buffers->out);
    const fftw_complex* out = m_buffers->out;
    for (int i = 0; i <= m_size / 2; ++i)
        power[i] = out[i][0] * out[i][0] + out[i][1] * out[i][1];
}

void RealTransform::forwardMagnitudes(double* magnitude, int bins)
{
    fftw_execute_dft_r2c(m_buffers->plan, m_buffers->in, m_buffers->out);
    magnitudes(&m_buffers->out[0][0], std::clamp(bins, 0, m_size / 2 + 1), magnitude);
}

} // namespace quvara::analysis
