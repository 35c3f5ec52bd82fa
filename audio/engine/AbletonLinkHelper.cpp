#include "audio/engine/AbletonLinkHelper.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ableton::linkaudio {

namespace {
constexpr double kHighTone = 1567.98; // first beat of the quantum
constexpr double kLowTone = 1108.73;
constexpr double kClickSeconds = 0.1;
} // namespace

AbletonLinkHelper::AbletonLinkHelper(ableton::Link& link)
    : m_link(link)
{ }

void AbletonLinkHelper::setTempo(double bpm)
{
    std::lock_guard lock(m_engineDataGuard);
    m_sharedEngineData.requestedTempo = bpm;
}

void AbletonLinkHelper::setQuantum(double quantum)
{
    std::lock_guard lock(m_engineDataGuard);
    m_sharedEngineData.quantum = quantum;
}

double AbletonLinkHelper::quantum() const
{
    std::lock_guard lock(m_engineDataGuard);
    return m_sharedEngineData.quantum;
}

void AbletonLinkHelper::startPlaying()
{
    std::lock_guard lock(m_engineDataGuard);
    m_sharedEngineData.requestStart = true;
}

void AbletonLinkHelper::stopPlaying()
{
    std::lock_guard lock(m_engineDataGuard);
    m_sharedEngineData.requestStop = true;
}

bool AbletonLinkHelper::isPlaying() const
{
    return m_link.captureAppSessionState().isPlaying();
}

double AbletonLinkHelper::beatTime() const
{
    const auto state = m_link.captureAppSessionState();
    return state.beatAtTime(m_link.clock().micros(), quantum());
}

void AbletonLinkHelper::setStartStopSyncEnabled(bool on)
{
    m_link.enableStartStopSync(on);
    std::lock_guard lock(m_engineDataGuard);
    m_sharedEngineData.startStopSyncOn = on;
}

bool AbletonLinkHelper::isStartStopSyncEnabled() const
{
    return m_link.isStartStopSyncEnabled();
}

void AbletonLinkHelper::setBufferSize(std::size_t frames)
{
    // The audio callback renders into the buffer only while it holds this mutex.
    std::lock_guard lock(m_engineDataGuard);
    m_buffer.assign(frames, 0.0);
}

void AbletonLinkHelper::setSampleRate(double rate)
{
    std::lock_guard lock(m_engineDataGuard);
    m_sampleRate = rate;
}

std::chrono::microseconds AbletonLinkHelper::hostTimeAtSample(double sampleTime)
{
    return m_hostTimeFilter.sampleTimeToHostTime(sampleTime);
}

// audio thread; the caller holds m_engineDataGuard.
AbletonLinkHelper::EngineData AbletonLinkHelper::pullEngineData()
{
    EngineData data;
    data.requestedTempo = m_sharedEngineData.requestedTempo;
    data.requestStart = m_sharedEngineData.requestStart;
    data.requestStop = m_sharedEngineData.requestStop;
    m_sharedEngineData.requestedTempo = 0.0;
    m_sharedEngineData.requestStart = false;
    m_sharedEngineData.requestStop = false;
    m_lockfreeEngineData.quantum = m_sharedEngineData.quantum;
    m_lockfreeEngineData.startStopSyncOn = m_sharedEngineData.startStopSyncOn;
    data.quantum = m_lockfreeEngineData.quantum;
    data.startStopSyncOn = m_lockfreeEngineData.startStopSyncOn;
    return data;
}

// audio thread; the caller holds m_engineDataGuard.
void AbletonLinkHelper::renderMetronomeIntoBuffer(
    ableton::Link::SessionState sessionState, double quantum, std::chrono::microseconds hostTime, std::size_t frames)
{
    using std::chrono::microseconds;
    const double microsPerSample = 1e6 / m_sampleRate;
    frames = std::min(frames, m_buffer.size());
    for (std::size_t i = 0; i < frames; ++i) {
        double amplitude = 0.0;
        const auto t = hostTime + microseconds(std::llround(double(i) * microsPerSample));
        const auto previous = t - microseconds(std::llround(microsPerSample));
        if (sessionState.beatAtTime(t, quantum) >= 0.0) {
            if (sessionState.phaseAtTime(t, 1.0) < sessionState.phaseAtTime(previous, 1.0))
                m_timeAtLastClick = t;
            const double d = std::chrono::duration<double>(t - m_timeAtLastClick).count();
            if (d >= 0.0 && d < kClickSeconds) {
                const double f = std::floor(sessionState.phaseAtTime(t, quantum)) == 0.0 ? kHighTone : kLowTone;
                amplitude = std::cos(2.0 * std::numbers::pi * d * f) * (1.0 - std::sin(5.0 * std::numbers::pi * d));
            }
        }
        m_buffer[i] = amplitude;
    }
}

// audio thread
void AbletonLinkHelper::audioCallback(std::chrono::microseconds hostTime, std::size_t frames)
{
    std::unique_lock lock(m_engineDataGuard, std::try_to_lock);
    EngineData data;
    if (lock.owns_lock()) {
        data = pullEngineData();
    } else {
        data.quantum = m_lockfreeEngineData.quantum;
        data.startStopSyncOn = m_lockfreeEngineData.startStopSyncOn;
    }

    auto sessionState = m_link.captureAudioSessionState();
    if (lock.owns_lock())
        std::fill(m_buffer.begin(), m_buffer.end(), 0.0);

    if (data.requestStart)
        sessionState.setIsPlaying(true, hostTime);
    if (data.requestStop)
        sessionState.setIsPlaying(false, hostTime);

    if (!m_isPlaying && sessionState.isPlaying()) {
        sessionState.requestBeatAtStartPlayingTime(0.0, data.quantum);
        m_isPlaying = true;
    } else if (m_isPlaying && !sessionState.isPlaying()) {
        m_isPlaying = false;
    }

    if (data.requestedTempo > 0.0)
        sessionState.setTempo(data.requestedTempo, hostTime);

    m_link.commitAudioSessionState(sessionState);

    if (m_isPlaying && lock.owns_lock())
        renderMetronomeIntoBuffer(sessionState, data.quantum, hostTime + m_outputLatency, frames);
}

} // namespace ableton::linkaudio
