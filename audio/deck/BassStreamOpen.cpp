#include "audio/deck/BassStream.h"

#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/CreateBassStream.h"
#include "audio/engine/FileInUseGuard.h"
#include "audio/engine/IBeatportStreams.h"
#include "audio/engine/IStreamingFileSource.h"
#include "audio/engine/TempoClock.h"
#include "audio/engine/TrackLoadManager.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassmix.h"
#include "platform/codec/AudioDecoder.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace dj::audio {

namespace {
constexpr DWORD kDeckStreamFlags = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_SAMPLE_SOFTWARE; // 0x200110
constexpr DWORD kMixerAddFlags = 16;
constexpr DWORD kMediaInfoFlags = BASS_UNICODE | BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT
    | BASS_SAMPLE_SOFTWARE; // 0x80220110
constexpr int kErrorPriority = 95;
const QString kSource = QStringLiteral("BassStream");
const QString kSoundcloudPrefix = QStringLiteral("SOUNDCLOUD://");
const QString kTidalPrefix = QStringLiteral("TIDAL://");
const QString kBeatportPrefix = QStringLiteral("BEATPORT://");
constexpr int kAutomixSectionCue = 1000;
constexpr int kLastHotCueForStart = 8;
constexpr int kEndOfTrackSyncType = 2;
constexpr int kAutomixTriggerSyncType = 4;
// Beatport failure kinds that leave the loaded track alone: the deck only pauses.
constexpr int kBeatportSessionElsewhere = 4;
constexpr int kBeatportPauseOnly = 13;

bool isStreamedPath(const QString& path)
{
    return path.startsWith(kSoundcloudPrefix) || path.startsWith(kTidalPrefix) || path.startsWith(kBeatportPrefix);
}
} // namespace

QString BassStream::openFailureText(const QString& path, const QString& reason)
{
    const QString name = isStreamedPath(path) ? QString() : QFileInfo(path).fileName();
    return name.isEmpty() ? reason : tr("%1: %2", "a file name, then why it could not be opened").arg(name, reason);
}

bool BassStream::canOpenTrack(const QString& path)
{
    if (isStreamedPath(path))
        return true;
    const QFileInfo file(path);
    if (!file.isFile() || file.size() <= 0)
        return false;
    // The first bytes tell a file no demuxer knows, such as a document named ".wav". Bytes
    // that only the name vouches for (random data named ".mp3") show at the decoder's open,
    // which reads the header and a few frames: cheap next to losing the playing track.
    const std::string utf8 = file.absoluteFilePath().toUtf8().toStdString();
    return quvara::codec::AudioDecoder::looksLikeMedia(utf8)
        && quvara::codec::AudioDecoder::openFile(utf8, 0, 0, {}, nullptr) != nullptr;
}

void BassStream::setTrackLoadManager(TrackLoadManager* loader)
{
    if (m_trackLoader)
        disconnect(m_trackLoader, nullptr, this, nullptr);
    m_trackLoader = loader;
    if (!loader)
        return;
    // The manager relays its readers' signals from pool threads.
    connect(loader, &TrackLoadManager::done, this, &BassStream::trackLoadedInRAM, Qt::QueuedConnection);
    connect(loader, &TrackLoadManager::progress, this, &BassStream::trackLoadedInRAMProgress, Qt::QueuedConnection);
}

void BassStream::setAutomixFlags(bool loadedByAutomix, bool startFromBeginning)
{
    m_loadedByAutomix = loadedByAutomix;
    m_automixFromBeginning = startFromBeginning;
}

void BassStream::sendError(dj::DJErrorEnum code, const QString& text)
{
    emit stream_error(code, m_deckNumber, QVariant::fromValue(dj::UIDJError(code, text, kErrorPriority, m_deckNumber)));
}

