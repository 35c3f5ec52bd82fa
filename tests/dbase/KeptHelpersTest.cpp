#include "dbase/KeptHelpers.h"

#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using dj::dbase::KeptHelpers;

// Each piece of work runs once on each helper asked for, the same helpers serve the next
// piece, and finish returns only once the work in progress has ended: the work refers to
// its caller's objects, which go right after.
TEST(KeptHelpersTest, HelpersServeOnePieceAfterAnotherAndFinishWaitsForTheirWork)
{
    EXPECT_EQ(KeptHelpers::available(), nullptr);
    KeptHelpers helpers;
    ASSERT_EQ(KeptHelpers::available(), &helpers);
    QMutex mutex;
    QSet<QThread*> threads;
    for (int piece = 0; piece < 3; ++piece) {
        std::atomic<int> runs {0};
        std::atomic<bool> inProgress {false};
        QSemaphore started;
        helpers.start(3, [&] {
            {
                QMutexLocker lock(&mutex);
                threads.insert(QThread::currentThread());
            }
            inProgress = true;
            started.release();
            QThread::msleep(50);
            ++runs;
            inProgress = false;
        });
        // Busy until finished: a second piece of work does not join the first.
        EXPECT_EQ(KeptHelpers::available(), nullptr);
        ASSERT_TRUE(started.tryAcquire(3, 20000));
        helpers.finish();
        EXPECT_FALSE(inProgress);
        EXPECT_EQ(runs, 3) << "piece " << piece;
        EXPECT_EQ(KeptHelpers::available(), &helpers);
    }
    EXPECT_EQ(threads.size(), 3);
    EXPECT_FALSE(threads.contains(QThread::currentThread()));
}

// A batch leaves a helper still in its work to finish on its own: release does not wait for
// it, new work starts on the other helpers, and the work left running still ends.
TEST(KeptHelpersTest, ReleaseLeavesRunningWorkToEndOnItsOwn)
{
    std::atomic<int> ended {0};
    QSemaphore started;
    QSemaphore go;
    {
        KeptHelpers helpers;
        helpers.start(1, [&] {
            started.release();
            go.acquire();
            ++ended;
        });
        ASSERT_TRUE(started.tryAcquire(1, 20000));
        helpers.release();
        EXPECT_EQ(KeptHelpers::available(), &helpers);
        EXPECT_EQ(ended, 0);
        QSemaphore second;
        helpers.start(2, [&] { second.release(); });
        EXPECT_TRUE(second.tryAcquire(1, 20000)) << "new work waited for the work left running";
        go.release();
    }
    EXPECT_EQ(ended, 1);
}
