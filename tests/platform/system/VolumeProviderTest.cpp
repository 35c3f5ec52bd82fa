#include "platform/system/VolumeProvider.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using quvara::platform::MountRootVolumeProvider;
using quvara::platform::VolumeProvider;

namespace {

struct MountFixture
{
    QTemporaryDir root;
    QString media() const { return root.path() + "/media"; }
    QString mnt() const { return root.path() + "/mnt"; }
    MountFixture()
    {
        QDir(root.path()).mkpath("media/Stick/Music");
        QDir(root.path()).mkpath("media/alpha");
        QDir(root.path()).mkpath("mnt/Backup");
        QDir(root.path()).mkpath("home/user/Music");
    }
};

} // namespace

TEST(VolumeProviderTest, ListsVolumesBelowEveryRootSortedIgnoringCase)
{
    MountFixture fx;
    MountRootVolumeProvider provider({fx.media(), fx.mnt(), fx.root.path() + "/missing"});
    EXPECT_EQ(
        provider.mountedVolumes(), QStringList({fx.media() + "/alpha", fx.media() + "/Stick", fx.mnt() + "/Backup"}));
}

TEST(VolumeProviderTest, DriveTypeAndVolumeOfPath)
{
    MountFixture fx;
    MountRootVolumeProvider provider({fx.media(), fx.mnt()});
    struct Case
    {
        QString path;
        int type;
        QString volume;
    } cases[] = {
        {fx.media() + "/Stick/Music", 1, fx.media() + "/Stick"},
        {fx.media() + "/Stick", 1, fx.media() + "/Stick"},
        {fx.root.path() + "/home/user/Music", 0, QString()},
        {fx.media() + "/Stick/missing.mp3", -1, fx.media() + "/Stick"},
        // A sibling whose name merely starts with a volume's name is not on that volume.
        {fx.media() + "/Stick2/x", -1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(provider.driveType(c.path), c.type);
        EXPECT_EQ(provider.volumeOf(c.path), c.volume);
    }
}

TEST(VolumeProviderTest, ReadOnlyWhenMissingOrNotWritable)
{
    MountFixture fx;
    MountRootVolumeProvider provider({fx.media()});
    EXPECT_FALSE(provider.isReadOnly(fx.media() + "/Stick/Music"));
    EXPECT_TRUE(provider.isReadOnly(fx.media() + "/Stick/none"));
    // A volume we may not write to is read-only for us; root may write whatever the mode bits say.
    QFile::setPermissions(fx.media() + "/alpha", QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(provider.isReadOnly(fx.media() + "/alpha"), !QFileInfo(fx.media() + "/alpha").isWritable());
    QFile::setPermissions(fx.media() + "/alpha", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(VolumeProviderTest, ASnapshotListsTheVolumesOnce)
{
    class Counting : public VolumeProvider
    {
    public:
        mutable int listings = 0;
        QStringList mountedVolumes() const override
        {
            ++listings;
            return {"/media/dj/Stick"};
        }
        int driveType(const QString&) const override { return 1; }
        bool isReadOnly(const QString&) const override { return false; }
    };
    auto counting = std::make_shared<Counting>();
    VolumeProvider::setInstance(counting);
    {
        const VolumeProvider::Snapshot snapshot;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(counting->volumeOf("/media/dj/Stick/a.mp3"), "/media/dj/Stick");
        EXPECT_EQ(counting->listings, 1);
    }
    EXPECT_TRUE(counting->volumeOf("/home/dj/a.mp3").isEmpty());
    EXPECT_EQ(counting->listings, 2);
    VolumeProvider::setInstance(nullptr);
}
