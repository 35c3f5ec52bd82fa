#include "dbase/import/SaveToDatabaseThread.h"

#include "core/sched.h"
#include "dbase/KeptHelpers.h"
#include "dbase/KeptStatements.h"
#include "dbase/ThreadHeap.h"

#include <QElapsedTimer>
#include <algorithm>
#include <utility>

namespace dj::dbase {

SaveToDatabaseThread::SaveToDatabaseThread(std::unique_ptr<SaveToDatabaseWriter> writer)
    : m_writer(std::move(writer))
{ }

SaveToDatabaseThread::~SaveToDatabaseThread()
{
    {
        QMutexLocker lock(&m_mutex);
        m_progress = nullptr;
        m_context = nullptr;
    }
    m_stop = true;
    wake();
    wait();
    if (m_writer)
        m_writer->closeConnections();
}

void SaveToDatabaseThread::wake()
{
    QMutexLocker lock(&m_mutex);
    m_workArrived.wakeAll();
}

void SaveToDatabaseThread::UpdateTracksList(const TrackPtr& track)
{
    std::vector<SpentQueue> spent;
    QMutexLocker lock(&m_mutex);
    spent.swap(m_spent);
    if (m_queuedTracks.contains(track.get()))
        return;
    arrivingLocked();
    m_tracks.append(track);
    m_queuedTracks.insert(track.get());
    m_workArrived.wakeAll();
    lock.unlock();
}

void SaveToDatabaseThread::UpdateTracksList(const QList<TrackPtr>& tracks)
{
    if (tracks.isEmpty())
        return;
    std::vector<SpentQueue> spent;
    QMutexLocker lock(&m_mutex);
    spent.swap(m_spent);
    arrivingLocked();
    m_tracks.append(tracks);
    for (const TrackPtr& track : tracks)
        m_queuedTracks.insert(track.get());
    m_workArrived.wakeAll();
    // Freed here, once the lock is open (see m_spent).
    lock.unlock();
}

void SaveToDatabaseThread::UpdatePlaylistList(const InternalPlaylistPtr& playlist)
{
    UpdatePlaylistList(QList<InternalPlaylistPtr> {playlist});
}

void SaveToDatabaseThread::UpdatePlaylistList(const QList<InternalPlaylistPtr>& playlists)
{
    if (playlists.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    arrivingLocked();
    for (const InternalPlaylistPtr& playlist : playlists) {
        if (!playlist || m_queuedPlaylists.contains(playlist.get()))
            continue;
        m_queuedPlaylists.insert(playlist.get());
        m_playlists.append(playlist);
    }
    m_workArrived.wakeAll();
}

void SaveToDatabaseThread::UpdateFavFoldersList(const FavoriteFolderStruct& folder)
{
    QMutexLocker lock(&m_mutex);
    arrivingLocked();
    m_favoriteFolders.append(folder);
    m_workArrived.wakeAll();
}

void SaveToDatabaseThread::UpdateFavFoldersList(const QList<FavoriteFolderStruct>& folders)
{
    if (folders.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    arrivingLocked();
    m_favoriteFolders.append(folders);
    m_workArrived.wakeAll();
}

void SaveToDatabaseThread::stop(ProgressProc progress, void* context)
{
    {
        QMutexLocker lock(&m_mutex);
        m_progress = progress;
        m_context = context;
        m_stop = true;
        m_workArrived.wakeAll();
    }
    // Queued records are written even when the library never started the thread.
    if (!isRunning() && !isFinished())
        quvara::sched::startThread(this, QThread::LowPriority);
    wait();
}

bool SaveToDatabaseThread::queuesEmptyLocked() const
{
    return m_tracks.isEmpty() && m_playlists.isEmpty() && m_favoriteFolders.isEmpty();
}

void SaveToDatabaseThread::arrivingLocked()
{
    if (queuesEmptyLocked())
        m_gathering.start();
}

bool SaveToDatabaseThread::gatheringLocked()
{
    // A stop or a large burst is written at once, and so is work that waited the gathering
    // time: a steady stream (an import) fills a transaction long before that, so it never
    // waits, while single edits still share one.
    return !m_stop && m_playlists.isEmpty() && m_tracks.size() < kGatherTracks && m_gathering.isValid()
        && m_gathering.elapsed() < kGatherMs;
}

void SaveToDatabaseThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    // Room for the library connection's page cache and a batch's statements and rows, grown
    // here rather than under an import's first batches (see reserveThreadHeap).
    reserveThreadHeap(kReservedHeapBytes);
    // Made after the role is set: the helpers that prepare each batch inherit it. They start
    // now, while the library opens, rather than under the first batches of an import.
    KeptHelpers helpers;
    helpers.startAhead(KeptHelpers::mostHelpers());
    // The library connection too: its opening took 2-3 ms of an import's first transaction.
    m_writer->openConnections();
    {
        // Statements stay prepared while work streams in, and go once the thread has waited a
        // whole idle wait for nothing.
        // Once they are gone the thread sleeps until work or the stop wakes it.
        KeptStatements statements;
        bool held = true;
        for (;;) {
            bool quiet = false;
            bool ready = false;
            {
                QMutexLocker lock(&m_mutex);
                if (queuesEmptyLocked()) {
                    if (m_stop)
                        break;
                    if (held)
                        quiet = !m_workArrived.wait(&m_mutex, kIdleWaitMs) && queuesEmptyLocked();
                    else
                        m_workArrived.wait(&m_mutex);
                } else if (gatheringLocked()) {
                    m_workArrived.wait(&m_mutex, qMax<qint64>(1, kGatherMs - m_gathering.elapsed()));
                } else {
                    ready = true;
                }
            }
            if (quiet) {
                statements.release();
                held = false;
            }
            if (!ready)
                continue;
            held = true;
            processPlaylists();
            processTracks();
            processFavFolders();
        }
    }
    m_writer->closeConnections();
}

void SaveToDatabaseThread::processPlaylists()
{
    QList<InternalPlaylistPtr> batch;
    {
        QMutexLocker lock(&m_mutex);
        batch.swap(m_playlists);
        m_queuedPlaylists.clear();
    }
    for (const InternalPlaylistPtr& playlist : std::as_const(batch))
        m_writer->writePlaylist(playlist);
}

void SaveToDatabaseThread::processPlaylistsBetweenTracks()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_playlists.isEmpty())
            return;
    }
    processPlaylists();
}

