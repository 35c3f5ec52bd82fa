// The track map beyond its basic accessors, folder imports, tag reading and the save queue.
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/SystemDirsThread.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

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

// A sample pack by its file's suffix, as a record's type says.
bool isSamplePackPath(const QString& path)
{
    return path.endsWith(QLatin1String(".djs"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".djz"), Qt::CaseInsensitive);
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
    connect(m_sysDirsThread, &SystemDirsThread::unreadableNames, this, &FPlaylistDatabase::reportUnreadableNames);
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

void FPlaylistDatabase::SaveScanedFilesToDB(QList<QString> paths)
{
    TrackList toSave;
    // New files go to tag reading while the walk goes on, so reading overlaps the walk
    // instead of starting when it ends. Their records are made there, with their tags, and
    // join the library as they come back: a bare record here would be built twice and
    // merged field by field.
    QList<QString> toRead;
    // Grown in place, the list's copies took the process's mapping lock on the GUI thread.
    toRead.reserve(paths.size());
    for (const QString& key : std::as_const(paths)) {
        const TrackPtr existing = m_allTracksValue(key);
        if (!existing) {
            // One look-up: the set grows only by a path not queued yet.
            const qsizetype queued = m_tagsQueuedByWalk.size();
            m_tagsQueuedByWalk.insert(key);
            if (m_tagsQueuedByWalk.size() != queued)
                toRead.append(key);
            continue;
        }
        m_walkedKnown.insert(key);
        if (existing->IsTrackInDB())
            continue;
        if (dj::isTrackOnline(key) && !existing->CheckIsAnalyzed())
            continue;
        // A record whose tags are still to be read is written once, with its tags, when the
        // reader's results are merged; writing the bare record first would write it twice.
        if (!existing->m_tagsRead)
            continue;
        toSave.append(existing);
    }
    UpdateTracksToSave(toSave);
    readWalkedPaths(toRead);
}

void FPlaylistDatabase::readWalkedPaths(const QList<QString>& paths)
{
    if (paths.isEmpty())
        return;
    m_walkBacklog.append(paths);
    handOverWalkBacklog();
}

void FPlaylistDatabase::handOverWalkBacklog(bool walkEnded)
{
    if (m_walkBacklog.isEmpty())
        return;
    // Paths still waiting in the reader come back as records, each merged here, which hands
    // the backlog over once the reader has taken the last of them. At the end of the walk it
    // goes at once, as a folder's files always went to the reader when the folder was done.
    const auto workers = LibraryServices::workers();
    if (!walkEnded && workers && workers->tagReaderHasPaths())
        return;
    ProcessTracks(std::exchange(m_walkBacklog, QList<QString>()), false);
}

QList<QString> FPlaylistDatabase::unreadWalkedPaths(const QList<QString>& paths)
{
    QList<QString> rest;
    // A walk of new files queued every one for reading: nothing to look up path by path, on
    // this thread, as the walk of a large folder ends.
    if (m_walkedKnown.isEmpty())
        return rest;
    for (const QString& path : paths) {
        if (!m_walkedKnown.remove(path) || m_tagsQueuedByWalk.contains(path))
            continue;
        const TrackPtr known = m_allTracksValue(path);
        if (known && !known->m_tagsRead)
            rest.append(path);
    }
    return rest;
}

void FPlaylistDatabase::sysDirsLoaded(QList<QString> paths, bool importOnly)
{
    if (paths.isEmpty())
        return;
    if (!importOnly) {
        AnalyzeImportedTracks(paths);
        return;
    }
    handOverWalkBacklog(true);
    ProcessTracks(unreadWalkedPaths(paths), false);
    sendLibraryAction(dj::UIActionEnum::scan_files_finished, QString());
    m_importedFiles += int(paths.size());
    if (const InternalPlaylistPtr hidden = getPlaylistByFullPath(getAllSongsUnalyzedPath())) {
        // One pass with a set: appending path by path searches the whole list each time,
        // which for a large folder and a long list holds this thread for seconds.
        QList<QString> listed = hidden->getTracks();
        QSet<QString> seen(listed.cbegin(), listed.cend());
        const qsizetype before = listed.size();
        for (const QString& path : std::as_const(paths)) {
            // A file still being read is new: not analysed yet.
            const TrackPtr track = m_allTracksValue(path);
            if (track ? track->CheckIsAnalyzed() || track->isSamplePack() : isSamplePackPath(path))
                continue;
            if (!seen.contains(path)) {
                seen.insert(path);
                listed.append(path);
            }
        }
        if (listed.size() != before)
            hidden->SetTracks(listed);
        updatePlaylistInDbQueue(hidden);
    }
    if (m_currentListName == kAllSongs)
        emit update_current_tracks_table();
    noteImportEnd();
}

void FPlaylistDatabase::AnalyzeImportedTracks(QList<QString> paths)
{
    handOverWalkBacklog(true);
    ProcessTracks(unreadWalkedPaths(paths), false);
    sendLibraryAction(dj::UIActionEnum::scan_files_finished, QString());
    const QSet<dj::AnalyzeType> all = allAnalysisKinds();
    for (const QString& path : std::as_const(paths)) {
        const TrackPtr track = m_allTracksValue(path);
        AnalysisLock lock(this);
        AnalyzeTrack(path, track ? track->getFloatBpm() : 0.0f, 0, dj::ANALYZE_PRIORITY_LOW, all);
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
    handOverWalkBacklog();
    const auto workers = LibraryServices::workers();
    if (!workers || !workers->hasTagReader())
        return;
    const QSet<dj::AnalyzeType> all = allAnalysisKinds();
    TrackList toSave;
    toSave.reserve(results.size());
    for (const TrackPtr& result : std::as_const(results)) {
        if (!result)
            continue;
        const QString path = result->getTag(ColAbsolutePath);
        if (path.isEmpty())
            continue;
        const bool walked = m_tagsQueuedByWalk.remove(path);
        const TrackPtr track = m_allTracksValue(path);
        if (!track && walked) {
            // A new file of a walk: the reader's record, made from the file's status as it was
            // read, becomes the library's. A file gone before it was read has no date there.
            bool found = false;
            {
                QMutexLocker lock(&result->m_mutex);
                found = result->m_dates.has(ColFileDate);
            }
            if (!found)
                continue;
            result->m_tagsRead = true;
            result->m_modified = true;
            m_allTracksInsert(path, result);
            sendLibraryAction(dj::UIActionEnum::database, path, QVariant(0));
            toSave.append(result);
            continue;
        }
        if (!track || !QFile::exists(path))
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
        if (!dj::isTrackOnline(path) || track->CheckIsAnalyzed())
            toSave.append(track);
    }
    // One hand-over per batch: the save queue's lock once, not once per record.
    UpdateTracksToSave(toSave);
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

void FPlaylistDatabase::reportUnreadableNames(const QStringList& names)
{
    // Told with the import's end: sent now, the notice would stand above the counts that
    // follow, and the list refreshed at the end would clear it before it could be read.
    qWarning("%d files or folders left out, their names are not valid UTF-8: %s", int(names.size()),
        qPrintable(names.join(QStringLiteral(", "))));
    m_unreadableNames += names;
}

void FPlaylistDatabase::sysDirsThreadFinished()
{
    // A folder handed over while the walk was ending is walked by a new run.
    if (m_sysDirsThread && m_sysDirsThread->hasPending()) {
        m_sysDirsThread->wait();
        m_sysDirsThread->startThreadQueued();
    }
    noteImportEnd();
}

void FPlaylistDatabase::scan_tracks_thread_finished()
{
    emit updateTracksTable(QString(), true);
    noteImportEnd();
}

void FPlaylistDatabase::noteImportEnd()
{
    // An import's end, once its walks are done and every file they found is read: the status
    // line says how many files it took and names those its walks left out, after the counts
    // the engine relays on its next frames (which would clear it) and until the next alert.
    if ((m_importedFiles == 0 && m_unreadableNames.isEmpty()) || !m_tagsQueuedByWalk.isEmpty()
        || (m_sysDirsThread && (m_sysDirsThread->isRunning() || m_sysDirsThread->hasPending())))
        return;
    const int files = std::exchange(m_importedFiles, 0);
    const QStringList names = std::exchange(m_unreadableNames, QStringList());
    QStringList parts;
    if (files > 0)
        parts << tr("Import finished: %n files", nullptr, files);
    if (!names.isEmpty()) {
        // The first few names: the status line is one line.
        constexpr qsizetype kNamed = 5;
        QString text = tr("%n files or folders left out, their names are not valid UTF-8: ", nullptr, int(names.size()));
        text += names.first(std::min(kNamed, names.size())).join(QStringLiteral(", "));
        if (names.size() > kNamed)
            text += tr(" and %n more", nullptr, int(names.size() - kNamed));
        parts << text;
    }
    QTimer::singleShot(kImportEndNoticeDelayMs, this, [this, text = parts.join(QStringLiteral(". "))] {
        sendFileNotice(dj::DJERROR_NOTICE, text, kImportEndNoticePriority);
    });
}

} // namespace dj::dbase
