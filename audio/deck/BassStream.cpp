#include "audio/deck/BassStream.h"

#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/AudioMixer.h"
#include "audio/engine/TempoClock.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassmix.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace dj::audio {

namespace {
constexpr DWORD kDeckStreamFlags = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_SAMPLE_SOFTWARE; // 0x200110
constexpr DWORD kMixerAddFlags = 16;
constexpr int kErrorPriority = 95;
const QString kSource = QStringLiteral("BassStream");
const char* const kStreamedPrefixes[] = {"SOUNDCLOUD://", "TIDAL://", "BEATPORT://"};
} // namespace

BassStream::BassStream(int deckNumber, dj::TempoClock* clock, const QList<int>& noRampDecks, QObject* parent)
    : QObject(parent)
    , m_noRampDecks(noRampDecks)
    , m_clock(clock)
    , m_proxy(&m_playPosition, &m_recordPosition)
    , m_playScratcher(&m_playPosition)
    , m_playBuffer(noRampDecks, m_deckNumber, this)
    , m_recordScratcher(&m_recordPosition)
    , m_recordBuffer(noRampDecks, m_deckNumber, this)
{
    m_deckNumber = deckNumber;
    const int outputRate = int(dj::global_settings.sound.get().sampleRate);
    m_cueBuffer.assign(size_t(std::max(outputRate, 44100)), 0.0f);
    setObjectName(QStringLiteral("Deck%1").arg(deckNumber));
    m_prelisten = false;
    m_proxy.SetPlayScratcher(&m_playScratcher, &m_playBuffer);
    m_proxy.SetRecordScratcher(&m_recordScratcher, &m_recordBuffer);
    // Sync points are found on the audio thread and handed over here.
    connect(&m_playScratcher, &Scratcher::syncSignal, this, &BassStream::receiveSyncSignal);
    m_syncTimer.setInterval(10);
    connect(&m_syncTimer, &QTimer::timeout, this, [this] {
        finishTriggeredStart();
        m_playScratcher.deliverSyncSignals();
    });
}

BassStream::~BassStream()
{
    close();
    closeDeckMixer();
}

void BassStream::report(dj::AUDIOEnum property, const QVariant& value, int channel)
{
    emit stream_property_changed(property, channel < 0 ? m_deckNumber : channel, value);
}

void BassStream::refreshRampSettings()
{
    const auto deck = dj::global_settings.deck.get();
    m_playBuffer.setRampSettings(deck.breakStartTime, deck.breakStopTime, deck.stopRewind);
}

// ---------------------------------------------------------------- pipeline

bool BassStream::init(int sampleRate)
{
    m_deckSampleRate = sampleRate;
    return createDeckMixer();
}

bool BassStream::createDeckMixer()
{
    if (m_deckMixer)
        closeDeckMixer();
    BASS_SetDevice(0);
    m_deckMixer = BASS_Mixer_StreamCreate(DWORD(m_deckSampleRate), 2, kDeckStreamFlags);
    if (!m_deckMixer) {
        PrintBassError(QStringLiteral("createDeckMixer"), kSource, 1);
        return false;
    }
    if (m_trackStream && !BASS_Mixer_StreamAddChannel(m_deckMixer, m_trackStream, kMixerAddFlags))
        PrintBassError(QStringLiteral("createDeckMixer"), kSource, 7);

    AudioMixer* headphones = nullptr;
    if (m_outputMixers) {
        for (AudioMixer* mixer : *m_outputMixers) {
            if (mixer && mixer->element().type == AUDIO_ELEMENT_HEADPHONES) {
                headphones = mixer;
                break;
            }
        }
    }
    if (headphones) {
        m_headphoneStream = BASS_StreamCreate(DWORD(m_deckSampleRate), 2, kDeckStreamFlags, STREAMPROC_PUSH, nullptr);
        BASS_ChannelSetDSP(m_deckMixer, &BassStream::HeadphonesMonitorDSPCue, this, 300);
        BASS_ChannelSetDSP(m_deckMixer, &BassStream::HeadphonesMonitorDSPMix, this, -5000);
    }
    CreateSplitters(m_deckMixer, m_headphoneStream, m_outputMixers ? *m_outputMixers : QList<AudioMixer*> {},
        AudioElementType(m_deckNumber + 1));

    const float coefficient = float(std::exp(-1.0 / (m_deckSampleRate * 0.005)));
    m_volumeStage.coefficient = coefficient;
    m_volumeDsp = BASS_ChannelSetDSP(m_deckMixer, &BassStream::GainDSP, &m_volumeStage, 200);
    m_gainStage.current = 1.0f;
    m_gainStage.coefficient = coefficient;
    m_gainDsp = BASS_ChannelSetDSP(m_deckMixer, &BassStream::GainDSP, &m_gainStage, 500);
    m_headphoneCoefficient = coefficient;
    m_pendingSyncedStart = -1;
    m_pendingPlayDelay = -1;
    if (m_outputMixers && !m_outputMixers->isEmpty() && m_outputMixers->first()) {
        m_triggerMixer = m_outputMixers->first()->handle();
        m_outputChannels = m_outputMixers->first()->channels();
        m_triggerDsp = BASS_ChannelSetDSP(m_triggerMixer, &BassStream::EventTriggerDSP, this, -10002);
    } else {
        m_outputChannels = 2;
    }
    SetVolumeSplitters(1.0f, false, false);
    setDeckVolume(float(m_volume.value));
    bool ok = false;
    const float stored = settings_manager::instance()
                             ->get_property(SETTINGS_AUDIO, QStringLiteral("gain-deck%1").arg(m_deckNumber))
                             .toFloat(&ok);
    setGain(ok && m_deckNumber >= 1 && m_deckNumber <= 4 ? stored : float(m_gain.value));
    PlaySplitters();
    return true;
}

