// The two sample lists of the browser's "Sampler" node: every sample the library knows and
// the sample packs.
#include "dbase/ScanTracksFolderWorker.h"

#include "core/FileUtils.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"

#include <QFileInfo>

namespace dj::dbase {

void ScanTracksFolderWorker::listSamples(int category)
{
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    if (category == kSamplePacks) {
        // This branch neither walks folders nor creates records: it filters the samples the
        // library has stored by where they lie.
        const QString packs = dj::get_sample_pack_directory();
        const QString demos = QFileInfo(dj::get_demo_directory(false)).absoluteFilePath();
        TrackList result;
        for (const QString& stored : db->getSamples(true)) {
            // Both the folder test and the map lookup need the "/" form of the path.
            const QString path = dj::toUniversalSeparators(stored);
            if (!path.contains(packs, Qt::CaseInsensitive) && !path.contains(demos, Qt::CaseInsensitive))
                continue;
            // A stored sample without a record in the track map is left out.
            if (const TrackPtr track = db->m_allTracksValue(path))
                result.append(track);
        }
        emit updateTracksTable(result, QStringLiteral("Samples Packs"));
        return;
    }

    QList<QString> toRead;
    // First the two folders are registered, then the list is built from the library. A stop during
    // either folder ends the call before anything is emitted.
    for (const QString& folder : {FileUtils::getResourceRoot() + QStringLiteral("/samples"),
             dj::get_loop_samples_directory()}) {
        const std::optional<QStringList> paths = musicFiles(folder);
        if (!paths)
            return;
        for (const QString& path : *paths) {
            // Samples already known are passed over here; they still reach the list through
            // getSamples below.
            if (!db->CheckAndAddSample(path))
                continue;
            // The same flags that listRecordings gives a sample.
            const TrackPtr track = TrackPtr::create(QFileInfo(path), true, false);
            db->m_allTracksInsert(path, track);
            toRead.append(path);
        }
    }
    TrackList result;
    // Runs after the loop so that the samples just inserted can be found in the map.
    for (const QString& stored : db->getSamples(false))
        if (const TrackPtr track = db->m_allTracksValue(dj::toUniversalSeparators(stored)))
            result.append(track);
    emit updateTracksTable(result, QStringLiteral("All Samples"));
    if (!toRead.isEmpty())
        db->ProcessTracks(toRead, false);
}

} // namespace dj::dbase
