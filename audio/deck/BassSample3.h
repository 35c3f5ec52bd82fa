#pragma once

// One sampler slot (one pad) of a deck: four sample files, one of them current, decoded
// whole into memory and played through a BASS user stream in the deck mixer. The stream
// procedure renders every block on the mixing thread: one-shot or looping by the sample's
// type, following the deck's tempo through the time-stretcher, starting, restarting,
// stopping and changing samples on the deck's sixteenth grid, with fades so nothing clicks.
//
// Threads: the deck calls everything but the stream procedure on the engine thread; the
// object's own thread runs its event loop (the record timer and the Qt slots). Decoded data
// crosses to the mixing thread without a lock through the swap state; flags and tempo values
// are atomics; the mixing thread only try-locks the stretcher and renders silence when it
// cannot have it.
#include "audio/effects/IBeatProgressSource.h"
#include "core/AudioRecords.h"
#include "core/AUDIOEnum.h"
#include "core/AudioProperty.h"
#include "core/DJErrorEnum.h"
#include "core/Enums.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class QTimer;

namespace quvara::stretch {
class CElastiqueV3DirectIf;
}

namespace dj::audio {

class ITrackLibrary;

class BassSample3 : public QThread
{
    Q_OBJECT

public:
    enum SwapState : int { SwapIdle = 0, SwapWaiting = 1, SwapClaimed = 2, SwapWriting = 3, SwapRendering = 4 };

    // The deck's sampler clock as the slot reads it on the mixing thread: the sixteenth
    // counter, the bytes into the current sixteenth and the clock's tempo.
    struct ClockView
    {
        const int* stepCounter = nullptr;
        const int64_t* byteOffset = nullptr;
        const std::atomic<double>* bpm = nullptr;
    };

    static constexpr double kMaxSampleSeconds = 31.0;
    static constexpr int64_t kMaxSampleBytes = 2114125312;
    static constexpr int kFadeFrames = 1000;
    static constexpr int kTailFrames = 1000;
    static constexpr unsigned kEndMark = 0x80000000u;

    BassSample3(int slotNumber, int deckNumber, dj::IBeatProgressSource* beatSource, ClockView clock,
        const float* keyRatio, std::atomic<unsigned>* playingMask = nullptr);
    ~BassSample3() override;

    void setTrackLibrary(ITrackLibrary* library) { m_library = library; }
    ITrackLibrary* trackLibrary() const { return m_library; }

    // Pipeline.
    void SetAudioMixers(unsigned int mixer, int sampleRate);
    bool initAudioPipeLine();
    void releaseAudioPipeLine();
    bool initElastique(int channels, int rate);
    bool plugToMixer();
    bool unplugFromMixer();
    bool setVolume(float v);
    AudioProperty& volume() { return m_volume; }
    unsigned int stream() const { return m_stream; }

    // Samples.
    bool open(const QString& path, int index, bool temporary, bool immediate);
    bool open(int index);
    // `titles` name the samples the library does not (a pack's own description).
    bool openSampleList(const QList<QString>& paths, const QList<QString>& titles = {});
    bool openLoop(const QString& trackPath, double start, double end, int index, dj::SampleType type);
    static bool clipFile(const QString& source, const QString& target, double startSeconds, double endSeconds);
    void saveSample(const QString& path);
    bool isFileLoopable(double beatLength, double length) const;
    void updateName(const QString& path);
    bool fileTagsUpdated(const QString& path);
    void changeSampleType(int index, dj::SampleType type);
    dj::SampleType getSampleType(int index) const;
    void setSampleColor(int index, const QString& color);
    QString getSampleColor(int index) const;
    bool getLoop(int index) const;
    void setLoop(bool loop, int index);
    const QList<QString>& sampleList() const { return m_sampleList; }
    const dj::AUDIOTrackInfo& mediaInfo(int index) const { return m_media[size_t(std::clamp(index, 0, 3))]; }
    int currentIndex() const { return m_currentIndex; }
    QString sampleName() const { return m_sampleName; }
    QString temporarySamplePath() const { return m_tempSamplePath; }
    // The slot's temporary recording (the recorder hands it over when it finishes).
    void setTemporarySamplePath(const QString& path) { m_tempSamplePath = path; }
    bool hasData() const { return m_currentLength > 0; }
    // Set by the recorder while it records into the slot (its encoder), 0 otherwise.
    bool isRecording() const { return m_recording != 0; }
    void setRecording(unsigned int encoder) { m_recording = encoder; }
    unsigned int recordingEncoder() const { return m_recording; }
    int deckNumber() const { return m_deckNumber; }
    // A renamed file: the list takes the new paths, the loaded data stays.
    void renameSamples(const QList<QString>& paths) { m_sampleList = paths; }
    // New data waits for its place on the grid.
    bool isSwapPending() const { const int s = m_swapState; return s == SwapWaiting || s == SwapClaimed; }

