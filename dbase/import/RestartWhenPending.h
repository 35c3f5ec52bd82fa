#pragma once

// Restarting a library worker (a QThread with hasPending()) whose run ended while work was
// handed over to it.
#include "core/sched.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace dj::dbase {

// Starts a worker whose run ended with work pending. One still on its way out is looked at
// again shortly: waiting for it would hold the GUI thread on a low-priority thread that may
// wait for a processor (25-50 ms on a busy machine). One started again meanwhile takes the
// work itself.
template<typename Worker> void restartOnceEnded(const QPointer<Worker>& worker, QObject* context)
{
    if (!worker || !worker->hasPending())
        return;
    // Not isRunning(): it is false already while the thread is ending, and start() would then
    // wait for the end. A zero wait tells a thread that is out.
    if (worker->wait(QDeadlineTimer(0))) {
        quvara::sched::startThread(worker, QThread::LowPriority);
        return;
    }
    QTimer::singleShot(1, Qt::PreciseTimer, context, [worker, context] { restartOnceEnded(worker, context); });
}

// Work handed over while a worker's run was ending is done by a new run.
template<typename Worker> void restartWhenPending(Worker* worker, QObject* context)
{
    QObject::connect(worker, &QThread::finished, context,
        [worker = QPointer<Worker>(worker), context] { restartOnceEnded(worker, context); });
}

} // namespace dj::dbase
