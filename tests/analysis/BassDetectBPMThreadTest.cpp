/*
 * Checks the request queue, batch counts and stop and removal handling of the analysis worker,
 * with the analysis itself replaced by a fake pass. Queues, running paths and the batch are static
 * and shared by all workers, so the fixture clears them before and after each test. A worker takes
 * a request from the shared queues, deck requests first, runs the pass function on it and ends its
 * thread when nothing is left. Tests that need two passes to overlap hold a path inside the fake
 * pass, wait on its semaphore and then act from the test thread.
 */
#include "analysis/BassDetectBPMThread.h"

#include "core/MetaTypes.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <QSemaphore>

using dj::audio::BassDetectBPMThread;

namespace {

dj::stAnalyzeTracksPriority entry(const QString& path, dj::enAnalyzePriority priority, int deck = 0)
{
    dj::stAnalyzeTracksPriority e;
    e.path = path;
    e.priority = priority;
    e.deck = deck;
    e.types = {dj::ANALYZE_BEATS};
    return e;
}

QStringList paths(const QList<dj::stAnalyzeTracksPriority>& list)
{
    QStringList out;
    for (const auto& e : list)
        out << e.path;
    return out;
}

// A pass that records what it analyses; paths in `holding` stay in the pass until released
// or until the pass is told to stop.
struct FakePass
{
    QMutex mutex;
    QStringList analysed;
    QStringList endedByRemoval;
    // Read by the workers without the mutex, so it must be filled before any of them starts.
    QSet<QString> holding;
    // Released once for each held path on entry, which lets a test wait until a worker is really
    // inside the pass and not merely started.
    QSemaphore entered;
    std::atomic<bool> release {false};

    // The returned function keeps a pointer to this object, so the FakePass has to outlive the
    // workers. The tests declare it before them, which destroys it after them.
    BassDetectBPMThread::PassFunction function()
    {
        return [this](BassDetectBPMThread& worker, const dj::stAnalyzeTracksPriority& e) {
            {
                QMutexLocker lock(&mutex);
                analysed << e.path;
            }
            if (!holding.contains(e.path))
                return;
            entered.release();
            // Held passes poll once a millisecond. Removal of the path has to make passAborted()
            // true as well, or the loop would go on until release; passRemoved() then tells it
            // apart from a stop.
            while (!release && !worker.passAborted())
                QThread::msleep(1);
            if (worker.passRemoved()) {
                QMutexLocker lock(&mutex);
                endedByRemoval << e.path;
            }
        };
    }
};

class AnalysisQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dj::registerCoreMetaTypes();
        BassDetectBPMThread::deleteStaticParam();
    }
    void TearDown() override { BassDetectBPMThread::deleteStaticParam(); }
};

} // namespace

TEST_F(AnalysisQueueTest, DeckRequestsOvertakeAndNothingIsQueuedTwice)
{
    BassDetectBPMThread worker({entry("/a", dj::ANALYZE_PRIORITY_LOW)});
    worker.UpdateTracksToAnalyze(entry("/b", dj::ANALYZE_PRIORITY_LOW));
    worker.UpdateTracksToAnalyze(entry("/c", dj::ANALYZE_PRIORITY_HIGH));
    // Asking for a queued track with high priority moves it: /a leaves the low queue and joins the
    // high one behind /c.
    worker.UpdateTracksToAnalyze(entry("/a", dj::ANALYZE_PRIORITY_HIGH)); // the deck wants it now
    auto& p = BassDetectBPMThread::params();
    EXPECT_EQ(paths(p.highQueue), QStringList({"/c", "/a"}));
    EXPECT_EQ(paths(p.lowQueue), QStringList({"/b"}));
    // Accepted requests are counted, not waiting paths. The move of /a counts too, giving 4 while
    // three paths are queued; repeated requests below add nothing.
    EXPECT_EQ(worker.queued(), 4);

    // Requests for queued paths change nothing.
    worker.UpdateTracksToAnalyze(entry("/b", dj::ANALYZE_PRIORITY_LOW));
    worker.UpdateTracksToAnalyze(entry("/c", dj::ANALYZE_PRIORITY_LOW));
    worker.UpdateTracksToAnalyze(entry("/c", dj::ANALYZE_PRIORITY_HIGH));
    EXPECT_EQ(paths(p.highQueue), QStringList({"/c", "/a"}));
    EXPECT_EQ(paths(p.lowQueue), QStringList({"/b"}));
    EXPECT_EQ(worker.queued(), 4);
    EXPECT_TRUE(worker.IsAnalyzingFile("/b"));
    EXPECT_FALSE(worker.IsAnalyzingFile("/z"));

    // Withdrawing takes deck requests only.
    worker.removeFile("/b");
    worker.removeFile("/a");
    EXPECT_EQ(paths(p.highQueue), QStringList({"/c"}));
    EXPECT_EQ(paths(p.lowQueue), QStringList({"/b"}));
    EXPECT_EQ(worker.queued(), 3);
}

