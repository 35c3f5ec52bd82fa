#include "dbase/SystemDirsThread.h"

#include "core/GetSeconds.h"
#include "core/sched.h"
#include "core/paths.h"

#include <QFile>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_set>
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
// Hidden entries are left out, and so is anything but regular files and folders. A symbolic
// link counts as what it leads to, as a music folder linked in from another drive is part of
// the user's music, and each folder and file is taken once: a folder reached again (a link
// back up the tree, or two links to one folder) is not entered again, so a loop ends. A name
// that is not valid UTF-8 has no path the library can store; it is listed apart. The folders
// are read with the system's own calls: the type of an entry comes with its name, and a path
// is the folder's path and the name, where an entry of the directory iterator cost several
// allocations and a cleaning of its whole path, and the walk, beside the lanes reading tags,
// came last in an import.
class PathOrderWalk
{
public:
    explicit PathOrderWalk(const QString& root)
    {
        const QString folder = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
        if (char* real = realpath(QFile::encodeName(folder).constData(), nullptr)) {
            m_realRoot = QByteArray(real) + '/';
            free(real);
        }
        enter(folder);
    }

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
            // In the order of the paths, so which link names a file is the same every time.
            if (entry.linkedFile && !m_linkedFiles.insert(entry.target).second)
                continue;
            path = folder.prefix + entry.key;
            name = std::move(entry.key);
            return true;
        }
        return false;
    }

    // Entries skipped because their names are not valid UTF-8 (shown with the bytes that are
    // not as U+FFFD), folders with a separator at the end.
    const QStringList& unreadableNames() const { return m_unreadable; }

private:
    struct Node
    {
        dev_t device;
        ino_t inode;
        bool operator==(const Node&) const = default;
    };
    struct NodeHash
    {
        size_t operator()(const Node& n) const { return std::hash<ino_t>()(n.inode) * 31 + std::hash<dev_t>()(n.device); }
    };
    struct Entry
    {
        // The name, and a separator after a folder's.
        QString key;
        bool folder = false;
        // A link to a file, and the file it leads to.
        bool linkedFile = false;
        Node target {};
    };
    struct Folder
    {
        // The folder's path and a separator.
        QString prefix;
        std::vector<Entry> entries;
        size_t next = 0;
    };

    // Whether a link leads out of the walk's tree: not below its root, where the walk meets
    // what it leads to anyway, and, for a folder, not to the root or a folder above it.
    bool leadsOutOfTree(const QString& prefix, const char* name, bool folder) const
    {
        char* real = realpath((QFile::encodeName(prefix) + name).constData(), nullptr);
        if (!real)
            return false;
        const QByteArray target = QByteArray(real) + '/';
        free(real);
        if (m_realRoot.isEmpty())
            return true;
        return !target.startsWith(m_realRoot) && !(folder && m_realRoot.startsWith(target));
    }

    void enter(const QString& path)
    {
        DIR* listing = opendir(QFile::encodeName(path).constData());
        // A folder that cannot be read has nothing to walk.
        if (!listing)
            return;
        struct stat self;
        if (fstat(dirfd(listing), &self) != 0 || !m_folderNodes.insert({self.st_dev, self.st_ino}).second) {
            closedir(listing);
            return;
        }
        Folder folder;
        folder.prefix = path.endsWith(u'/') ? path : path + u'/';
        while (const dirent* entry = readdir(listing)) {
            // Hidden entries, "." and ".." among them.
            if (entry->d_name[0] == '.')
                continue;
            unsigned char type = entry->d_type;
            bool linked = type == DT_LNK;
            Node target {};
            if (type == DT_UNKNOWN || linked) {
                // A link is taken as what it leads to; one that leads nowhere is left out.
                struct stat status;
                if (fstatat(dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                linked = S_ISLNK(status.st_mode);
                if (linked && fstatat(dirfd(listing), entry->d_name, &status, 0) != 0)
                    continue;
                type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
                // What a link leads to below the walk's root is met there under its own path,
                // and a folder above the root holds the root: a loop. A linked file from
                // elsewhere is listed once, under the first link met.
                if (linked && (type == DT_REG || type == DT_DIR)
                    && !leadsOutOfTree(folder.prefix, entry->d_name, type == DT_DIR))
                    continue;
                target = {status.st_dev, status.st_ino};
            }
            if (type != DT_DIR && type != DT_REG)
                continue;
            const QString name = QFile::decodeName(entry->d_name);
            if (QFile::encodeName(name) != QByteArrayView(entry->d_name)) {
                m_unreadable << folder.prefix + name + (type == DT_DIR ? QStringLiteral("/") : QString());
                continue;
            }
            Entry& kept = folder.entries.emplace_back();
            kept.key = name;
            kept.folder = type == DT_DIR;
            kept.linkedFile = linked && type == DT_REG;
            kept.target = target;
            if (kept.folder)
                kept.key += u'/';
        }
        closedir(listing);
        std::sort(folder.entries.begin(), folder.entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
        m_folders.push_back(std::move(folder));
    }

    std::vector<Folder> m_folders;
    std::unordered_set<Node, NodeHash> m_folderNodes;
    std::unordered_set<Node, NodeHash> m_linkedFiles;
    QByteArray m_realRoot;
    QStringList m_unreadable;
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
        QStringList unreadable;
        for (const QString& entry : files.unreadableNames()) {
            if (entry.endsWith(u'/') || (extensions ? hasExtension(entry, *extensions) : QDir::match(nameFilters, entry)))
                unreadable << entry;
        }
        if (!unreadable.isEmpty())
            emit unreadableNames(unreadable);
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
