// Track information for decks and views, analysis requests and their results.
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/TrackTempo.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QThread>
#include <cmath>
#include <malloc.h>

namespace dj::dbase {

namespace {

// The size of an overview waveform as the views read it.
constexpr qsizetype kWaveformBytes = 8192;

// What the record still lacks, tested in the order gain, waveform, danceability, grid,
// sections, key.
QSet<dj::AnalyzeType> missingKinds(Track& track, bool online)
{
    // Kinds are gathered from the stored values alone, so a value that equals its "not measured"
    // marker is asked for again. GetMediaInfo calls this only when its caller named no kinds.
    QSet<dj::AnalyzeType> kinds;
    if (track.m_maxValGain.load() == dj::GAIN_NOT_MEASURED)
        kinds.insert(dj::ANALYZE_LOUDNESS);
    {
        // The waveform is a container that analyze_track_finished replaces under this same mutex,
        // so even the emptiness test takes it. The gain above is an atomic load and needs no lock.
        QMutexLocker lock(&track.m_mutex);
        if (track.m_waveform.isEmpty())
            kinds.insert(dj::ANALYZE_WAVEFORM);
    }
    if (track.getDanceability() == 0.0f)
        kinds.insert(dj::ANALYZE_DANCEABILITY);
    // A streaming track gets a grid pass on each such request. For a local one, fewer than two
    // beats make no grid, and exactly 90 BPM counts as unmeasured because 90 is what the library
    // keeps for a track of no tempo.
    if (online || track.beatCount() < 2 || track.getFloatBpm() == 90.0f)
        kinds.insert(dj::ANALYZE_BEATS);
    if (track.getTrackCuePoints().isEmpty())
        kinds.insert(dj::ANALYZE_SECTIONS);
    // An absent key can be stored in two ways, as an empty tag or as the text "-1";
    // key_results_received treats both as open to a new key.
    const QString key = track.getTag(ColKey);
    if (key.isEmpty() || key == u"-1")
        kinds.insert(dj::ANALYZE_KEY);
    return kinds;
}

int intOr(const QString& text, int fallback)
{
    // toInt reports a failure through ok, so empty or non-numeric text gives the fallback: "7"
    // with fallback -1 gives 7, and "" gives -1.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

// Connects a worker's signal, found by its name, to a slot of the library: the worker's
// signals carry (AUDIOEnum, int, QVariant).
void connectByName(QObject* sender, const char* signalName, QObject* receiver, const char* slotSignature)
{
    const QMetaObject* meta = sender->metaObject();
    // indexOfSlot compares text with the normalized form Qt keeps for each slot. A signature that
    // matches no slot gives -1, and the loop below then connects nothing and reports nothing.
    const int slotIndex = receiver->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(slotSignature));
    // methodCount includes inherited methods, so a signal declared in a base class of the worker
    // is found too. The first signal of that name wins, and overloads are not told apart.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name() == signalName && slotIndex >= 0) {
            // The default connection type applies: a signal emitted on a worker's own thread is
            // queued to the receiver's thread, so the result slots do not run on the worker.
            QObject::connect(sender, method, receiver, receiver->metaObject()->method(slotIndex));
            return;
        }
    }
}

} // namespace

// ANALYZE_CLEAR is left out on purpose of use: a caller passing this set to GetMediaInfo cannot
// reach the branch that wipes measured values.
QSet<dj::AnalyzeType> FPlaylistDatabase::allAnalysisKinds()
{
    return {dj::ANALYZE_BEATS, dj::ANALYZE_KEY, dj::ANALYZE_SECTIONS, dj::ANALYZE_DANCEABILITY,
        dj::ANALYZE_LOUDNESS, dj::ANALYZE_WAVEFORM};
}

// The comparison is case-sensitive, so only the upper-case schemes count. Any other path is
// treated as a file on disk, whose existence and modification time can be asked for.
bool FPlaylistDatabase::isStreamingPath(const QString& path)
{
    return path.startsWith(QLatin1String("BEATPORT://")) || path.startsWith(QLatin1String("SOUNDCLOUD://"))
        || path.startsWith(QLatin1String("TIDAL://"));
}

// ---- The analysis lock ----------------------------------------------------------------

