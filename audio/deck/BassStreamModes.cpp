// The deck besides playing a track: its modes, the flags the engine keeps on it, its
// reactions to settings and to changed library data, file errors, deck recording, the
// headphone pre-listen and the sampler clock's alignment with the master beat.
#include "audio/deck/BassStream.h"

#include "audio/effects/DeckEqualizer.h"
#include "audio/effects/DeckFilterKnob.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/CreateBassStream.h"
#include "audio/engine/FileInUseGuard.h"
#include "audio/engine/TempoClock.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"

#include <QCoreApplication>
#include <cmath>

namespace dj::audio {

namespace {
constexpr int kFileErrorPriority = 95;

dj::AudioMediaInfo placeholderTrack(const QString& title)
{
    dj::AudioMediaInfo media;
    media.title = title;
    media.length = -1.0;
    return media;
}
} // namespace

// ---------------------------------------------------------------- modes

void BassStream::setDeckMode(int mode)
{
    const int current = m_deckMode;
    if (mode != current) {
        if (current == PANEL_DECK_SAMPLERS)
            saveSamples(-1);
        switch (mode) {
        case PANEL_DECK_TRACK:
            if (current == PANEL_DECK_SAMPLERS)
                close();
            stopAllSamples();
            report(AUDIO_TRACK_INFO, QVariant::fromValue(m_track.media));
            break;
        case PANEL_DECK_SAMPLERS:
            close();
            m_syncTimer.start(); // delivers what the slots report from the mixing thread
            report(AUDIO_PLAY_STATE, 2);
            report(AUDIO_TRACK_INFO, QVariant::fromValue(m_track.media));
            break;
        case PANEL_DECK_EXTERNAL:
            pause();
            stopAllSamples();
            report(AUDIO_TRACK_INFO,
                QVariant::fromValue(placeholderTrack(QCoreApplication::translate("BassStream", "External Source"))));
            break;
        case PANEL_DECK_IN_USE:
            pause();
            stopAllSamples();
            report(AUDIO_TRACK_INFO,
                QVariant::fromValue(placeholderTrack(QCoreApplication::translate("BassStream", "Deck In Use"))));
            break;
        default:
            break;
        }
        m_previousDeckMode = current;
    }
    m_proxy.setScratchMode(mode == PANEL_DECK_EXTERNAL ? SCRATCH_MODE_RECORD : SCRATCH_MODE_PLAY);
    m_deckMode = mode;
    refreshSamplerClockTempo();
    report(AUDIO_DECK_MODE, mode);
}

bool BassStream::isDeckPlaying() const
{
    if (isTrackPlaying())
        return true;
    if (m_deckMode == PANEL_DECK_SAMPLERS && m_samplersEnabled) {
        for (const auto& slot : m_samplerSlots)
            if (slot && slot->isPlaying())
                return true;
    }
    return false;
}

bool BassStream::isDeckLoaded() const
{
    if (m_deckMode == PANEL_DECK_TRACK)
        return m_trackLoaded;
    if (m_deckMode == PANEL_DECK_SAMPLERS && m_samplersEnabled) {
        for (const auto& slot : m_samplerSlots)
            if (slot && slot->stream() && slot->hasData())
                return true;
    }
    return false;
}

void BassStream::setSamplersQuantization(bool on)
{
    m_samplersQuantization = on;
    for (const auto& slot : m_samplerSlots)
        if (slot)
            slot->setQuantization(on);
    report(AUDIO_SAMPLERS_QUANTIZATION, on);
}

void BassStream::setSamplerQuantizationSizeInBeats(double beats)
{
    m_samplerQuantizationSize = beats;
    for (const auto& slot : m_samplerSlots)
        if (slot)
            slot->setQuantizationSizeInBeats(beats);
    report(AUDIO_SAMPLER_QUANTIZATION_SIZE, beats);
}

// ---------------------------------------------------------------- track and file events

bool BassStream::databaseTagChanged(const dj::AUDIOTrackInfo& info)
{
    if (info.media.path != m_track.media.path)
        return false;

    if (info.media.cues != m_cueMap) {
        if (!info.media.cues.isEmpty()) {
            const QList<int> numbers = m_cueMap.keys();
            for (int n : numbers)
                if (!info.media.cues.contains(n))
                    removeCue(n);
        } else {
            removeAllCues(false);
        }
        m_cueMap = info.media.cues;
        sendAllCues();
    }

    m_track.firstBeatEdit = info.firstBeatEdit;
    // The library's part of the record; what the deck measured itself stays.
    const dj::AudioMediaInfo kept = m_track.media;
    m_track.media = info.media;
    m_track.media.deck = kept.deck;
    m_track.media.length = kept.length > 0.0 ? kept.length : info.media.length;
    m_track.media.sampleRate = kept.sampleRate > 0.0f ? kept.sampleRate : info.media.sampleRate;
    m_track.media.gain = kept.gain;

    if (m_track.bpmResults.bpm != 0.0 && info.bpmResults != m_track.bpmResults) {
        m_track.bpmResults = info.bpmResults;
        setEditBPM(m_track.bpmResults.bpm, true, 1.0);
    }
    report(AUDIO_TRACK_INFO, QVariant::fromValue(m_track.media));
    // The key the library holds now, so that a later report of the deck's state shows it and
    // not the one the track was loaded with.
    if (info.keyResults.key != m_track.keyResults.key) {
        m_track.keyResults = info.keyResults;
        m_track.keyResults.path = m_track.media.path;
        report(AUDIO_KEY_RESULTS, QVariant::fromValue(m_track.keyResults));
    }

    if (info.analysedGain != m_track.analysedGain) {
        bool samplersSilent = true;
        if (m_deckMode == PANEL_DECK_SAMPLERS && m_samplersEnabled)
            samplersSilent = (m_samplerPlayingMask.load() == 0);
        const bool trackIdle = !m_trackLoaded || (!m_proxy.isPlaying() && m_pendingPlayDelay <= 0);
        if (m_autoGain && trackIdle && samplersSilent && info.analysedGain != GAIN_NOT_MEASURED)
            setGain(-10.0f - info.analysedGain);
        m_track.analysedGain = info.analysedGain;
    }
    clearBeatGridUndoStack();
    return true;
}

void BassStream::receiveFileError(dj::DJErrorEnum code, QString text)
{
    emit stream_error(
        code, m_deckNumber, QVariant::fromValue(dj::UIDJError(code, text, kFileErrorPriority, m_deckNumber)));
    if (int(code) != 13)
        close();
}

bool BassStream::shouldClone(const BassStream* other) const
{
    if (!other || other == this)
        return false;
    const QString mine = GetPlayBufferFileName();
    return !mine.isEmpty() && mine == other->GetPlayBufferFileName() && other->m_trackLoaded;
}

// ---------------------------------------------------------------- settings

void BassStream::receiveSettingsChanged(int category)
{
    switch (category) {
    case SETTINGS_RECORD:
        if (m_recordingBuffer) {
            const int megabytes = int(dj::global_settings.record.get().bufferSizeMb);
            if (m_recordingBuffer->getBufferSizeInMB() != megabytes)
                m_recordingBuffer->setBufferSize(megabytes);
        }
        break;
    case SETTINGS_GENERAL:
        // Stems switched on in the settings: a deck already asked for stems separates now.
        if (dj::global_settings.general.get().stemsActivation && m_deckMode == 0 && isDeckLoaded()
            && m_playBuffer.getEnableStems())
            m_playBuffer.createStemManager(false);
        break;
    case SETTINGS_MIXER: {
        const int eqType = int(dj::global_settings.mixer.get().eq_type);
        if (m_equalizer->eqType() >= 0 && m_equalizer->eqType() != eqType) {
            SetDSP_EQ();
            reapplyEqualizerBands();
        }
        m_filterKnob->applySlotSettings();
        break;
    }
    case SETTINGS_DECK_EQUALIZER_CHANGED: {
        const bool enabled = dj::global_settings.general.get().deckEqualizerEnabled;
        for (int band = 0; band < DeckEqualizer::kBands; ++band)
            if (IAudioEffect* effect = m_equalizer->bandEffect(DeckEqualizer::Band(band)))
                effect->SetChannel(enabled ? m_deckMixer : 0);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------- recording

void BassStream::toggleDeckRecording()
{
    bool on = false;
    if (m_recordingBuffer) {
        on = !m_recordingBuffer->isRecording();
        m_recordingBuffer->setRecording(on);
    }
    report(AUDIO_DECK_RECORDING, on);
}

bool BassStream::isDirectRecordingEnabled() const
{
    return m_deckMode == PANEL_DECK_EXTERNAL && dj::global_settings.record.get().directMode;
}

// ---------------------------------------------------------------- pre-listen

void BassStream::stopPrelisten()
{
    const unsigned int stream = prelistenStream();
    if (!stream)
        return;
    UnplugStreamFromHeadphones(stream);
    BASS_ChannelStop(stream);
    BASS_StreamFree(stream);
    setPrelistenStream(0);
}

bool BassStream::PrelistenTrack(const QString& path)
{
    BASS_SetDevice(0);
    stopPrelisten();
    FileInUseGuard inUse(path);
    const DWORD decode = CreateBassStream(
        0, path, 0, 0, BASS_UNICODE | BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT);
    PrintBassError(QStringLiteral("PrelistenTrack"), QStringLiteral("BassStream"), 0);
    if (!decode)
        return false;
    BASS_CHANNELINFO info {};
    if (!BASS_ChannelGetInfo(decode, &info) || info.chans == 0 || info.chans > 2 || info.freq == 0) {
        BASS_StreamFree(decode);
        return false;
    }
    const size_t limit = size_t(kPrelistenSeconds * info.freq) * info.chans;
    m_prelistenBuffer.assign(limit, 0.0f);
    size_t filled = 0;
    while (filled < limit) {
        const DWORD want = DWORD(std::min<size_t>(limit - filled, 65536) * sizeof(float));
        const DWORD got = BASS_ChannelGetData(decode, m_prelistenBuffer.data() + filled, want);
        if (got == DWORD(-1) || got == 0)
            break;
        filled += got / sizeof(float);
    }
    BASS_StreamFree(decode);
    m_prelistenBuffer.resize(filled);
    const HSTREAM push = BASS_StreamCreate(info.freq, info.chans, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
    if (!push)
        return false;
    setPrelistenStream(push);
    PlugStreamToHeadphones(push);
    BASS_StreamPutData(push, m_prelistenBuffer.data(), DWORD(filled * sizeof(float)));
    return true;
}

// ---------------------------------------------------------------- sampler clock

// audio thread
bool BassStream::performSamplerSyncFromAudioThread()
{
    const int counter = m_samplerStepCounter;
    if (m_samplerSyncPending && counter > 0) {
        const double c = m_clock ? m_clock->getBeatProgress() : -1.0;
        const double b = getBPM();
        if (b > 0.0 && c >= 0.0) {
            const double quarter = std::trunc(std::trunc(m_deckSampleRate * 60.0 / b) * 8.0 * 0.25);
            const int n = (counter / 4) * 4 + int(std::trunc(c * 4.0));
            m_samplerStepCounter = n;
            m_samplerByteOffset = int64_t(std::trunc(std::fmod(c, 0.25) * 4.0 * quarter));
            if (quarter > 0.0) {
                const double phase = (double(m_samplerByteOffset) / quarter + double(n % 4)) * 0.25;
                m_samplerBeatPhase = phase - std::floor(phase);
            }
            for (const auto& slot : m_samplerSlots)
                if (slot)
                    slot->enableSync(true);
            m_samplerSyncPending = false;
        }
    }
    return !(m_deckMode == PANEL_DECK_SAMPLERS && counter <= 0);
}

} // namespace dj::audio
