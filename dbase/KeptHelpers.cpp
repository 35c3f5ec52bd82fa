/*
 * Lends one thread a pool of helper threads that wait on m_wake for turns at the work. start()
 * publishes the work with a number of turns, each helper in serve() takes one and runs it outside
 * the lock, and finish() or release() withdraws the turns not yet taken. The counters, the flags
 * and m_work are shared under m_mutex.
 */
#include "dbase/KeptHelpers.h"

#include "core/sched.h"
#include "dbase/ThreadHeap.h"

#include <QThread>
#include <algorithm>

namespace dj::dbase {

namespace {

thread_local KeptHelpers* t_current = nullptr;

// What a kept helper's heap grows to ahead: the rows of a batch a helper prepares and their
// texts stay well below it.
constexpr size_t kHelperHeapBytes = size_t(1) << 20;

} // namespace

KeptHelpers::KeptHelpers()
    : m_previous(t_current)
{
    t_current = this;
}

KeptHelpers::~KeptHelpers()
{
    t_current = m_previous;
    {
        QMutexLocker lock(&m_mutex);
        m_quit = true;
        m_untaken = 0;
        m_wake.wakeAll();
    }
    // The lock is already released here, because a helper must take m_mutex to see m_quit and
    // return.
    for (const auto& thread : std::as_const(m_threads))
        thread->wait();
}

KeptHelpers* KeptHelpers::available()
{
    KeptHelpers* helpers = t_current;
    if (!helpers)
        return nullptr;
    QMutexLocker lock(&helpers->m_mutex);
    return helpers->m_busy ? nullptr : helpers;
}

size_t KeptHelpers::mostHelpers()
{
    return size_t(std::clamp(QThread::idealThreadCount(), 1, 8));
}

void KeptHelpers::startAhead(size_t count)
{
    QMutexLocker lock(&m_mutex);
    startThreadsLocked(count);
}

void KeptHelpers::startThreadsLocked(size_t count)
{
    while (size_t(m_threads.size()) < count) {
        m_threads.append(std::shared_ptr<QThread>(QThread::create([this] { serve(); })));
        quvara::sched::startThread(m_threads.last().get());
    }
}

void KeptHelpers::start(size_t count, std::function<void()> work)
{
    QMutexLocker lock(&m_mutex);
    m_busy = true;
    m_work = std::move(work);
    m_untaken = count;
    startThreadsLocked(count);
    m_wake.wakeAll();
}

void KeptHelpers::finish()
{
    QMutexLocker lock(&m_mutex);
    m_untaken = 0;
    // m_running also counts helpers still busy with work that release() left behind, so this waits
    // for those too.
    while (m_running > 0)
        m_done.wait(&m_mutex);
    m_work = nullptr;
    m_busy = false;
}

void KeptHelpers::release()
{
    QMutexLocker lock(&m_mutex);
    m_untaken = 0;
    m_work = nullptr;
    m_busy = false;
}

void KeptHelpers::serve()
{
    reserveThreadHeap(kHelperHeapBytes);
    QMutexLocker lock(&m_mutex);
    for (;;) {
        while (!m_quit && m_untaken == 0)
            m_wake.wait(&m_mutex);
        if (m_quit)
            return;
        --m_untaken;
        ++m_running;
        // The copy keeps the work and what it captured alive while it runs unlocked: release() or
        // a later start() may replace m_work meanwhile.
        const std::function<void()> work = m_work;
        lock.unlock();
        work();
        lock.relock();
        if (--m_running == 0)
            m_done.wakeAll();
    }
}

} // namespace dj::dbase