FPlaylistDatabase::AnalysisLock::AnalysisLock(FPlaylistDatabase* db)
    : m_db(db)
{
    // The owner is written only once the mutex is held, because deferWhileLocked takes a matching
    // thread id as proof of ownership. Do not nest two of these locks on one thread: the inner
    // destructor would clear the owner while the outer scope still counts on it.
    m_db->m_analysisMutex.lock();
    m_db->m_analysisLockOwner = QThread::currentThreadId();
}

FPlaylistDatabase::AnalysisLock::~AnalysisLock()
{
    // The waiting calls are swapped into a local list while the mutex is still held, then run
    // after the unlock in the order they were added. A slot reached directly by one of them can
    // therefore take the analysis lock again, and calls queued by the next holder do not mix with
    // these.
    QList<std::function<void()>> calls;
    calls.swap(m_db->m_deferredSignals);
    // The owner is cleared before the unlock; done afterwards, it could erase the id that the next
    // holder has just written.
    m_db->m_analysisLockOwner = nullptr;
    m_db->m_analysisMutex.unlock();
    for (const auto& call : std::as_const(calls))
        call();
}

void FPlaylistDatabase::deferWhileLocked(std::function<void()> call)
{
    // A thread can find its own id here only while it holds the lock, so appending to the list
    // needs no further guard. Any other thread runs the call at once, which lets the same code
    // serve locked and unlocked callers.
    if (m_analysisLockOwner.load() == QThread::currentThreadId())
        m_deferredSignals.append(std::move(call));
    else
        call();
}

bool FPlaylistDatabase::isAnalysisRequested(const QString& path)
{
    AnalysisLock lock(this);
    // The probe carries nothing but a path, so finding a request relies on equality and hashing of
    // requests going by path. analyze_track_finished removes entries in the same way.
    dj::stAnalyzeTracksPriority probe;
    probe.path = path;
    return m_analysisRequests.contains(probe);
}

// ---- Track information ----------------------------------------------------------------

dj::AUDIOTrackInfo FPlaylistDatabase::trackInfoOf(Track& track, const QString& path)
{
    dj::AUDIOTrackInfo info;
    dj::AudioMediaInfo& media = info.media;
    // The mutex is held for the whole copy, so gain, waveform and danceability from one finished
    // pass are seen together, not half old and half new.
    QMutexLocker lock(&track.m_mutex);
    media.path = path;
    media.fileName = track.getTag(ColFileName);
    media.title = track.getTitle();
    media.artist = track.getArtist();
    media.album = track.getAlbum();
    media.genre = track.getGenre();
    media.year = track.getTag(ColYear);
    media.comment = track.getComment();
    media.trackNumber = track.getTag(ColTrackNumber);
    media.composer = track.getTag(ColComposer);
    media.albumArtist = track.getTag(ColAlbumArtist);
    // A track of no tempo (none tagged or measured) gives none, and no grid: the 90 the
    // library keeps for it, and the steady grid built from that, are no tempo to show on a
    // deck or to play by.
    const bool noTempo = !hasTempo(track);
    const QList<std::pair<double, double>> grid = noTempo ? QList<std::pair<double, double>> {} : track.getBeats();
    media.bpm = noTempo ? 0.0f : track.getFloatBpm();
    media.length = track.getTag(ColLength).toDouble();
    media.bitrate = track.getTag(ColBitrate).toDouble();
    media.sampleRate = track.getTag(ColSampleRate).toFloat();
    media.coverPath = track.getTag(ColCoverImage);
    // Missing or unreadable tags become values the callers can test: -1 for no key and 0 for no
    // rating.
    media.key = intOr(track.getTag(ColKey), -1);
    media.rating = intOr(track.getTag(ColRating), 0);
    media.gain = track.m_maxValGain.load();
    media.danceability = track.getDanceability();
    // This constructor copies the bytes, so the returned information stays valid after the mutex
    // is released and the record's waveform is replaced.
    media.waveform = QByteArray(reinterpret_cast<const char*>(track.m_waveform.constData()), track.m_waveform.size());
    media.cues = track.getTrackCuePoints();

    dj::AUDIOBPMResults& tempo = info.bpmResults;
    // The grid keeps pairs of position and tempo; the other two fields of each beat are filled
    // with 0. For a track of no tempo the list stays empty.
    QList<dj::BeatInfo> beats;
    for (const auto& [position, bpm] : grid)
        beats.append(dj::BeatInfo {0.0, position, bpm, 0.0f});
    tempo.setBeats(beats, track.getMode() != dj::cfg_gen::BPM_LINEAR);
    if (beats.isEmpty())
        tempo.firstBeat = 0.0;
    tempo.bpm = noTempo ? -1.0 : double(media.bpm); // -1: results of no tempo, as analysis gives them
    tempo.timeSignature = track.m_timeSignature.load();
    tempo.downbeat = track.getDownbeat();
    tempo.path = path;
    // QMap hands out its values in ascending key order, so the sections come sorted by cue number,
    // not by position.
    tempo.sections = media.cues.values();
    // Copied only here, because setBeats and the reset for an empty grid above both have to be
    // finished before firstBeat is final.
    media.firstBeat = tempo.firstBeat;

    info.keyResults.key = media.key;
    info.keyResults.path = path;
    info.timeSignature = tempo.timeSignature;
    info.analysed = track.CheckIsAnalyzed();
    info.analysedGain = media.gain;
    return info;
}

