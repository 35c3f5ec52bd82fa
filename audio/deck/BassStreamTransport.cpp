#include "audio/deck/BassStream.h"

#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/TempoClock.h"
#include "audio/engine/TrackLoadManager.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassmix.h"

#include <cmath>

namespace dj::audio {

namespace {
const QString kSource = QStringLiteral("BassStream");
// Request types of the SoundCloud client's media call.
constexpr int kSoundcloudPlaying = 1;
constexpr int kSoundcloudPaused = 2;
} // namespace

bool BassStream::play(bool synced, bool triggered, bool immediate)
{
    const bool firstPlay = !m_proxy.HasPlayedTrack() && m_trackLoaded;
    if (!hasPlayableSource())
        return false;
    wakeReports();
    if (m_deviceEnabled) {
        const int state = m_cueing ? AUDIO_PLAY_STATE_PLAYING_HELD : AUDIO_PLAY_STATE_PLAYING;
        if (synced && m_syncEnabled && !m_track.bpmResults.beats.isEmpty() && !immediate && m_clock) {
            double d = getBeatProgress();
            double m = m_clock->getBeatProgress();
            if (d - m > 0.5)
                m += 1.0;
            else if (m - d > 0.5)
                d += 1.0;
            const double diff = m - d;
            const double masterBpm = m_clock->getBPM(false);
            if (diff < 0.0 && masterBpm > 0.0
                && (m_clock->running() || !triggered || m_clock->getAbletonLinkState())) {
                // The master is behind the deck's phase: wait for it; the event trigger
                // starts the deck when the count runs out.
                m_pendingSyncedStart = int64_t(-60.0 / masterBpm * m_proxy.getAudioRate() * diff);
            } else if (diff >= 0.0 && !triggered) {
                m_pendingSyncedStart = 0;
            } else {
                const auto deck = dj::global_settings.deck.get();
                if (deck.breakStartTime != 0 || m_noRampDecks.contains(m_deckNumber)) {
                    // A start ramp never jumps: the engine aligns the phase as it plays.
                    m_proxy.play();
                    m_phaseSyncPending = true;
                } else {
                    const double originalBpm = m_track.bpmResults.bpm;
                    if (originalBpm > 0.0)
                        m_proxy.setPositionOffset(m_proxy.getAudioRate() * diff * 60.0 / originalBpm, true, false);
                    m_proxy.play();
                }
                report(AUDIO_PLAY_STATE, state);
            }
        } else {
            m_proxy.play();
        }
        if (!triggered) {
            if (firstPlay && m_library)
                m_library->UpdateTrackPlayCount(m_playBuffer.filePath());
            m_cueing = false;
            report(AUDIO_PROPERTY_7, false);
            report(AUDIO_PLAY_STATE, state);
        }
    }
    if (!m_soundcloudPath.isEmpty())
        emit getSoundCloudMedia(m_soundcloudPath, m_deckNumber - 1, kSoundcloudPlaying, false);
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
    if (!hasPlayableSource())
        return false;
    // A synced start still waiting for the master beat is called off too.
    m_pendingSyncedStart = -1;
    m_proxy.pause(m_noRampDecks.contains(m_deckNumber));
    report(AUDIO_PLAY_STATE, int(AUDIO_PLAY_STATE_PAUSED));
    if (!m_soundcloudPath.isEmpty())
        emit getSoundCloudMedia(m_soundcloudPath, m_deckNumber - 1, kSoundcloudPaused, false);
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
    if (!m_soundcloudPath.isEmpty())
        emit getSoundCloudMedia(m_soundcloudPath, m_deckNumber - 1, kSoundcloudPaused, false);
    return true;
}

void BassStream::close()
{
    m_soundcloudReady = false;
    m_soundcloudPath.clear();
    m_tidalReady = false;
    m_tidalPath.clear();
    if (m_beatportTrackId > 0) {
        m_beatportReady = false;
        emit unloadBeatportStream(m_deckNumber, m_beatportTrackId);
        m_beatportTrackId = 0;
    }
    if (m_ramFile) {
        if (m_trackLoader)
            m_trackLoader->unloadDeck(m_deckNumber - 1);
        m_ramFile.reset();
    }
    m_waitingForRam = false;
    removeAllCues(false);
    pitchReset_stop();
    seek_timer_stop();
    removeLoop(true);
    resetInterval(m_loop);
    if (m_scratchActive)
        receive_scratch_timed_out();
    m_scratchTimeoutTimer.stop();
    m_scratchReturnPosition = -1;
    BASS_SetDevice(0);
    m_track.media = dj::AudioMediaInfo {};
    m_pendingSyncedStart = -1;
    m_pendingPlayDelay = -1;
    m_triggeredStart = false;
    if (m_endOfTrackSync)
        m_playScratcher.removeSyncSignal(m_endOfTrackSync);
    m_endOfTrackSync = 0;
    if (m_automixTriggerSync)
        m_playScratcher.removeSyncSignal(m_automixTriggerSync);
    m_automixTriggerSync = 0;
    if (m_trackStream) {
        if (m_deckMixer && !BASS_Mixer_ChannelRemove(m_trackStream))
            PrintBassError(QStringLiteral("close"), kSource, 9);
        if (!BASS_StreamFree(m_trackStream))
            PrintBassError(QStringLiteral("close"), kSource, 9);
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
    m_track.keyResults = dj::AUDIOKeyResults {};
    publishGrid();
    report(AUDIO_DECK_CLOSED, m_deckNumber);
    // An opening still waiting for its source ends here, and its caller hears so.
    finishOpen(false);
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
    if (id == 0)
        return;
    if (id == m_automixTriggerSync) {
        report(AUDIO_PROPERTY_58, 0, 0);
        return;
    }
    if (id == m_endOfTrackSync && (m_loadedByAutomix || dj::global_settings.deck.get().stopRewind)) {
        stop();
        m_proxy.setPosition(0, true);
        report(AUDIO_PROPERTY_59, m_deckNumber, 0);
    }
}

bool BassStream::getRecordingDisabled() const
{
    return m_beatportTrackId > 0 || !m_soundcloudPath.isEmpty() || !m_tidalPath.isEmpty();
}

void BassStream::reportPosition()
{
    if (!m_beatportReady || m_beatportTrackId <= 0 || !isTrackPlaying())
        return;
    const int rate = m_proxy.getAudioRate();
    const double seconds = rate > 0 ? m_proxy.getPosition().second / rate : 0.0;
    emit reportBeatportPosition(m_deckNumber, m_beatportTrackId, seconds);
}

void BassStream::setJogSpeed(double speed, double time, double sensitivity)
{
    if (Scratcher* scratcher = m_proxy.getScratcher())
        scratcher->setJogSpeed(speed, time, sensitivity);
}

// ---------------------------------------------------------------- device changes

void BassStream::unplugFromMixer()
{
    m_wasPlayingWhenUnplugged = isTrackPlaying() ? 1 : 0;
    pause();
    DestroySplitters();
}

bool BassStream::plugToMixer()
{
    setDeckVolume(getDeckVolume());
    PlaySplitters();
    if (m_wasPlayingWhenUnplugged)
        return play(true, false, false);
    return pause();
}

} // namespace dj::audio
