#pragma once

// The encoder thread of a mix recording: drains the capture FIFO every 2 ms into a push
// stream whose split stream feeds the current file's encoder, splits by size, names the
// files by the time of day and renames them with the end time when the recording stops.
#include "audio/record/CaptureFifo.h"
#include "audio/record/RecordingInfo.h"
#include "core/AUDIOEnum.h"
#include "core/DJErrorEnum.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <functional>
#include <vector>

namespace dj::audio {

class AudioMixer;

class BassRecordThread : public QThread
{
    Q_OBJECT

public:
    // Ten seconds of 44.1 kHz stereo float.
    static constexpr uint32_t kMinFifoBytes = 3528000;

    explicit BassRecordThread(QObject* parent = nullptr);
    ~BassRecordThread() override;

    // Sets up the first file and starts draining; false when nothing was started.
    bool startThread(AudioMixer* mixer);
    // Same, for a mixer stream and the first channel (and mono flag) of the element recorded.
    bool startThread(unsigned int mixerHandle, int firstChannel, bool mono);
    // True when the thread had finished already; else stops it and answers false.
    bool stopThread();
    // Stops the recording and waits for the thread to have closed and renamed its files.
    void stop();
    // Stops the recording without waiting: the thread closes and renames its files itself
    // (a hung disk holds only this thread), then finishes. The end time is read now.
    void requestStop();
    bool stopRequested() const { return m_stop.load(); }

    // audio thread
    static int insert_item(const void* data, unsigned int length, BassRecordThread* item);
    int remove_item(int length, BassRecordThread* item);
    bool switchToNewFile();

    // The MP3 encoder's options for a "record-bitrate" text.
    static QString mp3Options(QString bitrate);
    // The WAV encoder's flags: RF64 only when a part may pass 4 GiB.
    static unsigned int wavFlags(double splitLimitBytes);

    QString getMixPathPrefix() const;
    QString getPath() const;
    QStringList getRecordedFiles() const;
    RecordingInfo& recordingInfo() { return m_info; }
    // The capture found the FIFO full (audio thread): reported once, by the drain or by the
    // engine thread's watch when the drain itself is stuck.
    void noteOverflow() { m_overflow.store(true, std::memory_order_relaxed); }
    bool overflowed() const { return m_overflow.load(std::memory_order_relaxed); }
    // Sends the overflow's error 7 unless it was sent already; true when this call sent it.
    bool reportOverflowOnce();
    // Free room of the FIFO (audio thread: only grows until the thread puts again).
    uint32_t fifoFreeBytes() const { return m_fifo.freeBytes(); }

    // The MP3 encoder's output (the thread pulling the encoder).
    void writeMp3(const void* buffer, unsigned int length);

    // Tests drive the time of day the names are made of.
    void setWallClock(std::function<QDateTime()> clock);

signals:
    void recorder_property_changed(dj::DJErrorEnum kind, int deck, QVariant value);
    void send_audio_property_changed(dj::AUDIOEnum property, int deck, QVariant value);

protected:
    void run() override;

private:
    void reportError(const QString& text);
    bool drainPass();
    void checkEncoderHealth();
    void closeEncoder(bool letQueueFinish);
    QDateTime wallNow() const;
    void renameParts();
    void finishRecording();

    CaptureFifo m_fifo;
    std::vector<char> m_transfer;
    std::vector<char> m_scratch;
    std::atomic<bool> m_stop {false};
    std::atomic<BassRecordThread*> m_activeItem {nullptr};
    std::atomic<bool> m_overflow {false};
    std::atomic<bool> m_overflowReported {false};
    std::atomic<bool> m_mp3WriteFailed {false};
    bool m_writeErrorReported = false;
    double m_splitLimitBytes = 0.0;
    unsigned int m_encoder = 0;
    unsigned int m_push = 0;
    unsigned int m_split = 0;
    int m_part = 0;
    bool m_splitFailed = false;
    unsigned int m_mixerHandle = 0;
    mutable QMutex m_filesLock;
    QString m_path;
    QStringList m_recordedFiles;
    QFile m_mp3File;
    RecordingInfo m_info;
    std::function<QDateTime()> m_wallClock;
    QDateTime m_endTime; // read by the stop, used by the thread's rename
};

} // namespace dj::audio
