// The jobs of the library check panel: counting missing and unanalysed tracks, analysing
// them, removing missing ones, relocating them from a folder, re-analysing the library and
// merging another library file. They run on the library-job thread; the GUI thread only
// asks them to stop.
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/SqlConnections.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQueue>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace dj::dbase {

namespace {

const QString kNotFound = QStringLiteral("NOT FOUND");

// Sends a percentage only when it moved on by more than one point since the last one sent.
class ProgressRule
{
public:
    // The value to send for item index of count, or -1 for none.
    int step(int index, int count)
    {
        if (count <= 0)
            return -1;
        const float percent = float(index) * 100.0f / float(count);
        if (percent <= float(m_last) + 1.0f)
            return -1;
        m_last = int(percent);
        return m_last;
    }

private:
    int m_last = 0;
};

// A file name as the relocation looks it up: the last path component.
QString fileNameOf(const QString& path)
{
    return path.section(u'/', -1);
}

QString itemText(const QString& path, int index, int count)
{
    return path + QStringLiteral(" (") + QString::number(index + 1) + u'/' + QString::number(count) + u')';
}

// The columns of a row of another library file, found by name; a column an older file
// lacks reads as empty.
class NamedRow
{
public:
    explicit NamedRow(const QSqlRecord& record)
        : m_record(record)
    {
    }
    QVariant value(const QSqlQuery& q, const char* column) const
    {
        const int index = m_record.indexOf(QLatin1String(column));
        return index < 0 ? QVariant() : q.value(index);
    }
    QString text(const QSqlQuery& q, const char* column) const { return value(q, column).toString(); }

private:
    QSqlRecord m_record;
};

// Columns of table tracks and the record columns they fill.
struct ColumnOfRow
{
    const char* name;
    Column tag;
};
constexpr ColumnOfRow kPathColumns[] = {{"drive", ColDrive}, {"filepath", ColFilePath}, {"filename", ColFileName},
    {"absolutepath", ColAbsolutePath}, {"coverimage", ColCoverImage}};
constexpr ColumnOfRow kTextColumns[] = {{"album", ColAlbum}, {"albumartist", ColAlbumArtist}, {"artist", ColArtist},
    {"samplerate", ColSampleRate}, {"bitrate", ColBitrate}, {"bpm", ColBpm}, {"comment", ColComment},
    {"composer", ColComposer}, {"title", ColTitle}, {"tracknumber", ColTrackNumber}, {"filetype", ColFileType},
    {"key", ColKey}, {"genre", ColGenre}, {"filesize", ColFileSize}, {"length", ColLength}, {"rating", ColRating},
    {"year", ColYear}, {"playcount", ColPlayCount}};
constexpr ColumnOfRow kDateColumns[] = {{"filedate", ColFileDate}, {"first_played", ColFirstPlayed},
    {"last_played", ColLastPlayed}, {"first_seen", ColFirstSeen}};

QDateTime storedDate(const QString& text)
{
    return text.isEmpty() ? QDateTime() : getDateTimeFromString(text);
}

// A read-only handle on a library file that is not ours: immutable, so SQLite takes no lock
// and writes no journal, WAL or shared-memory file beside it. A log beside the file (the
// other library is open, or a crash left it) holds its newest rows, which an immutable
// handle would not see: the file and its log are then read from a copy of both. The
// connection's name is its own, never the file's, and goes with the object.
class ForeignDatabase
{
public:
    explicit ForeignDatabase(const QString& file)
    {
        static std::atomic<int> serial {0};
        m_name = QStringLiteral("merge;") + SqlConnections::threadPrefix() + u';' + QString::number(++serial);
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        const QString log = file + QStringLiteral("-wal");
        if (QFileInfo(log).size() > 0) {
            m_copy = std::make_unique<QTemporaryDir>();
            const QString copy = m_copy->filePath(QStringLiteral("Quvara.db"));
            if (m_copy->isValid() && QFile::copy(file, copy) && QFile::copy(log, copy + QStringLiteral("-wal"))) {
                m_file = copy;
                m_db.setDatabaseName(copy);
                m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
                m_db.open();
                return;
            }
        }
        m_file = file;
        m_db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1"));
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        m_db.open();
    }
    ~ForeignDatabase()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    ForeignDatabase(const ForeignDatabase&) = delete;
    ForeignDatabase& operator=(const ForeignDatabase&) = delete;
    QSqlDatabase& db() { return m_db; }
    // The file read: the other library's, or the copy of it and its log.
    const QString& file() const { return m_file; }

private:
    QString m_name;
    QString m_file;
    QSqlDatabase m_db;
    std::unique_ptr<QTemporaryDir> m_copy;
};

bool hasTable(QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=:name"));
    q.bindValue(QStringLiteral(":name"), table);
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

// A track of the other file, read completely before the library changes.
struct MergedTrack
{
    QString path;
    TrackPtr track;
    QList<double> positions;
    int timeSignature = 0;
    int downbeat = 0;
    int grid = 0;
    bool hasBeats = false;
};

} // namespace

bool FPlaylistDatabase::jobStopRequested()
{
    QMutexLocker lock(&m_jobsMutex);
    return m_stopJob.load();
}

void FPlaylistDatabase::clearJobStop()
{
    QMutexLocker lock(&m_jobsMutex);
    m_stopJob = false;
}

// ---- Count ------------------------------------------------------------------------------

void FPlaylistDatabase::CountFilesJob(QList<QString>* missing, QList<QString>* unanalysed, int* total)
{
    QList<TrackPtr> tracks;
    int shown = 0;
    getAllSongsTracks(tracks, shown);
    const int count = int(tracks.size());
    m_countJobRunning = true;
    // The count stops on request too (the panel waits for it); a stop asked before it
    // started belongs to an earlier job.
    clearJobStop();
    ProgressRule rule;
    int handled = 0;
    for (const TrackPtr& track : std::as_const(tracks)) {
        if (jobStopRequested())
            break;
        const QString path = track ? track->getTag(ColAbsolutePath) : QString();
        if (track && !dj::isTrackOnline(path)) {
            if (!QFileInfo::exists(path)) {
                if (missing)
                    missing->append(path);
            } else if (!track->CheckIsAnalyzed()) {
                if (unanalysed)
                    unanalysed->append(path);
            }
        }
        if (const int value = rule.step(handled, count); value >= 0)
            emit update_analize_progresbar(path, value);
        ++handled;
    }
    if (total)
        *total = handled;
    m_countJobRunning = false;
}

// ---- Analysis ---------------------------------------------------------------------------

void FPlaylistDatabase::AnalizeJob(QList<QString>* paths)
{
    const QList<QString> list = paths ? *paths : QList<QString>();
    const int count = int(list.size());
    m_analyzeJobRunning = true;
    clearJobStop();
    emit update_status(QStringLiteral("Reading Tags..."));

    ProgressRule tagRule;
    int counted = 0;
    for (const QString& path : list) {
        if (jobStopRequested()) {
            m_analyzeJobRunning = false;
            return;
        }
        const TrackPtr track = m_allTracksValue(path);
        if (!track)
            continue;
        dj::AudioMediaInfo info;
        // Without a tag reader the record keeps what it has.
        if (LibraryServices::readTags(path, &info, false))
            setTags(track, info, QFileInfo(path));
        if (const int value = tagRule.step(counted, count); value >= 0)
            emit update_analize_progresbar(itemText(path, counted, count), value);
        ++counted;
    }

    emit update_status(QStringLiteral("Full BPM Analyze:"));
    const bool canAnalyse = LibraryServices::analysisService() != nullptr;
    ProgressRule queueRule;
    int queued = 0;
    for (int i = 0; i < count; ++i) {
        // A stop has already stopped the analysis; queuing on would start it again.
        if (jobStopRequested())
            break;
        const QString& path = list[i];
        {
            AnalysisLock lock(this);
            if (const TrackPtr track = m_allTracksValue(path)) {
                AnalyzeTrack(path, track->getFloatBpm(), 0, dj::ANALYZE_PRIORITY_HIGH, allAnalysisKinds());
                ++queued;
            }
        }
        if (const int value = queueRule.step(i, count); value >= 0)
            emit update_analize_progresbar(itemText(path, i, count), value);
    }
    // Nothing runs that would clear the flag when nothing was queued.
    if (queued == 0 || !canAnalyse || jobStopRequested())
        m_analyzeJobRunning = false;
}

void FPlaylistDatabase::ReanalyzeLibJob()
{
    const QHash<QString, TrackPtr> tracks = getTracks();
    m_analyzeJobRunning = true;
    clearJobStop();
    emit update_status(QStringLiteral("Full BPM Analyze:"));
    const bool canAnalyse = LibraryServices::analysisService() != nullptr;
    int queued = 0;
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it) {
        if (jobStopRequested()) {
            // The analysis was stopped with the job; no worker may be left to clear the flag.
            m_analyzeJobRunning = false;
            return;
        }
        const TrackPtr& track = it.value();
        if (!track)
            continue;
        AnalysisLock lock(this);
        AnalyzeTrack(track->getTag(ColAbsolutePath), track->getFloatBpm(), 0, dj::ANALYZE_PRIORITY_LOW,
            allAnalysisKinds());
        ++queued;
    }
    if (queued == 0 || !canAnalyse)
        m_analyzeJobRunning = false;
}

// ---- Removal ----------------------------------------------------------------------------

void FPlaylistDatabase::deleteMissingTrack(const QString& path)
{
    QSqlDatabase db = getDbByPath(path, false, true);
    if (!db.isValid() || !db.isOpen())
        db = getDbByPath(databaseFolder(), true, true);
    const TrackPtr track = m_allTracksValue(path);
    const QString key = track ? track->absolutepath_2_db(IsPathOnRemovableDrive(path)) : path;
    // One transaction: a crash leaves the track's rows all there or all gone.
    const bool inTransaction = db.transaction();
    for (const char* statement : {"DELETE FROM tracks WHERE absolutepath=:absolutepath",
             "DELETE FROM trackCues WHERE trackId=:absolutepath", "DELETE FROM trackBeats WHERE trackId=:absolutepath"}) {
        QSqlQuery q(db);
        if (!q.prepare(QLatin1String(statement)))
            continue;
        q.bindValue(QStringLiteral(":absolutepath"), key);
        q.exec();
    }
    if (inTransaction && !db.commit())
        db.rollback();
    m_allTracksRemove(path);
    if (IsPathOnRemovableDrive(SqlConnections::fileOf(db)))
        db.close();
}

void FPlaylistDatabase::RemoveJob(QList<QString>* paths)
{
    if (m_removeJobRunning.exchange(true))
        return;
    clearJobStop();
    const QList<QString> list = paths ? *paths : QList<QString>();
    const int count = int(list.size());
    ProgressRule rule;
    for (int i = 0; i < count; ++i) {
        deleteMissingTrack(list[i]);
        if (const int value = rule.step(i, count); value >= 0)
            emit update_analize_progresbar(QStringLiteral("Removing missing tracks : "), value);
        if (jobStopRequested())
            break;
    }
    m_removeJobRunning = false;
}

// ---- Relocation -------------------------------------------------------------------------

int FPlaylistDatabase::RelocateJob(QList<QString>* missing, QString folder)
{
    if (m_relocateJobRunning.exchange(true))
        return -1;
    clearJobStop();
    const QList<QString> paths = missing ? *missing : QList<QString>();
    const int count = int(paths.size());

    QMap<QString, QString> found;
    for (const QString& path : paths)
        found.insert(fileNameOf(path), kNotFound);

    // The folder count, breadth first without symbolic links; it gives up on a stop. The
    // status line follows it at most every 50 ms, enough for a person to read.
    int folders = 0;
    {
        QElapsedTimer shown;
        shown.start();
        QQueue<QString> pending;
        pending.enqueue(folder);
        const auto show = [&] {
            emit update_analize_progresbar(
                QStringLiteral("Searching ... ") + QString::number(folders) + tr(" folders found."), -2);
        };
        while (!pending.isEmpty() && !jobStopRequested()) {
            const QFileInfoList children = QDir(pending.dequeue())
                                               .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden
                                                   | QDir::NoSymLinks);
            for (const QFileInfo& child : children) {
                pending.enqueue(child.absoluteFilePath());
                ++folders;
            }
            if (!children.isEmpty() && shown.elapsed() >= 50) {
                show();
                shown.restart();
            }
        }
        show();
    }

    int sought = count;
    int done = 0;
    if (!jobStopRequested())
        recursive_folder_search(folder, &found, &sought, &done, std::max(folders, 1));

    QList<QString> stillMissing;
    for (const QString& path : paths) {
        const QString name = fileNameOf(path);
        const QString foundPath = found.value(name, kNotFound);
        // After a stop the rest stay missing: the user asked for no more changes.
        if (foundPath == kNotFound || jobStopRequested()) {
            stillMissing.append(path);
            continue;
        }
        const TrackPtr track = m_allTracksValue(path);
        if (!track)
            continue;
        const QString size = QString::number(QFileInfo(foundPath).size());
        if (track->getTag(ColFileSize) != size) {
            stillMissing.append(path);
            found.insert(name, kNotFound);
            emit update_analize_progresbar(QStringLiteral("Found file : ") + name + QStringLiteral("with wrong file size!"), 100);
            continue;
        }
        // Told before the work, which is what "relocating" says.
        emit update_analize_progresbar(QStringLiteral("Found file : ") + name + QStringLiteral(" relocating to..."), 100);
        m_allTracksRemove(path);
        RelocateTrack(track, foundPath);
        const QString newPath = track->getTag(ColAbsolutePath);
        m_allTracksInsert(newPath.isEmpty() ? foundPath : newPath, track);
        // One report per relocated track: the check panel counts these.
        emit update_analize_progresbar(name, -1);
        // Rows left under the old path (a track that moved to another volume's file).
        if (newPath != path && foundPath != path)
            deleteMissingTrack(path);
    }
    if (missing)
        *missing = stillMissing;
    m_relocateJobRunning = false;
    return int(stillMissing.size());
}

