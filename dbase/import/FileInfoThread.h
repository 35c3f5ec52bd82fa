#pragma once

// The library's reader of file information: takes track paths in a queue, reads each
// file's tags and stream properties through the installed tag reader, makes a fresh track
// record per path and hands the records back in batches. The files are read side by side on
// a few lanes, each taking the next path as it finishes one; the records still go back in
// reading order.
#include "dbase/Track.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

namespace dj::dbase {

class FileInfoThread : public QThread
{
    Q_OBJECT

public:
    // Records go back in batches of this many, sooner when urgent and at the end.
    static constexpr int kBatchSize = 11;
    // Most lanes a run reads on (this thread included); fewer on a machine with fewer cores.
    static constexpr int kMaxLanes = 8;
    // A run whose queue ran dry waits this long for more paths before it ends.
    static constexpr int kLingerMs = 50;
    // What each lane's heap grows to before its first read: a run's records and their texts
    // took 1.4-1.8 MB a lane in a 10,000-file import.
    static constexpr size_t kLaneHeapBytes = size_t(2) << 20;

    FileInfoThread(const QList<QString>& paths, bool coverOnly);
    ~FileInfoThread() override;

    // Hands paths over from any thread. A path already pending is read next instead of
    // being queued again; new paths go to the front in their given order. Never waits for a
    // lane: the request is left for the lanes to apply in turn.
    void UpdateTracksToProcess(const QList<QString>& paths, bool urgent);
    // Ends the run at the next path boundary and waits for it.
    void stop();
    // True while paths wait; the owner starts the thread again when one arrived as it ended.
    bool hasPending() const;

public slots:
    void stop_thread_recieved();

signals:
    void updateTracks(QList<dj::dbase::TrackPtr> tracks, bool coverOnly);
    void updateReadTagsNumber(int pending);

protected:
    void run() override;

private:
    void ProcessTracks();
    // A path taken from the queue, with its place in reading order and whether a request
    // marked it urgent.
    struct Taken
    {
        QString path;
        qint64 order = 0;
        bool urgent = false;
    };
    // Most paths a lane takes at once.
    static constexpr int kPathsPerTake = 8;
    // How often a lingering run's own lane looks for new paths.
    static constexpr int kLingerCheckMs = 2;
    // Appends the next paths in reading order, up to kPathsPerTake in all and none after an
    // urgent one; none when the queue is empty. Called on any lane.
    void takeNext(QList<Taken>* taken);
    // Puts paths taken but not read back at the front of the queue.
    void giveBack(const QList<Taken>& taken);
    // What a lane keeps from one record to the next: the paths it took and has yet to read,
    // and the drive of the last folder, valid while the lane's volume snapshot lives.
    struct LaneCache
    {
        QList<Taken> taken;
        QString folder;
        QString drive;
    };
    // The record of one path; run on any lane, touches no member but the cover flag.
    TrackPtr readRecord(const QString& path, LaneCache& cache) const;
    // Holds a record read on a lane and sends the batches it completes; an urgent record's
    // batch goes at once.
    void finishRecord(const TrackPtr& track, bool urgent);
    int pendingCount();
    qint64 takenCount();
    // A hand-over, applied by the next lane to look at the queue, in order.
    struct Request
    {
        QList<QString> paths;
        bool urgent = false;
        Request* next = nullptr;
    };
    // Applies a request to the queue; the lock is held.
    void applyRequest(const QList<QString>& paths, bool urgent);
    // Applies the requests left while the queue was held, oldest first; the lock is held.
    void applyRequests();
    // Frees requests the lanes applied, on the thread that made them: freeing another
    // thread's memory takes its allocator lock.
    void freeAppliedRequests();
    // Waits until paths are pending (true) or the run ends or stops (false).
    bool waitForPaths();
    // Set when the run's own lane stops reading: the waiting lanes end.
    void setLanesEnding(bool ending);
    void sendFinished();

    std::atomic<bool> m_stop {false};
    mutable QMutex m_mutex;
    // Lanes waiting for paths are woken by new paths, a stop, or the run's end.
    QWaitCondition m_pathsArrived;
    bool m_lanesEnding = false;
    // Newest first; pushed without the lock, taken whole under it.
    std::atomic<Request*> m_requests {nullptr};
    std::atomic<Request*> m_applied {nullptr};
    // The queue's size, kept with the lock held and read without it.
    std::atomic<qsizetype> m_pendingSize {0};
    QSet<QString> m_pendingSet;
    QList<QString> m_pendingList;
    int m_readPosition = 0;
    int m_savedPosition = -1;
    bool m_urgent = false;
    // Paths taken in this run: the next one's place in reading order.
    qint64 m_taken = 0;
    const bool m_coverOnly;
    // Touched by the worker thread only.
    QList<TrackPtr> m_finished;
    // Set once a lingering run has sent what a run's end sends, until it reads more.
    bool m_endSent = false;
};

} // namespace dj::dbase
