#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace quvara::platform {

// What the library needs to know about mounted volumes. One process-wide provider answers;
// tests install one that points at temporary folders.
class VolumeProvider
{
public:
    virtual ~VolumeProvider() = default;

    // Absolute root folders of the mounted volumes, without a trailing "/", sorted by name
    // ignoring case.
    virtual QStringList mountedVolumes() const = 0;

    // -1 when the path does not exist, 1 when it lies on a removable volume, 0 otherwise.
    virtual int driveType(const QString& path) const = 0;

    // True when the path's volume is read-only, and also when the path does not exist or
    // we may not write to it: nothing is written where we are not sure we may.
    virtual bool isReadOnly(const QString& path) const = 0;

    // The mounted volume root that holds the path (longest match, whole folder names), or
    // an empty string.
    QString volumeOf(const QString& path) const;

    // While one lives, volumeOf on its thread answers from the volumes listed when it was
    // made: a walk over thousands of files lists the mount roots once, not once per file.
    class Snapshot
    {
    public:
        Snapshot();
        ~Snapshot();
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

    private:
        QStringList m_volumes;
        const QStringList* m_previous;
    };

    static std::shared_ptr<VolumeProvider> instance();
    // Replaces the process-wide provider; null restores the system one.
    static void setInstance(std::shared_ptr<VolumeProvider> provider);
};

// Volumes are the folders mounted below the given roots (by default /media/$USER,
// /run/media/$USER and /mnt), as desktop automounters and users place removable drives.
// Every volume found below a root counts as removable.
class MountRootVolumeProvider : public VolumeProvider
{
public:
    // What the system's mount table says about the file system holding a path. Inside a
    // chroot or a container the table often lists nothing that covers our own root, so
    // the answer may be invalid for a perfectly usable path.
    struct StorageState
    {
        bool valid = false;
        bool readOnly = false;
    };
    using StorageLookup = std::function<StorageState(const QString& path)>;

    // An empty look-up means the system's own (systemStorage).
    explicit MountRootVolumeProvider(QStringList roots = defaultRoots(), StorageLookup storage = {});

    static QStringList defaultRoots();
    static StorageState systemStorage(const QString& path);

    QStringList mountedVolumes() const override;
    int driveType(const QString& path) const override;
    bool isReadOnly(const QString& path) const override;

private:
    QStringList m_roots;
    StorageLookup m_storage;
};

} // namespace quvara::platform
