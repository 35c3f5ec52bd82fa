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