// A full snapshot comes back only for a known track with analyse false. In the other cases the
// caller gets at most a path and a file name, and the measured values arrive later through the
// result slots.
dj::AUDIOTrackInfo FPlaylistDatabase::GetMediaInfo(
    const QString& path, bool analyse, int channel, dj::enAnalyzePriority priority, QSet<dj::AnalyzeType> kinds)
{
    // Held to the end of the call, which is why signals and library actions below go through
    // deferWhileLocked: they leave when this object is destroyed, on every return path.
    AnalysisLock lock(this);
    dj::AUDIOTrackInfo info;
    if (path.isEmpty())
        return info;
    info.media.path = path;
    const bool online = isStreamingPath(path);
    // Records are keyed by the path with universal separators, so the lookup, the insertion and
    // the request all use this form, while the deferred table update keeps the caller's spelling.
    const QString universal = dj::toUniversalSeparators(path);
    TrackPtr track = m_allTracksValue(universal);
    bool tagsQueued = false;
    if (track) {
        // Only a local track without a finished analysis takes this tempo, so a measured one is
        // not overwritten. Six significant digits are kept: 128.12345 is stored as "128.123".
        if (!online && !track->CheckIsAnalyzed()) {
            const float acid = LibraryServices::acidTempo(path);
            if (acid > 0.0f && std::isfinite(acid))
                track->setTag(ColBpm, QString::number(double(acid), 'g', 6));
        }
        if (!analyse) {
            if (!track->m_modified)
                ProcessTracks({track->getTag(ColAbsolutePath)}, true);
            // The beats are updated before the snapshot, since trackInfoOf copies the grid as it
            // finds it.
            track->UpdateBeats(0);
            return trackInfoOf(*track, universal);
        }
    } else {
        // The new record is inserted before its tags are asked for, so that whatever works on this
        // path finds the record already in the library.
        track = TrackPtr::create(QFileInfo(universal), false, false);
        m_allTracksInsert(universal, track);
        ProcessTracks({universal}, true);
        // Remembers that ProcessTracks has been called, so the wait for tags further down does not
        // ask for the same file a second time.
        tagsQueued = true;
        info.media.path = track->getTag(ColAbsolutePath);
        info.media.fileName = track->getTag(ColFileName);
        if (!analyse)
            return info;
    }

    const QString absolutePath = track->getTag(ColAbsolutePath);
    // Clearing ends the call, so other kinds in the same set are ignored. Gain, waveform,
    // danceability and cue points go back to the values missingKinds reads as missing, and a later
    // request without kinds measures them again. Tempo, grid and key stay.
    if (kinds.contains(dj::ANALYZE_CLEAR)) {
        track->m_maxValGain = dj::GAIN_NOT_MEASURED;
        {
            // The scope ends before the setters below are called, so the mutex covers just the
            // change of the container.
            QMutexLocker trackLock(&track->m_mutex);
            track->m_waveform.clear();
        }
        track->setDanceability(0.0f);
        track->setTrackCuePoints({});
        deferWhileLocked([this, absolutePath] {
            sendLibraryAction(dj::UIActionEnum::database, absolutePath, QVariant(0));
        });
        UpdateTracksToSave(track);
        deferWhileLocked([this, path] { emit updateTracksTable(path, false); });
        return info;
    }
    // A local file whose tags are unread is not queued for analysis yet. The wish is left on the
    // track instead, as 1 for low priority and 2 for anything higher. Streaming tracks skip this
    // wait.
    if (!track->m_tagsRead && !online) {
        if (!tagsQueued)
            ProcessTracks({absolutePath}, true);
        track->m_analyzeRequest = priority == dj::ANALYZE_PRIORITY_LOW ? 1 : 2;
        return info;
    }
    // An empty set means "whatever is missing"; a caller that names kinds gets exactly those,
    // measured before or not.
    if (kinds.isEmpty())
        kinds = missingKinds(*track, online);
    AnalyzeTrack(universal, track->getFloatBpm(), channel, priority, kinds);
    return info;
}