TEST_F(AnalysisQueueTest, RunsDeckRequestsFirstAndEndsWhenTheQueueIsEmpty)
{
    FakePass pass;
    BassDetectBPMThread worker({entry("/low1", dj::ANALYZE_PRIORITY_LOW)});
    worker.setPassFunction(pass.function());
    worker.UpdateTracksToAnalyze(entry("/high", dj::ANALYZE_PRIORITY_HIGH));
    worker.UpdateTracksToAnalyze(entry("/low2", dj::ANALYZE_PRIORITY_LOW));
    worker.start();
    ASSERT_TRUE(worker.wait(10000));
    EXPECT_EQ(pass.analysed, QStringList({"/high", "/low1", "/low2"}));
    // The counters start over once the queue runs dry: three tracks were analysed, yet current()
    // is 1 and queued() is 0.
    EXPECT_EQ(worker.current(), 1);
    EXPECT_EQ(worker.queued(), 0);
    EXPECT_TRUE(worker.isFinished());

    // The next request starts it again.
    worker.UpdateTracksToAnalyze(entry("/again", dj::ANALYZE_PRIORITY_LOW));
    worker.start();
    ASSERT_TRUE(worker.wait(10000));
    EXPECT_EQ(pass.analysed.last(), "/again");
}

TEST_F(AnalysisQueueTest, TwoWorkersNeverAnalyseOnePathAtOnce)
{
    FakePass pass;
    pass.holding = {"/dup"};
    BassDetectBPMThread first, second;
    first.setPassFunction(pass.function());
    second.setPassFunction(pass.function());
    first.UpdateTracksToAnalyze(entry("/dup", dj::ANALYZE_PRIORITY_LOW));
    first.start();
    // The second request is made only after the first worker is inside the pass, so the two are
    // certain to overlap.
    ASSERT_TRUE(pass.entered.tryAcquire(1, 10000));
    // Queued again while the first worker is on it: the second worker drops it.
    second.UpdateTracksToAnalyze(entry("/dup", dj::ANALYZE_PRIORITY_LOW));
    second.start();
    ASSERT_TRUE(second.wait(10000));
    // Released after the second worker has ended. A single analysis in total shows that the
    // duplicate was discarded and not put back for the first worker to find.
    pass.release = true;
    ASSERT_TRUE(first.wait(10000));
    EXPECT_EQ(pass.analysed, QStringList({"/dup"}));
}

TEST_F(AnalysisQueueTest, RemovingATrackStopsOnlyItsOwnPass)
{
    FakePass pass;
    pass.holding = {"/leaving", "/staying"};
    BassDetectBPMThread first, second;
    first.setPassFunction(pass.function());
    second.setPassFunction(pass.function());
    first.UpdateTracksToAnalyze(entry("/leaving", dj::ANALYZE_PRIORITY_HIGH));
    first.start();
    ASSERT_TRUE(pass.entered.tryAcquire(1, 10000));
    second.UpdateTracksToAnalyze(entry("/staying", dj::ANALYZE_PRIORITY_HIGH));
    second.start();
    ASSERT_TRUE(pass.entered.tryAcquire(1, 10000));

    // The library asks through whichever worker it holds; the pass of that path ends.
    second.removeFile("/leaving");
    ASSERT_TRUE(first.wait(10000));
    EXPECT_EQ(pass.endedByRemoval, QStringList({"/leaving"}));
    EXPECT_FALSE(second.isFinished());
    pass.release = true;
    ASSERT_TRUE(second.wait(10000));
    EXPECT_EQ(pass.endedByRemoval, QStringList({"/leaving"}));
}

