// Keeping the library in step with a track's file: relocation, rename, move, removal.
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/SqlConnections.h"

#include <QDir>
#include <QSqlQuery>

namespace dj::dbase {

namespace {

const QString kSamples = QStringLiteral("Samples");
const QString kAllSamples = QStringLiteral("All Samples");

// Moves a track's rows from one stored path to another inside one database.
void moveTrackRows(QSqlDatabase db, const QString& oldStored, const QString& newStored)
{
    // Cues and beats refer to their track by its stored path, so all three tables must change
    // together. No transaction is opened here; RelocateTrack() starts one around its call.
    for (const char* statement : {"UPDATE tracks SET absolutepath=:newPath WHERE absolutepath=:oldPath",
             "UPDATE trackCues SET trackId=:newPath WHERE trackId=:oldPath",
             "UPDATE trackBeats SET trackId=:newPath WHERE trackId=:oldPath"}) {
        QSqlQuery q(db);
        q.prepare(QLatin1String(statement));
        q.bindValue(QStringLiteral(":newPath"), newStored);
        q.bindValue(QStringLiteral(":oldPath"), oldStored);
        q.exec();
    }
}

void deleteTrackRows(QSqlDatabase db, const QString& stored)
{
    // Rows that refer to the track go before the track's own row.
    for (const char* statement : {"DELETE FROM trackCues WHERE trackId = :path",
             "DELETE FROM trackBeats WHERE trackId = :path", "DELETE FROM tracks WHERE absolutepath = :path"}) {
        QSqlQuery q(db);
        q.prepare(QLatin1String(statement));
        q.bindValue(QStringLiteral(":path"), stored);
        q.exec();
    }
}

} // namespace

void FPlaylistDatabase::replacePlaylistEntries(const QString& oldPath, const QString& newPath)
{
    // Entries are stored as full paths in the main library, whatever volume the track is on.
    QSqlQuery q(MainDatabase());
    // The type condition leaves rows of other types alone, even if their data happens to equal the
    // path.
    q.prepare(QStringLiteral("UPDATE playlists2 SET data=:newPath WHERE data=:oldPath AND type=:type"));
    q.bindValue(QStringLiteral(":newPath"), newPath);
    q.bindValue(QStringLiteral(":oldPath"), oldPath);
    q.bindValue(QStringLiteral(":type"), int(PLAYLIST_TYPE_TRACK_ENTRY));
    q.exec();
    QList<InternalPlaylistPtr> records;
    {
        // The shared pointers are copied out under the lock, so replaceTrack() runs without
        // holding the playlists' mutex.
        QMutexLocker lock(&m_playlistsMutex);
        records = m_playlists.values();
    }
    for (const InternalPlaylistPtr& record : std::as_const(records))
        record->replaceTrack(oldPath, newPath);
}

// Writes nothing to the database itself: ColAbsolutePath keeps the old path and m_newAbsolutePath
// holds the new one, so both are at hand when the queued save runs.
void FPlaylistDatabase::stageNewPath(const TrackPtr& track, const QString& newPath)
{
    {
        QMutexLocker lock(&track->m_mutex);
        track->m_newAbsolutePath = newPath;
    }
    track->m_tagsRead = false;
    // Found under its new path at once; the old key goes once the save has moved the rows.
    m_allTracksRemove(newPath);
    m_allTracksInsert(newPath, track);
    UpdateTracksToSave(track);
}

void FPlaylistDatabase::RelocateTrack(TrackPtr track, const QString& newPath)
{
    if (!track || newPath.isEmpty())
        return;
    // The old path, its stored form and its database are taken before updateFileTrack(), which
    // changes the path they derive from.
    const QString oldPath = track->getTag(ColAbsolutePath);
    const QString oldStored = track->absolutepath_2_db(IsPathOnRemovableDrive(oldPath));
    QSqlDatabase oldDb = trackDatabase(oldPath);
    const QString oldFile = SqlConnections::fileOf(oldDb);

    track->updateFileTrack(QFileInfo(newPath));
    QString newAbsolute = track->getTag(ColAbsolutePath);
    if (newAbsolute.isEmpty()) {
        // A file that is not there has no canonical form: take the path as given.
        newAbsolute = dj::toUniversalSeparators(QFileInfo(newPath).absoluteFilePath());
        track->setTag(ColAbsolutePath, newAbsolute);
    }
    m_allTracksRemove(oldPath);
    m_allTracksInsert(newAbsolute, track);

    const bool newRemovable = IsPathOnRemovableDrive(newAbsolute);
    const QString newStored = track->absolutepath_2_db(newRemovable);
    QSqlDatabase newDb = trackDatabase(newAbsolute);
    // One transaction on the track's database: its rows (and, in the main library, its
    // playlist entries) move together, in one disk sync instead of one per statement.
    const bool inTransaction = oldDb.transaction();
    // With the same database file the rows only need new paths. The filepath column is updated
    // after moveTrackRows(), when the row is already found under newStored.
    if (SqlConnections::fileOf(newDb) == oldFile) {
        moveTrackRows(oldDb, oldStored, newStored);
        QSqlQuery q(oldDb);
        q.prepare(QStringLiteral("UPDATE tracks SET filepath=:filepath WHERE absolutepath=:path"));
        q.bindValue(QStringLiteral(":filepath"), track->filepath_2_db(newRemovable));
        q.bindValue(QStringLiteral(":path"), newStored);
        q.exec();
    } else if (track->IsTrackInDB()) {
        // The rows follow the file into the database of the volume it now lies on.
        deleteTrackRows(newDb, newStored);
        // The flag is cleared before the save and read after it as the sign of success. If it is
        // set again the old rows go; if not, they stay and the flag is restored, so the track
        // keeps its saved rows.
        track->SetTrackExistsInDatabase(false);
        saveTrackRows(newDb, track, newRemovable);
        if (track->IsTrackInDB())
            deleteTrackRows(oldDb, oldStored);
        else
            track->SetTrackExistsInDatabase(true);
    }
    // Done in both cases, and also for a track without rows, since playlists name tracks by full
    // path.
    replacePlaylistEntries(oldPath, newAbsolute);
    if (inTransaction && !oldDb.commit())
        oldDb.rollback();
    for (QSqlDatabase* db : {&oldDb, &newDb}) {
        if (IsPathOnRemovableDrive(SqlConnections::fileOf(*db)))
            db->close();
    }

    dj::AudioMediaInfo info;
    // Tags are replaced only if those of the file at the new place could be read.
    if (LibraryServices::readTags(newPath, &info, false))
        setTags(track, info, QFileInfo(newPath));
}

bool FPlaylistDatabase::RenameTrack(TrackPtr track, const QString& newName)
{
    if (!track || newName.isEmpty())
        return false;
    const QString oldPath = track->getTag(ColAbsolutePath);
    // newName comes without an extension and the old one is kept: a.live.mp3 renamed to Intro
    // gives Intro.mp3 in the same folder.
    const QString newPath = dj::toUniversalSeparators(
        track->getTag(ColFilePath) + u'/' + newName + u'.' + QFileInfo(oldPath).suffix());
    // The tests run left to right with the disk rename last, so false means the track was not
    // changed. A file already at the new path is not replaced.
    if (newPath == oldPath || QFileInfo::exists(newPath) || !QDir().rename(oldPath, newPath))
        return false;
    track->setTag(ColFileName, newName + u'.' + QFileInfo(oldPath).suffix());
    stageNewPath(track, newPath);
    // The table is refreshed here only for a sample, and only while one of the two sample lists is
    // shown.
    if (track->getIsSample()
        && (m_currentListName.compare(kSamples, Qt::CaseInsensitive) == 0
            || m_currentListName.compare(kAllSamples, Qt::CaseInsensitive) == 0))
        emit update_current_tracks_table();
    return true;
}

bool FPlaylistDatabase::MovedTrack(TrackPtr track, const QString& newPath)
{
    if (!track)
        return true;
    const QFileInfo file(newPath);
    // The file is expected at its new place already; if it is not there, the track is removed from
    // the library. The result is true on every path.
    if (!file.exists()) {
        const QString path = track->getTag(ColAbsolutePath);
        RemoveTrack(track);
        m_allTracksRemove(path);
        return true;
    }
    const QString universal = dj::toUniversalSeparators(newPath);
    track->setTag(ColFilePath, dj::toUniversalSeparators(file.absoluteDir().absolutePath()));
    stageNewPath(track, universal);
    return true;
}

bool FPlaylistDatabase::RemoveTrack(TrackPtr track)
{
    if (!track)
        return true;
    const QString path = track->getTag(ColAbsolutePath);
    // No rows are deleted here: the track is marked and queued for the save, then taken out of the
    // map below.
    track->m_removed = true;
    UpdateTracksToSave(track);
    if (const auto service = LibraryServices::analysisService()) {
        QThread* worker = nullptr;
        {
            QMutexLocker lock(&m_analysisMutex);
            // The first thread that is not null is picked under the lock, and removeFile() is
            // called after the lock is released.
            for (QThread* candidate : std::as_const(m_bpmThreads)) {
                if (candidate) {
                    worker = candidate;
                    break;
                }
            }
        }
        if (worker)
            service->removeFile(worker, path);
    }
    m_allTracksRemove(path);
    if (const InternalPlaylistPtr hidden = getPlaylistByFullPath(getAllSongsUnalyzedPath())) {
        QList<QString> paths = hidden->getTracks();
        // The hidden list is queued for saving only if it really held the path.
        if (paths.removeAll(path) > 0) {
            hidden->SetTracks(paths);
            updatePlaylistInDbQueue(hidden);
        }
    }
    return true;
}

void FPlaylistDatabase::fixPathsInDB(const QString& absolutePath, const QString& folder)
{
    const QString newPath = dj::toUniversalSeparators(absolutePath);
    const QString newFolder = dj::toUniversalSeparators(folder);
    QSqlDatabase db = trackDatabase(absolutePath);
    // Rewrites rows only; the track in memory is not touched. The second update matches by folder,
    // so it changes every row stored with that folder spelling, not just this track's.
    moveTrackRows(db, absolutePath, newPath);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE tracks SET filepath=:newFolder WHERE filepath=:oldFolder"));
    q.bindValue(QStringLiteral(":newFolder"), newFolder);
    q.bindValue(QStringLiteral(":oldFolder"), folder);
    q.exec();
    if (IsPathOnRemovableDrive(SqlConnections::fileOf(db)))
        db.close();
}

} // namespace dj::dbase
