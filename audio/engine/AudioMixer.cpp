#include "audio/engine/AudioMixer.h"

#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/engine/AudioDevice.h"
#include "core/AudioRecords.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassmix.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace dj::audio {

namespace {
constexpr int kMasterVolumePriority = -10001;
constexpr int kMasterMeterPriority = -10002;
constexpr int kLimiterPriority = -10002;

void StallSyncProc(HSYNC, DWORD, DWORD, void*)
{ }
} // namespace

AudioMixer::AudioMixer(QObject* parent)
    : QObject(parent)
{ }

AudioMixer::AudioMixer(const AudioElement& element, QObject* parent)
    : QObject(parent)
    , m_element(element)
{ }

AudioMixer::~AudioMixer()
{
    close();
    delete m_limiter;
    m_limiter = nullptr;
    m_element.device.reset();
}

int AudioMixer::getNumberOfOutputs(int deviceChannels)
{
    switch (deviceChannels) {
    case 3:
        return 2;
    case 5:
        return 4;
    case 7:
        return 6;
    default:
        return std::min(deviceChannels, 8);
    }
}

std::vector<float> AudioMixer::buildChannelMatrix(const AudioElement& element, int channels)
{
    std::vector<float> matrix(size_t(std::max(channels, 0)) * 2, 0.0f);
    const int k = element.channel;
    if (k < 0 || k >= channels)
        return matrix;
    auto at = [&](int row, int column) -> float& { return matrix[size_t(row) * 2 + size_t(column)]; };
    if (element.mono) {
        if (element.monoType == 0)
            at(k, 0) = 1.0f;
        else if (element.monoType == 1)
            at(k, 1) = 1.0f;
        else if (element.monoType == 2)
            at(k, 0) = at(k, 1) = 0.5f;
    } else if (k < channels - 1) {
        at(k, 0) = 1.0f;
        at(k + 1, 1) = 1.0f;
    }
    return matrix;
}

bool AudioMixer::init(int sampleRate, unsigned int sharedMixer, float* masterGain, bool, bool quiet)
{
    // A mixer still open from an earlier init is closed first, so its stream is not lost.
    if (m_mixer)
        close();
    m_sampleRate = sampleRate;
    AudioDevice* device = m_element.device.data();
    if (!device)
        return false;
    int c = 0;
    if (sharedMixer) {
        m_holdsDevice = device->init(sampleRate, device->name(), device->driver(), device->type(), false, true);
        c = getNumberOfOutputs(device->outputChannels());
        device->setContext();
        m_mixer = sharedMixer;
        m_owning = false;
    } else {
        if (!device->init(sampleRate, device->name(), device->driver(), device->type(), false, false)) {
            if (!quiet) {
                const UIDJError error(0, tr("Cannot init device: %1").arg(device->name()), 10);
                emit mixer_property_changed(DJERROR_DEVICE, 0, QVariant::fromValue(error));
            }
            return false;
        }
        m_holdsDevice = true;
        c = getNumberOfOutputs(device->outputChannels());
        device->setContext();
        m_mixer = BASS_Mixer_StreamCreate(DWORD(sampleRate), DWORD(std::max(c, 1)), AudioDevice::kMixerFlags);
        if (!m_mixer) {
            PrintBassError("init", "audiomixer", __LINE__);
            return false;
        }
        m_owning = true;
        removeMasterVolume();
        if (m_element.type == AUDIO_ELEMENT_MASTER || isDeckElement(m_element.type)) {
            m_volumeBlock.target = masterGain;
            m_volumeBlock.current = masterGain ? std::atomic_ref<float>(*masterGain).load() : 1.0f;
            m_volumeDsp = BASS_ChannelSetDSP(m_mixer, reinterpret_cast<DSPPROC*>(&AudioMixer::MasterVolumeDSP),
                &m_volumeBlock, kMasterVolumePriority);
            m_meter.SetDSP(m_mixer, m_element.channel, kMasterMeterPriority);
            m_masterVolume = true;
        }
        setUpLimiter();
        if (device->type() <= AUDIO_DEVICE_DRIVER2)
            device->plugIntoAudioDeviceMixer(m_mixer);
    }
    if (m_element.channel >= c)
        m_element.channel = 0;
    if (c < 1)
        return false;
    m_channels = c;
    m_matrix = buildChannelMatrix(m_element, c);
    if (m_owning) {
        m_stallSync = BASS_ChannelSetSync(m_mixer, BASS_SYNC_STALL, 0, &StallSyncProc, &m_element);
        BASS_ChannelPlay(m_mixer, FALSE);
    }
    return true;
}

