#pragma once

// The decoded audio of the track on one deck, served as 32-bit float stereo frames to the
// deck's scratcher on the audio thread. A decode thread keeps a window of four 65,536-frame
// blocks decoded around the read position (one behind, two ahead) and up to twenty fast
// buffers decoded near positions the deck may jump to, so the audio thread never decodes and
// never waits: what is not decoded yet is served as it stands (silence or older audio).
//
// Threads: the deck's thread loads, unloads and places fast buffers; the decode thread fills
// blocks and fast buffers; the audio thread alone reads, moves the read position and the
// window, and runs the brake and start ramps.
#include "audio/effects/dsp/CStdMemBuffer.h"
#include "audio/deck/StemsManager.h"
#include "audio/engine/FileInUseGuard.h"
#include "core/DJErrorEnum.h"
#include "platform/hiir/HalfbandFilter.h"

#include <QList>
#include <QString>
#include <QThread>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <utility>
#include <vector>

enum FastBufferID_enum : int {
    FAST_BUFFER_LOOP_START = 0,
    FAST_BUFFER_HOT_CUE_1 = 11, // hot cue n is n + 10
    FAST_BUFFER_COUNT = 20,
};

namespace dj::audio {

class IRecordingCircularBuffer;

class BassCircularBuffer : public QThread
{
    Q_OBJECT

public:
    static constexpr int kFrameBytes = 8; // one stereo float frame
    static constexpr int64_t kBlockFrames = 65536;
    static constexpr int kSlotCount = 4;
    static constexpr int64_t kFreeFastBuffer = -11111111111111;
    // The decode thread's look between passes while work may be left, and its sleep once
    // everything asked for is decoded (a request wakes it at once).
    static constexpr int kBusyWaitMs = 50;
    static constexpr int kSettledWaitMs = 1000;
    // Frames one ramp pass handles; longer ramp reads are split. The scratcher reads at most
    // one stretcher call's worth (4,096 frames), so its reads are never split.
    static constexpr int kMaxRampFrames = 4096;

    BassCircularBuffer(const QList<int>& noRampDecks, const int& deckNumber, QObject* parent = nullptr);
    ~BassCircularBuffer() override;

    void init();
    void initResampler();

    // Length in bytes of a BASS channel, measured by seeking when BASS can't tell; -1 when
    // it can't be found.
    static int64_t getLength(uint32_t channel);

    // Deck thread. Opens the file (decoded as float) and starts the decode thread.
    bool loadTrack(const QString& path, int inMemory);
    // Deck thread. Plays a deck's time-shift ring (stereo float at `sampleRate`) instead of a
    // file; its length grows while it records.
    bool loadRecordingBuffer(const QString& name, IRecordingCircularBuffer* source, int sampleRate);
    void unload();

    QString lastError() const { return m_lastError; }
    QString filePath() const { return m_filePath; }
    uint32_t decodeChannel() const { return m_decodeChannel; }
    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    // A time-shift ring rather than a file: it has no end while it records.
    bool playsRecording() const { return m_recordingSource != nullptr; }

    int64_t getFileLength() const;
    bool setSourcePosition(int64_t bytes);
    int64_t getSourcePosition() const;
    int64_t getSourceData(void* dest, int64_t bytes);

    // Audio thread.
    int64_t getBuffer(float (*out)[2], int64_t frames);
    int64_t getStrechedBuffer(float (*out)[2], int64_t frames, bool accelerating, bool unused = false);
    bool do_interpolation(float* outFrame, double position);
    static void do_interpolation(float* outFrame, const float* sixFrames, double position);
    bool setPosition(int64_t frame, bool keepLeftover);
    int64_t readPosition() const { return m_readPosition; }
    int64_t getAvailableDataInSamples() const;
    bool dataAvailable(int64_t bytes) const;
    int getLeftoverSamples(float (*out)[2], int frames);
    bool hasLeftOverSamples() const { return m_leftover.getUsed() > 0; }
    void clearLeftOverSamples();

    // Deck thread.
    void setFastBufferSize(int64_t frames);
    void setFastBufferStart(int64_t frame, FastBufferID_enum id);

    // Ramp times in ms ("break-start-time", "break-stop-time") and "stop_rewind", handed in by
    // the deck so the audio thread reads them without a lock.
    // Deck thread; also reads whether the deck is in the no-ramp list.
    void setRampSettings(int startMs, int stopMs, bool stopRewind);
    int breakStopMs() const { return m_breakStopMs; }
    bool getBreaking(bool accelerating) const;
    void cancelBreakingEffect(bool atFullSpeed);
    double rampSpeed() const { return m_rampSpeed; }
    // (direction, average speed) over the `frames` output frames just produced.
    std::pair<int, double> convertStrechedDataToOriginalData(int frames, bool accelerating) const;

    bool getEnableStems() const { return m_stemsEnabled; }

