/*
 * Answers requests to list a folder, the demos, the library or a playlist, and hands the tracks to
 * the table through signals. init() posts a request into a single slot guarded by m_mutex; run()
 * waits on that slot, takes the request and lets dispatch() choose the listing by category. Folder
 * and demo listings end in filterDir(), which matches files on disk against the database's track
 * map, shows the result, then passes new or changed files on for processing. The destructor ends
 * the loop and waits for it.
 */
#include "dbase/ScanTracksFolderWorker.h"

#include "core/paths.h"
#include "core/sched.h"
#include "dbase/FPlaylistDatabase.h"
#include "platform/system/VolumeProvider.h"

#include <QFileInfo>

namespace dj::dbase {

ThreadPool ScanTracksFolderWorker::m_threadPool(10);

namespace {

bool hasPackSuffix(const QFileInfo& entry)
{
    // suffix() is the part after the last dot, so "set.01.DJZ" gives "DJZ" and counts as a pack.
    const QString suffix = entry.suffix();
    return suffix.compare(u"djz", Qt::CaseInsensitive) == 0 || suffix.compare(u"djs", Qt::CaseInsensitive) == 0;
}

// The music files and folders of a folder, by name ignoring case.
QFileInfoList musicEntries(const QString& folder)
{
    // Lists one level only: files inside subfolders are not found.
    QDir dir(folder);
    dir.setNameFilters(FPlaylistDatabase::getInstance()->GetMusicTypeFileList());
    return dir.entryInfoList();
}

} // namespace

ScanTracksFolderWorker::ScanTracksFolderWorker()
{
    // updateTracksTable carries a TrackList out of the worker thread; a queued connection can
    // deliver it only if the type is known to the meta-object system.
    qRegisterMetaType<TrackList>("TrackList");
}

ScanTracksFolderWorker::~ScanTracksFolderWorker()
{
    // Set before the wake-up, so that the woken loop sees it and leaves instead of waiting again.
    m_quit = true;
    {
        QMutexLocker lock(&m_mutex);
        emit hideWheel();
        m_stop = true;
        m_wake.wakeAll();
    }
    // A worker still waiting for a slot never starts.
    m_threadPool.removeWaiting(this);
    wait();
}

void ScanTracksFolderWorker::init(int category, const QString& folder, const QString& path, const QByteArray& catalogue)
{
    QMutexLocker lock(&m_mutex);
    Request request;
    request.category = category;
    // QDir turns an empty path into the current directory, so whether a folder was given shows
    // only in the text kept beside it.
    request.folder = QDir(folder);
    request.folderText = folder;
    request.pathText = path;
    request.catalogue = catalogue;
    if (request.pending())
        emit showWheel();
    // There is no queue: a request not yet taken is replaced, and the last one posted wins.
    m_request = request;
    m_wake.wakeAll();
}

void ScanTracksFolderWorker::StartThreadQueued()
{
    m_threadPool.startThread(this);
}

void ScanTracksFolderWorker::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    {
        QMutexLocker lock(&m_mutex);
        m_stop = false;
    }
    while (!m_quit) {
        Request taken;
        {
            QMutexLocker lock(&m_mutex);
            if (!m_request.pending()) {
                // A request or the end wakes it; the end is looked at under the lock its
                // waker takes, so it cannot slip in between.
                if (!m_quit)
                    m_wake.wait(&m_mutex);
                // Every wake-up goes back to check both m_quit and the slot, so a wake-up without
                // a request does no harm.
                continue;
            }
            // Works on a copy so that the lock is free during the listing and init() can post the
            // next request meanwhile.
            taken = m_request;
            m_request.folderText.clear();
            m_request.pathText.clear();
        }
        dispatch(taken);
    }
    m_threadPool.threadEnded(this);
}

void ScanTracksFolderWorker::dispatch(const Request& request)
{
    switch (request.category) {
    case kFolder:
    case kFolderAlias:
        // The alias is passed on as kFolder, so filterDir() never sees it.
        filterDir(request.folder, kFolder, request.catalogue);
        break;
    case kDemoSongs:
    case kDemoPacks:
    case kAllDemos:
    case kAvailableDemos:
    case kDownloadedDemos: {
        {
            QMutexLocker lock(&m_mutex);
            m_lastDemoRequest = request;
        }
        filterDir(request.folder, request.category, request.catalogue);
        break;
    }
    case kAllSongs: {
        // Every track of the library, from its track map.
        QList<TrackPtr> tracks;
        int total = 0;
        FPlaylistDatabase::getInstance()->getAllSongsTracks(tracks, total);
        emit updateTracksTable(tracks, QStringLiteral("All Songs"));
        break;
    }
    case kPlaylistFolder:
        LoadFolderPlaylist(request.pathText);
        LoadInternalPlaylist(request.pathText);
        break;
    case kPlaylist:
    case kPlaylistEntries:
    case kSmartPlaylist:
        LoadInternalPlaylist(request.pathText);
        break;
    case kRecordings:
    case kLoopSamples:
        listRecordings(request.category);
        break;
    case kAllSamples:
    case kSamplePacks:
        listSamples(request.category);
        break;
    default:
        // The other fixed lists are listed with the library lists; until then such a request
        // is consumed without a result.
        break;
    }
}

