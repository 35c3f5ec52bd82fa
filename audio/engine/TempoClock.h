#pragma once

// The engine's master tempo clock: master tempo, phase in the beat and position in the
// four-beat measure, taken from an Ableton Link session when Link is on, else from the
// leading deck, else from its own counter of audio frames.
//
// The fields are atomics: the engine thread, the audio thread that advances the clock and
// Link's own thread all read and write them, and none of them may take a lock on the audio
// path.
#include "audio/effects/IBeatProgressSource.h"
#include "audio/engine/AbletonLinkHelper.h"

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace dj {

class TempoClock : public QObject
{
    Q_OBJECT

public:
    explicit TempoClock(QObject* parent = nullptr);
    ~TempoClock() override;

    void setBPM(double bpm);
    double getBPM(bool own);

    // audio thread (also callable elsewhere)
    double getBeatProgress();
    // audio thread (also callable elsewhere)
    double getMeasureProgress();

    void setBeatAtCurrentTime();
    int getBeatSourceID();
    void setBeatSource(IBeatProgressSource* source);
    IBeatProgressSource* beatSource() const { return m_beatSource.load(); }

    void setSampleRate(int rate);
    int sampleRate() const { return m_sampleRate.load(); }
    int samplesPerBeat() const { return m_samplesPerBeat.load(); }
    uint64_t samplePosition() const { return m_samplePosition.load(); }

    // Written by the engine's position DSP before every advance.
    // audio thread
    void setRunning(bool running) { m_running.store(running, std::memory_order_relaxed); }
    // Some deck plays (as the position DSP last saw it).
    bool running() const { return m_running.load(std::memory_order_relaxed); }
    // audio thread
    void incrementSamplePosition(int frames);

    bool getAbletonLinkState() const;
    void setAbletonLinkState(bool on);
    std::size_t getAbletonLinkPeers() const;
    void setAbletonLinkBPM(double bpm);

    template<typename Callback> void setNumPeersCallback(Callback callback)
    {
        std::lock_guard lock(m_callbackLock);
        m_numPeersCallback = [callback](std::size_t count) { callback(static_cast<unsigned>(count)); };
    }

    ableton::linkaudio::AbletonLinkHelper& linkHelper() { return *m_linkHelper; }

public slots:
    void receiveSourceBPMChanged(int deck, double bpm);
    void beatArrivedFromSource();

signals:
    void masterBPMChanged(float bpm);
    void masterDeckChanged(dj::IBeatProgressSource* source);

private:
    void retime(double bpm);
    void onLinkPeers(std::size_t count);
    double linkPhase(double quantum);
    static int64_t samplesFor(int rate, double secondsPerBeat);

    std::atomic<double> m_secondsPerBeat {60.0 / 90.0};
    std::atomic<double> m_bpm {90.0};
    std::atomic<IBeatProgressSource*> m_beatSource {nullptr};
    std::atomic<int32_t> m_sampleRate {44100};
    std::atomic<uint64_t> m_samplePosition {0};
    std::atomic<int32_t> m_samplesPerBeat {0};
    std::atomic<bool> m_running {false};
    bool m_linkWasOn = false; // clock thread only
    std::unique_ptr<ableton::Link> m_link;
    std::unique_ptr<ableton::linkaudio::AbletonLinkHelper> m_linkHelper;
    std::mutex m_callbackLock; // Link's thread calls the peer callback; never the audio thread
    std::function<void(std::size_t)> m_numPeersCallback;
};

} // namespace dj
