#pragma once

// Renders a deck's audio on the audio thread: stretched playback at the deck's varispeed,
// tempo and key, fed through the decode buffer's brake and start ramps; scratching, where
// the read position chases a target with a speed-dependent gain; loop wraps and one-shot
// jumps with a short crossfade; the slip position; the audible position, beat events and
// sync signals.
//
// Deck-thread calls write plain fields or take positionLock briefly; WriteScratchStream (the
// audio thread) only ever tries locks, allocates nothing and never waits for decoding.
#include "audio/deck/IBeatNotify.h"
#include "audio/deck/LoopInterval.h"
#include "audio/deck/PositionStruct.h"
#include "audio/deck/TimecodeReader.h"
#include "audio/effects/dsp/CStdMemBuffer.h"
#include "core/AudioRecords.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quvara::stretch {
class CElastiqueV3DirectIf;
}

namespace dj::audio {

class BassCircularBuffer;

// Scratch-speed moving-average length and scale; the debug window may change them.
extern std::atomic<unsigned> SMOOTH_BUFFER_SIZE;
extern std::atomic<double> SCRATCH_MAX_SPEED;

namespace stream_timer {
// Longest wall-clock time one WriteScratchStream call has taken, seconds.
extern std::atomic<double> _max_delay;
} // namespace stream_timer

class Scratcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxSyncSignals = 64;
    static constexpr int kScratchRingSize = 100000;
    static constexpr unsigned kOutputQueueBytes = 176400;
    static constexpr int kFadeFrames = 100;

    explicit Scratcher(PositionStruct* position);
    ~Scratcher() override;

    // The scratch gain for a speed above 1 (0 dB at 1 up to +5 dB at 4 and beyond). The table
    // behind it is built once for the process and never freed.
    static float scratchGain(double speed);
    static void init_pow_table();

    // Deck thread.
    void load();
    void unload();
    bool initElastique(int channels, int sampleRate);
    int stretcherMaxFrames() const { return m_stretcherMaxFrames; }
    void setDefaultPlayBackRate(double rate);
    void setBeatInfo(const dj::AUDIOBPMResults& results, double sampleRate);
    void setSlipCoolDownValue(float beats) { m_slipCooldownValue = beats; }
    void setTimecode(const QPair<QList<float>, QList<float>>& timecode);
    void saveSlipPosition() { m_slipSavePending = true; }
    void setSlipModeFlag(const bool* flag) { m_slipModeFlag = flag; }
    void setBeatReceiver(IBeatNotify* receiver) { m_beatReceiver = receiver; }
    TimecodeReader& timecodeReader() { return m_timecodeReader; }

    void play();
    // Audio thread: turns the motor on and nothing else (the deck finishes the start).
    void startMotor() { m_playing = 1.0; }
    void pause(bool immediate);
    void setJogSpeed(double speed, double time, double sensitivity);
    void BeganScratching(BassCircularBuffer* buffer);
    void EndedScratching(BassCircularBuffer* buffer);
    void SetTimeOffset(double seconds);
    double GetTimeOffset() const;
    double Update(float unused) const;
    void restoreSlipPosition(bool force);

    // Seek hand-over (the proxy's setPosition and setPositionOffset).
    void requestPosition(int64_t frames);
    void requestPositionOffset(double frames, bool quantize);
    void markSlipSave() { m_slipSavePending = true; }
    // The current position: the wrapped scratch position while scratching with nothing
    // queued, else a pending seek, else the audible position.
    double currentPosition() const;

    void setVarispeed(double v) { m_varispeed = v; }
    void setTempo(double t) { m_tempo = t; }
    void setKey(double k) { m_key = k; }
    // A small speed correction on top of the deck's ratios (1 = none): it scales the rate
    // ratio when `onRate`, else the tempo ratio. Reports and getters never see it.
    void setSpeedTrim(double trim, bool onRate)
    {
        m_trimOnRate = onRate;
        m_speedTrim = trim;
    }
    double speedTrim() const { return m_speedTrim; }
    void setReverse(bool r) { m_reverse = r; }
    bool reverse() const { return m_reverse; }
    double varispeed() const { return m_varispeed; }
    // The ratios the audio is rendered at: the deck's own with the trim applied.
    double playedVarispeed() const { return m_trimOnRate ? m_varispeed * m_speedTrim : m_varispeed.load(); }
    double playedTempo() const { return m_trimOnRate ? m_tempo.load() : m_tempo * m_speedTrim; }
    double tempo() const { return m_tempo; }
    double key() const { return m_key; }
    double playing() const { return m_playing; }
    double scratchSpeedSum() const { return m_scratchSpeedSum; }

    int setSyncSignal(unsigned type, int64_t position);
    bool removeSyncSignal(int id);
    // Deck thread: emits syncSignal for every signal the audio thread found due since the
    // last call. Emitting from the audio thread would allocate the queued event there.
    void deliverSyncSignals();

