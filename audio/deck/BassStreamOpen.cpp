#include "audio/deck/BassStream.h"

#include "audio/effects/dsp/EngineHelpers.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassmix.h"

namespace dj::audio {

namespace {
constexpr DWORD kDeckStreamFlags = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_SAMPLE_SOFTWARE; // 0x200110
constexpr DWORD kMixerAddFlags = 16;
constexpr int kErrorPriority = 95;
const QString kSource = QStringLiteral("BassStream");
const char* const kStreamedPrefixes[] = {"SOUNDCLOUD://", "TIDAL://", "BEATPORT://"};
} // namespace

void BassStream::finishOpen(bool ok)
{
    // Exactly once per opening: the callback is taken out before it runs.
    std::function<void(bool)> done = std::move(m_openDone);
    m_openDone = nullptr;
    if (done)
        done(ok);
}

void BassStream::OpenStream(
    const QString& path, std::function<void(bool)> done, bool force, int inMemory, bool closeFirst)
{
    // A new opening replaces one still waiting: the earlier caller learns it failed.
    finishOpen(false);
    m_openDone = std::move(done);
    if (!force && !path.isEmpty() && path == m_playBuffer.filePath()) {
        finishOpen(true);
        return;
    }
    m_pendingSyncedStart = -1;
    m_pendingPlayDelay = -1;
    report(AUDIO_PLAY_STATE, int(AUDIO_PLAY_STATE_STOPPED));
    BASS_SetDevice(0);
    if (closeFirst)
        close();
    m_track.media.path = path;
    report(AUDIO_PROPERTY_9, path);

    for (const char* prefix : kStreamedPrefixes) {
        if (path.startsWith(QLatin1String(prefix))) {
            // No streaming client is connected to decks in this build.
            emit stream_error(DJERROR_ONLINE, m_deckNumber,
                QVariant::fromValue(dj::UIDJError(
                    DJERROR_ONLINE, tr("Streaming services are not available."), kErrorPriority, m_deckNumber)));
            close();
            finishOpen(false);
            return;
        }
    }
    finishOpen(loadIntoBuffer(path, inMemory));
}

bool BassStream::loadIntoBuffer(const QString& path, int inMemory)
{
    bool loaded = false;
    {
        std::lock_guard lock(m_deckLock);
        loaded = m_playBuffer.loadTrack(path, inMemory);
        if (loaded) {
            m_playScratcher.load();
            m_playScratcher.setSlipModeFlag(&m_slipMode);
            m_playScratcher.setBeatReceiver(this);
            m_playScratcher.setDefaultPlayBackRate(m_playBuffer.sampleRate());
            m_playPosition.sampleRate = m_playBuffer.sampleRate();
            m_playScratcher.requestPosition(0);
            m_playScratcher.initElastique(2, m_playBuffer.sampleRate());
        }
    }
    if (!loaded) {
        const QString text = m_playBuffer.lastError();
        emit stream_error(DJERROR_NOTICE, m_deckNumber,
            QVariant::fromValue(dj::UIDJError(DJERROR_NOTICE, text, kErrorPriority, m_deckNumber)));
        {
            std::lock_guard lock(m_deckLock);
            m_playBuffer.unload();
        }
        close();
        return false;
    }
    refreshRampSettings();
    m_playBuffer.setFastBufferSize(m_playScratcher.stretcherMaxFrames());
    m_trackStream = BASS_StreamCreate(DWORD(m_playBuffer.sampleRate()), 2, kDeckStreamFlags,
        reinterpret_cast<STREAMPROC*>(&BassStream::TrackFileStreamProc), this);
    if (m_deckMixer && !BASS_Mixer_StreamAddChannel(m_deckMixer, m_trackStream, kMixerAddFlags))
        PrintBassError(QStringLiteral("OpenStream"), kSource, 0);

    dj::AUDIOTrackInfo info;
    const bool known = m_library && m_library->GetMediaInfo(path, info);
    if (!known) {
        info.media.path = path;
        info.media.sampleRate = float(m_playBuffer.sampleRate());
    }
    info.media.length = m_proxy.getLengthInSeconds();
    m_track = info;
    m_track.media.deck = m_deckNumber;
    m_currentLength = m_proxy.getLengthInSeconds();
    m_endOfTrackSync = m_playScratcher.setSyncSignal(2, 0);
    m_playScratcher.setBeatInfo(m_track.bpmResults, m_playBuffer.sampleRate());
    report(AUDIO_PROPERTY_8, path);
    report(AUDIO_TRACK_INFO, QVariant::fromValue(m_track.media));
    report(AUDIO_PROPERTY_1, QVariant::fromValue(dj::AUDIOLength {m_currentLength, false, path}));
    report(AUDIO_BPM_RESULTS, QVariant::fromValue(m_track.bpmResults));
    m_trackLoaded = true;
    m_proxy.resetTrack();
    m_syncTimer.start();
    return true;
}

} // namespace dj::audio
