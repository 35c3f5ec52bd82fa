#include "dbase/import/ReadRecordsInbox.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace dj::dbase {

ReadRecordsInbox::ReadRecordsInbox(QObject* parent)
    : QObject(parent)
    , m_later(this)
{
    m_later.setSingleShot(true);
    m_later.setTimerType(Qt::PreciseTimer);
    connect(&m_later, &QTimer::timeout, this, &ReadRecordsInbox::drain);
}

void ReadRecordsInbox::put(const QList<TrackPtr>& records, bool coverOnly)
{
    if (records.isEmpty())
        return;
    std::vector<QList<TrackPtr>> spent;
    QMutexLocker lock(&m_mutex);
    if (!m_groups.empty() && m_groups.back().coverOnly == coverOnly)
        m_groups.back().records += records;
    else
        m_groups.push_back({records, coverOnly});
    wakeLocked();
    spent.swap(m_spent);
    lock.unlock();
    // Freed here, on a lane, once the lock is open (see m_spent).
    spent.clear();
}

void ReadRecordsInbox::putPendingCount(int pending)
{
    QMutexLocker lock(&m_mutex);
    m_count = pending;
    m_countChanged = true;
    wakeLocked();
}

void ReadRecordsInbox::putRunEnded()
{
    QMutexLocker lock(&m_mutex);
    ++m_runsEnded;
    wakeLocked();
}

void ReadRecordsInbox::wakeLocked()
{
    if (m_wakePosted)
        return;
    m_wakePosted = true;
    QMetaObject::invokeMethod(this, &ReadRecordsInbox::drain, Qt::QueuedConnection);
}

void ReadRecordsInbox::drain()
{
    // Woken again right after a turn: the rest of the gap first, while more groups gather.
    if (m_sinceTurn.isValid()) {
        const qint64 gapUs = m_sinceTurn.nsecsElapsed() / 1000;
        if (gapUs < kMinGapUs) {
            m_later.start(int((kMinGapUs - gapUs + 999) / 1000));
            return;
        }
    }
    QElapsedTimer turn;
    turn.start();
    for (;;) {
        // A lane holding the lock may have been taken off its processor (the lanes run at a low
        // priority): the GUI thread comes back in a millisecond rather than wait for it.
        if (!m_mutex.tryLock()) {
            m_later.start(1);
            return;
        }
        QList<TrackPtr> slice;
        bool coverOnly = false;
        bool countChanged = false;
        int count = 0;
        int runsEnded = 0;
        bool more = false;
        {
            std::unique_lock<QMutex> lock(m_mutex, std::adopt_lock);
            if (!m_groups.empty()) {
                Group& front = m_groups.front();
                coverOnly = front.coverOnly;
                if (front.records.size() <= kSliceRecords) {
                    // The slice is this thread's copy; the group's own list, made on a lane, goes
                    // back to the lanes to free.
                    slice = front.records;
                    slice.detach();
                    m_spent.push_back(std::move(front.records));
                    m_groups.pop_front();
                } else {
                    slice = front.records.first(kSliceRecords);
                    front.records.remove(0, kSliceRecords);
                }
            }
            countChanged = std::exchange(m_countChanged, false);
            count = m_count;
            // A run's end goes out after every record it read.
            if (m_groups.empty())
                runsEnded = std::exchange(m_runsEnded, 0);
            more = !m_groups.empty();
            // Cleared under the lock that puts take: a put after this posts a new wake.
            if (!more)
                m_wakePosted = false;
        }
        if (countChanged)
            emit pendingCount(count);
        if (!slice.isEmpty())
            emit records(slice, coverOnly);
        for (int i = 0; i < runsEnded; ++i)
            emit runEnded();
        if (!more) {
            m_sinceTurn.start();
            return;
        }
        if (turn.nsecsElapsed() >= qint64(kBudgetUs) * 1000) {
            // The rest in a later turn, after the events waiting meanwhile.
            QMetaObject::invokeMethod(this, &ReadRecordsInbox::drain, Qt::QueuedConnection);
            return;
        }
    }
}

} // namespace dj::dbase
