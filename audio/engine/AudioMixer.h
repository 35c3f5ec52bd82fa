#pragma once

// The mixer of one output element: a decoding mixer stream with the element's device
// channels, carrying the master chain (master volume step, level meter, limiter) and the
// channel matrix that places a stereo source on the element's channels.
#include "audio/engine/AudioElement.h"
#include "audio/engine/VumeterDSP.h"
#include "core/DJErrorEnum.h"

#include <QObject>
#include <QVariant>
#include <atomic>
#include <memory>
#include <vector>

namespace dj::audio {

class CAudioEffectZPEffect;

class AudioMixer : public QObject
{
    Q_OBJECT

public:
    // User data of the master volume DSP.
    struct MasterVolumeBlock
    {
        float* target = nullptr; // the engine's linear master gain, written by the engine thread
        float current = 1.0f;
    };

    static constexpr int kRampSteps = 100;

    explicit AudioMixer(QObject* parent = nullptr);
    AudioMixer(const AudioElement& element, QObject* parent = nullptr);
    ~AudioMixer() override;

    bool init(int sampleRate, unsigned int sharedMixer, float* masterGain, bool firstMaster, bool quiet);
    void close();

    static int getNumberOfOutputs(int deviceChannels);
    // The matrix (rows = mixer channels, columns = source left/right) for an element on a
    // mixer of `channels` channels.
    static std::vector<float> buildChannelMatrix(const AudioElement& element, int channels);

    float getCpuUsage() const;
    void getCurrentOutputLevel(float& left, float& right) const;

    unsigned int handle() const { return m_mixer; }
    bool ownsStream() const { return m_owning; }
    const float* channelMatrix() const { return m_matrix.empty() ? nullptr : m_matrix.data(); }
    int channels() const { return m_channels; }
    const AudioElement& element() const { return m_element; }
    int sampleRate() const { return m_sampleRate; }
    bool hasMasterVolume() const { return m_masterVolume; }
    CAudioEffectZPEffect* limiter() const { return m_limiter; }

    // audio thread
    static void MasterVolumeDSP(uint32_t handle, uint32_t channel, void* buffer, uint32_t length, void* user);

signals:
    void mixer_property_changed(dj::DJErrorEnum code, int deck, QVariant value);

private:
    void setUpLimiter();
    void removeMasterVolume();

    unsigned int m_mixer = 0;
    std::vector<float> m_matrix;
    int m_channels = 0;
    VumeterDSP m_meter;
    bool m_masterVolume = false;
    MasterVolumeBlock m_volumeBlock;
    AudioElement m_element;
    int m_sampleRate = 0;
    uint32_t m_volumeDsp = 0;
    uint32_t m_stallSync = 0;
    CAudioEffectZPEffect* m_limiter = nullptr; // child of this object
    bool m_owning = false;
    bool m_holdsDevice = false; // one of the device's holders since init
};

} // namespace dj::audio

Q_DECLARE_METATYPE(dj::audio::AudioMixer*)
