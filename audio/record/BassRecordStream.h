#pragma once

// The recorder's front, owned by the engine and living on its thread: starts and stops mix
// recordings (capture on the master mixer, encoder thread), hands the finished recording to
// the save question, the share request and the clean-up, and records decks into sampler
// slots.
#include "audio/deck/SampleRecorder.h"
#include "audio/record/BassRecordThread.h"
#include "core/AUDIOEnum.h"
#include "core/AudioRecords.h"
#include "core/DJErrorEnum.h"

#include <QObject>
#include <QTimer>
#include <QVariant>
#include <atomic>
#include <functional>

namespace dj::audio {

class AudioMixer;
class BassSample3;

class BassRecordStream : public QObject, public SampleRecorder
{
    Q_OBJECT

public:
    explicit BassRecordStream(QObject* parent = nullptr);
    ~BassRecordStream() override;

    void SetMixer(AudioMixer* mixer);
    bool encodeStart();
    bool encodeStop();
    // False from the stop on, while the thread may still be closing the files.
    bool isRecording() const { return m_thread->isRunning() && !m_thread->stopRequested(); }
    void uploadRecord();
    bool removeRecordedFiles();
    void close();

    // 0-1; scales the recording only, not what is heard.
    void setRecordingGain(float gain) { m_gain.store(std::clamp(gain, 0.0f, 1.0f)); }
    float recordingGain() const { return m_gain.load(); }
    QString lastRecordingPath() const { return m_lastRecordingPath; }
    // What the capture could not hand to a stalled encoder thread, until the stop.
    uint64_t droppedBytes() const { return m_droppedBytes.load(); }
    const RecordingDialogFlag& saveQuestionFlag() const { return m_saveQuestion; }
    BassRecordThread& thread() { return *m_thread; }
    RecordingInfo& recordingInfo() { return m_thread->recordingInfo(); }

    // SampleRecorder (engine thread).
    bool recordSampleStart(BassSample3* slot, unsigned int deckMixer) override;
    void recordSampleStop(BassSample3* slot, bool abandon) override;
    // The sample recording's time-out (tests shorten it).
    void setSampleTimeoutMs(int ms) { m_sampleTimeoutMs = ms; }

    // audio thread
    static void EncodingDSP(uint32_t handle, uint32_t channel, void* buffer, uint32_t length, void* user);

public slots:
    void received_recorder_thread_finished();

signals:
    void recorder_property_changed(dj::DJErrorEnum kind, int deck, QVariant value);
    void send_audio_property_changed(dj::AUDIOEnum property, int deck, QVariant value);
    void send_timer_start(int deck, int milliseconds);
    void send_timer_stop(int deck);

private:
    void removeCapture();
    void reportDropped();
    QString freeSamplePath() const;

    BassRecordThread* m_thread;
    AudioMixer* m_mixer = nullptr;
    unsigned int m_mixerHandle = 0;
    unsigned int m_captureMixer = 0;
    unsigned int m_dsp = 0;
    std::atomic<float> m_gain {1.0f};
    std::atomic<bool> m_capturing {false}; // read by the capture: no lock on the mixing thread
    std::atomic<bool> m_dropping {false};
    std::atomic<uint64_t> m_droppedBytes {0};
    QTimer* m_overflowWatch;
    QString m_lastRecordingPath;
    RecordingDialogFlag m_saveQuestion = std::make_shared<std::atomic<bool>>(false);
    int m_sampleTimeoutMs = 30000;
};

} // namespace dj::audio