// ---------------------------------------------------------------- opening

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
    // A new opening replaces one still waiting for its source: the earlier caller learns
    // that it failed instead of never hearing back.
    finishOpen(false);
    const auto complete = [&done](bool ok) {
        if (done)
            std::exchange(done, nullptr)(ok);
    };
    // A deck playing its external source takes no track.
    if (m_deckMode == PANEL_DECK_EXTERNAL) {
        complete(false);
        return;
    }

    if (!force && !path.isEmpty() && path == m_playBuffer.filePath()) {
        if (m_loadedByAutomix && m_library) {
            dj::AUDIOTrackInfo info;
            if (m_library->GetMediaInfo(path, info))
                placeStartPoint(info);
        }
        complete(true);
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

    // Streamed sources open in two passes: the client fetches, its finish signal opens again.
    const struct
    {
        const QString& prefix;
        bool ready;
        bool (BassStream::*fetch)(const QString&);
    } streamed[] = {
        {kSoundcloudPrefix, m_soundcloudReady, &BassStream::loadSoundcloudStream},
        {kTidalPrefix, m_tidalReady, &BassStream::loadTidalStream},
        {kBeatportPrefix, m_beatportReady, &BassStream::LoadBeatPortStream},
    };
    for (const auto& source : streamed) {
        if (!path.startsWith(source.prefix) || source.ready)
            continue;
        m_openDone = std::move(done);
        // A fetch that can't start closes the deck, which ends this opening with false; the
        // caller may already have started the next one from its callback.
        (this->*source.fetch)(path);
        return;
    }

    if (m_trackLoader && !isStreamedPath(path)) {
        // Local files are read into memory first; the reader's done signal opens again. A
        // failed read opens the file from disk.
        m_ramFile = m_trackLoader->getTrackLoaderForPath(path, m_deckNumber - 1);
        m_waitingForRam = false;
        if (m_ramFile && m_ramFile->failed.load(std::memory_order_acquire)) {
            // The read already failed (its done signal may still be on its way): say so
            // now, the same as when the signal ends a wait.
            sendError(DJERROR_ONLINE, m_ramFile->error);
        } else if (m_ramFile && !m_ramFile->loaded.load(std::memory_order_acquire)) {
            m_openDone = std::move(done);
            m_waitingForRam = true;
            return;
        }
    }
    complete(loadIntoBuffer(path, inMemory));
}

