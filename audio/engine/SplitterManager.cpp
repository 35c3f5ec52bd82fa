#include "audio/engine/SplitterManager.h"

#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioMixer.h"
#include "core/global_settings.h"
#include "platform/bass/bassmix.h"

#include <QThread>
#include <cmath>

namespace dj::audio {

namespace {
constexpr DWORD kSplitAddFlags = BASS_MIXER_CHAN_MATRIX | BASS_MIXER_CHAN_PAUSE | BASS_MIXER_CHAN_BUFFER;
constexpr DWORD kHeadphoneAddFlags = BASS_MIXER_CHAN_MATRIX | BASS_MIXER_CHAN_BUFFER;
constexpr int kSourceMeterPriority = 400;
constexpr float kVolumeDspPriority = -4800.0f;
constexpr int kLatencyWaitMs = 10;
constexpr int kLatencyWaitTries = 50;

bool isHeadphones(const AudioMixer* mixer)
{
    return mixer && mixer->element().type == AUDIO_ELEMENT_HEADPHONES;
}
} // namespace

SplitterManager::~SplitterManager()
{
    DestroySplitters();
}

void SplitterManager::CreateSplitters(
    unsigned int source, unsigned int headphoneSource, const QList<AudioMixer*>& mixers, AudioElementType ownType)
{
    DestroySplitters();
    m_source = source;
    for (AudioMixer* mixer : mixers) {
        if (!mixer)
            continue;
        const int type = mixer->element().type;
        if (type != AUDIO_ELEMENT_MASTER && type != AUDIO_ELEMENT_HEADPHONES && type != ownType)
            continue;
        if (const auto& device = mixer->element().device)
            BASS_SetDevice(DWORD(std::max(device->deviceNumber(), 0)));
        const DWORD splitSource = type == AUDIO_ELEMENT_HEADPHONES ? headphoneSource : source;
        const HSTREAM split = BASS_Split_StreamCreate(splitSource, BASS_STREAM_DECODE, nullptr);
        if (!split) {
            PrintBassError("CreateSplitters", "splittermanager", __LINE__);
            continue;
        }
        BASS_Mixer_StreamAddChannel(mixer->handle(), split, kSplitAddFlags);
        BASS_Mixer_ChannelSetMatrix(split, mixer->channelMatrix());
        m_splitters.append({split, mixer});
    }
    m_meter.SetDSP(source, 0, kSourceMeterPriority);
}

void SplitterManager::DestroySplitters()
{
    m_meter.RemoveDSP();
    for (const AudioSplitter& s : std::as_const(m_splitters)) {
        BASS_Mixer_ChannelRemove(s.split);
        BASS_StreamFree(s.split);
    }
    m_splitters.clear();
}

bool SplitterManager::PlaySplitters()
{
    bool ok = true;
    for (const AudioSplitter& s : std::as_const(m_splitters)) {
        BASS_ChannelPlay(s.split, FALSE);
        const auto& device = s.mixer->element().device;
        const int latency = device ? device->GetLatency() : 0;
        const int rate = std::max(s.mixer->sampleRate(), 1);
        const QWORD bytes = BASS_ChannelSeconds2Bytes(s.mixer->handle(), double(latency) / rate);
        for (int i = 0; i < kLatencyWaitTries; ++i) {
            const QWORD position = BASS_ChannelGetPosition(s.mixer->handle(), BASS_POS_BYTE);
            if (position == QWORD(-1) || position >= bytes)
                break;
            QThread::msleep(kLatencyWaitMs);
        }
    }
    // Un-paused while every mixer is locked, the source starts on all outputs in the same
    // mixing cycle. Outputs on the same channels share one mixer stream: it is locked once.
    QList<unsigned int> locked;
    for (const AudioSplitter& s : std::as_const(m_splitters))
        if (!locked.contains(s.mixer->handle()) && BASS_ChannelLock(s.mixer->handle(), TRUE))
            locked.append(s.mixer->handle());
    for (const AudioSplitter& s : std::as_const(m_splitters)) {
        if (BASS_Mixer_ChannelFlags(s.split, 0, BASS_MIXER_CHAN_PAUSE) == DWORD(-1)) {
            PrintBassError("PlaySplitters", "splittermanager", __LINE__);
            ok = false;
        }
    }
    for (unsigned int mixer : std::as_const(locked))
        BASS_ChannelLock(mixer, FALSE);
    return ok;
}

bool SplitterManager::SetVolumeSplitters(float volume, bool headphones, bool all)
{
    bool ok = true;
    float headroom = 1.0f;
    if (headphones || all) {
        const int dB = global_settings.mixer.get().master_headroom;
        headroom = dB < -318 ? 0.0f : float(std::pow(10.0, dB * 0.05));
    }
    for (const AudioSplitter& s : std::as_const(m_splitters)) {
        const bool h = isHeadphones(s.mixer);
        float level = volume;
        if (headphones || all) {
            if (!((h && headphones) || all))
                continue;
            level = headroom * volume;
        } else if (h) {
            continue;
        }
        const DWORD source = BASS_Split_StreamGetSource(s.split);
        if (!source)
            continue;
        if (!BASS_ChannelSetAttribute(source, BASS_ATTRIB_VOLDSP_PRIORITY, kVolumeDspPriority)
            || !BASS_ChannelSetAttribute(source, BASS_ATTRIB_VOLDSP, level)) {
            PrintBassError("SetVolumeSplitters", "splittermanager", __LINE__);
            ok = false;
        }
    }
    return ok;
}

bool SplitterManager::setPrelistenVolume(float volume)
{
    if (m_prelistenStream)
        BASS_ChannelSetAttribute(m_prelistenStream, BASS_ATTRIB_VOL, volume);
    return true;
}

void SplitterManager::GetCurrentOutputLevel(float& left, float& right) const
{
    m_meter.GetCurrentOutputLevel(left, right);
}

void SplitterManager::PlugStreamToHeadphones(unsigned int stream)
{
    if (!stream)
        stream = m_prelistenStream;
    for (const AudioSplitter& s : std::as_const(m_splitters)) {
        if (!isHeadphones(s.mixer))
            continue;
        BASS_Mixer_StreamAddChannel(s.mixer->handle(), stream, kHeadphoneAddFlags);
        BASS_Mixer_ChannelSetMatrix(stream, s.mixer->channelMatrix());
    }
}

void SplitterManager::UnplugStreamFromHeadphones(unsigned int stream)
{
    BASS_Mixer_ChannelRemove(stream);
}

} // namespace dj::audio