void FPlaylistDatabase::AnalyzeTrack(
    const QString& path, float bpm, int channel, dj::enAnalyzePriority priority, QSet<dj::AnalyzeType> kinds)
{
    // Without analysis workers nothing is requested, and no request is kept.
    const std::shared_ptr<AnalysisService> service = LibraryServices::analysisService();
    // The caller must hold the analysis lock, because the request set and the worker list are read
    // and changed below without taking it. GetMediaInfo calls in under its own lock.
    if (!service || m_analysisClosed)
        return;
    if (!path.isEmpty())
        deferWhileLocked([this] { emit show_stop_analyze(true); });

    dj::stAnalyzeTracksPriority request;
    request.types = kinds;
    request.path = path;
    request.priority = priority;
    request.deck = channel;
    request.replaceResults = priority == dj::ANALYZE_PRIORITY_LOW;
    request.bpm = bpm;
    request.gridMode = 1;
    // A track loaded on a deck is analysed with that deck's grid mode, and the lowest-numbered
    // deck wins if several hold it. A track on no deck keeps mode 1.
    for (int deck = 1; deck <= 4; ++deck) {
        if (deckTrackPath(deck) == path) {
            request.gridMode = deckGridMode(deck);
            break;
        }
    }
    // A path already requested is not queued twice, except that a high-priority request goes on to
    // the service so a waiting track can be raised. A second low request for the same path ends
    // here. The entry lasts until the pass ends, analysis is stopped or all workers have finished.
    if (m_analysisRequests.contains(request)) {
        if (priority != dj::ANALYZE_PRIORITY_HIGH)
            return;
    } else {
        m_analysisRequests.insert(request);
    }
    createAnalysisWorkers(service);
    if (m_bpmThreads.isEmpty() || !m_bpmThreads.first())
        return;
    // The request is handed over before any worker starts, so a starting worker can find it. One
    // call through the first worker is enough; afterwards each idle worker is started.
    service->updateTracksToAnalyze(m_bpmThreads.first(), request);
    for (QThread* worker : std::as_const(m_bpmThreads)) {
        if (worker && !worker->isRunning())
            service->start(worker);
    }
}

void FPlaylistDatabase::createAnalysisWorkers(const std::shared_ptr<AnalysisService>& service)
{
    // The list is sized once and holds at least one slot. Later calls only fill slots that are
    // still empty, so an existing worker is not connected twice and its results are not delivered
    // twice.
    if (m_bpmThreads.isEmpty())
        m_bpmThreads.resize(std::max(1, QThread::idealThreadCount()));
    for (QThread*& slot : m_bpmThreads) {
        if (slot)
            continue;
        slot = service->createWorker();
        if (!slot)
            continue;
        // A QObject belongs to the thread that created it, and this may run on the Beatport
        // service's thread. The worker object is moved to the library's thread. Qt allows that
        // only from the object's current thread, so it has to happen here.
        if (slot->thread() != thread())
            slot->moveToThread(thread());
        // finished is emitted on the ending thread, so the slot is queued and runs on the
        // library's thread, once for each worker that ends.
        connect(slot, &QThread::finished, this, &FPlaylistDatabase::scan_bpm_thread_finished);
        // These signature texts must match the slots' declarations. After a renamed slot or a
        // changed parameter type the code still compiles, but the results no longer arrive.
        connectByName(slot, "analyze_message", this, "analyze_track_finished(AUDIOEnum,int,QVariant)");
        connectByName(slot, "bpm_results", this, "bpm_results_received(AUDIOEnum,int,QVariant)");
        connectByName(slot, "key_results", this, "key_results_received(AUDIOEnum,int,QVariant)");
    }
}