void FPlaylistDatabase::recursive_folder_search(
    QString folder, QMap<QString, QString>* found, int* sought, int* done, int total)
{
    if (!found || !sought || !done)
        return;
    const QDir dir(folder);
    const QFileInfoList subFolders
        = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    const QFileInfoList files = dir.entryInfoList(GetMusicTypeFileList(),
        QDir::Files | QDir::Readable | QDir::Writable | QDir::NoSymLinks | QDir::Hidden, QDir::Unsorted);
    *done += int(subFolders.size());
    emit update_analize_progresbar(folder, int(float(*done) / float(std::max(total, 1)) * 100.0f));
    if (jobStopRequested() || *sought == 0)
        return;
    for (const QFileInfo& file : files) {
        const auto it = found->find(file.fileName());
        if (it == found->end())
            continue;
        it.value() = dj::toUniversalSeparators(file.absoluteFilePath());
        --*sought;
    }
    if (*sought <= 0)
        return;
    for (const QFileInfo& sub : subFolders) {
        if (jobStopRequested())
            return;
        recursive_folder_search(sub.absoluteFilePath(), found, sought, done, total);
    }
}

// ---- Merge ------------------------------------------------------------------------------

int FPlaylistDatabase::mergeLocalDatabase(QString file)
{
    m_mergeJobRunning = true;
    clearJobStop();
    struct Done
    {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done {m_mergeJobRunning};

    const auto refuse = [&](const QString& reason) {
        emit update_status(tr("Cannot merge %1: %2").arg(QDir::toNativeSeparators(file), reason));
        return 0;
    };
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable())
        return refuse(tr("the file cannot be read."));
    QStringList ownFiles {mainDatabaseFile()};
    const QMap<QString, int> drives = driveDatabases();
    for (auto it = drives.cbegin(); it != drives.cend(); ++it)
        ownFiles << QDir(it.key()).filePath(QStringLiteral("Quvara.db"));
    for (const QString& own : std::as_const(ownFiles)) {
        if (QFileInfo(own).exists() && QFileInfo(own).canonicalFilePath() == info.canonicalFilePath())
            return refuse(tr("it is this library's own database."));
    }
    ForeignDatabase other(file);
    if (info.size() == 0 || !SqlConnections::looksSound(other.file()))
        return refuse(tr("it is not a readable library database."));
    QSqlDatabase& db = other.db();
    if (!db.isOpen() || !hasTable(db, QStringLiteral("tracks")))
        return refuse(tr("it is not a readable library database."));

    // Everything is read first: a read error anywhere leaves the library as it was.
    int rowCount = 0;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM tracks")))
            return refuse(tr("it is not a readable library database."));
        if (q.next())
            rowCount = q.value(0).toInt();
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM tracks")))
        return refuse(tr("it is not a readable library database."));
    const NamedRow row(q.record());
    const float step = rowCount > 0 ? 100.0f / float(rowCount) : 0.0f;
    const QList<QString> sampleList = samples();
    const QSet<QString> sampleSet(sampleList.cbegin(), sampleList.cend());

    QList<MergedTrack> merged;
    QHash<QString, qsizetype> byStoredId;
    QSet<QString> seen;
    int reached = 0;
    while (q.next()) {
        if (jobStopRequested())
            break;
        const QString path = dj::toUniversalSeparators(row.text(q, "absolutepath"));
        if (row.text(q, "drive").compare(QLatin1String("ONLINE"), Qt::CaseInsensitive) == 0 && !dj::isTrackOnline(path))
            continue;
        const int value = int(float(reached++) * step);
        if (m_allTracksContains(path) || seen.contains(path)) {
            emit update_analize_progresbar(QStringLiteral("File allready in database : ") + path, value);
            continue;
        }
        emit update_analize_progresbar(QStringLiteral("Importing file : ") + path, value);
        // A removable drive's library names its tracks relative to the drive; they cannot be
        // placed in this one.
        if (path.size() >= 2 && path.startsWith(u'#')) {
            emit update_status(tr("Cannot merge %1: it is the library of a removable drive.")
                                   .arg(QDir::toNativeSeparators(file)));
            return -1;
        }
        auto track = TrackPtr::create(true);
        for (const ColumnOfRow& c : kPathColumns)
            track->setTag(c.tag, dj::toUniversalSeparators(row.text(q, c.name)));
        for (const ColumnOfRow& c : kTextColumns)
            track->setTag(c.tag, row.text(q, c.name));
        setStores(row.value(q, "stores"), track);
        {
            const QVariant gain = row.value(q, "max_val_gain");
            if (gain.isValid() && !gain.isNull())
                track->m_maxValGain = gain.toFloat();
        }
        {
            QMutexLocker lock(&track->m_mutex);
            for (const ColumnOfRow& c : kDateColumns)
                track->m_dates[size_t(c.tag)] = storedDate(row.text(q, c.name));
        }
        track->m_tagsRead = row.value(q, "tags_read").toBool();
        track->setDanceability(row.value(q, "danceability").toFloat());
        track->SetTrackExistsInDatabase(false);
        if (sampleSet.contains(path))
            track->SetIsSample(true);
        track->m_modified = true;
        seen.insert(path);
        byStoredId.insert(path, merged.size());
        MergedTrack entry;
        entry.path = path;
        entry.track = track;
        merged.append(entry);
    }
    if (q.lastError().isValid())
        return refuse(tr("it could not be read to the end (%1).").arg(q.lastError().text()));

    // Grids and cues, a table at a time; an older file may have neither table.
    if (hasTable(db, QStringLiteral("trackBeats"))) {
        QSqlQuery beats(db);
        beats.setForwardOnly(true);
        if (!beats.exec(QStringLiteral("SELECT * FROM trackBeats")))
            return refuse(tr("its beat grids cannot be read."));
        const NamedRow beatRow(beats.record());
        while (beats.next()) {
            const auto it = byStoredId.constFind(dj::toUniversalSeparators(beatRow.text(beats, "trackId")));
            if (it == byStoredId.cend())
                continue;
            MergedTrack& target = merged[it.value()];
            Track::parseBeatPositions(beatRow.text(beats, "beatpos").toLatin1(), target.positions);
            target.timeSignature = beatRow.value(beats, "timesignature").toInt();
            target.downbeat = beatRow.value(beats, "downbeat").toInt();
            target.grid = beatRow.value(beats, "grid").toInt();
            target.hasBeats = true;
        }
        if (beats.lastError().isValid())
            return refuse(tr("its beat grids cannot be read."));
    }
    if (hasTable(db, QStringLiteral("trackCues"))) {
        QSqlQuery cues(db);
        cues.setForwardOnly(true);
        if (!cues.exec(QStringLiteral("SELECT * FROM trackCues")))
            return refuse(tr("its cue points cannot be read."));
        const NamedRow cueRow(cues.record());
        while (cues.next()) {
            const auto it = byStoredId.constFind(dj::toUniversalSeparators(cueRow.text(cues, "trackId")));
            if (it == byStoredId.cend())
                continue;
            const TrackPtr& track = merged[it.value()].track;
            dj::AudioCue cue;
            cue.path = merged[it.value()].path;
            cue.number = cueRow.value(cues, "cuenumber").toInt();
            cue.position = cueRow.value(cues, "cuepos").toDouble();
            cue.name = cueRow.text(cues, "cuename");
            cue.loopLength = cueRow.value(cues, "loopLength").toFloat();
            cue.color = cueRow.value(cues, "cueColor").toInt();
            cue.savedLoop = cueRow.value(cues, "isSavedLoop").toBool();
            bool ok = false;
            const double sampleRate = track->getTag(ColSampleRate).toDouble(&ok);
            if (ok && sampleRate > 0.0)
                cue.positionFrames = qint64(sampleRate * cue.position);
            track->setTrackCuePoint(cue.number, cue);
        }
        if (cues.lastError().isValid())
            return refuse(tr("its cue points cannot be read."));
    }

    TrackList toSave;
    for (MergedTrack& entry : merged) {
        const TrackPtr& track = entry.track;
        if (entry.hasBeats) {
            const int grid = entry.positions.size() >= 2 ? entry.grid : 1;
            QMutexLocker lock(&track->m_mutex);
            track->m_timeSignature = entry.timeSignature;
            track->setDownbeat(entry.downbeat);
            track->setBeats(std::move(entry.positions), dj::cfg_gen::BpmType(grid == 0 ? 1 : grid));
        }
        track->UpdateBeats(0);
        // The library may have gained the path while the file was read.
        if (m_allTracksContains(entry.path))
            continue;
        m_allTracksInsert(entry.path, track);
        if (!dj::isTrackOnline(entry.path) || track->CheckIsAnalyzed())
            toSave.append(track);
    }
    UpdateTracksToSave(toSave);
    return int(toSave.size());
}

