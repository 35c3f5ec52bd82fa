/*
 * Lists folders on a worker thread: callers queue requests under a mutex, run() takes the newest,
 * reads the folder with the mutex released and emits the result as a shared pointer. The queue,
 * the set of waiting paths and the stop flag share that mutex, and one wait condition announces
 * both new work and the stop.
 */
#include "dbase/DirThread.h"

#include "core/sched.h"

namespace dj::dbase {

namespace {

bool isDrivesRequest(const QString& path)
{
    return path == u"Drives" || path == u"Drives2";
}

} // namespace

DirThread::DirThread()
{
    qRegisterMetaType<BrowserTreeInfoPtr>("BrowserTreeInfoPtr");
}

DirThread::~DirThread()
{
    stop();
}

void DirThread::AddItemToQueue(
    const QString& path, QDir::Filters filters, QDir::SortFlags sort, const QStringList& nameFilters)
{
    QMutexLocker lock(&m_mutex);
    // A repeat of a waiting path is dropped with its own filters and sort; the first request's
    // stand. Once run() has taken the path, it can be queued again, even while its listing is
    // still being read.
    if (m_queuedPaths.contains(path))
        return;
    m_queuedPaths.insert(path);
    m_queue.append(DirInfo(path, filters, sort, nameFilters));
    m_wake.wakeAll();
}

void DirThread::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    wait();
}

void DirThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    for (;;) {
        DirInfo request;
        {
            QMutexLocker lock(&m_mutex);
            if (m_stop)
                return;
            if (m_queue.isEmpty()) {
                m_wake.wait(&m_mutex); // a request or the stop wakes it
                continue;
            }
            // With A, B and C waiting, C is listed first.
            request = m_queue.takeLast();
            m_queuedPaths.remove(request.path);
        }
        auto info = BrowserTreeInfoPtr::create();
        info->path = request.path;
        if (isDrivesRequest(request.path)) {
            info->entries = QDir::drives();
        } else {
            info->entries = QDir(request.path).entryInfoList(request.nameFilters, request.filters, request.sort);
            info->modified = QFileInfo(request.path).fileTime(QFileDevice::FileModificationTime);
        }
        emit itemReady(info);
    }
}

} // namespace dj::dbase
