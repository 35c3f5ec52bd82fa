/*
 * Runs one loop that sleeps until init or stop sets a flag, copies the request under the mutex,
 * computes without it and emits the matches. The same mutex guards the request, both flags and the
 * compute function.
 */
#include "tools/mix/MatchThread.h"

#include "core/sched.h"
#include "dbase/FPlaylistDatabase.h"

#include <QMutexLocker>

namespace dj {

using namespace dj::dbase;

MatchThread::MatchThread(QObject* parent)
    : QThread(parent)
{
    // Related tracks computed later by the library leave through the same signal.
    connect(FPlaylistDatabase::getInstance(), &FPlaylistDatabase::setRelatedMatchList, this,
        &MatchThread::resultsReady, Qt::DirectConnection);
}

// Stop must come before wait, or the loop would sleep on and wait would never return. A
// computation already running is finished first.
MatchThread::~MatchThread()
{
    stop();
    wait();
}

void MatchThread::init(QString referencePath, int targetEnergy, int count, int location, bool useEnergy, bool showPlayed)
{
    QMutexLocker lock(&m_mutex);
    m_request = {std::move(referencePath), targetEnergy, count, location, useEnergy, showPlayed};
    m_pending = true;
    m_wake.wakeAll();
}

void MatchThread::stop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_wake.wakeAll();
}

bool MatchThread::pendingRequest(Request& out) const
{
    // The last request is copied out even when the result is false.
    QMutexLocker lock(&m_mutex);
    out = m_request;
    return m_pending;
}

void MatchThread::setCompute(Compute compute)
{
    QMutexLocker lock(&m_mutex);
    m_compute = std::move(compute);
}

void MatchThread::run()
{
    quvara::sched::setThreadRole(2);
    for (;;) {
        Request request;
        Compute compute;
        {
            // The flags are tested before sleeping, so a request made during a computation is not
            // missed.
            QMutexLocker lock(&m_mutex);
            // A new request or the stop wakes the loop.
            if (!m_stop && !m_pending)
                m_wake.wait(&m_mutex);
            if (m_stop)
                return;
            if (!m_pending)
                continue;
            request = m_request;
            m_pending = false;
            compute = m_compute;
        }
        // The lock is released by now, so init can replace the request without waiting for this
        // computation.
        QMultiMap<int, QString> matches = compute
            ? compute(request)
            : FPlaylistDatabase::getInstance()->computeMatchList(request.referencePath, request.targetEnergy,
                  request.count, request.location, request.useEnergy, request.showPlayed, {});
        emit resultsReady(matches);
    }
}

} // namespace dj
