#include "dbase/SystemDirsThread.h"

#include "core/GetSeconds.h"
#include "core/sched.h"
#include "core/paths.h"

#include <QDirIterator>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace dj::dbase {

namespace {

// The extensions of name filters that are all "*.ext", or nothing. The directory iterator
// matches each name against every filter as a pattern, which for a dozen extensions costs
// more than the rest of the walk; a suffix compare gives the same answer.
std::optional<QStringList> plainExtensions(const QStringList& nameFilters)
{
    QStringList extensions;
    for (const QString& filter : nameFilters) {
        if (!filter.startsWith(QLatin1String("*.")) || filter.size() < 3)
            return std::nullopt;
        const QStringView extension = QStringView(filter).sliced(2);
        for (const QChar c : extension) {
            if (c == u'*' || c == u'?' || c == u'[' || c == u']' || c == u'.' || c == u'/')
                return std::nullopt;
        }
        extensions.append(extension.toString());
    }
    return extensions;
}

bool hasExtension(const QString& fileName, const QStringList& extensions)
{
    for (const QString& extension : extensions) {
        if (fileName.size() > extension.size() && fileName.endsWith(extension, Qt::CaseInsensitive)
            && fileName.at(fileName.size() - extension.size() - 1) == u'.')
            return true;
    }
    return false;
}

// The files under a folder in the order of their paths: each folder's entries by name, a
// subfolder as its name and a separator, as the library's index of paths orders them. A new
// track's row goes into that index, and rows written in its order land on the pages written
// just before, where rows in the file system's order (folders scattered over the index) spread
// over the whole index and SQLite's work per row grows by about a third.
// Hidden entries and symbolic links are left out and never entered (a link loop cannot trap
// the walk), as a recursive directory iterator without those flags does.
class PathOrderWalk
{
public:
    explicit PathOrderWalk(const QString& root) { enter(root); }

    // The next file, or false once every folder has been read.
    bool next(QFileInfo& file)
    {
        while (!m_folders.empty()) {
            Folder& folder = m_folders.back();
            if (folder.next == folder.entries.size()) {
                m_folders.pop_back();
                continue;
            }
            QFileInfo entry = std::move(folder.entries[folder.next++].second);
            if (entry.isDir()) {
                enter(entry.absoluteFilePath());
                continue;
            }
            file = std::move(entry);
            return true;
        }
        return false;
    }

private:
    struct Folder
    {
        std::vector<std::pair<QString, QFileInfo>> entries;
        size_t next = 0;
    };

    void enter(const QString& path)
    {
        Folder folder;
        QDirIterator entries(path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        while (entries.hasNext()) {
            QFileInfo entry = entries.nextFileInfo();
            QString key = entry.fileName();
            if (entry.isDir())
                key += u'/';
            folder.entries.emplace_back(std::move(key), std::move(entry));
        }
        std::sort(folder.entries.begin(), folder.entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
        m_folders.push_back(std::move(folder));
    }

    std::vector<Folder> m_folders;
};

} // namespace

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
        m_foundPaths.clear();
        const std::optional<QStringList> extensions = plainExtensions(nameFilters);
        PathOrderWalk files(root);
        double lastProgress = -1.0;
        int count = 0;
        // Paths go to the library a batch at a time: one queued call per file would keep the
        // receiving thread busy with the walk's traffic alone.
        QList<QString> unsent;
        unsent.reserve(kSaveBatch);
        // A batch sent stays here until the library's thread has let go of it, and is freed on
        // this thread: freeing memory another thread allocated takes that thread's allocator
        // lock, and the GUI thread waited up to 16 ms for it while this low-priority thread,
        // holding it, was off its processor on a busy machine.
        std::vector<QList<QString>> sent;
        const auto send = [this, &unsent, &sent] {
            if (!unsent.isEmpty()) {
                m_foundPaths.append(unsent);
                emit saveFilesToDB(unsent);
                sent.push_back(std::exchange(unsent, QList<QString>()));
            }
            std::erase_if(sent, [](const QList<QString>& batch) { return batch.isDetached(); });
            unsent.reserve(kSaveBatch);
        };
        QFileInfo file;
        while (files.next(file)) {
            if (m_stop)
                return;
            if (extensions ? !hasExtension(file.fileName(), *extensions) : !QDir::match(nameFilters, file.fileName()))
                continue;
            unsent.append(dj::toUniversalSeparators(file.absoluteFilePath()));
            ++count;
            const double now = dj::GetSeconds();
            const bool progressDue = now - lastProgress > kProgressIntervalSeconds;
            if (progressDue || unsent.size() >= kSaveBatch)
                send();
            if (progressDue) {
                emit indexedFilesNumbersSignal(count);
                lastProgress = now;
            }
        }
        send();
        emit indexedFilesNumbersSignal(count);
        emit dirTracksPopulated(m_foundPaths, flag);
        m_foundPaths.clear();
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