void BassStream::closeDeckMixer()
{
    if (!m_deckMixer)
        return;
    BASS_SetDevice(0);
    if (m_deckNumber >= 1 && m_deckNumber <= 4)
        settings_manager::instance()->set_property(
            SETTINGS_AUDIO, QStringLiteral("gain-deck%1").arg(m_deckNumber), QString::number(m_gain.value, 'g', 6));
    if (m_triggerDsp)
        BASS_ChannelRemoveDSP(m_triggerMixer, m_triggerDsp);
    m_triggerDsp = 0;
    m_triggerMixer = 0;
    m_outputChannels = 2;
    if (m_trackStream && !BASS_Mixer_ChannelRemove(m_trackStream))
        PrintBassError(QStringLiteral("closeDeckMixer"), kSource, 6);
    DestroySplitters();
    report(AUDIO_DECK_CLOSED, m_deckNumber * 100000, m_deckNumber * 100000);
    BASS_StreamFree(m_deckMixer);
    if (m_headphoneStream)
        BASS_StreamFree(m_headphoneStream);
    m_deckMixer = m_headphoneStream = m_gainDsp = m_volumeDsp = 0;
}

// ---------------------------------------------------------------- levels

bool BassStream::setGain(float db)
{
    if (db <= m_gain.minimum) {
        m_gain.value = m_gain.minimum;
        m_gainStage.target = 0.0f;
    } else {
        double x = std::min(double(db), m_gain.maximum);
        const double d = m_gain.defaultValue;
        if (x >= d - (d - m_gain.minimum) * 0.02 && x <= d + (m_gain.maximum - d) * 0.02)
            x = d;
        m_gainStage.target = float(std::pow(10.0, x / 20.0));
        m_gain.value = x;
    }
    report(AUDIO_GAIN, audio_prop_variant(m_gain, true, false));
    return true;
}

void BassStream::setDeckVolume(float volume)
{
    setDeckVolumeChecked(volume);
}

bool BassStream::setDeckVolumeChecked(float volume)
{
    const double v = std::clamp(double(volume), 0.0, 100.0);
    m_volumeStage.target = float(v / 100.0);
    m_volume.value = v;
    report(AUDIO_DECK_VOLUME, audio_prop_variant(m_volume, false, false));
    return true;
}

void BassStream::applyFade(float fade)
{
    m_fade = fade;
    if (!splitters().isEmpty() && !SetVolumeSplitters(std::clamp(fade, 0.0f, 1.0f), false, true))
        PrintBassError(QStringLiteral("applyFade"), kSource, 0);
}

void BassStream::sendProperties()
{
    if (m_currentLength > 0.0)
        report(AUDIO_PROPERTY_1,
            QVariant::fromValue(dj::AUDIOLength {m_proxy.getLengthInSeconds(), true, m_track.media.path}));
    report(AUDIO_DECK_VOLUME, audio_prop_variant(m_volume, false, false));
    report(AUDIO_GAIN, audio_prop_variant(m_gain, true, false));
    report(AUDIO_KEY, audio_prop_variant(m_keyProperty, false, false));
    report(AUDIO_KEYLOCK, m_keylock);
    report(AUDIO_PITCH, 0);
    report(AUDIO_SLIP_MODE, m_slipMode);
    if (m_trackLoaded)
        report(AUDIO_PLAY_STATE,
            int(m_proxy.isPlaying() ? (m_cueing ? AUDIO_PLAY_STATE_PLAYING_HELD : AUDIO_PLAY_STATE_PLAYING)
                                    : AUDIO_PLAY_STATE_STOPPED));
    report(AUDIO_BPM_RESULTS, QVariant::fromValue(m_track.bpmResults));
    report(AUDIO_TRACK_INFO, QVariant::fromValue(m_track.media));
    report(AUDIO_SYNC_ENABLED, m_syncEnabled);
}

