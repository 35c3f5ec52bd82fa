// The playlist listings of the category worker: stored playlists, playlist folders kept in
// step with the disk folder they were made from, and smart playlists.
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/ScanTracksFolderWorker.h"
#include "dbase/TrackFileTypes.h"

#include <QDirIterator>
#include <QQueue>
#include <QSet>

namespace dj::dbase {

namespace {

// Paths in order, each once (its first place).
QList<QString> withoutDuplicates(const QList<QString>& paths)
{
    // The set answers whether a path was seen while the list keeps the order, so a, b, a becomes
    // a, b.
    QList<QString> unique;
    QSet<QString> seen;
    unique.reserve(paths.size());
    for (const QString& path : paths) {
        if (!seen.contains(path)) {
            seen.insert(path);
            unique.append(path);
        }
    }
    return unique;
}

} // namespace

bool ScanTracksFolderWorker::stopRequested()
{
    // m_stop is a plain bool, so it is read under m_mutex, the lock musicFiles also takes for it.
    // The mutex is not recursive: a caller already holding it would deadlock here.
    QMutexLocker lock(&m_mutex);
    return m_stop;
}

InternalPlaylistPtr ScanTracksFolderWorker::recordToList(const QString& path)
{
    // Callers cannot tell a stop from a missing record: both give null, and both end the listing
    // without a signal.
    if (stopRequested())
        return {};
    return FPlaylistDatabase::getInstance()->getPlaylistByFullPath(path);
}

void ScanTracksFolderWorker::LoadFolderPlaylist(const QString& path)
{
    const InternalPlaylistPtr record = recordToList(path);
    if (!record)
        return;
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    const QString folder = record->getDataOptions();
    if (folder.isEmpty())
        return;
    QList<QString> combined = record->getTracks();
    // Kept so that the merged list can be compared with what the record held.
    const QList<QString> before = combined;
    // The top level only; a folder that is not there or cannot be read adds nothing.
    QDirIterator it(folder, getTrackExtensionsFilters(), QDir::Files | QDir::NoDotAndDotDot);
    // Disk files go behind the stored tracks, so the stored order survives the merge. The iterator
    // promises no order for the new ones.
    while (it.hasNext())
        combined.append(dj::toUniversalSeparators(it.nextFileInfo().absoluteFilePath()));
    combined = withoutDuplicates(combined);
    // Duplicates already in the record count as a change too: a stored a, a becomes a, which
    // differs, so the record is saved even without new files.
    if (combined == before)
        return;
    record->SetTracks(combined);
    db->updatePlaylistInDbQueue(record);
}

void ScanTracksFolderWorker::LoadInternalPlaylist(const QString& path)
{
    const InternalPlaylistPtr record = recordToList(path);
    if (!record)
        return;
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();

    // The record itself comes first, so without the recursive setting the loops below handle just
    // this one.
    QList<InternalPlaylistPtr> records {record};
    if (dj::global_settings.general.get().recursivePlaylists) {
        QQueue<InternalPlaylistPtr> pending;
        pending.enqueue(record);
        // Taking from the front of the queue gives the level order: if A holds B and C, and B
        // holds D, the records are listed as A, B, C, D.
        while (!pending.isEmpty()) {
            const QList<InternalPlaylistPtr> children = db->getPlaylists(pending.dequeue()->getFullPath(), true);
            for (const InternalPlaylistPtr& child : children) {
                if (!child)
                    continue;
                records.append(child);
                pending.enqueue(child);
            }
        }
    }

    QList<QString> paths;
    for (const InternalPlaylistPtr& listed : std::as_const(records)) {
        // A live smart playlist is refreshed before its tracks are taken below; the other way
        // round, the list would show the songs of the previous refresh.
        if (listed->getType() == PLAYLIST_TYPE_SMART && listed->getLiveRefresh()) {
            db->UpdateSmartPlaylistSongs(listed);
            db->updatePlaylistInDbQueue(listed);
        }
        paths += listed->getTracks();
    }
    // Has to precede the numbering: a, b from one record and b, c from the next become a, b, c
    // with positions 1 to 3, without a gap.
    paths = withoutDuplicates(paths);

    TrackList result;
    result.reserve(paths.size());
    QList<QString> toRead;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& trackPath = paths[i];
        // The position is written into the shared record, not into a row of this list, so listing
        // another playlist with the same track overwrites it.
        const QString position = QString::number(i + 1);
        TrackPtr track = db->m_allTracksValue(trackPath);
        if (!track) {
            // Listed as a new record of the library; its file is read at once.
            track = TrackPtr::create(QFileInfo(trackPath), false, false);
            toRead.append(trackPath);
            // Set before the insert, so whoever finds the new record through the map already sees
            // its position.
            track->setTag(ColPlaylistPosition, position);
            db->m_allTracksInsert(trackPath, track);
        } else {
            track->setTag(ColPlaylistPosition, position);
        }
        result.append(track);
    }
    // The list goes out before the new files are handed over for reading, so it does not wait for
    // their tags.
    emit updateTracksTable(result, path);
    if (!toRead.isEmpty())
        db->ProcessTracks(toRead, true);
}

} // namespace dj::dbase