// ---- Results ----------------------------------------------------------------------------

TrackPtr FPlaylistDatabase::resultRecord(const QString& path)
{
    // A result for a file deleted meanwhile must not bring its record back to life.
    const TrackPtr track = m_allTracksValue(path);
    // Streaming paths have no file to look for, so only local ones are checked. A null return
    // tells the result slots to store nothing.
    if (track && !isStreamingPath(path) && !QFileInfo::exists(path))
        return TrackPtr();
    return track;
}

void FPlaylistDatabase::bpm_results_received(dj::AUDIOEnum, int, QVariant value)
{
    if (!value.canConvert<dj::AUDIOBPMResults>())
        return;
    const auto results = value.value<dj::AUDIOBPMResults>();
    // A tempo of 0 without replace ends here. With replace it goes on, but 0 fails the test for a
    // positive number below, so only the sections are stored; -1 takes that same route.
    if (results.path.isEmpty() || (results.bpm == 0.0 && !results.replace))
        return;
    {
        AnalysisLock lock(this);
        const TrackPtr track = resultRecord(results.path);
        if (track) {
            // A tempo that is not a positive number keeps what the record knows.
            if (results.bpm != -1.0 && results.bpm > 0.0 && std::isfinite(results.bpm)) {
                track->setTag(ColBpm, QString::number(results.bpm, 'g', 6));
                // A result without beats changes the tempo tag and leaves the stored grid alone.
                if (!results.beats.isEmpty()) {
                    QList<std::pair<double, double>> grid;
                    grid.reserve(results.beats.size());
                    for (const dj::BeatInfo& beat : results.beats)
                        grid.append({beat.position, beat.bpm});
                    // The smoothing flag is shifted by one to give the grid type: 0 becomes type 1
                    // and 1 becomes type 2. UpdateTrackBeats uses the same mapping.
                    track->setBeats(grid, dj::cfg_gen::BpmType(int(results.smoothing) + 1));
                }
                // Decks are compared by the record's absolute path. The loop does not stop at the
                // first match, so each deck playing this track is told to redraw, with a
                // zero-based number: deck 1 emits 0.
                const QString absolutePath = track->getTag(ColAbsolutePath);
                for (int deck = 1; deck <= 4; ++deck) {
                    if (deckTrackPath(deck) == absolutePath)
                        deferWhileLocked([this, deck] { emit updateBeats(deck - 1); });
                }
                track->m_timeSignature = results.timeSignature;
                track->setDownbeat(results.downbeat);
            }
            // Sections are stored one by one under their own numbers, so cues with other numbers
            // are left as they are. This happens even when the tempo was refused.
            for (const dj::AudioCue& cue : results.sections)
                track->setTrackCuePoint(cue.number, cue);
        }
    }
    emit updateTracksTable(results.path, false);
}

void FPlaylistDatabase::key_results_received(dj::AUDIOEnum, int, QVariant value)
{
    if (!value.canConvert<dj::AUDIOKeyResults>())
        return;
    const auto results = value.value<dj::AUDIOKeyResults>();
    if (results.path.isEmpty())
        return;
    const TrackPtr track = resultRecord(results.path);
    if (!track)
        return;
    const QString key = track->getTag(ColKey);
    // An existing key is kept unless the result asks to replace it: with "5" stored, a result of 8
    // is dropped, while "" or "-1" becomes "8". When the key is kept, the table is not told
    // either.
    if (!key.isEmpty() && !results.replace && key != u"-1")
        return;
    {
        AnalysisLock lock(this);
        track->setTag(ColKey, QString::number(results.key));
    }
    emit updateTracksTable(results.path, false);
}