    // Transport.
    bool play();
    bool pause();
    bool stop();
    void stopIfSampleHold();
    bool restartSample();
    void close(bool alsoTemporary);
    bool isPlaying() const { return m_playing.load(std::memory_order_acquire); }

    // Queries.
    int getCurrentTrackIndex() const;
    bool getCurrentLoopState() const;
    double getBeatProgress();
    int64_t getElastiquePosFix();
    double getPosInSeconds();
    double getPos01();
    double getCurrentLengthInSeconds() const;
    double getLengthOfLastOpenedSampleInSeconds() const;
    // A quantised start is pending: playing, but not yet on the grid.
    bool isWaitingForStart() const
    {
        return m_quantization && isPlaying() && (m_firstBlock || m_waitingForStart.load(std::memory_order_relaxed));
    }
    void sendProperties();

    // Tempo and settings.
    void setStrechRatio(float ratio) { m_deckStretchRatio = ratio; }
    void setKeyLock(bool on) { m_keyLock = on; }
    void enableSampler(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }
    void setQuantization(bool on) { m_quantization = on; }
    bool quantization() const { return m_quantization; }
    void setQuantizationSizeInBeats(double beats) { m_quantizationSize = beats; }
    double quantizationSize() const { return m_quantizationSize; }
    void enableSync(bool on);
    void compute_target_bpm();
    double stretchFactor() const { return m_stretchFactor; }
    double rateFactor() const { return m_rateFactor; }
    double beatLength() const { return m_beatLength; }

    // Engine thread: the reports the mixing thread left behind (it never emits).
    void deliverAudioThreadReports();

    // BASS stream procedures (mixing thread).
    static unsigned BufferStreamProc(unsigned handle, void* buffer, unsigned length, void* slot);
    static unsigned BufferStreamProcPartial(unsigned handle, void* buffer, unsigned length, void* slot);
    static void loadNewData(BassSample3* slot);
    static void loadAudioData() { }

signals:
    void sample_property_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void sample_error(dj::DJErrorEnum code, int channel, QVariant error);

public slots:
    void onRecordTimeout();
    void received_timer_start(int deck, int milliseconds);
    void received_timer_stop(int deck);
    void receiveBeatFromTrack(long long beatId, double time);

protected:
    void run() override;

private:
    enum PendingEvent : int { EventNone = 0, EventSwap, EventRestart, EventStop };

    int channel() const { return m_deckNumber * 1000 + m_slotNumber; }
    void report(dj::AUDIOEnum property, const QVariant& value);
    void refuse(const QString& text);
    void stopRecordTimer();
    void setPlaying(bool on);
    int typeInUse() const;
    // Engine thread: waits (1 ms sleeps) until the mixing thread is outside the data.
    void claimForWriting();
    // Empties the slot of the sample it holds (its cell was emptied).
    void dropCurrent();
    bool decodeFile(const QString& path, std::vector<float>& data, double& seconds);

    // Mixing thread.
    int renderPartial(float* out, int frames);
    int64_t framesToGrid() const;
    void doSwap(bool withTail);
    void captureTail();
    void pushFifo(int frames);
    void resetStretcher();
    int produce(float* out, int frames);
    int fillInput(int frames);

