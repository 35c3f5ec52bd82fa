#pragma once

// Applies tempo and transport requests to a Link session from the audio thread. Callers
// post requests under a mutex; the audio callback only try-locks it, so a busy mutex
// delays a request to a later block and never blocks the audio.
#include <ableton/Link.hpp>
#include <ableton/link/HostTimeFilter.hpp>
#include <chrono>
#include <mutex>
#include <vector>

namespace ableton::linkaudio {

class AbletonLinkHelper
{
public:
    struct EngineData
    {
        double requestedTempo = 0.0; // 0 = none
        bool requestStart = false;
        bool requestStop = false;
        double quantum = 4.0;
        bool startStopSyncOn = false;
    };

    explicit AbletonLinkHelper(ableton::Link& link);

    void setTempo(double bpm);
    void setQuantum(double quantum);
    double quantum() const;
    void startPlaying();
    void stopPlaying();
    bool isPlaying() const;
    // The session's beat now, for the current quantum.
    double beatTime() const;
    void setStartStopSyncEnabled(bool on);
    bool isStartStopSyncEnabled() const;

    // Not on the audio thread: these allocate.
    void setBufferSize(std::size_t frames);
    void setSampleRate(double rate);

    // Host time of a sample position, through Link's least-squares host-time filter.
    // audio thread
    std::chrono::microseconds hostTimeAtSample(double sampleTime);
    // Forgets the sample-time/host-time history (clock thread).
    void resetHostTime() { m_hostTimeFilter.reset(); }

    // audio thread
    EngineData pullEngineData();
    // audio thread
    void renderMetronomeIntoBuffer(ableton::Link::SessionState sessionState, double quantum,
        std::chrono::microseconds hostTime, std::size_t frames);
    // audio thread
    void audioCallback(std::chrono::microseconds hostTime, std::size_t frames);

    // The metronome output of the last block (not mixed into any output).
    const std::vector<double>& metronomeBuffer() const { return m_buffer; }

private:
    ableton::link::HostTimeFilter<ableton::link::platform::Clock> m_hostTimeFilter;
    ableton::Link& m_link;
    double m_sampleRate = 44100.0;
    std::chrono::microseconds m_outputLatency {0};
    std::vector<double> m_buffer;
    EngineData m_sharedEngineData;
    EngineData m_lockfreeEngineData;
    std::chrono::microseconds m_timeAtLastClick {0};
    bool m_isPlaying = false;
    mutable std::mutex m_engineDataGuard;
};

} // namespace ableton::linkaudio
