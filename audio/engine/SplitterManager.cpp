#include "audio/engine/SplitterManager.h"

#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioMixer.h"
#include "core/global_settings.h"
#include "platform/bass/bassmix.h"

#include <QThread>
#include <algorithm>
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
    m_splitters = createSplits(source, headphoneSource, mixers, ownType);
    m_meter.SetDSP(source, 0, kSourceMeterPriority);
}

QList<AudioSplitter> SplitterManager::createSplits(
    unsigned int source, unsigned int headphoneSource, const QList<AudioMixer*>& mixers, AudioElementType ownType)
{
    QList<AudioSplitter> splits;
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
        splits.append({split, mixer});
    }
    return splits;
}

void SplitterManager::DestroySplitters()
{
    m_meter.RemoveDSP();
    freeSplits(m_splitters);
    m_splitters.clear();
}

void SplitterManager::freeSplits(const QList<AudioSplitter>& splits)
{
    for (const AudioSplitter& s : splits) {
        BASS_Mixer_ChannelRemove(s.split);
        BASS_StreamFree(s.split);
    }
}

QList<AudioSplitter> SplitterManager::swapSplitters(QList<AudioSplitter> fresh)
{
    for (const AudioSplitter& s : std::as_const(m_splitters))
        BASS_Mixer_ChannelFlags(s.split, BASS_MIXER_CHAN_PAUSE, BASS_MIXER_CHAN_PAUSE);
    for (const AudioSplitter& s : std::as_const(fresh)) {
        // Made a while ago, a split would replay what the old ones have played since.
        BASS_Split_StreamReset(s.split);
        // Where an old split played on the same channels the sound carries on there, without
        // the ramp-in that softens an output's start.
        const AudioElement& at = s.mixer->element();
        const bool carriesOn = std::any_of(m_splitters.cbegin(), m_splitters.cend(), [&](const AudioSplitter& o) {
            return o.mixer->element().channel == at.channel && sameDevice(o.mixer->element().device, at.device);
        });
        const DWORD flags = carriesOn ? BASS_MIXER_CHAN_NORAMPIN : 0;
        if (BASS_Mixer_ChannelFlags(s.split, flags, BASS_MIXER_CHAN_PAUSE | BASS_MIXER_CHAN_NORAMPIN) == DWORD(-1))
            PrintBassError("swapSplitters", "splittermanager", __LINE__);
    }
    m_splitters.swap(fresh);
    return fresh;
}

QList<unsigned int> SplitterManager::lockMixers(const QList<unsigned int>& mixers)
{
    QList<unsigned int> locked;
    for (unsigned int mixer : mixers)
        if (mixer && !locked.contains(mixer) && BASS_ChannelLock(mixer, TRUE))
            locked.append(mixer);
    return locked;
}

void SplitterManager::unlockMixers(const QList<unsigned int>& locked)
{
    for (unsigned int mixer : locked)
        BASS_ChannelLock(mixer, FALSE);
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
    QList<unsigned int> mixers;
    for (const AudioSplitter& s : std::as_const(m_splitters))
        mixers.append(s.mixer->handle());
    const QList<unsigned int> locked = lockMixers(mixers);
    for (const AudioSplitter& s : std::as_const(m_splitters)) {
        if (BASS_Mixer_ChannelFlags(s.split, 0, BASS_MIXER_CHAN_PAUSE) == DWORD(-1)) {
            PrintBassError("PlaySplitters", "splittermanager", __LINE__);
            ok = false;
        }
    }
    unlockMixers(locked);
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