    // Holds the decode thread between passes (diagnostics: shows what the audio thread does
    // when decoding falls behind).
    void setDecodingPaused(bool paused) { m_decodingPaused = paused; }
    // Whether every block of the window in use holds its decoded data.
    bool windowDecoded() const;
    // Whether no fast buffer waits for its data.
    bool fastBuffersReady();

signals:
    void sendFileError(dj::DJErrorEnum code, QString text);
    void sendStemReady(bool ready);
    void sendStemPosition(qint64 position);

protected:
    void run() override;

private:
    struct Block
    {
        std::atomic<float*> data {nullptr};
        std::atomic<bool> needsFill {true};
        std::atomic<int32_t> blockIndex {-1};
    };
    struct FastBuffer
    {
        std::vector<float> data;
        std::mutex lock;
        std::atomic<int64_t> start {kFreeFastBuffer};
        int32_t sizeFrames = 0;
        std::atomic<int32_t> filledFrames {0};
        std::atomic<bool> ready {false};
    };

    bool allocateStorage();
    void wake();
    int64_t slotsInUse() const;
    void checkBufferPosition();
    void moveWindowForward();
    void moveWindowBack();
    bool fillOneFastBuffer(int64_t slotsInUse);
    void fillBlock(int b);
    bool rampDisabled() const;
    double rampStep(bool accelerating) const;
    int64_t stretchedChunk(float (*out)[2], int frames, bool accelerating);
    void freeChannel();

    const QList<int>& m_noRampDecks;
    const int& m_deckNumber;
    QString m_filePath;
    uint32_t m_decodeChannel = 0;
    std::atomic<int64_t> m_lengthFrames {0};
    IRecordingCircularBuffer* m_recordingSource = nullptr; // not owned
    bool hasSource() const { return m_decodeChannel != 0 || m_recordingSource; }
    std::array<std::atomic<Block*>, kSlotCount> m_slots;
    std::array<Block, kSlotCount> m_blockStore;
    std::vector<std::vector<float>> m_blockData; // kSlotCount + 1 block storages, from the first load
    float* m_decodeScratch = nullptr;
    // The decode thread's only sleep. Waking it must not block the audio thread, so this is a
    // semaphore (a futex post) rather than a condition variable and its mutex.
    std::counting_semaphore<> m_wakeSemaphore {0};
    std::atomic<bool> m_wakePending {false};
    int m_sampleRate = 44100;
    int m_channels = 0;
    std::atomic<int64_t> m_windowStart {0};
    int64_t m_readPosition = 0;
    double m_rampFraction = 0.0;
    std::atomic<bool> m_unloading {false};
    QString m_lastError;
    std::array<FastBuffer, FAST_BUFFER_COUNT> m_fastBuffers;
    std::atomic<bool> m_stemsEnabled {false};
    std::array<bool, 4> m_stemModes {};
    CStdMemBuffer m_leftover;
    int64_t m_leftoverOrigin = -1;
    double m_rampSpeed = 0.0;
    quvara::dsp::HalfbandFilter m_upLeft, m_upRight, m_downLeft, m_downRight;
    std::vector<float> m_rampSource; // interleaved source frames of one ramp pass
    std::vector<float> m_rampPlane; // one channel, deinterleaved
    std::vector<float> m_rampPlaneUp; // one channel, oversampled
    std::vector<float> m_oversampled; // interleaved oversampled frames
    std::vector<float> m_rampOut; // interleaved oversampled output
    std::vector<float> m_rampOutPlane; // one channel of it, then its down-sampled form
    CStdMemBuffer m_rampCarry;
    int64_t m_rampCarryPosition = 0;
    bool m_loadIntoMemory = false;
    std::unique_ptr<FileInUseGuard> m_fileInUseGuard; // held while the track is open
    std::atomic<int> m_breakStartMs {0};
    std::atomic<int> m_breakStopMs {640};
    std::atomic<bool> m_stopRewind {true};
    std::atomic<bool> m_noRamp {false};
    bool m_fileErrorSent = false;
    std::atomic<bool> m_decodingPaused {false};

    // ---- Stems (BassCircularBufferStems.cpp)
public:
    void setEnableStems(bool on);
    bool enableStemMode(int type, bool on);
    bool getStemsModeState(int type) const;
    QList<int> getActiveStems() const;
    bool getStemExtractIsCompleted() const;
    // Any thread (the waveform reader asks from its own).
    QSharedPointer<StemsManager> getStemsManager() const;
    void setStemsToBeCloned(QSharedPointer<StemsManager> source) { m_stemsToBeCloned = std::move(source); }
    // The settings' permission to separate; tests and the settings relay set it.
    void createStemManager(bool clone);

private:
    // A new track: the old manager stops and goes once the audio path cannot hold it.
    void dropStemManager();
    // audio thread: step of getBuffer that plays the chosen stems; -1 when the plain path serves.
    int64_t readStems(float (*out)[2], int64_t frames);
    // decode thread: the state the separation follows.
    void feedStemManager();

    QSharedPointer<StemsManager> m_stemsManager; // written under m_stemsManagerLock
    mutable QMutex m_stemsManagerLock;
    QSharedPointer<StemsManager> m_stemsToBeCloned;
    std::atomic<StemsManager*> m_stemsAudio {nullptr};
    QList<QSharedPointer<StemsManager>> m_retiredStems;
    std::array<std::atomic<bool>, 4> m_stemOn {true, true, true, true};
};

} // namespace dj::audio
