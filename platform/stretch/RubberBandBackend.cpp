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
constexpr int kWarmFrames = 2048; // played audio the engine settles on at a hand-over, beyond its pad
constexpr int kHandOverFadeFrames = 64; // the engine's output fades in over the direct audio
constexpr int kPlayedFrames = 4096; // ≥ the engine's start pad + kWarmFrames
constexpr int kReplayFrames = 2 * CElastiqueV3DirectIf::kMaxFramesPerCall; // bypass output not yet fetched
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
    , m_played(planes(channels, kPlayedFrames))
    , m_replay(planes(channels, kReplayFrames))
    , m_direct(planes(channels, kHandOverFadeFrames))
{ }

RubberBandBackend::~RubberBandBackend() = default;

bool RubberBandBackend::warmUp()
{
    const double ratios[] = {kMaxStretch * kMaxPitch, 0.1 / kMaxPitch, 1.0};
    for (double ratio : ratios) {
        m_engine->setTimeRatio(ratio);
        for (int i = 0; i < 4; ++i) {
            const int n = std::clamp(static_cast<int>(m_engine->getSamplesRequired()), 1, kResampledFrames);
            for (auto& plane : m_resampled) {
                std::fill(plane.begin(), plane.begin() + n, 0.0f);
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
        // Enough for output to appear: the engine's own figure plus what the start delay still
        // to be dropped takes, in input frames before the resampler.
        const double ratio = timeRatio() * pitchRatio();
        const double engineFrames = static_cast<double>(m_engine->getSamplesRequired()) + m_discardLeft / ratio;
        return static_cast<int>(std::ceil(engineFrames * pitchRatio()));
    } catch (...) {
        return 1;
    }
}

bool RubberBandBackend::engineStart()
{
    if (timeRatio() == 1.0 && pitchRatio() == 1.0) {
        m_bypass = true;
        return true;
    }
    try {
        applyRatio();
        // The pad, in silence, brings the engine to its steady state before the first real frame.
        for (auto& plane : m_resampled) {
            std::fill(plane.begin(), plane.end(), 0.0f);
        }
        m_discardLeft += static_cast<int>(m_engine->getStartDelay());
        for (int left = static_cast<int>(m_engine->getPreferredStartPad()); left > 0;) {
            const int n = std::min(left, kResampledFrames);
            if (!feedEngine(m_resampledPlanes.data(), n, false)) {
                return false;
            }
            left -= n;
        }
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
    if (m_bypass) {
        const int held = m_fifoWrite - m_fifoRead;
        if (held + frames > kReplayFrames) {
            return false; // fetch between blocks
        }
        if (m_fifoWrite + frames > kFifoFrames) {
            for (auto& f : m_fifo) {
                std::memmove(f.data(), f.data() + m_fifoRead, sizeof(float) * static_cast<size_t>(held));
            }
            m_fifoRead = 0;
            m_fifoWrite = held;
        }
        for (int c = 0; c < channels(); ++c) {
            std::memcpy(m_fifo[c].data() + m_fifoWrite, in[c], sizeof(float) * static_cast<size_t>(frames));
        }
        m_fifoWrite += frames;
        return true;
    }
    if (m_fadePos >= 0 && m_directCount < kHandOverFadeFrames) {
        const int take = std::min(frames, kHandOverFadeFrames - m_directCount);
        for (int c = 0; c < channels(); ++c) {
            std::memcpy(m_direct[c].data() + m_directCount, in[c], sizeof(float) * static_cast<size_t>(take));
        }
        m_directCount += take;
    }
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
    if (m_fadePos >= 0) {
        const int fade = std::min(n, kHandOverFadeFrames - m_fadePos);
        for (int i = 0; i < fade; ++i, ++m_fadePos) {
            if (m_fadePos < m_directCount) {
                const float w = static_cast<float>(m_fadePos + 1) / (kHandOverFadeFrames + 1);
                for (int c = 0; c < channels(); ++c) {
                    out[c][i] = out[c][i] * w + m_direct[c][m_fadePos] * (1.0f - w);
                }
            }
        }
        if (m_fadePos >= kHandOverFadeFrames) {
            m_fadePos = -1;
        }
    }
    return n;
}

int RubberBandBackend::engineFetch(float* const* out, int maxFrames)
{
    if (m_bypass) {
        const int from = m_fifoRead;
        const int n = takeOutput(out, maxFrames);
        rememberPlayed(from, n);
        return n;
    }
    drainEngine();
    return takeOutput(out, maxFrames);
}

void RubberBandBackend::rememberPlayed(int from, int frames)
{
    for (int i = std::max(0, frames - kPlayedFrames); i < frames; ++i) {
        for (int c = 0; c < channels(); ++c) {
            m_played[c][m_playedWrite] = m_fifo[c][from + i];
        }
        m_playedWrite = (m_playedWrite + 1) % kPlayedFrames;
    }
    m_playedCount = std::min(kPlayedFrames, m_playedCount + frames);
}

// audio thread. The ratios left 1: the engine starts on the audio just played instead of
// silence. Its output fades in over its first window, so it gets kWarmFrames more of that
// audio than its start pad, and the output they make is dropped with the start delay. Then it
// takes the frames fed but not yet delivered.
bool RubberBandBackend::leaveBypass()
{
    const int pending = m_fifoWrite - m_fifoRead;
    for (int c = 0; c < channels(); ++c) {
        std::memcpy(m_replay[c].data(), m_fifo[c].data() + m_fifoRead, sizeof(float) * static_cast<size_t>(pending));
    }
    m_fifoRead = m_fifoWrite = 0;
    m_bypass = false;
    m_directCount = 0;
    m_fadePos = 0;
    try {
        m_engine->reset();
        applyRatio();
        const int startPad = static_cast<int>(m_engine->getPreferredStartPad());
        const int pad = std::min(startPad + kWarmFrames, kPlayedFrames);
        const int known = std::min(pad, m_playedCount);
        // Set before feeding: a pad longer than the engine's look-ahead already gives output.
        m_discardLeft = static_cast<int>(m_engine->getStartDelay())
            + static_cast<int>(std::lround((pad - startPad) * timeRatio() * pitchRatio()));
        // The latest `pad` played frames, oldest first, silence where less was played; the
        // resampler's context is their end.
        const float* context[2] = {};
        for (int done = 0; done < pad;) {
            const int n = std::min(kResampledFrames, pad - done);
            for (int c = 0; c < channels(); ++c) {
                for (int i = 0; i < n; ++i) {
                    const int age = pad - (done + i); // 1 = the last frame played
                    m_resampled[c][i]
                        = age <= known ? m_played[c][(m_playedWrite - age + kPlayedFrames) % kPlayedFrames] : 0.0f;
                }
                context[c] = m_resampled[c].data();
            }
            if (done + n == pad) {
                m_resampler.reset(context, n);
            }
            if (!feedEngine(m_resampledPlanes.data(), n, false)) {
                return false;
            }
            done += n;
        }
        for (int done = 0; done < pending;) {
            const int n = std::min(kStepFrames, pending - done);
            const float* chunk[2] = {};
            for (int c = 0; c < channels(); ++c) {
                chunk[c] = m_replay[c].data() + done;
            }
            if (!engineConsume(chunk, n)) {
                return false;
            }
            done += n;
        }
        return drainEngine();
    } catch (...) {
        return false;
    }
}

int RubberBandBackend::engineTail(float* const* out, int maxFrames)
{
    if (m_bypass) {
        return takeOutput(out, maxFrames); // nothing is held back
    }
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
    m_bypass = false;
    m_playedWrite = 0;
    m_playedCount = 0;
    m_directCount = 0;
    m_fadePos = -1;
    return true;
}

void RubberBandBackend::engineRatiosChanged()
{
    if (m_bypass) {
        leaveBypass();
        return;
    }
    try {
        applyRatio();
    } catch (...) {
        // the engine keeps its previous ratio
    }
}

} // namespace quvara::stretch
