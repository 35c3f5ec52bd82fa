#include "core/paths.h"

#include "core/FileUtils.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace dj {
namespace {

QMutex g_overrideLock;
QString g_override;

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

}  // namespace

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

}  // namespace dj
