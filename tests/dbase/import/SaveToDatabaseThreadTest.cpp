/*
 * Runs SaveToDatabaseThread against a writer that logs each call instead of touching a database.
 * The tests queue tracks, playlists and folders, before or after starting the thread, then stop it
 * and compare the log with what was queued. The log is shared between test and writer, and its
 * mutex guards the entries that the worker adds. How the thread is stopped matters: a progress
 * callback lets the remaining tracks be written for as long as it answers true, while a null one
 * abandons them.
 */
#include "dbase/import/SaveToDatabaseThread.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace dj::dbase;

namespace {

// Records what the save thread writes, in order.
class RecordingWriter : public SaveToDatabaseWriter
{
public:
    // Owned jointly by the test and the writer, so it can still be read when the thread has
    // finished with its writer.
    struct Log
    {
        QMutex mutex;
        QStringList writes;
        int failures = 0;
        int transactions = 0;
        int largest = 0;
        bool failCommits = false;
        bool closed = false;
        int opened = 0;
        // What had been written when the connections were opened.
        qsizetype writtenAtOpen = -1;
        // Called before each track transaction, outside the mutex: a test holds one there.
        std::function<void()> beforeTracks;
    };
    explicit RecordingWriter(std::shared_ptr<Log> log)
        : m_log(std::move(log))
    { }
    bool writeTracks(const QList<TrackPtr>& tracks) override
    {
        // Runs before the mutex is taken, so a test that blocks the worker here can still lock the
        // log.
        if (m_log->beforeTracks)
            m_log->beforeTracks();
        QMutexLocker lock(&m_log->mutex);
        ++m_log->transactions;
        m_log->largest = std::max(m_log->largest, int(tracks.size()));
        for (const TrackPtr& track : tracks)
            m_log->writes << "track " + track->getTag(ColFileName);
        // The tracks are logged even when the commit is reported as failed, so a test can wait for
        // a failing write by counting entries.
        return !m_log->failCommits;
    }
    void saveSample(const QString& path) override { add("sample " + QFileInfo(path).fileName()); }
    void saveRecording(const QString& path) override { add("recording " + QFileInfo(path).fileName()); }
    void writePlaylist(const InternalPlaylistPtr& playlist) override { add("playlist " + playlist->getName()); }
    void writeFavoriteFolders(const QList<FavoriteFolderStruct>& folders) override
    {
        add(QString("folders %1").arg(folders.size()));
    }
    void reportWriteFailure() override
    {
        QMutexLocker lock(&m_log->mutex);
        // Counts the reports, not the failed transactions; the thread is expected to make one for
        // a whole run of failures.
        ++m_log->failures;
    }
    void closeConnections() override
    {
        QMutexLocker lock(&m_log->mutex);
        m_log->closed = true;
    }
    void openConnections() override
    {
        QMutexLocker lock(&m_log->mutex);
        ++m_log->opened;
        m_log->writtenAtOpen = m_log->writes.size();
    }

private:
    // Takes the mutex itself, and QMutex is not recursive, so it must not be called with the lock
    // held. writeTracks therefore appends to the list directly.
    void add(const QString& text)
    {
        QMutexLocker lock(&m_log->mutex);
        m_log->writes << text;
    }
    std::shared_ptr<Log> m_log;
};

// Each call makes a new record object, even for a name used before. Whether a queued track counts
// as a repeat depends on that object, not on its path.
TrackPtr track(const QString& name)
{
    auto record = TrackPtr::create(false);
    record->setTag(ColFileName, name);
    record->setTag(ColAbsolutePath, "/music/" + name);
    return record;
}

struct Progress
{
    QList<int> seen;
    // The number of the call, counted from 1, that is answered with false. At -1 no call matches
    // and the stop writes everything.
    int answerFalseAt = -1;
};

bool recordProgress(int percent, void* context)
{
    auto* progress = static_cast<Progress*>(context);
    // Appended before the comparison, so the first call sees a size of 1 and answerFalseAt = 1
    // refuses at once.
    progress->seen << percent;
    return progress->answerFalseAt != int(progress->seen.size());
}

} // namespace