TEST_F(AnalysisQueueTest, BatchCountsAndStop)
{
    EXPECT_FALSE(BassDetectBPMThread::isAnalyzing());
    BassDetectBPMThread::setBatch({"/a", "/b"});
    EXPECT_TRUE(BassDetectBPMThread::isAnalyzing());

    // A path outside the batch gets a normal closing message but does not move the count, which
    // stays at 0 of 2.
    const auto outside = BassDetectBPMThread::skipFile("/z");
    EXPECT_EQ(outside.kind, 2);
    EXPECT_EQ(outside.progress, 100.0f);
    EXPECT_EQ(outside.done, 0);
    EXPECT_EQ(outside.total, 2);
    EXPECT_EQ(BassDetectBPMThread::skipFile("/a").done, 1);
    // Done files are kept by path, so skipping /a twice still gives 1.
    EXPECT_EQ(BassDetectBPMThread::skipFile("/a").done, 1);

    // An unfinished batch survives stop, so the stop control stays until the library clears it.
    BassDetectBPMThread worker;
    worker.stop();
    EXPECT_TRUE(BassDetectBPMThread::isAnalyzing());

    dj::AudioAnalyzeData message;
    message.path = "/b";
    // Fills in the counts and also marks the path as done: with /a skipped before, /b makes it 2
    // of 2 and ends the batch. A stop after that clears it.
    worker.updateTracks(message);
    EXPECT_EQ(message.done, 2);
    EXPECT_EQ(message.total, 2);
    EXPECT_FALSE(BassDetectBPMThread::isAnalyzing());
    worker.stop();
    EXPECT_TRUE(BassDetectBPMThread::params().batch.isEmpty());

    // Without a batch the worker's own counts are reported.
    worker.UpdateTracksToAnalyze(entry("/c", dj::ANALYZE_PRIORITY_LOW));
    dj::AudioAnalyzeData own;
    worker.updateTracks(own);
    EXPECT_EQ(own.done, worker.current());
    EXPECT_EQ(own.total, 1);
}

TEST_F(AnalysisQueueTest, ErrorMessageTravelsThroughAConnectionByName)
{
    BassDetectBPMThread worker, relay;
    QSignalSpy spy(&relay, SIGNAL(analyze_message(AUDIOEnum,int,QVariant)));
    ASSERT_TRUE(spy.isValid());
    ASSERT_TRUE(QObject::connect(&worker, SIGNAL(analyze_message(AUDIOEnum,int,QVariant)), &relay,
        SIGNAL(analyze_message(AUDIOEnum,int,QVariant)), Qt::QueuedConnection));
    BassDetectBPMThread::setBatch({"/bad.mp3"});
    // The deck number 2 in the request comes out as the integer argument of the signal.
    worker.sendErrorMessage(entry("/bad.mp3", dj::ANALYZE_PRIORITY_LOW, 2));
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.at(0).at(0).value<dj::AUDIOEnum>(), dj::AUDIO_ANALYZE_MESSAGE);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 2);
    const auto message = spy.at(0).at(2).value<dj::AudioAnalyzeData>();
    EXPECT_EQ(message.kind, 3);
    EXPECT_EQ(message.error.code, 4);
    EXPECT_EQ(message.error.priority, 50);
    EXPECT_EQ(message.error.text, "Error analyzing /bad.mp3 ...");
    EXPECT_EQ(message.types, QSet<dj::AnalyzeType>({dj::ANALYZE_BEATS}));
    // A failed file counts as done in its batch.
    EXPECT_FALSE(BassDetectBPMThread::isAnalyzing());
}
