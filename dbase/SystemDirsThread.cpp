#include "dbase/SystemDirsThread.h"

#include "core/GetSeconds.h"
#include "core/sched.h"
#include "core/paths.h"

#include <QFile>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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
// the walk), and so is anything but regular files and folders, as a recursive directory
// iterator without those flags does. The folders are read with the system's own calls: the
// type of an entry comes with its name, and a path is the folder's path and the name, where
// an entry of the directory iterator cost several allocations and a cleaning of its whole
// path, and the walk, beside the lanes reading tags, came last in an import.
class PathOrderWalk
{
public:
    explicit PathOrderWalk(const QString& root) { enter(QDir::cleanPath(QFileInfo(root).absoluteFilePath())); }

    // The next file's absolute path and its name, or false once every folder has been read.
    bool next(QString& path, QString& name)
    {
        while (!m_folders.empty()) {
            Folder& folder = m_folders.back();
            if (folder.next == folder.entries.size()) {
                m_folders.pop_back();
                continue;
            }
            Entry& entry = folder.entries[folder.next++];
            if (entry.folder) {
                entry.key.chop(1);
                enter(folder.prefix + entry.key);
                continue;
            }
            path = folder.prefix + entry.key;
            name = std::move(entry.key);
            return true;
        }
        return false;
    }

private:
    struct Entry
    {
        // The name, and a separator after a folder's.
        QString key;
        bool folder = false;
    };
    struct Folder
    {
        // The folder's path and a separator.
        QString prefix;
        std::vector<Entry> entries;
        size_t next = 0;
    };

    void enter(const QString& path)
    {
        DIR* listing = opendir(QFile::encodeName(path).constData());
        // A folder that cannot be read has nothing to walk.
        if (!listing)
            return;
        Folder folder;
        folder.prefix = path.endsWith(u'/') ? path : path + u'/';
        while (const dirent* entry = readdir(listing)) {
            // Hidden entries, "." and ".." among them.
            if (entry->d_name[0] == '.')
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat status;
                if (fstatat(dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type != DT_DIR && type != DT_REG)
                continue;
            Entry& kept = folder.entries.emplace_back();
            kept.key = QFile::decodeName(entry->d_name);
            kept.folder = type == DT_DIR;
            if (kept.folder)
                kept.key += u'/';
        }
        closedir(listing);
        std::sort(folder.entries.begin(), folder.entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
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
        QString path;
        QString name;
        while (files.next(path, name)) {
            if (m_stop)
                return;
            if (extensions ? !hasExtension(name, *extensions) : !QDir::match(nameFilters, name))
                continue;
            unsent.append(dj::toUniversalSeparators(path));
            ++count;
            const double now = dj::GetSeconds();
            const bool progressDue = now - lastProgress > kProgressIntervalSeconds;
            // The first count goes at the first file, its path with the first full batch: a
            // batch of one path would start the tag reading with one lane, and the others only
            // when that lane next looked for paths, milliseconds into the import.
            if ((progressDue && lastProgress >= 0.0) || unsent.size() >= kSaveBatch)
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