// ---------------------------------------------------------------- BASS callbacks (audio thread)

unsigned BassStream::TrackFileStreamProc(unsigned, void* buffer, unsigned length, void* user)
{
    auto* self = static_cast<BassStream*>(user);
    // Loading and unloading hold the deck lock: render silence rather than wait for them.
    std::unique_lock lock(self->m_deckLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        std::memset(buffer, 0, length);
        return length;
    }
    unsigned written = 0;
    while (written < length) {
        const unsigned got = Scratcher::WriteScratchStream(
            &self->m_playBuffer, static_cast<char*>(buffer) + written, length - written, &self->m_playScratcher);
        if (got == 0xFFFFFFFFu)
            return BASS_STREAMPROC_END;
        if (got == 0)
            break; // nothing now: the rest of the request is silence
        written += got;
    }
    std::memset(static_cast<char*>(buffer) + written, 0, length - written);
    return length;
}

void BassStream::GainDSP(unsigned, unsigned, void* buffer, unsigned length, void* user)
{
    auto* stage = static_cast<GainStage*>(user);
    auto* samples = static_cast<float*>(buffer);
    const unsigned frames = length / (4u * unsigned(stage->channels));
    const float target = stage->target;
    float current = stage->current;
    for (unsigned i = 0; i < frames; ++i) {
        current = (current - target) * stage->coefficient + target;
        for (int c = 0; c < stage->channels; ++c)
            samples[i * unsigned(stage->channels) + unsigned(c)] *= current;
    }
    stage->current = current;
}

void BassStream::HeadphonesMonitorDSPCue(unsigned, unsigned, void* buffer, unsigned length, void* user)
{
    auto* self = static_cast<BassStream*>(user);
    const unsigned bytes = std::min<unsigned>(length, unsigned(self->m_cueBuffer.size() * 4));
    std::memcpy(self->m_cueBuffer.data(), buffer, bytes);
    self->m_cueBytes = bytes;
}

void BassStream::HeadphonesMonitorDSPMix(unsigned, unsigned, void* buffer, unsigned length, void* user)
{
    auto* self = static_cast<BassStream*>(user);
    if (!self->m_headphoneStream)
        return;
    const float cue = self->m_prelisten ? 1.0f : 0.0f;
    const auto* post = static_cast<const float*>(buffer);
    float* cueBuffer = self->m_cueBuffer.data();
    const unsigned bytes = std::min<unsigned>(length, self->m_cueBytes);
    const float mixTarget = self->m_headphoneMixTarget, volumeTarget = self->m_headphoneVolumeTarget;
    const float k = self->m_headphoneCoefficient;
    for (unsigned i = 0; i < bytes / 8; ++i) {
        self->m_headphoneMix = (self->m_headphoneMix - mixTarget) * k + mixTarget;
        self->m_headphoneVolume = (self->m_headphoneVolume - volumeTarget) * k + volumeTarget;
        for (unsigned c = 0; c < 2; ++c) {
            const unsigned at = 2 * i + c;
            cueBuffer[at] = (self->m_headphoneMix * post[at] + (1.0f - self->m_headphoneMix) * cue * cueBuffer[at])
                * self->m_headphoneVolume;
        }
    }
    if (BASS_StreamPutData(self->m_headphoneStream, cueBuffer, bytes) == DWORD(-1))
        PrintBassError(QStringLiteral("HeadphonesMonitorDSPMix"), kSource, 0);
}

void BassStream::EventTriggerDSP(unsigned, unsigned, void*, unsigned length, void* user)
{
    auto* self = static_cast<BassStream*>(user);
    const int channels = self->m_outputChannels;
    const unsigned bytes = channels == 1 ? length * 2 : length / unsigned(std::max(channels / 2, 1));
    int64_t pending = self->m_pendingSyncedStart;
    if (pending >= 0) {
        pending -= int64_t(bytes / 8);
        if (pending <= 0) {
            self->m_pendingSyncedStart = -1;
            // The count ran out: the motor starts with this block; the bookkeeping and the
            // reports (which lock and allocate) follow on the engine thread.
            self->m_playScratcher.startMotor();
            self->m_triggeredStart = true;
        } else {
            self->m_pendingSyncedStart = pending;
        }
    }
}

} // namespace dj::audio
