#pragma once

// Limits how many workers of one kind run at once. A start beyond the free slots waits,
// first in first out, until a worker of the same pool reports its end.
#include <QList>
#include <QMutex>

class QThread;

namespace dj::dbase {

class ThreadPool
{
public:
    explicit ThreadPool(int slotCount);
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Starts the thread now when a slot is free, else queues it. Never waits.
    void startThread(QThread* thread);
    // The last step of a worker's run: its slot passes to the oldest waiting thread.
    void threadEnded(QThread* thread);
    // Forgets a thread that still waits (its owner is about to delete it).
    void removeWaiting(QThread* thread);

    int freeSlots() const;
    int waitingCount() const;

private:
    QList<QThread*> m_waitingThreads;
    int m_freeSlots;
    mutable QMutex m_mutex;
};

} // namespace dj::dbase
