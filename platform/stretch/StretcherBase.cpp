#include "platform/stretch/StretcherBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quvara::stretch {

StretcherBase::StretcherBase(int channels, double minStretch)
    : m_channels(channels)
    , m_minStretch(minStretch)
    , m_staged(channels, std::vector<float>(kMaxFramesPerCall, 0.0f))
    , m_stepPlanes(channels, nullptr)
{ }

int StretcherBase::setOption(int index)
{
    return index == 0 ? kSuccess : kInvalidArguments;
}

// audio thread
int StretcherBase::setStretchFactor(double stretch, float& pitch, int /*pitchSynchronous*/)
{
    const double p = pitch;
    if (!std::isfinite(stretch) || !std::isfinite(p)) {
        return kInvalidArguments;
    }
    const double time = std::clamp(std::fabs(stretch), m_minStretch, kMaxStretch);
    const double freq = std::clamp(std::fabs(p), kMinPitch, kMaxPitch);
    if (time != m_timeRatio || freq != m_pitchRatio) {
        m_timeRatio = time;
        m_pitchRatio = freq;
        engineRatiosChanged();
    }
    return kSuccess;
}

int StretcherBase::framesNeededForFirstBlock() const
{
    return std::clamp(enginePreferredFrames(), 1, kMaxFramesPerCall);
}

int StretcherBase::framesNeeded() const
{
    return std::clamp(enginePreferredFrames(), 1, kMaxFramesPerCall);
}

bool StretcherBase::validPlanes(const float* const* planes) const
{
    if (planes == nullptr) {
        return false;
    }
    for (int c = 0; c < m_channels; ++c) {
        if (planes[c] == nullptr) {
            return false;
        }
    }
    return true;
}

bool StretcherBase::validPlanes(float* const* planes) const
{
    return validPlanes(const_cast<const float* const*>(planes));
}

bool StretcherBase::consume(const float* const* in, int frames)
{
    if (!m_started) {
        if (!engineStart()) {
            return false;
        }
        m_started = true;
    }
    return engineConsume(in, frames);
}

// audio thread
int StretcherBase::processFirstBlock(const float* const* in, int frames, float* const* out, int /*flag*/)
{
    if (m_flushing || frames < 0 || frames > kMaxFramesPerCall || !validPlanes(out)
        || (frames > 0 && !validPlanes(in))) {
        return 0;
    }
    if (!runPendingSteps()) {
        return 0;
    }
    for (int done = 0; done < frames;) {
        const int n = std::min(kStepFrames, frames - done);
        for (int c = 0; c < m_channels; ++c) {
            m_stepPlanes[c] = in[c] + done;
        }
        if (!consume(m_stepPlanes.data(), n)) {
            return 0;
        }
        done += n;
        m_fed += n;
    }
    return fetchProcessedData(out);
}

// audio thread
int StretcherBase::processData(const float* const* in, int frames)
{
    if (m_flushing || frames < 0 || frames > kMaxFramesPerCall || (frames > 0 && !validPlanes(in))) {
        return kInvalidArguments;
    }
    // A block still pending when the next one arrives is worked off first.
    if (!runPendingSteps()) {
        return kBackendFailure;
    }
    for (int c = 0; c < m_channels; ++c) {
        if (frames > 0) {
            std::memcpy(m_staged[c].data(), in[c], sizeof(float) * static_cast<size_t>(frames));
        }
    }
    m_stagedFrames = frames;
    m_stagedDone = 0;
    return kSuccess;
}

int StretcherBase::processStepCount() const
{
    const int left = m_stagedFrames - m_stagedDone;
    return (left + kStepFrames - 1) / kStepFrames;
}

bool StretcherBase::runStep()
{
    const int n = std::min(kStepFrames, m_stagedFrames - m_stagedDone);
    if (n <= 0) {
        return true;
    }
    for (int c = 0; c < m_channels; ++c) {
        m_stepPlanes[c] = m_staged[c].data() + m_stagedDone;
    }
    // The block counts as taken even when the engine fails, so a failure can't repeat forever.
    m_stagedDone += n;
    m_fed += n;
    return consume(m_stepPlanes.data(), n);
}

bool StretcherBase::runPendingSteps()
{
    bool ok = true;
    while (m_stagedDone < m_stagedFrames) {
        ok = runStep() && ok;
    }
    return ok;
}

// audio thread
int StretcherBase::processStep()
{
    return runStep() ? kSuccess : kBackendFailure;
}

double StretcherBase::engineInputPosition(int fetched) const
{
    return m_consumed + fetched / m_timeRatio;
}

void StretcherBase::noteDelivered(int frames)
{
    const double next = std::min(engineInputPosition(frames), static_cast<double>(m_fed));
    m_consumed = std::max(m_consumed, next);
}

// audio thread
int StretcherBase::fetchProcessedData(float* const* out)
{
    if (m_flushing || !validPlanes(out)) {
        return 0;
    }
    runPendingSteps();
    const int n = m_started ? engineFetch(out, kMaxOutputFrames) : 0;
    noteDelivered(n);
    return n;
}

int64_t StretcherBase::inputFramesConsumed() const
{
    return static_cast<int64_t>(m_consumed);
}

int64_t StretcherBase::position() const
{
    return static_cast<int64_t>(m_consumed) - m_fed;
}

// audio thread
int StretcherBase::flush(float* const* out, int maxFrames)
{
    if (!validPlanes(out) || maxFrames <= 0) {
        return 0;
    }
    if (!m_flushing) {
        runPendingSteps();
        m_flushing = true;
    }
    if (!m_started) {
        return 0;
    }
    const int n = engineTail(out, std::min(maxFrames, kMaxOutputFrames));
    noteDelivered(n);
    return n;
}

// audio thread
int StretcherBase::reset()
{
    m_stagedFrames = 0;
    m_stagedDone = 0;
    m_started = false;
    m_flushing = false;
    m_fed = 0;
    m_consumed = 0.0;
    return engineReset() ? kSuccess : kBackendFailure;
}

} // namespace quvara::stretch