TEST(SaveToDatabaseThreadTest, WritesPlaylistsThenTracksThenFoldersOncePerRecord)
{
    auto log = std::make_shared<RecordingWriter::Log>();
    SaveToDatabaseThread thread(std::make_unique<RecordingWriter>(log));
    const TrackPtr a = track("a.mp3");
    const TrackPtr sample = track("s.wav");
    sample->SetIsSample(true);
    // Queued in nearly the reverse of the expected order, so the result shows the thread's own
    // order and not that of the calls.
    thread.UpdateFavFoldersList(FavoriteFolderStruct {1, 0, "/music", "music"});
    thread.UpdateTracksList(a);
    thread.UpdateTracksList(a); // the same record object is written once
    thread.UpdateTracksList(track("a.mp3")); // another record of the same file is written too
    thread.UpdateTracksList(QList<TrackPtr> {sample, sample}); // a list is taken as it is
    thread.UpdatePlaylistList(InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Set", QString()));
    Progress progress;
    // The thread was never started: stopping it has to write what is queued all the same.
    thread.stop(&recordProgress, &progress);
    // Samples are recorded before the transaction that writes their tracks.
    const QStringList expected {"playlist Set", "sample s.wav", "sample s.wav", "track a.mp3", "track a.mp3",
        "track s.wav", "track s.wav", "folders 1"};
    EXPECT_EQ(log->writes, expected);
    // Opened once, before the first write (work queued before the thread starts included).
    EXPECT_EQ(log->opened, 1);
    EXPECT_EQ(log->writtenAtOpen, 0);
    EXPECT_TRUE(log->closed);
}

TEST(SaveToDatabaseThreadTest, ARecordQueuedAgainAfterItsWriteIsWrittenAgain)
{
    // Each batch taken leaves the queue's record set behind with it: a record changed again
    // after its write is queued anew rather than taken for one still waiting.
    auto log = std::make_shared<RecordingWriter::Log>();
    SaveToDatabaseThread thread(std::make_unique<RecordingWriter>(log));
    // Copies the list under the lock, because the worker may be appending to it at the same time.
    const auto writes = [&] {
        QMutexLocker lock(&log->mutex);
        return log->writes;
    };
    thread.start();
    const TrackPtr a = track("a.mp3");
    thread.UpdateTracksList(a);
    // The first write has to be in the log before the record is queued again; otherwise the second
    // call could meet the first still waiting and be merged with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes().size() == 1; }, 30000));
    thread.UpdateTracksList(a);
    Progress progress;
    thread.stop(&recordProgress, &progress);
    EXPECT_EQ(writes(), (QStringList {"track a.mp3", "track a.mp3"}));
}

TEST(SaveToDatabaseThreadTest, StopReportsProgressBeforeEachTrackAndMayAbandonThem)
{
    {
        auto log = std::make_shared<RecordingWriter::Log>();
        SaveToDatabaseThread thread(std::make_unique<RecordingWriter>(log));
        for (const char* name : {"1.mp3", "2.mp3", "3.mp3"})
            thread.UpdateTracksList(track(name));
        Progress progress;
        thread.stop(&recordProgress, &progress);
        // The share of tracks already written, in whole percent: 0, 100 / 3 = 33 and 200 / 3 = 66.
        // It is reported before each track, so 100 does not appear.
        EXPECT_EQ(progress.seen, (QList<int> {0, 33, 66}));
        EXPECT_EQ(log->writes.size(), 3);
    }
    {
        auto log = std::make_shared<RecordingWriter::Log>();
        SaveToDatabaseThread thread(std::make_unique<RecordingWriter>(log));
        for (const char* name : {"1.mp3", "2.mp3", "3.mp3"})
            thread.UpdateTracksList(track(name));
        thread.UpdatePlaylistList(InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Kept", QString()));
        Progress progress;
        progress.answerFalseAt = 1;
        thread.stop(&recordProgress, &progress);
        // Refusing at the first call drops all three tracks, but the playlist is written
        // regardless.
        EXPECT_EQ(log->writes, QStringList {"playlist Kept"});
    }
    {
        auto log = std::make_shared<RecordingWriter::Log>();
        SaveToDatabaseThread thread(std::make_unique<RecordingWriter>(log));
        thread.UpdateTracksList(track("1.mp3"));
        thread.stop(nullptr, nullptr); // no progress: the tracks are abandoned
        EXPECT_TRUE(log->writes.isEmpty());
    }
}

TEST(SaveToDatabaseThreadTest, AnIdleThreadStopsPromptlyAndReportsAFailingEpisodeOnce)
{
    auto log = std::make_shared<RecordingWriter::Log>();
    SaveToDatabaseThread thread(std::make_unique<RecordingWriter>(log));
    thread.start();
    log->failCommits = true;
    // Waiting for each write before queuing the next track gives three failed transactions in a
    // row instead of one shared by all. Each wait gives up after about a second.
    for (int i = 0; i < 3; ++i) {
        thread.UpdateTracksList(track(QString("%1.mp3").arg(i)));
        for (int wait = 0; wait < 200 && log->writes.size() <= i; ++wait)
            QThread::msleep(5);
    }
    log->failCommits = false;
    // A commit that succeeds ends the first failing episode, so the failure after it counts as a
    // new one.
    thread.UpdateTracksList(track("ok.mp3"));
    for (int wait = 0; wait < 200 && log->writes.size() < 4; ++wait)
        QThread::msleep(5);
    log->failCommits = true;
    thread.UpdateTracksList(track("again.mp3"));
    for (int wait = 0; wait < 200 && log->writes.size() < 5; ++wait)
        QThread::msleep(5);
    EXPECT_EQ(log->writes.size(), 5);
    EXPECT_EQ(log->failures, 2); // one per failing episode

    // Gives the worker time to go back to waiting, so that the stop is measured on an idle thread.
    QThread::msleep(30);
    QElapsedTimer timer;
    timer.start();
    thread.stop(nullptr, nullptr);
    EXPECT_LT(timer.elapsed(), 100) << "stopped after " << timer.elapsed() << " ms";
}

TEST(SaveToDatabaseThreadTest, ALargeQueueIsWrittenInBoundedTransactions)
{
    auto log = std::make_shared<RecordingWriter::Log>();
    SaveToDatabaseThread thread(std::make_unique<RecordingWriter>(log));
    QList<TrackPtr> tracks;
    for (int i = 0; i < 2500; ++i)
        tracks << track(QString("%1.mp3").arg(i));
    thread.UpdateTracksList(tracks);
    Progress progress;
    thread.start();
    // The stop may come before the worker has taken anything. The callback answers true
    // throughout, so all 2500 tracks are still written.
    thread.stop(&recordProgress, &progress);
    EXPECT_EQ(log->writes.size(), 2500);
    EXPECT_LE(log->largest, SaveToDatabaseThread::kMaxTransactionTracks);
    EXPECT_GE(log->transactions, 3);
}

TEST(SaveToDatabaseThreadTest, RecordsQueuedOneByOneInABurstShareATransaction)
{
    auto log = std::make_shared<RecordingWriter::Log>();
    SaveToDatabaseThread thread(std::make_unique<RecordingWriter>(log));
    thread.start();
    // A folder walk queues its records one at a time; each must not cost a transaction.
    constexpr int kRecords = 300;
    for (int i = 0; i < kRecords; ++i)
        thread.UpdateTracksList(track(QString("%1.mp3").arg(i)));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        QMutexLocker lock(&log->mutex);
        if (log->writes.size() == kRecords)
            break;
        // Released before sleeping; holding it would keep the worker from logging the very writes
        // being waited for.
        lock.unlock();
        QThread::msleep(5);
    }
    // Stopping without progress abandons waiting tracks, so a full count can only come from writes
    // made before the stop.
    thread.stop(nullptr, nullptr);
    EXPECT_EQ(log->writes.size(), kRecords) << "written without a stop";
    EXPECT_LE(log->transactions, 5) << "transactions for " << kRecords << " records queued in a burst";
}

// A person's playlist edit made while a long backlog of tracks is written (an import, an
// analysis) is committed after the transaction under way, not after the whole backlog, and a
// list queued again and again before its turn (the hidden list, once per added track) is
// written once.
TEST(SaveToDatabaseThreadTest, APlaylistEditWaitsForOneTrackTransactionNotTheBacklog)
{
    auto log = std::make_shared<RecordingWriter::Log>();
    // Declared before the thread, and so destroyed after it, because the hook uses them by
    // reference on the worker.
    QSemaphore inside;
    QSemaphore release;
    std::atomic<bool> held {false};
    log->beforeTracks = [&] {
        // exchange() returns false to the first caller alone, so only the first transaction is
        // held and the later ones pass straight through.
        if (!held.exchange(true)) {
            inside.release();
            release.acquire();
        }
    };
    SaveToDatabaseThread thread(std::make_unique<RecordingWriter>(log));
    QList<TrackPtr> backlog;
    for (int i = 0; i < 2500; ++i)
        backlog << track(QString("%1.mp3").arg(i));
    thread.UpdateTracksList(backlog);
    thread.start();
    // From here the worker stands inside its first track transaction, and whatever is queued next
    // arrives while the backlog is being written.
    ASSERT_TRUE(inside.tryAcquire(1, 30000)) << "no track transaction began";

    const auto hidden = InternalPlaylistPtr::create(PLAYLIST_TYPE_UNANALYZED, "#", "Hidden", QString());
    thread.UpdatePlaylistList(InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Set", QString()));
    for (int i = 0; i < 3; ++i)
        thread.UpdatePlaylistList(hidden);
    release.release();
    Progress progress;
    thread.stop(&recordProgress, &progress);

    const QStringList writes = log->writes;
    const qsizetype set = writes.indexOf("playlist Set");
    ASSERT_GE(set, 0) << "the new playlist was never written";
    // Only the transaction that was held may come first. If it wrote n tracks, the playlist stands
    // at index n, which is at most the transaction limit.
    EXPECT_LE(set, SaveToDatabaseThread::kMaxTransactionTracks)
        << "the new playlist was written after " << set << " of " << backlog.size() << " tracks";
    EXPECT_EQ(writes.indexOf("playlist Hidden"), set + 1);
    EXPECT_EQ(writes.count("playlist Hidden"), 1);
    // All 2500 tracks and two playlists: moving the edits forward loses nothing from the backlog.
    EXPECT_EQ(writes.size(), backlog.size() + 2);
}
