#include "platform/stretch/ReferenceStretcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quvara::stretch {

namespace {
// Room for a few blocks handed without a fetch in between.
constexpr int kHistoryFrames = 4 * CElastiqueV3DirectIf::kMaxFramesPerCall + ReferenceStretcher::kLookahead + 2;
} // namespace

ReferenceStretcher::ReferenceStretcher(int channels, double minStretch)
    : StretcherBase(channels, minStretch)
    , m_history(channels, std::vector<float>(kHistoryFrames, 0.0f))
{ }

bool ReferenceStretcher::engineConsume(const float* const* in, int frames)
{
    // Drop what no output frame can need any more.
    const int64_t keepFrom = static_cast<int64_t>(std::floor(m_pos));
    const int drop = static_cast<int>(std::clamp<int64_t>(keepFrom - m_base, 0, m_count));
    if (drop > 0) {
        for (auto& h : m_history) {
            std::memmove(h.data(), h.data() + drop, sizeof(float) * static_cast<size_t>(m_count - drop));
        }
        m_base += drop;
        m_count -= drop;
    }
    if (m_count + frames > kHistoryFrames) {
        return false;
    }
    for (int c = 0; c < channels(); ++c) {
        std::memcpy(m_history[c].data() + m_count, in[c], sizeof(float) * static_cast<size_t>(frames));
    }
    m_count += frames;
    return true;
}

float ReferenceStretcher::frameAt(int channel, int64_t index) const
{
    const int64_t i = index - m_base;
    return i >= 0 && i < m_count ? m_history[channel][static_cast<size_t>(i)] : 0.0f;
}

int ReferenceStretcher::render(float* const* out, int maxFrames, bool tail)
{
    const int64_t end = m_base + m_count;
    const double step = 1.0 / timeRatio();
    int n = 0;
    while (n < maxFrames) {
        const int64_t i = static_cast<int64_t>(std::floor(m_pos));
        if (tail ? m_pos >= static_cast<double>(end) : i + 1 + kLookahead >= end) {
            break;
        }
        const float f = static_cast<float>(m_pos - static_cast<double>(i));
        for (int c = 0; c < channels(); ++c) {
            const float a = frameAt(c, i);
            out[c][n] = a + (frameAt(c, i + 1) - a) * f;
        }
        ++n;
        m_pos = m_anchor + static_cast<double>(++m_sinceAnchor) * step;
    }
    return n;
}

int ReferenceStretcher::engineFetch(float* const* out, int maxFrames)
{
    return render(out, maxFrames, false);
}

int ReferenceStretcher::engineTail(float* const* out, int maxFrames)
{
    return render(out, maxFrames, true);
}

bool ReferenceStretcher::engineReset()
{
    m_base = 0;
    m_count = 0;
    m_pos = 0.0;
    m_anchor = 0.0;
    m_sinceAnchor = 0;
    return true;
}

void ReferenceStretcher::engineRatiosChanged()
{
    m_anchor = m_pos;
    m_sinceAnchor = 0;
}

double ReferenceStretcher::engineInputPosition(int /*fetched*/) const
{
    return m_pos;
}

} // namespace quvara::stretch
