#pragma once

// The time-shift ring of a deck whose source is an external input: the input is recorded
// into a temporary file used as a ring, through a 1 MiB memory block, and played back from
// it while the recording goes on. Positions count bytes of stereo float on a "pseudo"
// timeline of everything recorded since the last reset.
#include "audio/deck/IRecordingCircularBuffer.h"
#include "audio/record/CaptureFifo.h"

#include <QFile>
#include <QThread>
#include <atomic>
#include <mutex>
#include <vector>

namespace dj::audio {

class RecordingCircularBuffer : public IRecordingCircularBuffer
{
    Q_OBJECT

public:
    static constexpr int64_t kBlockBytes = 1048576;
    static constexpr int64_t kRecentBytes = 524288;
    // Mixing-thread blocks wait here for the buffer thread: over two seconds of 48 kHz stereo.
    static constexpr uint32_t kStagingBytes = 1048576;

    RecordingCircularBuffer(const QString& name, BlockCallback callback, void* user, QObject* parent = nullptr);
    ~RecordingCircularBuffer() override;

    // Makes the decks' rings of this class.
    static void installFactory();

    void setBufferSize(int megabytes) override;
    int getBufferSizeInMB() const override { return int(m_ringSize.load() / kBlockBytes); }
    void resetBuffer() override;
    // audio thread
    void queueRecordingBuffer(const char* block, int64_t bytes) override;
    bool isRecording() const override { return m_recording.load(); }
    void setRecording(bool on) override { m_recording.store(on); }

    int64_t getPseudoLength() override { return m_recorded.load(); }
    int64_t getPseudoPosition() override { return m_pseudo.load(); }
    bool setPseudoPosition(int64_t bytes) override;
    int64_t getPseudoPlaybackPosition(double fraction) override;
    int getRecordingBuffer(char* dest, int64_t bytes) override;
    // audio thread: never waits (a busy recent buffer answers 0).
    int64_t getFastBuffer(char* dest, int64_t bytePosition, int64_t bytes) override;
    int64_t getDataAvailableUntilTheEndOfBuffer() override { return m_recorded.load() - m_pseudo.load(); }

    QString fileName() const { return m_file.fileName(); }
    // Buffer thread (tests call it directly): records one block.
    void receiveRecordBuffer(const char* data, int64_t bytes);
    // Takes in what the mixing thread queued; the buffer thread runs it every 2 ms.
    void drainStaging();

private:
    class Worker;
    bool initFileBuffer();
    void cancelRecording();
    int64_t readLocked(char* dest, int64_t bytes);
    void rememberRecent(const char* data, int64_t bytes);

    BlockCallback m_callback;
    void* m_user;
    QFile m_file;
    std::atomic<int64_t> m_ringSize {200 * kBlockBytes};
    std::atomic<int64_t> m_recorded {0};
    std::atomic<int64_t> m_pseudo {0};
    std::atomic<bool> m_recording {false};
    std::recursive_mutex m_ringLock;
    std::vector<char> m_block;
    int64_t m_blockFill = 0;
    int64_t m_blockOffset = 0;
    int64_t m_readPosition = 0;
    std::mutex m_recentLock;
    std::vector<char> m_recent;
    int64_t m_recentStart = 0;
    int64_t m_recentFill = 0;
    CaptureFifo m_staging;
    std::vector<char> m_drained;
    std::atomic<int64_t> m_lostBytes {0};
    bool m_lossLogged = false;
    Worker* m_worker = nullptr;
};

} // namespace dj::audio
