// The two recording lists of the browser: the mixes in the records folder and the samples
// recorded into the loop-sample folder.
#include "dbase/ScanTracksFolderWorker.h"

#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"

#include <QDir>
#include <QFileInfo>

namespace dj::dbase {

void ScanTracksFolderWorker::listRecordings(int category)
{
    // Every category other than kRecordings is handled as the loop-sample folder.
    const bool mixes = category == kRecordings;
    const QString folder = mixes ? global_settings.record.get().directory : dj::get_loop_samples_directory();
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    // A stop gives nullopt and no signal, while an empty folder gives an empty list that is still
    // emitted.
    const std::optional<QStringList> paths = musicFiles(folder);
    if (!paths)
        return;
    TrackList result;
    QList<QString> toRead;
    for (const QString& path : *paths) {
        // Runs for every path, also when the track map already has it; the result matters only for
        // samples.
        const bool fresh = mixes ? db->CheckAndAddRecord(path) : db->CheckAndAddSample(path);
        TrackPtr track = db->m_allTracksValue(path);
        if (!track) {
            track = TrackPtr::create(QFileInfo(path), !mixes, mixes);
            db->UpdateTracksToSave(track);
            db->m_allTracksInsert(path, track);
            // New mixes are left out here because the mix case below queues every one; otherwise
            // they would be queued twice.
            if (!mixes)
                toRead.append(path);
        } else if (!fresh && !track->m_tagsRead && !mixes) {
            toRead.append(path);
        }
        // Mixes are read again on each listing, known or not, whereas a sample is queued only when
        // it is new or its tags are unread.
        if (mixes)
            toRead.append(path);
        result.append(track);
    }
    emit updateTracksTable(result, mixes ? QStringLiteral("Mix") : QStringLiteral("Samples"));
    if (!toRead.isEmpty())
        db->ProcessTracks(toRead, false);
}

std::optional<QStringList> ScanTracksFolderWorker::musicFiles(const QString& folder)
{
    QDir dir(folder);
    dir.setNameFilters(FPlaylistDatabase::getInstance()->GetMusicTypeFileList());
    dir.setFilter(QDir::Files);
    QStringList paths;
    for (const QFileInfo& entry : dir.entryInfoList()) {
        {
            // The inner block drops the lock before the path is resolved, so a slow disk does not
            // hold up whoever wants to set the stop.
            QMutexLocker lock(&m_mutex);
            if (m_stop)
                return std::nullopt;
        }
        // Resolves links, and comes back empty when the file no longer exists, as with a dangling
        // link; such entries are skipped.
        const QString canonical = entry.canonicalFilePath();
        if (!canonical.isEmpty())
            paths << dj::toUniversalSeparators(canonical);
    }
    return paths;
}

} // namespace dj::dbase
