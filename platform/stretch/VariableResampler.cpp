#include "platform/stretch/VariableResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace quvara::stretch {

namespace {
constexpr int kTableResolution = 512; // kernel samples per zero crossing
constexpr double kKaiserBeta = 8.0; // about 80 dB side lobes
constexpr double kCutoff = 0.94; // of the lower Nyquist frequency: leaves room for the transition

double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}
} // namespace

VariableResampler::VariableResampler(int channels, int maxInputFrames)
    : m_channels(channels)
    , m_capacity(maxInputFrames + 3 * kLookahead + 4)
    , m_history(channels, std::vector<float>(static_cast<size_t>(m_capacity), 0.0f))
    , m_table(kZeroCrossings * kTableResolution + 2, 0.0f)
{
    const double norm = besselI0(kKaiserBeta);
    for (size_t i = 0; i < m_table.size(); ++i) {
        const double u = static_cast<double>(i) / kTableResolution;
        const double r = std::min(1.0, u / kZeroCrossings);
        const double window = besselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / norm;
        const double sinc = u == 0.0 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
        m_table[i] = static_cast<float>(sinc * window);
    }
    reset();
}

int VariableResampler::maxOutputFrames(int inputFrames)
{
    return static_cast<int>(std::ceil((inputFrames + kLookahead + 1) / kMinStep)) + 1;
}

void VariableResampler::reset(const float* const* history, int frames)
{
    // Audio (or silence) before the first frame, so the first output frame has its full kernel.
    const int known = history != nullptr ? std::clamp(frames, 0, kLookahead) : 0;
    for (int c = 0; c < m_channels; ++c) {
        auto& h = m_history[c];
        std::fill(h.begin(), h.begin() + (kLookahead - known), 0.0f);
        if (known > 0) {
            std::memcpy(h.data() + (kLookahead - known), history[c] + (frames - known),
                sizeof(float) * static_cast<size_t>(known));
        }
    }
    m_count = kLookahead;
    m_index = kLookahead;
    m_frac = 0.0;
}

float VariableResampler::kernel(double u) const
{
    const double x = std::fabs(u) * kTableResolution;
    const int i = static_cast<int>(x);
    if (i >= kZeroCrossings * kTableResolution) {
        return 0.0f;
    }
    const float f = static_cast<float>(x - i);
    return m_table[i] + (m_table[i + 1] - m_table[i]) * f;
}

int VariableResampler::render(double step, float* const* out, int maxOut)
{
    step = std::clamp(step, kMinStep, kMaxStep);
    const double cutoff = step > 1.0 ? kCutoff / step : kCutoff;
    const double reach = kZeroCrossings / cutoff;
    int n = 0;
    while (n < maxOut && m_index + kLookahead < m_count) {
        if (step == 1.0 && m_frac == 0.0) {
            for (int c = 0; c < m_channels; ++c) {
                out[c][n] = m_history[c][static_cast<size_t>(m_index)];
            }
        } else {
            // Taps k = m_index + j for offsets j with |frac − j| < reach.
            const int from = static_cast<int>(std::floor(m_frac - reach)) + 1;
            const int to = static_cast<int>(std::floor(m_frac + reach));
            const int first = std::max(-m_index, from);
            const int last = std::min(m_count - 1 - m_index, to);
            for (int c = 0; c < m_channels; ++c) {
                const float* h = m_history[c].data() + m_index;
                double acc = 0.0;
                for (int j = first; j <= last; ++j) {
                    acc += h[j] * kernel((m_frac - j) * cutoff);
                }
                out[c][n] = static_cast<float>(acc * cutoff);
            }
        }
        ++n;
        m_frac += step;
        const double whole = std::floor(m_frac);
        m_index += static_cast<int>(whole);
        m_frac -= whole;
    }
    // Keep only the history the next frames can reach.
    const int drop = std::clamp(m_index - kLookahead, 0, m_count);
    if (drop > 0) {
        for (auto& h : m_history) {
            std::memmove(h.data(), h.data() + drop, sizeof(float) * static_cast<size_t>(m_count - drop));
        }
        m_count -= drop;
        m_index -= drop;
    }
    return n;
}

int VariableResampler::process(const float* const* in, int frames, double step, float* const* out, int maxOut)
{
    if (m_count + frames > m_capacity) {
        return -1;
    }
    for (int c = 0; c < m_channels; ++c) {
        std::memcpy(m_history[c].data() + m_count, in[c], sizeof(float) * static_cast<size_t>(frames));
    }
    m_count += frames;
    return render(step, out, maxOut);
}

int VariableResampler::flush(double step, float* const* out, int maxOut)
{
    const int pad = std::min(kLookahead, m_capacity - m_count);
    for (auto& h : m_history) {
        std::fill(h.begin() + m_count, h.begin() + m_count + pad, 0.0f);
    }
    m_count += pad;
    return render(step, out, maxOut);
}

} // namespace quvara::stretch