void FPlaylistDatabase::analyze_track_finished(dj::AUDIOEnum property, int channel, QVariant value)
{
    if (property != dj::AUDIO_ANALYZE_MESSAGE || !value.canConvert<dj::AudioAnalyzeData>())
        return;
    // A copy is taken because the path is rewritten below. Kind 2 stores results, kind 3 only ends
    // the pass, and other kinds are passed on as progress.
    auto data = value.value<dj::AudioAnalyzeData>();
    if ((data.kind == 2 || data.kind == 3) && !data.path.isEmpty()) {
        // The pass of this path has ended (the worker has let go of it first): asking for the
        // track again from now on, while other tracks are still being analysed, queues it.
        AnalysisLock lock(this);
        dj::stAnalyzeTracksPriority probe;
        probe.path = data.path;
        m_analysisRequests.remove(probe);
    }
    dj::control_value cv;
    cv.temporary = data.replaceResults;
    const TrackPtr track = resultRecord(data.path);
    if (track && data.kind == 2) {
        const QString absolutePath = track->getTag(ColAbsolutePath);
        if (const auto beatport = LibraryServices::beatportService()) {
            // The track number is what follows the service's prefix, so a prefix "P/" and a path
            // "P/123" release track 123. An empty prefix is refused, since every path would start
            // with it.
            const QString prefix = beatport->getPrefix();
            if (!prefix.isEmpty() && absolutePath.startsWith(prefix))
                beatport->releaseTrack(absolutePath.mid(prefix.size()).toInt());
        }
        cv.text = data.path;
        if (data.path.isEmpty())
            return;
        {
            QMutexLocker lock(&track->m_mutex);
            // Results that are not numbers, and waveforms of another size, never replace
            // what the record holds; -9999 stays the valid "not measured" gain.
            if (data.types.contains(dj::ANALYZE_LOUDNESS) && std::isfinite(data.loudness))
                track->m_maxValGain = data.loudness;
            if (data.types.contains(dj::ANALYZE_WAVEFORM) && data.waveform.size() == kWaveformBytes)
                track->m_waveform = QList<unsigned char>(data.waveform.cbegin(), data.waveform.cend());
            if (data.types.contains(dj::ANALYZE_DANCEABILITY) && std::isfinite(data.danceability))
                track->setDanceability(data.danceability);
            // Written without looking at the requested kinds, because any finished pass reports
            // the rate it read.
            track->setTag(ColSampleRate, QString::number(data.sampleRate));
            if (!isStreamingPath(absolutePath))
                track->m_dates[ColFileDate] = QFileInfo(absolutePath).lastModified();
        }
        // Called after the track's mutex has been released, with all values of the pass already in
        // the record.
        UpdateTracksToSave(track);
    } else if (track) {
        // For progress and for passes without results, the path is replaced by the record's own
        // absolute path. If there is no record, it stays as the worker sent it.
        data.path = track->getTag(ColAbsolutePath);
    }
    // While an analysis job runs, messages go to its progress bar and are not sent on as UI
    // actions, whatever their kind.
    if (m_analyzeJobRunning) {
        emit update_analize_progresbar(
            QStringLiteral("%1 (%2/%3)").arg(data.path).arg(data.done).arg(data.total),
            int(data.progress));
        return;
    }
    // Packed last, so that receivers get the path as rewritten above.
    cv.extra = QVariant::fromValue(data);
    emit send_ui_action(dj::UIActionEnum::database, channel, cv);
}

// ---- Batches and the end of analysis ---------------------------------------------------

void FPlaylistDatabase::setBatch(const QList<QString>& paths)
{
    const auto service = LibraryServices::analysisService();
    // An empty list does nothing here; StopAnalyze empties the batch by calling the service
    // itself.
    if (paths.isEmpty() || !service)
        return;
    emit show_stop_analyze(true);
    service->setBatch(paths);
    // A kind 1 message with nothing done yet announces the batch before any worker reports: three
    // paths give 0 of 3, with the first path shown.
    dj::AudioAnalyzeData data;
    data.kind = 1;
    data.path = paths.first();
    data.done = 0;
    data.total = int(paths.size());
    sendLibraryAction(dj::UIActionEnum::database, QString(), QVariant::fromValue(data));
}

void FPlaylistDatabase::skipFile(const QString& path)
{
    const auto service = LibraryServices::analysisService();
    if (path.isEmpty() || !service)
        return;
    // The service answers with the progress as it stands after the skip, and this is sent on in
    // the same form as the start of a batch.
    const dj::AudioAnalyzeData data = service->skipFile(path);
    sendLibraryAction(dj::UIActionEnum::database, QString(), QVariant::fromValue(data));
}

