#include "dbase/SystemDirsThread.h"

#include "core/GetSeconds.h"
#include "core/sched.h"
#include "platform/system/VolumeProvider.h"

#include <QDirIterator>

namespace dj::dbase {

ThreadPool SystemDirsThread::m_pool(10);

SystemDirsThread::SystemDirsThread() = default;

SystemDirsThread::~SystemDirsThread()
{
    m_pool.removeWaiting(this);
}

void SystemDirsThread::init(const QString& path, QDir::Filters filters, QDir::SortFlags sort,
    const QStringList& nameFilters, bool recursive, bool flag)
{
    QMutexLocker lock(&m_mutex);
    m_rootPath = path;
    m_filters = filters;
    m_sort = sort;
    m_nameFilters = nameFilters;
    m_recursive = recursive;
    m_pending.insert(path, flag);
}

void SystemDirsThread::UpdatePaths(const QString& path, bool flag)
{
    QMutexLocker lock(&m_mutex);
    if (!m_pending.contains(path))
        m_pending.insert(path, flag);
}

void SystemDirsThread::startThreadQueued()
{
    m_pool.startThread(this);
}

void SystemDirsThread::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
    }
    m_pool.removeWaiting(this);
    wait();
}

void SystemDirsThread::stop_thread_recieved()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
}

bool SystemDirsThread::hasPending() const
{
    QMutexLocker lock(&m_mutex);
    return !m_pending.isEmpty();
}

void SystemDirsThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    {
        QMutexLocker lock(&m_mutex);
        m_stop = false;
    }
    if (m_recursive)
        PopulateDirAndSubDirs();
    else
        PopulateDir();
    m_pool.threadEnded(this);
    exit(-1);
}

void SystemDirsThread::PopulateDirAndSubDirs()
{
    while (!m_stop) {
        QString root;
        bool flag = false;
        QStringList nameFilters;
        {
            QMutexLocker lock(&m_mutex);
            if (m_pending.isEmpty())
                return;
            const auto first = m_pending.constBegin();
            root = first.key();
            flag = first.value();
            m_rootPath = root;
            nameFilters = m_nameFilters;
        }
        m_foundTracks.clear();
        const quvara::platform::VolumeProvider::Snapshot volumes;
        // Symbolic links are not followed, so a link loop cannot trap the walk.
        QDirIterator files(
            root, nameFilters, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        double lastProgress = -1.0;
        int count = 0;
        // New records go to the library a handful at a time: one queued call per file would
        // keep the receiving thread busy with the walk's traffic alone.
        QList<TrackPtr> unsent;
        while (files.hasNext()) {
            const QFileInfo file = files.nextFileInfo();
            if (m_stop)
                return;
            ++count;
            const double now = dj::GetSeconds();
            auto track = TrackPtr::create(file, false, false);
            m_foundTracks.append(track);
            unsent.append(track);
            const bool progressDue = now - lastProgress > kProgressIntervalSeconds;
            if (progressDue || unsent.size() >= kSaveBatch) {
                emit saveFilesToDB(unsent);
                unsent.clear();
            }
            if (progressDue) {
                emit indexedFilesNumbersSignal(count);
                lastProgress = now;
            }
        }
        if (!unsent.isEmpty())
            emit saveFilesToDB(unsent);
        emit indexedFilesNumbersSignal(count);
        emit dirTracksPopulated(m_foundTracks, flag);
        m_foundTracks.clear();
        QMutexLocker lock(&m_mutex);
        m_pending.remove(root);
    }
}

void SystemDirsThread::PopulateDir()
{
    if (m_stop)
        return;
    QString root;
    bool flag = false;
    QList<QFileInfo> entries;
    {
        QMutexLocker lock(&m_mutex);
        root = m_rootPath;
        flag = m_pending.value(root, false);
    }
    if (root == u"Drives")
        entries = QDir::drives();
    else
        entries = QDir(root).entryInfoList(m_nameFilters, m_filters, m_sort);
    emit dirPopulated(entries, flag);
}

} // namespace dj::dbase
