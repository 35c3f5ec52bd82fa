// The track map beyond its basic accessors, folder imports, tag reading and the save queue.
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/SystemDirsThread.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

namespace dj::dbase {

namespace {

Q_LOGGING_CATEGORY(lcScan, "quvara.dbase.scan")

const QString kAllSongs = QStringLiteral("All Songs");

// Without the import layer's workers nothing can be queued; say so once.
std::shared_ptr<LibraryWorkers> workersOrWarn()
{
    auto workers = LibraryServices::workers();
    static std::atomic<bool> warned {false};
    if (!workers && !warned.exchange(true))
        qCWarning(lcScan) << "no library workers installed: nothing is saved or read";
    return workers;
}

} // namespace

bool FPlaylistDatabase::m_allTracksContainsKey(const QString& path)
{
    return m_allTracksKeys().contains(path);
}

int FPlaylistDatabase::m_allTracksSize()
{
    QMutexLocker lock(&m_allTracksMutex);
    return int(m_allTracks.size());
}

QHash<QString, TrackPtr> FPlaylistDatabase::getTracks()
{
    QMutexLocker lock(&m_allTracksMutex);
    return m_allTracks;
}

void FPlaylistDatabase::setKnownArtists(const QSet<QString>& artists)
{
    QMutexLocker lock(&m_namesMutex);
    m_artists = artists;
}

void FPlaylistDatabase::setKnownGenres(const QSet<QString>& genres)
{
    QMutexLocker lock(&m_namesMutex);
    m_genres = genres;
}

bool FPlaylistDatabase::takeArtistsChanged()
{
    return m_artistsChanged.exchange(false);
}

bool FPlaylistDatabase::takeGenresChanged()
{
    return m_genresChanged.exchange(false);
}

void FPlaylistDatabase::sendLibraryAction(dj::UIActionEnum action, const QString& text, const QVariant& extra)
{
    dj::control_value value;
    value.text = text;
    value.extra = extra;
    emit send_ui_action(action, 0, value);
}

bool FPlaylistDatabase::AppendTrack(const QString& path)
{
    auto track = TrackPtr::create(QFileInfo(path), false, false);
    m_allTracksInsert(track->getTag(ColAbsolutePath), track);
    UpdateTracksToSave(track);
    return true;
}

void FPlaylistDatabase::PopulateFilesInDirs(const QString& folder, bool importOnly)
{
    // Called on the database's thread only, which owns the walker.
    if (m_sysDirsThread) {
        m_sysDirsThread->UpdatePaths(folder, importOnly);
        if (!m_sysDirsThread->isRunning())
            m_sysDirsThread->startThreadQueued();
        return;
    }
    m_sysDirsThread = new SystemDirsThread();
    QStringList nameFilters;
    for (const QString& extension : getTrackStringList())
        nameFilters << QStringLiteral("*.") + extension;
    m_sysDirsThread->init(folder, QDir::Files | QDir::NoSymLinks, QDir::Name, nameFilters, true, importOnly);
    qRegisterMetaType<TrackList>("TrackList");
    connect(m_sysDirsThread, &SystemDirsThread::dirTracksPopulated, this, &FPlaylistDatabase::sysDirsLoaded);
    connect(m_sysDirsThread, &SystemDirsThread::indexedFilesNumbersSignal, this,
        &FPlaylistDatabase::indexedFilesSlot);
    connect(m_sysDirsThread, &SystemDirsThread::saveFilesToDB, this, &FPlaylistDatabase::SaveScanedFilesToDB);
    connect(m_sysDirsThread, &QThread::finished, this, &FPlaylistDatabase::sysDirsThreadFinished);
    m_sysDirsThread->startThreadQueued();
}

void FPlaylistDatabase::ProcessTracks(const QList<QString>& paths, bool urgent)
{
    if (const auto workers = workersOrWarn())
        workers->UpdateTracksToProcess(paths, urgent);
}

void FPlaylistDatabase::UpdateTracksToSave(TrackPtr track)
{
    if (!track)
        return;
    if (dj::isTrackOnline(track->getTag(ColAbsolutePath)) && !track->CheckIsAnalyzed())
        return;
    if (const auto workers = workersOrWarn())
        workers->UpdateTracksList(track);
}

void FPlaylistDatabase::UpdateTracksToSave(const TrackList& tracks)
{
    if (const auto workers = workersOrWarn())
        workers->UpdateTracksList(tracks);
}

void FPlaylistDatabase::SaveScanedFilesToDB(TrackList tracks)
{
    TrackList toSave;
    // New files go to tag reading while the walk goes on, so reading overlaps the walk
    // instead of starting when it ends.
    QList<QString> toRead;
    for (const TrackPtr& found : std::as_const(tracks)) {
        if (!found)
            continue;
        const QString key = found->getTag(ColAbsolutePath);
        TrackPtr existing = m_allTracksValue(key);
        if (!existing) {
            m_allTracksInsert(key, found);
            existing = found;
            if (!found->m_tagsRead && !m_tagsQueuedByWalk.contains(key)) {
                m_tagsQueuedByWalk.insert(key);
                toRead.append(key);
            }
        } else if (existing->IsTrackInDB()) {
            continue;
        }
        if (dj::isTrackOnline(key) && !existing->CheckIsAnalyzed())
            continue;
        // A record whose tags are still to be read is written once, with its tags: the walk
        // hands every such file to the tag reader when it ends, and the reader's results
        // are queued for saving. Writing the bare file record first would write each new
        // file twice.
        if (!existing->m_tagsRead)
            continue;
        toSave.append(existing);
    }
    UpdateTracksToSave(toSave);
    if (!toRead.isEmpty())
        ProcessTracks(toRead, false);
}

TrackList FPlaylistDatabase::takeTracksQueuedByWalk(const TrackList& tracks)
{
    TrackList rest;
    rest.reserve(tracks.size());
    for (const TrackPtr& track : tracks) {
        if (!track || !m_tagsQueuedByWalk.remove(track->getTag(ColAbsolutePath)))
            rest.append(track);
    }
    return rest;
}

void FPlaylistDatabase::sysDirsLoaded(TrackList tracks, bool importOnly)
{
    if (tracks.isEmpty())
        return;
    if (!importOnly) {
        AnalyzeImportedTracks(tracks);
        return;
    }
    updateAllTracks(takeTracksQueuedByWalk(tracks), false);
    if (const InternalPlaylistPtr hidden = getPlaylistByFullPath(getAllSongsUnalyzedPath())) {
        // One pass with a set: appending path by path searches the whole list each time,
        // which for a large folder and a long list holds this thread for seconds.
        QList<QString> paths = hidden->getTracks();
        QSet<QString> listed(paths.cbegin(), paths.cend());
        const qsizetype before = paths.size();
        for (const TrackPtr& track : std::as_const(tracks)) {
            if (!track || track->CheckIsAnalyzed() || track->isSamplePack())
                continue;
            const QString path = track->getTag(ColAbsolutePath);
            if (!listed.contains(path)) {
                listed.insert(path);
                paths.append(path);
            }
        }
        if (paths.size() != before)
            hidden->SetTracks(paths);
        updatePlaylistInDbQueue(hidden);
    }
    if (m_currentListName == kAllSongs)
        emit update_current_tracks_table();
}

void FPlaylistDatabase::AnalyzeImportedTracks(TrackList tracks)
{
    updateAllTracks(takeTracksQueuedByWalk(tracks), false);
    const QSet<dj::AnalyzeType> all = allAnalysisKinds();
    for (const TrackPtr& track : std::as_const(tracks)) {
        if (!track)
            continue;
        AnalysisLock lock(this);
        AnalyzeTrack(track->getTag(ColAbsolutePath), track->getFloatBpm(), 0, dj::ANALYZE_PRIORITY_LOW, all);
    }
}

void FPlaylistDatabase::updateAllTracks(const TrackList& tracks, bool urgent)
{
    QList<QString> paths;
    for (const TrackPtr& track : tracks) {
        if (!track)
            continue;
        const QString key = track->getTag(ColAbsolutePath);
        const TrackPtr known = m_allTracksValue(key);
        if (known && known->m_tagsRead && !urgent)
            continue;
        paths.append(key);
    }
    ProcessTracks(paths, urgent);
    sendLibraryAction(dj::UIActionEnum::scan_files_finished, QString());
}

void FPlaylistDatabase::updateTracksSlot(TrackList results, bool)
{
    const auto workers = LibraryServices::workers();
    if (!workers || !workers->hasTagReader())
        return;
    const QSet<dj::AnalyzeType> all = allAnalysisKinds();
    for (const TrackPtr& result : std::as_const(results)) {
        if (!result)
            continue;
        const QString path = result->getTag(ColAbsolutePath);
        if (path.isEmpty() || !QFile::exists(path))
            continue;
        const TrackPtr track = m_allTracksValue(path);
        if (!track)
            continue;
        int request = 0;
        {
            QMutexLocker lock(&track->m_mutex);
            for (Column column : {ColArtist, ColTitle, ColAlbum, ColGenre, ColYear, ColComment, ColTrackNumber,
                     ColComposer, ColAlbumArtist})
                track->setTag(column, result->getTag(column));
            track->m_maxValGain = result->m_maxValGain.load();
            const auto unset = [&](Column column, const QString& none) {
                const QString text = track->getTag(column);
                return text.isEmpty() || text == none;
            };
            if (unset(ColRating, QStringLiteral("0")))
                track->setTag(ColRating, result->getTag(ColRating));
            if (unset(ColBpm, QStringLiteral("0")))
                track->setTag(ColBpm, result->getTag(ColBpm));
            if (unset(ColKey, QStringLiteral("-1")))
                track->setTag(ColKey, result->getTag(ColKey));
            track->setTag(ColLength, result->getTag(ColLength));
            track->setTag(ColSampleRate, result->getTag(ColSampleRate));
            track->setStores(result->getStores());
            track->setTag(ColBitrate, result->getTag(ColBitrate));
            track->setDanceability(result->getDanceability());
            track->m_modified = true;
            track->m_tagsRead = true;
            {
                QMutexLocker resultLock(&result->m_mutex);
                track->m_waveform = result->m_waveform;
            }
            const QList<std::pair<double, double>> beats = result->getBeats();
            if (!beats.isEmpty() && beats.first().first > 0.0)
                track->setBeats(beats, result->getMode());
            track->setDownbeat(result->getDownbeat());
            const QMap<int, dj::AudioCue> cues = result->getTrackCuePoints();
            if (!cues.isEmpty())
                track->setTrackCuePoints(cues);
            if (!track->CheckIsAnalyzed())
                request = track->m_analyzeRequest.load();
            if (request > 0)
                track->m_analyzeRequest = 0;
        }
        if (request > 0) {
            AnalysisLock lock(this);
            AnalyzeTrack(path, result->getFloatBpm(), 0,
                request >= 2 ? dj::ANALYZE_PRIORITY_HIGH : dj::ANALYZE_PRIORITY_LOW, all);
        }
        sendLibraryAction(dj::UIActionEnum::database, path, QVariant(0));
        UpdateTracksToSave(track);
    }
    emit updateTracksTable(results, false);
}

void FPlaylistDatabase::updateSearchTable(QString& folder)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QFileInfoList entries = QDir(folder).entryInfoList(m_musicFileTypes, QDir::NoFilter,
        QDir::SortFlags(QDir::Name | QDir::IgnoreCase));
    for (const QFileInfo& entry : entries)
        updateFileEntry(entry, now);
}

void FPlaylistDatabase::DeleteSysDirThread()
{
    if (!m_sysDirsThread)
        return;
    m_sysDirsThread->wait();
    delete m_sysDirsThread;
    m_sysDirsThread = nullptr;
}

void FPlaylistDatabase::indexedFilesSlot(int count)
{
    sendLibraryAction(dj::UIActionEnum::update_tracks_indexes, QString::number(count));
}

void FPlaylistDatabase::updateTagsReadNumber(int count)
{
    sendLibraryAction(dj::UIActionEnum::tags_to_read_number, QString::number(count));
}

void FPlaylistDatabase::sysDirsThreadFinished()
{
    // A folder handed over while the walk was ending is walked by a new run.
    if (m_sysDirsThread && m_sysDirsThread->hasPending()) {
        m_sysDirsThread->wait();
        m_sysDirsThread->startThreadQueued();
    }
}

void FPlaylistDatabase::scan_tracks_thread_finished()
{
    emit updateTracksTable(QString(), true);
}

} // namespace dj::dbase
