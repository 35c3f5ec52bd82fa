#pragma once

// What a deck asks of the file-backed ring buffer that records its audio input for
// time-shift playback. The recorder subsystem provides the buffer and registers a factory;
// until one is registered a deck builds its input chain without a ring buffer.
//
// Threads: created, reset and resized on the engine thread. isRecording() and
// queueRecordingBuffer() are called from BASS's mixing thread and must not wait; the
// reading calls run on the audio thread that plays the recorded input.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace dj::audio {

class IRecordingCircularBuffer : public QObject
{
    Q_OBJECT

public:
    // Called for every recorded block (interleaved stereo float) with the user data.
    using BlockCallback = void (*)(const float* frames, int count, void* user);
    using Factory = std::function<IRecordingCircularBuffer*(
        const QString& name, BlockCallback callback, void* user, QObject* parent)>;

    using QObject::QObject;

    // The factory the recorder subsystem installs; an empty one removes it.
    static void setFactory(Factory factory);
    // A new ring buffer from the installed factory; null without one.
    static IRecordingCircularBuffer* create(
        const QString& name, BlockCallback callback, void* user, QObject* parent);

    virtual void setBufferSize(int megabytes) = 0; // resizes and clears the ring
    virtual int getBufferSizeInMB() const = 0;
    virtual void resetBuffer() = 0;
    // Mixing thread: copies `bytes` of the block into the ring's own storage (sized up front
    // by setBufferSize), so the caller needs no copy of its own.
    virtual void queueRecordingBuffer(const char* block, int64_t bytes) = 0;
    virtual bool isRecording() const = 0; // the record-enable flag
    virtual void setRecording(bool on) = 0;

    virtual int64_t getPseudoLength() = 0;
    virtual int64_t getPseudoPosition() = 0;
    virtual bool setPseudoPosition(int64_t bytes) = 0;
    virtual int64_t getPseudoPlaybackPosition(double fraction) = 0;
    virtual int getRecordingBuffer(char* dest, int64_t bytes) = 0;
    virtual int64_t getFastBuffer(char* dest, int64_t bytePosition, int64_t bytes) = 0;
    virtual int64_t getDataAvailableUntilTheEndOfBuffer() = 0;

signals:
    void recordingCanceled();
    void recordingBufferLevel(double level);
};

} // namespace dj::audio
