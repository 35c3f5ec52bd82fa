#include "core/paths.h"

#include "core/FileUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutex>
#include <QQueue>
#include <QStandardPaths>

namespace dj {
namespace {

QMutex g_overrideLock;
QString g_override;
QMutex g_relocatorLock;
TrackRelocator g_relocator;

const char* const kOnlinePrefixes[] = {"SOUNDCLOUD://", "TIDAL://", "BEATPORT://"};

QString ensured(const QString& folder)
{
    QDir().mkpath(folder);
    return folder;
}

QString musicQuvaraDirectory()
{
    return FileUtils::getMusicDir() + "/Quvara";
}

} // namespace

QString userDirectoryOverride()
{
    QMutexLocker lock(&g_overrideLock);
    return g_override;
}

void setUserDirectoryOverride(const QString& folder)
{
    QMutexLocker lock(&g_overrideLock);
    g_override = folder;
}

QString get_user_directory()
{
    QString folder = userDirectoryOverride();
    if (folder.isEmpty())
        folder = FileUtils::getMyDocumentsDir() + "/Quvara";
    return ensured(folder);
}

QString get_demo_directory(bool inUser)
{
    return (inUser ? get_user_directory() : FileUtils::getResourceRoot()) + "/Demo";
}

QString get_democopy_directory()
{
    return get_user_directory() + "/Demo Copy";
}

QString get_old_records_directory()
{
    return get_user_directory() + "/Records";
}

QString get_old_sample_pack_directory()
{
    return get_user_directory() + "/Samples";
}

QString get_old_loop_samples_directory()
{
    return get_old_records_directory() + "/Samples";
}

QString get_records_directory()
{
    return ensured(musicQuvaraDirectory() + "/Records");
}

QString get_loop_samples_directory()
{
    return ensured(get_records_directory() + "/Samples");
}

QString get_sample_pack_directory()
{
    return musicQuvaraDirectory() + "/Samples";
}

QString get_samples_directory()
{
    return musicQuvaraDirectory() + "/Samples/Packs";
}

QString toUniversalSeparators(const QString& path)
{
    for (const char* prefix : kOnlinePrefixes) {
        if (path.startsWith(QLatin1String(prefix), Qt::CaseSensitive))
            return path;
    }
    return QDir::fromNativeSeparators(path);
}

bool isTrackOnline(const QString& path)
{
    for (const char* prefix : kOnlinePrefixes) {
        if (path.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

int countDirsWithProgress(const QString& folder, const std::function<void(int, int)>& progress)
{
    int found = 0;
    QQueue<QString> pending;
    pending.enqueue(folder);
    while (!pending.isEmpty()) {
        const QFileInfoList children
            = QDir(pending.dequeue())
                  .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo& child : children) {
            pending.enqueue(child.absoluteFilePath());
            ++found;
            if (progress)
                progress(0, found);
        }
    }
    return found;
}

void setTrackRelocator(TrackRelocator relocator)
{
    QMutexLocker lock(&g_relocatorLock);
    g_relocator = std::move(relocator);
}

bool moveDirTracks(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    if (!source.isDir())
        return true;
    const QString sourceRoot = source.canonicalFilePath();
    QDir().mkpath(to);
    const QString targetRoot = QFileInfo(to).canonicalFilePath();
    if (targetRoot.isEmpty() || targetRoot == sourceRoot || targetRoot.startsWith(sourceRoot + "/"))
        return false;

    TrackRelocator relocate;
    {
        QMutexLocker lock(&g_relocatorLock);
        relocate = g_relocator;
    }
    bool all = true;
    QDirIterator it(sourceRoot, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (it.fileInfo().isSymLink())
            continue;
        const QString target = targetRoot + file.mid(sourceRoot.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The library follows first and is turned back when the move fails, so a kill in
        // between leaves the entry where the file is or will be when the next start
        // completes the move.
        if (QFileInfo::exists(target)) {
            all = false; // never over an existing file
            continue;
        }
        if (relocate)
            relocate(file, target);
        if (!FileUtils::moveFile(file, target)) {
            if (relocate)
                relocate(target, file);
            all = false;
        }
    }
    return all;
}

} // namespace dj
