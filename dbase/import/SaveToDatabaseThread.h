#pragma once

// The one background writer of the library: whoever changes a track, a playlist record or
// a favourite folder in memory drops it here and returns; this thread writes the queues in
// batches on its own connection and, at shutdown, drains them while reporting progress.
#include "dbase/FavoriteFolderStruct.h"
#include "dbase/InternalPlaylist.h"
#include "dbase/Track.h"

#include <QList>
#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <memory>
#include <vector>

namespace dj::dbase {

// Where the save thread's writes go. Calls come on the save thread.
class SaveToDatabaseWriter
{
public:
    virtual ~SaveToDatabaseWriter() = default;
    // Writes the tracks in one transaction; false when it did not commit.
    virtual bool writeTracks(const QList<TrackPtr>& tracks) = 0;
    virtual void saveSample(const QString& absolutePath) = 0;
    virtual void saveRecording(const QString& absolutePath) = 0;
    virtual void writePlaylist(const InternalPlaylistPtr& playlist) = 0;
    virtual void writeFavoriteFolders(const QList<FavoriteFolderStruct>& folders) = 0;
    // The first failed write after a good one; the user hears of it once.
    virtual void reportWriteFailure() = 0;
    // The thread's own connections, closed when its run ends.
    virtual void closeConnections() = 0;
    // Called once as the thread starts, before any work: opens what the first write would
    // open, so the first batch does not wait for it.
    virtual void openConnections() { }
};

// The production writer: the library database singleton.
std::unique_ptr<SaveToDatabaseWriter> makeDatabaseSaveWriter();

class SaveToDatabaseThread : public QThread
{
    Q_OBJECT

public:
    using ProgressProc = bool (*)(int, void*);

    explicit SaveToDatabaseThread(std::unique_ptr<SaveToDatabaseWriter> writer = makeDatabaseSaveWriter());
    ~SaveToDatabaseThread() override;

    void UpdateTracksList(const TrackPtr& track);
    void UpdateTracksList(const QList<TrackPtr>& tracks);
    void UpdatePlaylistList(const InternalPlaylistPtr& playlist);
    void UpdatePlaylistList(const QList<InternalPlaylistPtr>& playlists);
    void UpdateFavFoldersList(const FavoriteFolderStruct& folder);
    void UpdateFavFoldersList(const QList<FavoriteFolderStruct>& folders);

    // Writes everything queued and ends. progress is called before each queued track with
    // the share written so far; a null progress or a false answer abandons the tracks left.
    // A thread that was never started is started for the drain.
    void stop(ProgressProc progress, void* context);

    // Longest track transaction: time bound and count bound.
    static constexpr int kMaxTransactionMs = 250;
    static constexpr int kMaxTransactionTracks = 1000;
    // Upper bound of an idle wait; new work or a stop wakes the thread at once.
    static constexpr int kIdleWaitMs = 100;
    // Tracks that arrive in a burst (a folder walk queues its records one by one) are gathered
    // this long from the first item, then written in one transaction rather than one each.
    // Playlist records are a person's edits and are written at once.
    static constexpr int kGatherMs = 50;
    // Unless this many tracks wait: they fill a transaction well, and an import streaming its
    // records in would otherwise wait out the gathering time.
    static constexpr int kGatherTracks = 100;
    // What the thread's heap grows to before any work: SQLite's page cache for the library
    // (2 MB by default) and a batch's statements and rows.
    static constexpr size_t kReservedHeapBytes = size_t(4) << 20;

protected:
    void run() override;

private:
    void processPlaylists();
    // Playlists queued while tracks are written go between two track transactions, so an
    // edit waits for one transaction at most, not for a whole import's backlog.
    void processPlaylistsBetweenTracks();
    void processTracks();
    void processFavFolders();
    // Writes a chunk in one transaction and adapts the chunk size to the time bound.
    void flushTracks(QList<TrackPtr>& chunk);
    bool queuesEmptyLocked() const;
    // Called with m_mutex held before work is queued: the first item starts the gathering.
    void arrivingLocked();
    // True while waiting work is still being gathered: the caller waits, holding m_mutex.
    bool gatheringLocked();
    void wake();

    std::unique_ptr<SaveToDatabaseWriter> m_writer;
    std::atomic<bool> m_stop {false};
    mutable QMutex m_mutex;
    QWaitCondition m_workArrived;
    QList<TrackPtr> m_tracks;
    // The record objects in m_tracks, so a single enqueue tests membership at once.
    QSet<const Track*> m_queuedTracks;
    QList<InternalPlaylistPtr> m_playlists;
    // The record objects in m_playlists: each is written as it stands when its turn comes, so
    // one queued many times (the hidden list, once per track an edit adds) is written once.
    QSet<const InternalPlaylist*> m_queuedPlaylists;
    QList<FavoriteFolderStruct> m_favoriteFolders;
    // The track queue's containers once taken, freed by the next thread to queue tracks:
    // they were made there, and freeing them here takes that thread's allocator lock, which
    // this low-priority thread could then hold off its processor while the GUI thread waits.
    struct SpentQueue
    {
        QList<TrackPtr> tracks;
        QSet<const Track*> queued;
    };
    std::vector<SpentQueue> m_spent;
    ProgressProc m_progress = nullptr;
    void* m_context = nullptr;
    // Since the first waiting item came; guarded by m_mutex.
    QElapsedTimer m_gathering;
    // Touched by the save thread only.
    int m_chunkLimit = 200;
    bool m_failing = false;
};

} // namespace dj::dbase