void FPlaylistDatabase::StopAnalyze()
{
    // The workers are copied under the lock and stopped without it. Should stopping wait for a
    // thread, a slot or caller that needs the analysis lock meanwhile is not blocked by this
    // function.
    QList<QThread*> workers;
    {
        AnalysisLock lock(this);
        workers = m_bpmThreads;
    }
    if (const auto service = LibraryServices::analysisService()) {
        for (QThread* worker : std::as_const(workers)) {
            if (worker && worker->isRunning())
                service->stop(worker);
        }
        service->setBatch({});
    }
    // Emptied last, after the workers were told to stop and the batch was dropped, so that each
    // track can be requested afresh afterwards.
    AnalysisLock lock(this);
    m_analysisRequests.clear();
}

void FPlaylistDatabase::scan_bpm_thread_finished()
{
    const auto service = LibraryServices::analysisService();
    {
        AnalysisLock lock(this);
        // This slot runs for each worker that ends, and as long as another one is running nothing
        // more happens. Only the last to finish gets past this loop.
        for (QThread* worker : std::as_const(m_bpmThreads)) {
            if (worker && worker->isRunning())
                return;
        }
        // A request queued while the last workers were on their way out found them still
        // running and started none: the analysis goes on with it.
        if (service && !m_analysisClosed && service->hasQueuedTracks()) {
            for (QThread* worker : std::as_const(m_bpmThreads)) {
                if (worker)
                    service->start(worker);
            }
            return;
        }
    }
    // Emitted outside the lock, so a directly connected slot may call back into the library. The
    // clearing below then takes the lock again for itself.
    if (!service || !service->isAnalyzing())
        emit show_stop_analyze(false);
    {
        AnalysisLock lock(this);
        // Entries whose pass sent no closing message would otherwise make AnalyzeTrack treat their
        // paths as already requested.
        m_analysisRequests.clear();
    }
    m_analyzeJobRunning = false;
    // Every worker has ended. What the passes freed stays with the allocator of each worker
    // thread (the decoders', the detectors' and the results' buffers), scattered between live
    // blocks, and the next pass on other threads did not reuse it: the resident size grew by
    // tens of megabytes with each analysis of the library. It goes back to the system here.
    malloc_trim(0);
}

void FPlaylistDatabase::scan_bpm_thread_stopped()
{
    // Unlike the slot for a normal finish, this one does not look for running workers or queued
    // tracks and ends the job at once.
    emit show_stop_analyze(false);
    {
        AnalysisLock lock(this);
        m_analysisRequests.clear();
    }
    m_analyzeJobRunning = false;
}

void FPlaylistDatabase::updateTableViewSlot() { }

// ---- Images -----------------------------------------------------------------------------

void FPlaylistDatabase::ProcessTracksImage(TrackPtr track, QSize size, QVariant tag, bool preview)
{
    // Without image workers the request is dropped, and the caller gets no sign of it.
    if (const auto workers = LibraryServices::workers())
        workers->AddTrackToProcess(track, size, tag, preview);
}

void FPlaylistDatabase::ProcessTracksImagePreview(TrackPtr track, QVariant tag)
{
    // A size of -1 by -1 is what Qt regards as an invalid size, the same as a default QSize.
    ProcessTracksImage(track, QSize(-1, -1), tag, true);
}

void FPlaylistDatabase::ProcessTracksCover(TrackPtr track, QSize size, QVariant tag)
{
    ProcessTracksImage(track, size, tag, false);
}

// ---- The Beatport service ---------------------------------------------------------------

void FPlaylistDatabase::connectBeatportService(BeatportService* service)
{
    // Call this once per service: Qt keeps repeated connections, and each would serve the same
    // request again. The handler runs on the service's thread, so it relies on the lock inside
    // GetMediaInfo. Channel -1 names no deck, and the empty set asks for whatever is missing.
    if (!service)
        return;
    // The service asks from its own thread; the request is served like a deck's.
    connect(
        service, &BeatportService::analyzeTrack, this,
        [this](const QString& path) { GetMediaInfo(path, true, -1, dj::ANALYZE_PRIORITY_HIGH, {}); },
        Qt::DirectConnection);
}

} // namespace dj::dbase
