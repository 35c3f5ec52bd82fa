#pragma once

// One configured audio input (microphone or line) brought into the engine: BASS recording
// → push stream → input mixer → the master outputs (Master element) or a deck's input
// mixer (Deck 1-4 element, the deck's external source).
#include "audio/engine/AudioElement.h"
#include "audio/engine/SplitterManager.h"
#include "core/AUDIOEnum.h"
#include "core/DJErrorEnum.h"

#include <QList>
#include <QObject>
#include <QVariant>
#include <atomic>
#include <vector>

namespace dj::audio {

class AudioMixer;

class BassMicStream : public QObject, public SplitterManager
{
    Q_OBJECT

public:
    explicit BassMicStream(const AudioElement& element, QObject* parent = nullptr);
    ~BassMicStream() override;

    // Routing, set before `open`.
    void setOutputMixers(const QList<AudioMixer*>& mixers) { m_outputMixers = mixers; }
    void setDeckInputMixer(unsigned int mixer) { m_deckInputMixer = mixer; }

    bool open(int sampleRate);
    bool start();
    bool play();
    bool pause();
    bool stop() { return pause(); }
    bool isRecording() const;

    const AudioElement& element() const { return m_element; }
    unsigned int inputMixer() const { return m_inputMixer; }
    unsigned int pushStream() const { return m_push; }
    // The device ended recording because the input could not be taken in (audio thread).
    bool inputFailed() const { return m_inputFailed.load(); }

    // BASS recording thread: one block of interleaved float frames of every device channel.
    static int RecordingCallback(unsigned int handle, const void* buffer, unsigned int length, void* user);
    // Takes the element's channel (and the next one for stereo) out of each frame.
    static void extractChannels(
        const float* in, int frames, int deviceChannels, int firstChannel, bool mono, float* out);

signals:
    void mic_property_changed(dj::AUDIOEnum property, int deck, QVariant value);
    void mic_error(dj::DJErrorEnum kind, int deck, QVariant value);

private:
    void tearDown();
    bool neverRecords() const;
    int deviceChannels() const;

    AudioElement m_element;
    QList<AudioMixer*> m_outputMixers;
    unsigned int m_deckInputMixer = 0;
    int m_sampleRate = 44100;
    unsigned int m_record = 0;
    unsigned int m_push = 0;
    unsigned int m_inputMixer = 0;
    std::vector<float> m_conversion; // sized in open: the callback never allocates
    int m_conversionFrames = 0;
    int m_channels = 2; // device channels the callback reads
    std::atomic<bool> m_inputFailed {false};
};

} // namespace dj::audio