void AudioMixer::setUpLimiter()
{
    if (m_limiter) {
        m_limiter->SetSampleRate(m_sampleRate);
        m_limiter->SetChannel(m_mixer);
        return;
    }
    QString path = ":/config/master-limiter.xml";
    if (LoadConfigFromFile()) {
        const QString userFile = QDir(get_user_directory()).filePath("master-limiter.xml");
        if (QFile::exists(userFile))
            path = userFile;
    }
    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return;
    for (QDomElement effect = document.documentElement().firstChildElement(); !effect.isNull();
         effect = effect.nextSiblingElement()) {
        const QString name = effect.attribute("name");
        if (name != "PostFiltering" && name != "MASTER_LIMITER")
            continue;
        m_limiter = new CAudioEffectZPEffect(kLimiterPriority, kLimiterPriority, this);
        m_limiter->LoadConfig(effect, false);
        m_limiter->SetSampleRate(m_sampleRate);
        m_limiter->SetChannel(m_mixer);
        return;
    }
}

void AudioMixer::removeMasterVolume()
{
    if (m_volumeDsp)
        BASS_ChannelRemoveDSP(m_mixer, m_volumeDsp);
    m_volumeDsp = 0;
}

void AudioMixer::close()
{
    m_meter.RemoveDSP();
    if (m_owning) {
        removeMasterVolume();
        if (m_limiter)
            m_limiter->SetChannel(0);
    }
    m_volumeDsp = 0;
    m_masterVolume = false;
    // A shared handle belongs to the mixer that made it, and the device to all who hold it.
    if (m_mixer && m_owning)
        BASS_StreamFree(m_mixer);
    m_mixer = 0;
    m_owning = false;
    if (m_holdsDevice && m_element.device)
        m_element.device->close();
    m_holdsDevice = false;
}

float AudioMixer::getCpuUsage() const
{
    float value = 0.0f;
    if (!m_mixer || !BASS_ChannelGetAttribute(m_mixer, BASS_ATTRIB_CPU, &value))
        return 0.0f;
    return value;
}

void AudioMixer::getCurrentOutputLevel(float& left, float& right) const
{
    m_meter.GetCurrentOutputLevel(left, right);
}

// audio thread
void AudioMixer::MasterVolumeDSP(uint32_t, uint32_t, void* buffer, uint32_t length, void* user)
{
    auto* block = static_cast<MasterVolumeBlock*>(user);
    if (!block->target)
        return;
    const float target = std::atomic_ref<float>(*block->target).load(std::memory_order_relaxed);
    const float diff = target - block->current;
    int steps = 0;
    float step = 0.0f;
    if (std::fabs(diff) > 0.001f) {
        step = diff / float(kRampSteps);
        steps = kRampSteps;
    } else {
        block->current = target;
    }
    auto* samples = static_cast<float*>(buffer);
    const size_t count = length / sizeof(float);
    const size_t ramp = std::min(count, size_t(steps));
    float current = block->current;
    for (size_t i = 0; i < ramp; ++i) {
        current += step;
        samples[i] *= current;
    }
    block->current = current;
    for (size_t i = ramp; i < count; ++i)
        samples[i] *= target;
}

} // namespace dj::audio
