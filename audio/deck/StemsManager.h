#pragma once

// Splits a deck's track into four stems (voice, melody, bass, drums) on a thread of its own
// and keeps every stem of the whole track in memory; mixes the chosen stems of a frame
// range into stereo, cross-fading stems switched on or off. A manager of another deck that
// holds the same track can be cloned instead of separating again.
//
// Threads: the separation thread appends to the stores; the decode thread asks for mixes
// on the audio path (getOutputBuffer with fading) without locks or allocation: the stores
// are append-only, sized once and never move, and their fill is published with release
// and read with acquire. The waveform reader may take the lock.
#include "core/AudioRecords.h"

#include <QList>
#include <QMutex>
#include <QSharedPointer>
#include <QThread>
#include <QWaitCondition>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace quvara::stems {
class StemSeparator;
}

namespace dj::audio {

// One stem of the whole track: interleaved stereo float frames, appended only.
class StemStore
{
public:
    // Reserves `bytes` without touching the pages; false when the memory is not there.
    bool allocate(uint64_t bytes);
    // Writer thread only.
    void append(const float* frames, uint64_t bytes);
    void clear() { m_fill.store(0, std::memory_order_release); }
    uint64_t fill() const { return m_fill.load(std::memory_order_acquire); }
    uint64_t capacity() const { return m_capacity; }
    const float* data() const { return m_data.get(); }

private:
    std::unique_ptr<float[]> m_data;
    uint64_t m_capacity = 0;
    std::atomic<uint64_t> m_fill {0};
};

struct StemBuffer
{
    bool failed = false;
    std::array<StemStore, 4> stores; // index = dj::StemOutputType
    std::atomic<bool> ready {false};
    std::atomic<int64_t> startFrame {0};
    std::atomic<uint64_t> separatedBytes {0};
};

// The state of the stem mix between two requests of the fading reader.
struct MixData
{
    std::array<std::atomic<int>, 4> mixList {};
    std::atomic<int> mixCount {0};
    std::array<int, 4> lastActive {0, 1, 2, 3};
    int lastActiveCount = 4;
    std::array<int, 4> fadeStates {}; // -1 fading out, 1 fading in, 0 steady
    std::atomic<bool> notUsed {false};
};

class StemsManager : public QThread
{
    Q_OBJECT

public:
    static constexpr int kStems = 4;

    StemsManager(int sampleRate, int channels, bool separateBeforeUse, int deckNumber,
        QSharedPointer<StemsManager> cloneSource = {});
    ~StemsManager() override;

    // Memory the system can still give, in bytes (MemAvailable); tests replace it.
    static void setAvailableMemoryProbe(uint64_t (*probe)());
    static uint64_t availableMemory();

    // Takes over the decoding stream `source` (freed with the manager).
    bool init(unsigned int source, uint64_t totalBytes, bool clone);
    void clone(QSharedPointer<StemsManager> source);
    void cancelExtraction();
    void setActiveStems(const QList<int>& stems);
    QList<int> activeStems() const;
    void setStemsEnabled(bool on);
    void setCurentFilePosition(qint64 frame);
    // Mixes `stems` of `count` frames from track frame `frame` into `destination`. With
    // fading (the audio path) it never locks or allocates; returns the frames written.
    qint64 getOutputBuffer(float (*destination)[2], qint64 frame, qint64 count, const QList<int>& stems, bool fading);
    qint64 getOutputBuffer(
        float (*destination)[2], qint64 frame, qint64 count, const int* stems, int stemCount, bool fading);
    // audio thread: the stems of the last fading request, counted; and forgetting them.
    int lastMixedActiveCount() const { return m_mix.lastActiveCount; }
    void clearMixedDataLastActiveStems()
    {
        m_mix.lastActiveCount = 0;
        m_mix.notUsed = false;
    }
    void setMixedDataNotUsed();
    void setMixedDataLastActiveStems(const QList<int>& stems);
    QList<int> getLastMixedDataActiveStems() const;
    int getNumberOfStems() const { return kStems; }
    bool isInit() const { return m_initialised; }
    bool isComplete() const { return m_complete.load(std::memory_order_acquire); }
    bool isReady() const { return m_buffer && m_buffer->ready.load(std::memory_order_acquire); }
    bool isMixNotUsed() const { return m_mix.notUsed.load(std::memory_order_relaxed); }
    uint64_t separatedBytes() const { return m_buffer ? m_buffer->separatedBytes.load() : 0; }
    int64_t startFrame() const { return m_buffer ? m_buffer->startFrame.load() : 0; }
    uint64_t storeFill(int stem) const { return m_buffer ? m_buffer->stores[size_t(stem)].fill() : 0; }
    const float* storeData(int stem) const { return m_buffer ? m_buffer->stores[size_t(stem)].data() : nullptr; }
    uint64_t totalBytes() const { return m_totalBytes; }

signals:
    void sendStemReady(bool ready);
    void sendStemPosition(qint64 seconds);

protected:
    void run() override;

private:
    bool runClone();
    void separateRead(const float* interleaved, int frames);
    void appendBlock(int frames);
    void markReady(qint64 position);
    void finishSeparation();

    int m_sampleRate;
    int m_channels;
    int m_deckNumber;
    std::unique_ptr<quvara::stems::StemSeparator> m_kit;
    std::vector<std::vector<float>> m_inputs;
    std::vector<std::vector<float>> m_outputs;
    std::vector<float> m_interleaved;
    unsigned int m_source = 0;
    std::atomic<bool> m_stop {false};
    QList<int> m_activeStems;
    bool m_stemsEnabled = false;
    std::atomic<qint64> m_position {0};
    uint64_t m_totalBytes = 0;
    std::unique_ptr<StemBuffer> m_buffer;
    bool m_initialised = false;
    std::atomic<bool> m_clonePending {false};
    std::atomic<bool> m_complete {false};
    std::atomic<bool> m_readyLost {false}; // the audio path left the separated part
    MixData m_mix;
    QSharedPointer<StemsManager> m_cloneSource;
    mutable QMutex m_lock;
    QWaitCondition m_wake;
};

} // namespace dj::audio
