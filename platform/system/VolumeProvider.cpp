/*
 * Lists the folders directly below a few mount roots as volumes and answers every other question
 * from that list. volumeOf matches a path against it by text, and driveType and isReadOnly build
 * on volumeOf. The current provider is shared by all threads behind a mutex, while a Snapshot is
 * seen only by the thread that made it.
 */
#include "platform/system/VolumeProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStorageInfo>
#include <pwd.h>
#include <unistd.h>

namespace quvara::platform {

namespace {

QMutex g_providerMutex;
std::shared_ptr<VolumeProvider> g_provider;

bool folderContains(const QString& folder, const QString& path)
{
    if (folder.isEmpty())
        return false;
    if (path == folder)
        return true;
    // The added slash keeps the match to whole names: "/mnt/usb" holds "/mnt/usb/a" but not
    // "/mnt/usb2/a".
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix);
}

} // namespace

namespace {
thread_local const QStringList* t_volumeSnapshot = nullptr;
} // namespace

VolumeProvider::Snapshot::Snapshot()
    : m_volumes(VolumeProvider::instance()->mountedVolumes())
    , m_previous(t_volumeSnapshot)
{
    // Points into this object, so a Snapshot must end on the thread that made it, and nested ones
    // in reverse order, each putting back the list before it.
    t_volumeSnapshot = &m_volumes;
}

VolumeProvider::Snapshot::~Snapshot()
{
    t_volumeSnapshot = m_previous;
}

QString VolumeProvider::volumeOf(const QString& path) const
{
    const QString clean = QDir::cleanPath(path);
    QString best;
    const QStringList volumes = t_volumeSnapshot ? *t_volumeSnapshot : mountedVolumes();
    for (const QString& volume : volumes) {
        // With "/mnt/a" and "/mnt/a/b" both listed, "/mnt/a/b/c" gives "/mnt/a/b", whatever the
        // list order.
        if (folderContains(volume, clean) && volume.size() > best.size())
            best = volume;
    }
    return best;
}

std::shared_ptr<VolumeProvider> VolumeProvider::instance()
{
    QMutexLocker lock(&g_providerMutex);
    if (!g_provider)
        g_provider = std::make_shared<MountRootVolumeProvider>();
    // The caller's share keeps this provider alive even if setInstance replaces it meanwhile.
    return g_provider;
}

void VolumeProvider::setInstance(std::shared_ptr<VolumeProvider> provider)
{
    QMutexLocker lock(&g_providerMutex);
    g_provider = std::move(provider);
}

MountRootVolumeProvider::MountRootVolumeProvider(QStringList roots, StorageLookup storage)
    : m_roots(std::move(roots))
    , m_storage(storage ? std::move(storage) : StorageLookup(&MountRootVolumeProvider::systemStorage))
{
    for (QString& root : m_roots)
        root = QDir::cleanPath(root);
}

QStringList MountRootVolumeProvider::defaultRoots()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) {
        // Containers and service managers often start us without a login environment:
        // the account itself still names the automounter's folders.
        passwd entry {};
        passwd* found = nullptr;
        char buffer[1024];
        // A missing account also returns 0 but leaves found null, hence both tests. The name lies
        // in buffer, so it is copied out here.
        if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
            user = QString::fromLocal8Bit(found->pw_name);
    }
    QStringList roots;
    if (!user.isEmpty())
        roots << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    roots << QStringLiteral("/mnt");
    return roots;
}

MountRootVolumeProvider::StorageState MountRootVolumeProvider::systemStorage(const QString& path)
{
    const QStorageInfo storage(path);
    return {storage.isValid(), storage.isValid() && storage.isReadOnly()};
}

QStringList MountRootVolumeProvider::mountedVolumes() const
{
    QStringList volumes;
    for (const QString& root : m_roots) {
        const QDir dir(root);
        if (!dir.exists())
            continue;
        // Being a real folder directly below a root is the whole test; symbolic links are left out
        // so that they do not add a second name for a volume.
        const QFileInfoList entries
            = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& entry : entries)
            volumes << QDir::cleanPath(entry.absoluteFilePath());
    }
    std::sort(volumes.begin(), volumes.end(), [](const QString& a, const QString& b) {
        const int byCase = QString::localeAwareCompare(a.toLower(), b.toLower());
        // Names that differ only in case tie on byCase; the plain comparison then fixes their
        // order, "/mnt/USB" before "/mnt/usb".
        return byCase != 0 ? byCase < 0 : a < b;
    });
    // The same root given twice would otherwise list its volumes twice.
    volumes.removeDuplicates();
    return volumes;
}

int MountRootVolumeProvider::driveType(const QString& path) const
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return -1;
    return volumeOf(path).isEmpty() ? 0 : 1;
}

bool MountRootVolumeProvider::isReadOnly(const QString& path) const
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return true;
    // A mount table that knows the path and says read-only is believed. One that does not
    // know it (a chroot, a container) says nothing: the file system's own answer decides.
    const StorageState storage = m_storage(path);
    if (storage.valid && storage.readOnly)
        return true;
    // A volume whose root we may not write to is read-only for us as well.
    const QString volume = volumeOf(path);
    // For a file on a volume the volume's root is tested, not the file: "/mnt/usb/x/a.wav" asks
    // about "/mnt/usb". Elsewhere the path itself is tested.
    return !QFileInfo(volume.isEmpty() ? path : volume).isWritable();
}

} // namespace quvara::platform
