#include "dbase/import/RestartWhenPending.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <atomic>
#include <gtest/gtest.h>

using namespace dj::dbase;

namespace {

// A worker whose first run ends with work pending.
class EndingWorker : public QThread
{
public:
    bool hasPending() const { return m_pending.load(); }
    std::atomic<bool> m_pending {true};
    std::atomic<int> runs {0};

protected:
    void run() override
    {
        if (++runs > 1)
            m_pending = false;
    }
};

} // namespace

TEST(RestartWhenPendingTest, AWorkerStillOnItsWayOutIsStartedAgainWithoutTheGuiThreadWaitingForIt)
{
    // The worker is held after its finished signal until the GUI thread has run an event
    // posted then: a GUI thread waiting for the worker to exit would never run it.
    QObject context;
    EndingWorker worker;
    restartWhenPending(&worker, &context);
    QSemaphore guiRan;
    std::atomic<bool> heldUntilReleased {false};
    QObject::connect(&worker, &QThread::finished, &worker, [&] {
        if (worker.runs.load() > 1)
            return;
        QMetaObject::invokeMethod(&context, [&] { guiRan.release(); }, Qt::QueuedConnection);
        heldUntilReleased = guiRan.tryAcquire(1, 10000);
    }, Qt::DirectConnection);
    worker.start();
    QDeadlineTimer deadline(30000);
    while (worker.runs.load() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.wait();
    EXPECT_TRUE(heldUntilReleased.load()) << "the GUI thread waited for the ending worker";
    EXPECT_EQ(worker.runs.load(), 2) << "the pending work was never run";
}
