/*
 * Checks that a pool of ten slots holds back an eleventh thread until threadEnded() reports a slot
 * free. The threads block on a semaphore, so the test decides when each one ends.
 */
#include "dbase/ThreadPool.h"

#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace dj::dbase;

namespace {

// Runs until released.
class Blocker : public QThread
{
public:
    QSemaphore release;

protected:
    void run() override { release.acquire(); }
};

} // namespace

TEST(ThreadPoolTest, TheEleventhStartWaitsForASlot)
{
    ThreadPool pool(10);
    std::vector<std::unique_ptr<Blocker>> threads;
    for (int i = 0; i < 11; ++i) {
        threads.push_back(std::make_unique<Blocker>());
        pool.startThread(threads.back().get());
    }
    EXPECT_EQ(pool.freeSlots(), 0);
    EXPECT_EQ(pool.waitingCount(), 1);
    EXPECT_FALSE(threads[10]->isRunning());

    threads[0]->release.release();
    threads[0]->wait();
    pool.threadEnded(threads[0].get());
    EXPECT_TRUE(threads[10]->isRunning() || threads[10]->isFinished());
    EXPECT_EQ(pool.freeSlots(), 0);
    EXPECT_EQ(pool.waitingCount(), 0);

    // threads[1] is still blocked: the pool goes by the report, not by the thread's real end. With
    // none waiting, the slot stays free.
    pool.threadEnded(threads[1].get());
    EXPECT_EQ(pool.freeSlots(), 1);
    for (auto& thread : threads) {
        thread->release.release();
        thread->wait();
    }
}