// ---- Control ----------------------------------------------------------------------------

void FPlaylistDatabase::StopJob(AnalizeDBJobs job)
{
    switch (job) {
    case JOB_ANALYZE:
    case JOB_REANALYZE_LIBRARY:
        if (!m_analyzeJobRunning)
            return;
        // The flag first: a job still queuing sees it before the analysis is stopped.
        {
            QMutexLocker lock(&m_jobsMutex);
            m_stopJob = true;
        }
        StopAnalyze();
        // Workers that were never started have nothing to end, and would leave the job
        // marked as running for good.
        {
            AnalysisLock lock(this);
            for (QThread* worker : std::as_const(m_bpmThreads)) {
                if (worker && worker->isRunning())
                    return;
            }
        }
        m_analyzeJobRunning = false;
        return;
    case JOB_RELOCATE:
        if (!m_relocateJobRunning)
            return;
        break;
    case JOB_MERGE_DATABASE:
        if (!m_mergeJobRunning)
            return;
        break;
    default:
        break;
    }
    QMutexLocker lock(&m_jobsMutex);
    m_stopJob = true;
}

bool FPlaylistDatabase::JobStarted()
{
    return m_analyzeJobRunning || m_relocateJobRunning || m_removeJobRunning || m_countJobRunning
        || m_mergeJobRunning;
}

int FPlaylistDatabase::GetDBTrackCount()
{
    QStringList folders = driveDatabases().keys();
    folders.append(databaseFolder());
    int sum = 0;
    for (const QString& folder : std::as_const(folders)) {
        QSqlDatabase db = getDbByPath(folder, false, true);
        if (!db.isValid() || !db.isOpen())
            continue;
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT count(*) FROM tracks")) && q.next())
            sum += q.value(0).toInt();
        q.finish();
        if (IsPathOnRemovableDrive(SqlConnections::fileOf(db)))
            db.close();
    }
    return sum;
}

} // namespace dj::dbase