// Repeats the last demo listing in the caller's thread, not through the request slot. After
// kDemoSongs or kDemoPacks it does nothing.
void ScanTracksFolderWorker::reloadDemos()
{
    Request last;
    {
        QMutexLocker lock(&m_mutex);
        last = m_lastDemoRequest;
    }
    if (last.category == kAllDemos || last.category == kAvailableDemos || last.category == kDownloadedDemos)
        filterDir(last.folder, last.category, last.catalogue);
}

// m_stop is looked at only here, so a listing already under way runs to its end.
void ScanTracksFolderWorker::filterDir(const QDir& folder, int category, const QByteArray&)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_stop)
            return;
    }
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    const QString downloaded = dj::get_demo_directory(true);
    QFileInfoList entries = musicEntries(folder.absolutePath());
    if (category == kDemoSongs || category == kDemoPacks || category == kAllDemos)
        entries += musicEntries(downloaded);
    emit notifyLoadingMessage(folder.absolutePath());

    // The online demo catalogue has no server in this program: with no catalogue entries
    // "Available Demos" is empty, "Downloaded Demos" too, and "All Demos" lists the files
    // on disk.
    if (category == kAvailableDemos || category == kDownloadedDemos)
        entries.clear();

    TrackList result;
    QList<QString> toRead;
    const quvara::platform::VolumeProvider::Snapshot volumes;
    for (const QFileInfo& entry : std::as_const(entries)) {
        // A folder whose name fits the music filters is listed too, and is dropped here.
        if (entry.isDir())
            continue;
        if (category == kDemoSongs && hasPackSuffix(entry))
            continue;
        if (category == kDemoPacks && !hasPackSuffix(entry))
            continue;
        // The track map is keyed by this form of the path; lookup and insert must use the same
        // one, or a file would get a second track.
        const QString path = dj::toUniversalSeparators(entry.filePath());
        TrackPtr track = db->m_allTracksValue(path);
        if (!track) {
            track = TrackPtr::create(QFileInfo(path), false, false);
            // A new file is shown at once, before its tags have been read.
            result.append(track);
            db->UpdateTracksToSave(track);
            db->m_allTracksInsert(path, track);
            toRead.append(path);
            continue;
        }
        if (!track->m_tagsRead) {
            toRead.append(path);
        } else {
            const QDateTime modified = entry.lastModified();
            QMutexLocker lock(&track->m_mutex);
            // Written only when it moved: a write counts as a change of the library's dates.
            const QDateTime& stored = std::as_const(track->m_dates)[ColFileDate];
            // The difference counts in both directions, so an older copy put back is read again
            // too. msecsTo() gives 0 for an invalid date, which would pass as unchanged without
            // the isValid() test.
            if (std::abs(stored.msecsTo(modified)) > kFileDateToleranceMs || !stored.isValid()) {
                track->m_dates[ColFileDate] = modified;
                toRead.append(path);
            }
        }
        result.append(track);
    }
    emit updateTracksTable(result, dj::toUniversalSeparators(folder.absolutePath()));
    if (!toRead.isEmpty())
        db->ProcessTracks(toRead, false);
}

void ScanTracksFolderWorker::setTrackMediaInfo(const TrackPtr& track, const dj::AudioMediaInfo& entry)
{
    track->setTag(ColTitle, entry.title);
    track->setTag(ColArtist, entry.artist);
    track->setTag(ColAlbum, entry.album);
    // A tempo of 0 means none is given and leaves the tag alone. Six significant digits without
    // trailing zeros: 128.0 becomes "128", 174.1234 becomes "174.123".
    if (entry.bpm != 0.0f)
        track->setTag(ColBpm, QString::number(double(entry.bpm), 'g', 6));
    track->setStores({{QStringLiteral("Quvara"), QVariant(entry.source)}});
}

bool ScanTracksFolderWorker::isRecentDemoId(const QString& id, const QDateTime& nowUtc)
{
    // Ids start with a yyMMdd date, compared as a number. If now is 5 March 2024, the threshold is
    // 240227: "240301x" is recent, "240226x" is not. A later date than now also counts as recent.
    const int threshold = nowUtc.addDays(-7).toString(QStringLiteral("yyMMdd")).toInt();
    bool ok = false;
    const int date = id.left(6).toInt(&ok);
    return ok && date >= threshold;
}

} // namespace dj::dbase