    // Audio thread: the stream procedure. `user` is the scratcher.
    static unsigned WriteScratchStream(BassCircularBuffer* buffer, void* out, unsigned bytes, void* user);
    void updateRealPosition(BassCircularBuffer* buffer, bool accelerating, bool skipLoopFix);
    void saveSampleOutMix(BassCircularBuffer* buffer);
    int mixInTheSampleOutMix(float (*frames)[2], int count);

signals:
    void syncSignal(int id);
    void signalSlipCooldown(long long milliseconds);

private:
    struct LoopSnapshot
    {
        bool active = false;
        int type = 0;
        int64_t start = 0, end = 0, jumpPoint = 0;
        bool overshoot = false, earlyWrap = false;
        LoopInterval* record = nullptr;
    };
    struct SyncRecord
    {
        std::atomic<int32_t> type {-1};
        int64_t position = 0;
        std::atomic<bool> fired {false};
        std::atomic<bool> pendingDelivery {false};
    };

    unsigned render(BassCircularBuffer* buffer, float (*out)[2], unsigned bytes);
    bool motorOn() const;
    double timeRatio() const;
    void scratchStart(BassCircularBuffer* buffer, bool motor);
    unsigned scratchRender(BassCircularBuffer* buffer, float (*out)[2], int frames, double v, bool scratching);
    unsigned stretchRender(BassCircularBuffer* buffer, float (*out)[2], unsigned bytes, double v, bool motor);
    int64_t readSource(BassCircularBuffer* buffer, int frames, double v);
    int64_t readWithLeftover(BassCircularBuffer* buffer, float (*dst)[2], int frames, bool motor, bool completes);
    void loopCallback();
    void queueStretched(int frames);
    void fetchIntoQueue();
    void fireSyncSignals(int64_t readPosition, int64_t length);
    void beatEvents(double now);
    void resetStretcher();
    double wrapIntoLoop(double p, const LoopSnapshot& loop) const;
    void startSlipCooldown();
    void freeBuffers();

    double m_jogSpeed = 1.0;
    double m_jogTime = 0.0;
    bool m_timeOffsetRestart = true;
    double m_jogSensitivity = 0.0;
    double m_timeOffsetLead = 0.0;
    double m_lastTimeOffset = 0.0;
    float m_slipCooldownValue = 0.0f;
    QPair<QList<float>, QList<float>> m_timecode;
    TimecodeReader m_timecodeReader;
    bool m_pauseImmediate = false;
    PositionStruct* m_position;
    int64_t m_stretcherInputPosition = 0;
    const bool* m_slipModeFlag = nullptr;
    std::atomic<bool> m_slipCooldownActive {false};
    std::atomic<bool> m_slipSavePending {true};
    std::atomic<bool> m_quantizedOffsetPending {false};
    double m_slipCooldownEnd = 0.0;
    std::mutex m_syncLock;
    std::array<SyncRecord, kMaxSyncSignals> m_syncSignals;
    std::atomic<int32_t> m_syncSignalCount {0};
    std::atomic<double> m_playing {0.0};
    std::atomic<double> m_varispeed {1.0};
    std::atomic<double> m_tempo {1.0};
    std::atomic<double> m_key {1.0};
    std::atomic<double> m_speedTrim {1.0};
    std::atomic<bool> m_trimOnRate {true};
    std::atomic<bool> m_reverse {false};
    double m_scratchSpeedSum = 0.0;
    std::vector<double> m_scratchSpeedRing;
    int32_t m_scratchSpeedIndex = 0;
    std::atomic<double> m_scratchTarget {0.0};
    int32_t m_sampleOutCapacity = 0;
    int32_t m_sampleOutRemaining = 0;
    bool m_freshStart = true;
    std::vector<float> m_sampleOut;
    std::vector<float> m_sampleOutPrevious;
    float m_lastOutputFrame[2] = {0.0f, 0.0f};
    int32_t m_stretcherMaxFrames = 0;
    std::vector<float> m_stretchInput;
    std::vector<float> m_sourceStaging;
    std::vector<float> m_stretchOutput;
    CStdMemBuffer m_outputQueue {0}; // kOutputQueueBytes from the first initElastique
    double m_defaultRate = 44100.0;
    int32_t m_pendingSteps = 0;
    quvara::stretch::CElastiqueV3DirectIf* m_stretcher = nullptr;
    double m_lastJumpPosition = 0.0;
    std::mutex m_positionLock;
    std::mutex m_beatLock;
    dj::AUDIOBPMResults m_beatResults;
    double m_beatSampleRate = 44100.0;
    double m_firstBeatFrame = -1.0;
    double m_framesPerBeat = 29400.0;
    double m_lastBeatCheckPosition = -1.0;
    double m_lastBeatTime = 0.0;
    double m_blockTime = 0.0;
    std::atomic<bool> m_endSignalSent {false};
    int32_t m_fadeInCounter = 0;
    float m_fadeFrom[2] = {0.0f, 0.0f};
    int32_t m_scratchFrameCount = 0;
    IBeatNotify* m_beatReceiver = nullptr;
    std::atomic<double> m_pendingPositionOffset {0.0};
    std::atomic<bool> m_scratchStartPending {true};
    int64_t m_jumpLoopStart = 0;
    int64_t m_jumpLoopEnd = 0;
    bool m_insideJumpLoop = false;
    LoopSnapshot m_loop; // this block's copy of the loop

    friend class ScratcherProxy;
};

} // namespace dj::audio