void SaveToDatabaseThread::processTracks()
{
    QList<TrackPtr> batch;
    {
        QMutexLocker lock(&m_mutex);
        batch.swap(m_tracks);
        if (!m_queuedTracks.isEmpty())
            m_spent.push_back({QList<TrackPtr>(), std::exchange(m_queuedTracks, QSet<const Track*>())});
    }
    QList<TrackPtr> chunk;
    bool stopSeen = false;
    ProgressProc progress = nullptr;
    void* context = nullptr;
    qsizetype total = 0;
    qsizetype written = 0;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        if (m_stop) {
            if (!stopSeen) {
                stopSeen = true;
                QMutexLocker lock(&m_mutex);
                progress = m_progress;
                context = m_context;
                total = m_tracks.size() + (batch.size() - i);
            }
            if (!progress)
                break;
            const int percent = int(double(written) / double(total) * 100.0);
            if (!progress(percent, context))
                break;
            ++written;
        }
        TrackPtr& track = batch[i];
        if (!track)
            continue;
        if (track->getIsSample())
            m_writer->saveSample(track->getTag(ColAbsolutePath));
        else if (track->getIsRecording())
            m_writer->saveRecording(track->getTag(ColAbsolutePath));
        // Moved, not copied: the batch lets its records go anyway, and each copy and release
        // counted references on a line the threads that share the record touch too.
        chunk.append(std::move(track));
        if (chunk.size() >= m_chunkLimit) {
            flushTracks(chunk);
            processPlaylistsBetweenTracks();
        }
    }
    flushTracks(chunk);
    // The records are let go here; the list's storage goes back with the set. One still
    // shared with its sender is only let go.
    if (!batch.isEmpty() && batch.isDetached()) {
        batch.clear();
        QMutexLocker lock(&m_mutex);
        m_spent.push_back({std::move(batch), QSet<const Track*>()});
    }
}

void SaveToDatabaseThread::flushTracks(QList<TrackPtr>& chunk)
{
    if (chunk.isEmpty())
        return;
    QElapsedTimer timer;
    timer.start();
    const bool committed = m_writer->writeTracks(chunk);
    const qint64 elapsedMs = timer.elapsed();
    // Keep each transaction short for other writers and for a kill at any moment.
    if (elapsedMs > 0) {
        const double perTrackMs = double(elapsedMs) / double(chunk.size());
        m_chunkLimit = std::clamp(int(kMaxTransactionMs / 2 / perTrackMs), 1, kMaxTransactionTracks);
    } else {
        m_chunkLimit = std::min(m_chunkLimit * 2, kMaxTransactionTracks);
    }
    if (!committed && !m_failing)
        m_writer->reportWriteFailure();
    m_failing = !committed;
    chunk.clear();
}

void SaveToDatabaseThread::processFavFolders()
{
    QList<FavoriteFolderStruct> batch;
    {
        QMutexLocker lock(&m_mutex);
        batch.swap(m_favoriteFolders);
    }
    if (!batch.isEmpty())
        m_writer->writeFavoriteFolders(batch);
}

} // namespace dj::dbase
