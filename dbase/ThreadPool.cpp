/*
 * Shares a fixed number of slots among threads: startThread takes one or queues the thread, and
 * threadEnded hands the ended worker's slot straight to a waiting thread, so m_freeSlots grows
 * only when nobody waits.
 */
#include "dbase/ThreadPool.h"

#include "core/sched.h"

#include <QThread>

namespace dj::dbase {

ThreadPool::ThreadPool(int slotCount)
    : m_freeSlots(slotCount)
{ }

void ThreadPool::startThread(QThread* thread)
{
    QMutexLocker lock(&m_mutex);
    // A thread that already waits is not queued again, or it would be started once per entry.
    if (m_waitingThreads.contains(thread))
        return;
    if (m_freeSlots > 0) {
        --m_freeSlots;
        quvara::sched::startThread(thread, QThread::LowPriority);
        return;
    }
    m_waitingThreads.append(thread);
}

void ThreadPool::threadEnded(QThread*)
{
    QMutexLocker lock(&m_mutex);
    if (m_waitingThreads.isEmpty()) {
        ++m_freeSlots;
        return;
    }
    QThread* next = m_waitingThreads.takeFirst();
    quvara::sched::startThread(next, QThread::LowPriority);
}

void ThreadPool::removeWaiting(QThread* thread)
{
    QMutexLocker lock(&m_mutex);
    m_waitingThreads.removeAll(thread);
}

int ThreadPool::freeSlots() const
{
    QMutexLocker lock(&m_mutex);
    return m_freeSlots;
}

int ThreadPool::waitingCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_waitingThreads.size());
}

} // namespace dj::dbase
