#include "audio/deck/BassStream.h"

#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/TempoClock.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassmix.h"

#include <cmath>

namespace dj::audio {

namespace {
const QString kSource = QStringLiteral("BassStream");
} // namespace

double BassStream::getBeatProgress() const
{
    const int rate = m_playPosition.sampleRate;
    const double bpm = m_track.bpmResults.bpm;
    if (!(bpm > 0.0) || rate <= 0)
        return 0.0;
    const double framesPerBeat = rate * 60.0 / bpm;
    const double beats = (m_proxy.getPosition().second - m_track.bpmResults.firstBeat * rate) / framesPerBeat;
    return beats - std::floor(beats);
}

bool BassStream::play(bool synced, bool triggered, bool immediate)
{
    if (!m_trackLoaded)
        return false;
    const bool firstPlay = !m_proxy.HasPlayedTrack();
    (void)firstPlay;
    if (!m_deviceEnabled)
        return true;
    const int state = m_cueing ? AUDIO_PLAY_STATE_PLAYING_HELD : AUDIO_PLAY_STATE_PLAYING;
    if (synced && m_syncEnabled && !m_track.bpmResults.beats.isEmpty() && !immediate && m_clock) {
        double d = getBeatProgress();
        double m = m_clock->getBeatProgress();
        if (d - m > 0.5)
            m += 1.0;
        else if (m - d > 0.5)
            d += 1.0;
        const double diff = m - d;
        // The clock's running state is the engine's; a call from the trigger is the count ending.
        if (diff < 0.0 && (!triggered || m_clock->getAbletonLinkState())) {
            m_pendingSyncedStart = int64_t(-60.0 / m_clock->getBPM(false) * m_proxy.getAudioRate() * diff);
        } else if (diff >= 0.0 && !triggered) {
            m_pendingSyncedStart = 0;
        } else {
            const auto deck = dj::global_settings.deck.get();
            if (deck.breakStartTime != 0 || m_noRampDecks.contains(m_deckNumber)) {
                m_proxy.play();
                m_phaseSyncPending = true;
            } else {
                m_proxy.setPositionOffset(m_proxy.getAudioRate() * diff * 60.0 / m_track.bpmResults.bpm, true, false);
                m_proxy.play();
            }
            report(AUDIO_PLAY_STATE, state);
        }
    } else {
        m_proxy.play();
    }
    if (!triggered) {
        m_cueing = false;
        report(AUDIO_PROPERTY_7, false);
        report(AUDIO_PLAY_STATE, state);
    }
    return true;
}

void BassStream::finishTriggeredStart()
{
    if (!m_triggeredStart.exchange(false))
        return;
    m_proxy.play();
    m_phaseSyncPending = true;
    report(AUDIO_PLAY_STATE, int(m_cueing ? AUDIO_PLAY_STATE_PLAYING_HELD : AUDIO_PLAY_STATE_PLAYING));
}

bool BassStream::pause()
{
    if (!m_trackLoaded)
        return false;
    m_proxy.pause(m_noRampDecks.contains(m_deckNumber));
    report(AUDIO_PLAY_STATE, int(AUDIO_PLAY_STATE_PAUSED));
    return true;
}

bool BassStream::stop()
{
    if (!pause())
        return false;
    m_proxy.pause(m_noRampDecks.contains(m_deckNumber));
    m_proxy.setPosition(0, true);
    report(AUDIO_PLAY_STATE, int(AUDIO_PLAY_STATE_STOPPED));
    m_proxy.resetTrack();
    return true;
}

void BassStream::close()
{
    BASS_SetDevice(0);
    m_track.media = dj::AudioMediaInfo {};
    if (m_endOfTrackSync)
        m_playScratcher.removeSyncSignal(m_endOfTrackSync);
    m_endOfTrackSync = 0;
    if (m_trackStream) {
        if (m_deckMixer && !BASS_Mixer_ChannelRemove(m_trackStream))
            PrintBassError(QStringLiteral("close"), kSource, 9);
        BASS_StreamFree(m_trackStream);
        m_trackStream = 0;
    }
    {
        std::lock_guard lock(m_deckLock);
        m_playScratcher.unload();
        m_playBuffer.unload();
    }
    m_syncTimer.stop();
    m_trackLoaded = false;
    m_currentLength = 0.0;
    m_track.bpmResults.firstBeat = 0.0;
    m_track.bpmResults.beats.clear();
    report(AUDIO_DECK_CLOSED, m_deckNumber);
}

bool BassStream::isTrackPlaying() const
{
    return m_trackLoaded && (m_proxy.isPlaying() || m_pendingPlayDelay > 0);
}

void BassStream::setSyncEnabled(bool on)
{
    m_syncEnabled = on;
    report(AUDIO_SYNC_ENABLED, on);
}

void BassStream::receiveSyncSignal(int id)
{
    if (id == m_endOfTrackSync && dj::global_settings.deck.get().stopRewind) {
        stop();
        m_proxy.setPosition(0, true);
        report(AUDIO_PROPERTY_59, m_deckNumber, 0);
    }
}

void BassStream::receiveBeatFromTrack(int, double)
{ }

} // namespace dj::audio
