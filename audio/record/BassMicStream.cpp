#include "audio/record/BassMicStream.h"

#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioMixer.h"
#include "core/AudioRecords.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassmix.h"

#include <algorithm>

namespace dj::audio {

namespace {

constexpr DWORD kPushFlags = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_SAMPLE_SOFTWARE;
constexpr DWORD kInputMixerFlags = BASS_MIXER_NONSTOP | BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_SAMPLE_SOFTWARE;
// Float samples, paused at the start, a callback every 10 ms.
constexpr DWORD kRecordFlags = BASS_SAMPLE_FLOAT | BASS_RECORD_PAUSE | (10u << 16);

} // namespace

BassMicStream::BassMicStream(const AudioElement& element, QObject* parent)
    : QObject(parent)
    , m_element(element)
{
}

BassMicStream::~BassMicStream()
{
    tearDown();
}

bool BassMicStream::neverRecords() const
{
    return m_element.device
        && (m_element.device->type() == AUDIO_DEVICE_DRIVER1 || int(m_element.device->type()) == 2);
}

int BassMicStream::deviceChannels() const
{
    return m_element.device ? std::max(1, m_element.device->channelCount()) : 2;
}

void BassMicStream::tearDown()
{
    if (m_record) {
        BASS_ChannelStop(m_record);
        m_record = 0;
    }
    DestroySplitters();
    if (m_push)
        BASS_StreamFree(m_push);
    if (m_inputMixer)
        BASS_StreamFree(m_inputMixer);
    m_push = 0;
    m_inputMixer = 0;
}

bool BassMicStream::open(int sampleRate)
{
    m_sampleRate = sampleRate;
    if (!m_element.device)
        return false;
    AudioDevice& device = *m_element.device;
    if (int(device.type()) != 2)
        tearDown();
    if (!device.init(sampleRate, device.name(), device.driver(), device.type(), true, false)) {
        const QString text = tr("Cannot init device: %1").arg(device.displayName());
        emit mic_error(DJERROR_DEVICE, 0, QVariant::fromValue(UIDJError(DJERROR_DEVICE, text, 10, 0)));
        return false;
    }
    m_channels = deviceChannels();
    const int needed = m_element.channel + (m_element.mono ? 1 : 2);
    if (m_element.channel < 0 || needed > m_channels) {
        qWarning("input element on channel %d lies beyond the device's %d channels", m_element.channel, m_channels);
        return false;
    }
    if (int(device.type()) == 2)
        return true;

    BASS_SetDevice(0);
    const int outputRate = global_settings.sound.get().sampleRate;
    m_push = BASS_StreamCreate(DWORD(outputRate > 0 ? outputRate : sampleRate), m_element.mono ? 1 : 2, kPushFlags,
        STREAMPROC_PUSH, nullptr);
    if (!m_push)
        return false;
    BASS_INFO info {};
    BASS_GetInfo(&info);
    BASS_SetConfig(BASS_CONFIG_BUFFER, BASS_GetConfig(BASS_CONFIG_UPDATEPERIOD) + info.minbuf);
    m_inputMixer = BASS_Mixer_StreamCreate(DWORD(sampleRate), 2, kInputMixerFlags);
    if (!m_inputMixer)
        return false;
    if (m_element.mono) {
        float matrix[2][1] = {{1.0f}, {0.0f}};
        if (m_element.monoType == 1) {
            matrix[0][0] = 0.0f;
            matrix[1][0] = 1.0f;
        } else if (m_element.monoType == 2) {
            matrix[0][0] = matrix[1][0] = 0.5f;
        }
        if (BASS_Mixer_StreamAddChannel(m_inputMixer, m_push, BASS_MIXER_CHAN_MATRIX | BASS_MIXER_CHAN_BUFFER))
            BASS_Mixer_ChannelSetMatrix(m_push, matrix);
    } else if (!BASS_Mixer_StreamAddChannel(m_inputMixer, m_push, BASS_MIXER_CHAN_BUFFER)) {
        PrintBassError(QStringLiteral("open"), QStringLiteral("BassMicStream"), __LINE__);
    }
    // The callback converts into this; a larger block goes through in pieces.
    m_conversionFrames = std::max(sampleRate, 44100);
    m_conversion.assign(size_t(m_conversionFrames) * 2, 0.0f);

    if (m_element.type == AUDIO_ELEMENT_MASTER && !m_outputMixers.isEmpty()) {
        CreateSplitters(m_inputMixer, 0, m_outputMixers, AUDIO_ELEMENT_MASTER);
        PlaySplitters();
        return true;
    }
    if (m_deckInputMixer) {
        if (!BASS_Mixer_StreamAddChannel(m_deckInputMixer, m_inputMixer, BASS_MIXER_CHAN_BUFFER)) {
            PrintBassError(QStringLiteral("open"), QStringLiteral("BassMicStream"), __LINE__);
            return false;
        }
    }
    return true;
}

bool BassMicStream::start()
{
    if (neverRecords())
        return false;
    if (m_record) {
        play();
    } else if (m_element.device) {
        m_element.device->setContext();
        m_inputFailed.store(false);
        m_record = BASS_RecordStart(
            DWORD(m_sampleRate), DWORD(m_channels), kRecordFlags, &BassMicStream::RecordingCallback, this);
        if (!m_record)
            PrintBassError(QStringLiteral("start"), QStringLiteral("BassMicStream"), __LINE__);
    }
    emit mic_property_changed(AUDIO_MIC_STATE, 0, isRecording());
    return m_record != 0;
}

bool BassMicStream::isRecording() const
{
    return m_record && BASS_ChannelIsActive(m_record) == BASS_ACTIVE_PLAYING;
}

bool BassMicStream::play()
{
    if (neverRecords())
        return false;
    if (isRecording())
        return true;
    const bool ok = m_record && BASS_ChannelPlay(m_record, TRUE);
    emit mic_property_changed(AUDIO_MIC_STATE, 0, isRecording());
    return ok;
}

bool BassMicStream::pause()
{
    if (neverRecords())
        return false;
    if (!isRecording())
        return true;
    const bool ok = BASS_ChannelPause(m_record);
    emit mic_property_changed(AUDIO_MIC_STATE, 0, isRecording());
    return ok;
}

void BassMicStream::extractChannels(
    const float* in, int frames, int deviceChannels, int firstChannel, bool mono, float* out)
{
    if (mono) {
        for (int f = 0; f < frames; ++f)
            out[f] = in[size_t(f) * size_t(deviceChannels) + size_t(firstChannel)];
        return;
    }
    for (int f = 0; f < frames; ++f) {
        const float* frame = in + size_t(f) * size_t(deviceChannels) + size_t(firstChannel);
        out[2 * f] = frame[0];
        out[2 * f + 1] = frame[1];
    }
}

// audio thread (BASS recording)
int BassMicStream::RecordingCallback(unsigned int, const void* buffer, unsigned int length, void* user)
{
    auto* self = static_cast<BassMicStream*>(user);
    if (!self || !buffer || self->m_conversion.empty())
        return TRUE;
    const int channels = self->m_channels;
    // An odd block is cut to whole frames.
    const int frames = int(length / (uint32_t(channels) * 4u));
    const int width = self->m_element.mono ? 1 : 2;
    const auto* in = static_cast<const float*>(buffer);
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, self->m_conversionFrames);
        extractChannels(in + size_t(done) * size_t(channels), n, channels, self->m_element.channel,
            self->m_element.mono, self->m_conversion.data());
        if (BASS_StreamPutData(self->m_push, self->m_conversion.data(), DWORD(n * width * 4)) == DWORD(-1)
            && !self->m_element.mono) {
            self->m_inputFailed.store(true);
            return FALSE;
        }
        done += n;
    }
    return TRUE;
}

} // namespace dj::audio
