#include "platform/analysis/RealTransform.h"

#include <algorithm>
#include <cmath>
#include <fftw3.h>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

namespace quvara::analysis {

namespace {
std::mutex g_planLock;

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
    std::copy(in, in + m_size, m_buffers->in);
    fftw_execute_dft_r2c(m_buffers->plan, m_buffers->in, m_buffers->out);
}

void RealTransform::forward(const double* in, double* re, double* im, bool full)
{
    run(in);
    const fftw_complex* out = m_buffers->out;
    const int half = m_size / 2;
    for (int i = 0; i <= half; ++i) {
        re[i] = out[i][0];
        im[i] = out[i][1];
    }
    if (full)
        for (int i = half + 1; i < m_size; ++i) {
            re[i] = out[m_size - i][0];
            im[i] = -out[m_size - i][1];
        }
}

void RealTransform::forwardMagnitude(const double* in, double* magnitude)
{
    run(in);
    const fftw_complex* out = m_buffers->out;
    for (int i = 0; i <= m_size / 2; ++i)
        magnitude[i] = std::sqrt(out[i][0] * out[i][0] + out[i][1] * out[i][1]);
}

} // namespace quvara::analysis
