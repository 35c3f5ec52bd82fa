#include "platform/stretch/RubberBandBackend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <rubberband/RubberBandStretcher.h>

namespace quvara::stretch {

namespace {
using RB = RubberBand::RubberBandStretcher;

constexpr int kResampledFrames = 2400; // ≥ VariableResampler::maxOutputFrames(kStepFrames)
constexpr int kFifoFrames = CElastiqueV3DirectIf::kMaxOutputFrames + 8192;
constexpr int kDiscardFrames = 2048;
static_assert(kResampledFrames >= (StretcherBase::kStepFrames + VariableResampler::kLookahead + 1) * 4 + 1);

std::vector<std::vector<float>> planes(int channels, int frames)
{
    return std::vector<std::vector<float>>(channels, std::vector<float>(static_cast<size_t>(frames), 0.0f));
}

std::vector<float*> pointers(std::vector<std::vector<float>>& planes)
{
    std::vector<float*> p;
    for (auto& v : planes) {
        p.push_back(v.data());
    }
    return p;
}
} // namespace

int RubberBandBackend::engineOptions()
{
    return RB::OptionProcessRealTime | RB::OptionEngineFiner | RB::OptionWindowShort | RB::OptionThreadingNever
        | RB::OptionChannelsTogether;
}

std::unique_ptr<RubberBandBackend> RubberBandBackend::create(int channels, int sampleRate, double minStretch)
{
    try {
        auto engine = std::make_unique<RB>(
            static_cast<size_t>(sampleRate), static_cast<size_t>(channels), engineOptions(), 1.0, 1.0);
        engine->setMaxProcessSize(kResampledFrames);
        std::unique_ptr<RubberBandBackend> backend(new RubberBandBackend(channels, minStretch, std::move(engine)));
        if (!backend->warmUp()) {
            return nullptr;
        }
        return backend;
    } catch (...) {
        return nullptr;
    }
}

RubberBandBackend::RubberBandBackend(int channels, double minStretch, std::unique_ptr<RB> engine)
    : StretcherBase(channels, minStretch)
    , m_engine(std::move(engine))
    , m_resampler(channels, kStepFrames)
    , m_resampled(planes(channels, kResampledFrames))
    , m_fifo(planes(channels, kFifoFrames))
    , m_discard(planes(channels, kDiscardFrames))
    , m_resampledPlanes(pointers(m_resampled))
    , m_fifoPlanes(pointers(m_fifo))
    , m_discardPlanes(pointers(m_discard))
{ }

RubberBandBackend::~RubberBandBackend() = default;

bool RubberBandBackend::warmUp()
{
    const double ratios[] = {kMaxStretch * kMaxPitch, 0.1 / kMaxPitch, 1.0};
    for (double ratio : ratios) {
        m_engine->setTimeRatio(ratio);
        for (int i = 0; i < 4; ++i) {
            const int n = std::clamp(static_cast<int>(m_engine->getSamplesRequired()), 1, kResampledFrames);
            std::fill(m_resampled[0].begin(), m_resampled[0].begin() + n, 0.0f);
            for (int c = 1; c < channels(); ++c) {
                std::fill(m_resampled[c].begin(), m_resampled[c].begin() + n, 0.0f);
            }
            if (!feedEngine(m_resampledPlanes.data(), n, false)) {
                return false;
            }
            m_fifoRead = m_fifoWrite = 0;
        }
    }
    return reset() == kSuccess;
}

void RubberBandBackend::applyRatio()
{
    m_engine->setTimeRatio(timeRatio() * pitchRatio());
}

int RubberBandBackend::enginePreferredFrames() const
{
    try {
        return static_cast<int>(std::ceil(static_cast<double>(m_engine->getSamplesRequired()) * pitchRatio()));
    } catch (...) {
        return 1;
    }
}

bool RubberBandBackend::engineStart()
{
    try {
        applyRatio();
        // The pad, in silence, brings the engine to its steady state before the first real frame.
        auto& zero = m_resampled;
        for (auto& z : zero) {
            std::fill(z.begin(), z.end(), 0.0f);
        }
        for (int left = static_cast<int>(m_engine->getPreferredStartPad()); left > 0;) {
            const int n = std::min(left, kResampledFrames);
            if (!feedEngine(m_resampledPlanes.data(), n, false)) {
                return false;
            }
            left -= n;
        }
        m_discardLeft += static_cast<int>(m_engine->getStartDelay());
        return drainEngine();
    } catch (...) {
        return false;
    }
}

bool RubberBandBackend::feedEngine(const float* const* in, int frames, bool final)
{
    try {
        m_engine->process(in, static_cast<size_t>(frames), final);
        return drainEngine();
    } catch (...) {
        return false;
    }
}

bool RubberBandBackend::drainEngine()
{
    try {
        for (;;) {
            const int available = m_engine->available();
            if (available <= 0) {
                return true;
            }
            if (m_discardLeft > 0) {
                const int n = std::min({available, m_discardLeft, kDiscardFrames});
                m_engine->retrieve(m_discardPlanes.data(), static_cast<size_t>(n));
                m_discardLeft -= n;
                continue;
            }
            if (m_fifoRead > 0) {
                const int held = m_fifoWrite - m_fifoRead;
                for (auto& f : m_fifo) {
                    std::memmove(f.data(), f.data() + m_fifoRead, sizeof(float) * static_cast<size_t>(held));
                }
                m_fifoRead = 0;
                m_fifoWrite = held;
            }
            const int room = kFifoFrames - m_fifoWrite;
            if (room <= 0) {
                return true; // the rest waits in the engine
            }
            for (int c = 0; c < channels(); ++c) {
                m_fifoPlanes[c] = m_fifo[c].data() + m_fifoWrite;
            }
            m_fifoWrite += static_cast<int>(
                m_engine->retrieve(m_fifoPlanes.data(), static_cast<size_t>(std::min(available, room))));
        }
    } catch (...) {
        return false;
    }
}

bool RubberBandBackend::engineConsume(const float* const* in, int frames)
{
    const int n = m_resampler.process(in, frames, pitchRatio(), m_resampledPlanes.data(), kResampledFrames);
    if (n < 0) {
        return false;
    }
    return n == 0 || feedEngine(m_resampledPlanes.data(), n, false);
}

int RubberBandBackend::takeOutput(float* const* out, int maxFrames)
{
    const int n = std::min(maxFrames, m_fifoWrite - m_fifoRead);
    for (int c = 0; c < channels(); ++c) {
        std::memcpy(out[c], m_fifo[c].data() + m_fifoRead, sizeof(float) * static_cast<size_t>(n));
    }
    m_fifoRead += n;
    return n;
}

int RubberBandBackend::engineFetch(float* const* out, int maxFrames)
{
    drainEngine();
    return takeOutput(out, maxFrames);
}

int RubberBandBackend::engineTail(float* const* out, int maxFrames)
{
    if (!m_tailStarted) {
        m_tailStarted = true;
        const int n = m_resampler.flush(pitchRatio(), m_resampledPlanes.data(), kResampledFrames);
        feedEngine(m_resampledPlanes.data(), std::max(n, 0), true);
    }
    drainEngine();
    return takeOutput(out, maxFrames);
}

bool RubberBandBackend::engineReset()
{
    try {
        m_engine->reset();
    } catch (...) {
        return false;
    }
    m_resampler.reset();
    m_fifoRead = m_fifoWrite = 0;
    m_discardLeft = 0;
    m_tailStarted = false;
    return true;
}

void RubberBandBackend::engineRatiosChanged()
{
    try {
        applyRatio();
    } catch (...) {
        // the engine keeps its previous ratio
    }
}

} // namespace quvara::stretch