    ITrackLibrary* m_library = nullptr;
    unsigned int m_deckMixer = 0;
    unsigned int m_stream = 0;
    QString m_tempSamplePath;
    QString m_sampleName;
    unsigned int m_recording = 0;
    QTimer* m_recordTimer = nullptr;
    AudioProperty m_volume {0.0, 100.0, 100.0};
    int m_deckNumber = 1;
    int m_slotNumber = 1;
    std::atomic<bool> m_playing {false};
    QList<QString> m_sampleList {QString(), QString(), QString(), QString()};
    std::atomic<int> m_currentIndex {-1};
    std::atomic<int> m_outgoingIndex {-1};

    // Sample data: the current buffer belongs to the mixing thread while a stream runs;
    // the engine thread touches it only in SwapWriting.
    std::vector<float> m_current;
    std::atomic<int64_t> m_currentLength {0}; // bytes
    std::vector<float> m_waiting;
    std::atomic<int64_t> m_waitingLength {0}; // bytes
    std::atomic<int> m_swapState {SwapIdle};
    bool m_swapNow = false;

    // Mixing-thread playback state.
    int64_t m_readFrame = 0;
    int64_t m_framePosition = 0;
    int m_loopCount = 0;
    int m_fadeGain = 0;
    PendingEvent m_event = EventNone;
    int64_t m_eventCountdown = 0;
    int64_t m_startCountdown = -1;
    std::array<float, size_t(kTailFrames) * 2> m_tail {};
    int m_tailPosition = kTailFrames;
    std::atomic<bool> m_firstBlock {true};
    std::atomic<bool> m_waitingForStart {false};
    std::atomic<bool> m_restartRequest {false};
    std::atomic<bool> m_stopAtRestart {false};
    std::atomic<bool> m_resyncRequest {false};
    std::atomic<bool> m_quantization {true};
    std::atomic<double> m_quantizationSize {4.0};
    std::atomic<bool> m_enabled {false};
    std::atomic<bool> m_keyLock {true};
    std::atomic<double> m_stretchFactor {1.0};
    std::atomic<double> m_rateFactor {1.0};
    std::atomic<double> m_beatLength {2.0 / 3.0};
    std::atomic<double> m_deckStretchRatio {1.0};
    std::atomic<bool> m_resetPending {false}; // new data was installed: start the stretcher over
    std::atomic<double> m_audibleFrames {0.0}; // input frames heard since the last start
    bool m_inputEnded = false;
    bool m_capturingTail = false;
    std::atomic<bool> m_endedReport {false}; // a one-shot ended: report 42 from the engine thread

    // Time-stretcher and its buffers (sized once by initElastique).
    std::mutex m_elastiqueLock;
    quvara::stretch::CElastiqueV3DirectIf* m_elastique = nullptr;
    bool m_primed = false;
    int64_t m_framesFed = 0;
    int64_t m_outputBase = 0;
    int64_t m_elastiquePosition = 0;
    int m_blockSize = 0;
    std::vector<float> m_inPlanes;
    std::vector<float> m_outPlanes;
    std::array<float*, 2> m_inPtr {};
    std::array<float*, 2> m_outPtr {};
    std::vector<float> m_fifo; // interleaved stereo ring
    int64_t m_fifoRead = 0;
    int64_t m_fifoFrames = 0;
    int m_channels = 2;
    std::atomic<int> m_sampleRate {44100};
    const float* m_keyRatio = nullptr;

    std::array<dj::AUDIOTrackInfo, 4> m_media;
    std::array<std::atomic<dj::SampleType>, 4> m_types {};
    std::array<std::atomic<double>, 4> m_sampleBpm {}; // the samples' tempo; 0 without one
    std::array<QString, 4> m_colors;
    dj::IBeatProgressSource* m_beatSource = nullptr;
    ClockView m_clock;
    std::atomic<unsigned>* m_playingMask = nullptr;
    QMutex m_beatLock;
    long long m_lastBeatId = -1;
    double m_lastBeatTime = 0.0;
};

} // namespace dj::audio