bool BassStream::loadIntoBuffer(const QString& path, int inMemory)
{
    report(AUDIO_STEM_READY, false);
    m_stemModes.fill(true);
    for (int stem = 0; stem < 4; ++stem)
        m_playBuffer.enableStemMode(stem, true);
    sendStemsStates();

    bool loaded = false;
    setSlipMode(false);
    {
        std::lock_guard lock(m_deckLock);
        loaded = m_playBuffer.loadTrack(path, inMemory);
        if (loaded) {
            m_slipMode = false;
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
        sendError(DJERROR_NOTICE, openFailureText(path, m_playBuffer.lastError()));
        {
            std::lock_guard lock(m_deckLock);
            m_playBuffer.unload();
        }
        close();
        return false;
    }
    refreshRampSettings();
    // A fast buffer bridges a jump to its place until the decode thread has the window there.
    // The stretcher's look-ahead does on an idle machine; a busy one can take longer to decode
    // the block, and the stale audio of the slot would be heard meanwhile: each holds at least
    // half a second after its place.
    m_playBuffer.setFastBufferSize(
        std::max<int64_t>(m_playScratcher.stretcherMaxFrames(), m_playBuffer.sampleRate() / 2));
    m_trackStream = BASS_StreamCreate(DWORD(m_playBuffer.sampleRate()), 2, kDeckStreamFlags,
        reinterpret_cast<STREAMPROC*>(&BassStream::TrackFileStreamProc), this);
    // Without a place in the mixer the track still loads; it is heard once the mixer is
    // rebuilt, which adds the track stream again.
    if (m_deckMixer && !BASS_Mixer_StreamAddChannel(m_deckMixer, m_trackStream, kMixerAddFlags))
        PrintBassError(QStringLiteral("OpenStream"), kSource, 0);
    removeAllCues(false);

    dj::AUDIOTrackInfo info;
    const bool known = m_library && m_library->GetMediaInfo(path, info);
    if (!known) {
        info = dj::AUDIOTrackInfo {};
        info.media.path = path;
    }
    // A track the library met only now (its record was just made) is analysed as well.
    if (m_library && !info.analysed)
        m_library->requestAnalysis(path, m_deckNumber);
    if (info.analysed)
        checkSetAndGoToStartCue(info);
    if (!(info.media.sampleRate > 0.0f))
        info.media.sampleRate = float(m_playBuffer.sampleRate());
    m_currentLength = m_proxy.getLengthInSeconds();
    if (!(info.media.length > 0.0))
        info.media.length = m_currentLength;

    m_track.analysed = info.analysed;
    m_track.media = info.media;
    m_track.media.deck = m_deckNumber;
    m_track.keyResults = info.keyResults;
    m_trackSampleRate[0] = m_trackSampleRate[1] = info.media.sampleRate;
    m_track.firstBeatEdit = info.firstBeatEdit;
    setActiveCueToFirst();
    resetInterval(m_loop);

    m_endOfTrackSync = m_playScratcher.setSyncSignal(kEndOfTrackSyncType, 0);
    m_track.bpmResults = info.bpmResults;
    m_track.analysedGain = info.analysedGain;
    m_track.timeSignature = info.timeSignature;
    installAutomixTrigger(m_automixLeadTime);
    updateBeatInfo();
    clearBeatGridUndoStack();
    setKey(float(m_keyProperty.defaultValue));
    if (isSyncEnabled() && m_clock)
        setBPM(m_clock->getBPM(false));
    else
        setPitch(m_pitchProperty.value, true);

    report(AUDIO_PROPERTY_8, path);
    report(AUDIO_TRACK_INFO, QVariant::fromValue(m_track.media));
    report(AUDIO_PROPERTY_1, QVariant::fromValue(dj::AUDIOLength {m_currentLength, false, path}));
    report(AUDIO_BPM_RESULTS, QVariant::fromValue(m_track.bpmResults));
    report(AUDIO_KEY_RESULTS, QVariant::fromValue(m_track.keyResults));
    m_trackLoaded = true;
    sendLoopInfo(dj::UIActionEnum(0));
    if (m_autoGain && m_track.analysedGain != GAIN_NOT_MEASURED)
        setGain(-10.0f - m_track.analysedGain);
    m_proxy.resetTrack();

    // Cues: hot cues are read ahead so that jumping to them never waits for decoding.
    const int rate = m_proxy.getAudioRate();
    for (auto it = info.media.cues.cbegin(); it != info.media.cues.cend(); ++it) {
        dj::AudioCue cue = it.value();
        cue.number = it.key();
        cue.positionFrames = int64_t(cue.position * rate);
        storeCue(cue);
    }
    placeStartPoint(info);
    sendAllCues();
    m_syncTimer.start();
    return true;
}

void BassStream::placeStartPoint(const dj::AUDIOTrackInfo& info)
{
    if (m_loadedByAutomix && dj::global_settings.general.get().useIntroOutro
        && info.media.cues.contains(kAutomixSectionCue)) {
        if (m_automixFromBeginning) {
            m_automixFromBeginning = false;
            setBytesPosition(0, false, true);
        } else {
            setBytesPosition(int64_t(m_proxy.seconds2Samples(info.getAutomixInPoint())), false, true);
        }
        return;
    }
    // The hot cue nearest the start (the main cue counts; on a tie the lower number).
    const dj::AudioCue* first = nullptr;
    for (const dj::AudioCue& cue : m_cueMap) {
        if (cue.number < 0 || cue.number > kLastHotCueForStart || cue.positionFrames < 0)
            continue;
        if (!first || std::abs(cue.positionFrames) < std::abs(first->positionFrames))
            first = &cue;
    }
    if (first && dj::global_settings.deck.get().goToFirstCueOnLoad)
        goToCue(first->number, false);
}

// ---------------------------------------------------------------- streamed sources

void BassStream::failStreamedSource(const QString& text)
{
    emit received_download_progress(100, m_deckNumber);
    if (!text.isEmpty())
        sendError(DJERROR_ONLINE, text);
    // Closing ends the waiting opening with false.
    close();
}

bool BassStream::loadSoundcloudStream(const QString& path)
{
    if (path == m_playBuffer.filePath())
        return true;
    if (!IStreamingFileSource::installed(IStreamingFileSource::SoundCloud)) {
        failStreamedSource(tr("SoundCloud is not available."));
        return false;
    }
    m_soundcloudPath = path;
    m_soundcloudReady = false;
    emit getSoundCloudMedia(path, m_deckNumber - 1, 0, false);
    return true;
}

bool BassStream::loadTidalStream(const QString& path)
{
    if (path == m_playBuffer.filePath())
        return true;
    if (!IStreamingFileSource::installed(IStreamingFileSource::Tidal)) {
        failStreamedSource(tr("TIDAL is not available."));
        return false;
    }
    m_tidalPath = path;
    m_tidalReady = false;
    emit getTidalMedia(path, m_deckNumber - 1, false);
    return true;
}

bool BassStream::LoadBeatPortStream(const QString& path)
{
    if (path == m_playBuffer.filePath())
        return true;
    bool ok = false;
    const int id = path.mid(kBeatportPrefix.size()).toInt(&ok, 10);
    if (!ok || id <= 0) {
        failStreamedSource(tr("This Beatport track can not be opened."));
        return false;
    }
    if (!IBeatportStreams::instance()) {
        failStreamedSource(tr("Beatport is not available."));
        return false;
    }
    m_beatportReady = false;
    m_beatportTrackId = id;
    emit prepareBeatportStream(m_deckNumber, id);
    return true;
}

void BassStream::soundcloudFinished(QString path, bool)
{
    if (path != m_soundcloudPath || m_soundcloudReady)
        return;
    m_soundcloudReady = true;
    OpenStream(path, std::exchange(m_openDone, nullptr), false, 1, false);
}

void BassStream::soundcloudProgressed(QString path, float fraction)
{
    if (path == m_soundcloudPath && !m_soundcloudReady)
        emit received_download_progress(int(fraction * 100.0f), m_deckNumber);
}

void BassStream::soundcloudFailed(QString path)
{
    if (path != m_soundcloudPath || m_soundcloudReady)
        return;
    m_soundcloudReady = true;
    failStreamedSource(QString());
}

void BassStream::tidalFinished(QString path, bool)
{
    if (path != m_tidalPath || m_tidalReady)
        return;
    m_tidalReady = true;
    OpenStream(path, std::exchange(m_openDone, nullptr), false, 1, false);
}

void BassStream::tidalProgressed(QString path, float fraction)
{
    if (path == m_tidalPath && !m_tidalReady)
        emit received_download_progress(int(fraction * 100.0f), m_deckNumber);
}

void BassStream::tidalFailed(QString path)
{
    if (path != m_tidalPath || m_tidalReady)
        return;
    m_tidalReady = true;
    failStreamedSource(QString());
}

void BassStream::receive_beatport_download_finished(int trackId)
{
    if (trackId != m_beatportTrackId || trackId <= 0 || m_beatportReady)
        return;
    m_beatportReady = true;
    OpenStream(kBeatportPrefix + QString::number(trackId), std::exchange(m_openDone, nullptr), false, 0, false);
}

void BassStream::receive_beatport_download_progress(int trackId, float fraction)
{
    if (trackId == m_beatportTrackId && trackId > 0)
        emit received_download_progress(int(fraction * 100.0f), m_deckNumber);
}

void BassStream::receive_beatport_download_fail(int trackId, int kind, QString message)
{
    const bool ours = trackId == m_beatportTrackId && trackId > 0;
    // Only the session notice (no track) concerns every deck; a reader's failure, an
    // analysis or locker download included, concerns the deck of its own track.
    const bool session = trackId == -1 && kind == kBeatportSessionElsewhere;
    if (!session && !ours)
        return;
    sendError(DJERROR_ONLINE, message);
    if (ours && !m_beatportReady) {
        // The track never arrived: the waiting opening fails.
        m_beatportReady = true;
        close();
        return;
    }
    if (kind == kBeatportPauseOnly || kind == kBeatportSessionElsewhere)
        pause();
    else
        close();
}

// ---------------------------------------------------------------- local files through the RAM cache

void BassStream::trackLoadedInRAM(QString path, bool ok, QString message)
{
    if (!m_waitingForRam || path != m_track.media.path || path == m_playBuffer.filePath())
        return;
    m_waitingForRam = false;
    // Opening again finds the read's result: a failure is reported there, then the file is
    // opened from disk.
    OpenStream(path, std::exchange(m_openDone, nullptr), false, 0, false);
}

void BassStream::trackLoadedInRAMProgress(QString path, float fraction)
{
    // The manager reports every deck's reads: show only the one this deck waits for.
    if (path == m_track.media.path && path != m_playBuffer.filePath())
        emit received_download_progress(int(fraction * 100.0f), m_deckNumber);
}

// ---------------------------------------------------------------- track information

void BassStream::updateMediaInfoWithBass(const QString& path, dj::AudioMediaInfo* info)
{
    if (!info)
        return;
    FileInUseGuard guard(path);
    const HSTREAM stream = CreateBassStream(0, path, 0, 0, kMediaInfoFlags);
    if (!stream) {
        PrintBassError(QStringLiteral("updateMediaInfoWithBass"), kSource, 0);
        return;
    }
    const int64_t bytes = BassCircularBuffer::getLength(stream);
    const double length = bytes > 0 ? BASS_ChannelBytes2Seconds(stream, QWORD(bytes)) : 0.0;
    info->length = length;
    const QWORD fileSize = BASS_StreamGetFilePosition(stream, BASS_FILEPOS_END);
    info->bitrate
        = length > 0.0 && fileSize != QWORD(-1) ? std::round(double(fileSize) / (length * 125.0)) : 0.0;
    float rate = 0.0f;
    if (BASS_ChannelGetAttribute(stream, BASS_ATTRIB_FREQ, &rate))
        info->sampleRate = rate;
    BASS_StreamFree(stream);
}

void BassStream::sendStemsStates()
{
    const auto send = [this](int stem, bool on) {
        report(AUDIO_STEMS_STATES, QVariant::fromValue(dj::AudioStem {stem, on}));
    };
    for (int stem = STEM_MODE_VOICE; stem <= STEM_MODE_DRUMS; ++stem)
        send(stem, m_stemModes[size_t(stem)]);
    const bool voice = m_stemModes[STEM_VOICE];
    const bool others = m_stemModes[STEM_MELODY] && m_stemModes[STEM_BASS] && m_stemModes[STEM_DRUMS];
    const bool noOthers = !m_stemModes[STEM_MELODY] && !m_stemModes[STEM_BASS] && !m_stemModes[STEM_DRUMS];
    send(STEM_MODE_ACAPPELLA, voice && noOthers);
    send(STEM_MODE_INSTRUMENTAL, !voice && others);
}

int BassStream::installAutomixTrigger(double leadSeconds)
{
    m_automixLeadTime = leadSeconds;
    if (m_automixTriggerSync)
        m_playScratcher.removeSyncSignal(m_automixTriggerSync);
    m_automixTriggerSync = 0;
    const int rate = m_playBuffer.sampleRate();
    const int64_t length = m_proxy.getLengthInSamples();
    if (rate <= 0 || length <= 0)
        return 0;
    const auto lead = int64_t(rate * leadSeconds);
    int64_t at = length - lead;
    if (dj::global_settings.general.get().useIntroOutro) {
        const auto out = int64_t(m_track.getAutomixOutPoint() * rate);
        if (out > 0 && out + lead <= length)
            at = out;
    }
    m_automixTriggerSync = m_playScratcher.setSyncSignal(kAutomixTriggerSyncType, std::max<int64_t>(at, 0));
    return m_automixTriggerSync;
}

void BassStream::updateBeatInfo()
{
    publishGrid();
    if (!m_playBuffer.filePath().isEmpty())
        m_playScratcher.setBeatInfo(m_track.bpmResults, m_playBuffer.sampleRate());
    const double bpm = getBPM();
    emit BPMChanged(m_deckNumber, bpm);
    emit m_beatSource.BPMChanged(m_deckNumber - 1, bpm);
    retargetSamplerSlots();
}

} // namespace dj::audio
