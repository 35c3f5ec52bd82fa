#include "platform/system/VolumeProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

using quvara::platform::MountRootVolumeProvider;
using quvara::platform::VolumeProvider;
using StorageState = MountRootVolumeProvider::StorageState;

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

MountRootVolumeProvider::StorageLookup fixedStorage(StorageState state)
{
    return [state](const QString&) { return state; };
}

constexpr int kCannotDropPrivileges = 77;
constexpr int kCannotReachTheFolders = 78;

// Runs the check as an ordinary user: in place when we are one, otherwise in a child that
// gives up root for "nobody". Returns the check's exit code, or kCannotDropPrivileges.
int runAsOrdinaryUser(const std::function<int()>& check)
{
    if (::geteuid() != 0)
        return check();
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    const pid_t child = ::fork();
    if (child < 0)
        return kCannotDropPrivileges;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0
            || ::geteuid() == 0)
            ::_exit(kCannotDropPrivileges);
        ::_exit(check());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(VolumeProviderTest, ListsVolumesBelowEveryRootSortedIgnoringCase)
{
    MountFixture fx;
    MountRootVolumeProvider provider({fx.media(), fx.mnt(), fx.root.path() + "/missing"});
    EXPECT_EQ(
        provider.mountedVolumes(), QStringList({fx.media() + "/alpha", fx.media() + "/Stick", fx.mnt() + "/Backup"}));
}

TEST(VolumeProviderTest, DefaultRootsNameTheAccountEvenWithoutUserInTheEnvironment)
{
    const QByteArray oldUser = qgetenv("USER");
    qputenv("USER", "dj");
    EXPECT_EQ(MountRootVolumeProvider::defaultRoots(), QStringList({"/media/dj", "/run/media/dj", "/mnt"}));
    qunsetenv("USER");
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    const QString name = QString::fromLocal8Bit(account->pw_name);
    EXPECT_EQ(MountRootVolumeProvider::defaultRoots(), QStringList({"/media/" + name, "/run/media/" + name, "/mnt"}));
    if (!oldUser.isNull())
        qputenv("USER", oldUser);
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

TEST(VolumeProviderTest, ReadOnlyFollowsTheMountTableOrElseTheFileSystem)
{
    MountFixture fx;
    const QString onVolume = fx.media() + "/Stick/Music";
    const QString offVolume = fx.root.path() + "/home/user/Music";
    const QString missing = fx.media() + "/Stick/none";
    struct Case
    {
        const char* name;
        StorageState storage;
        bool writableReadOnly;
    } cases[] = {
        // Inside a chroot or container no mount covers the path: the folder itself decides.
        {"unknown to the mount table", {false, false}, false},
        {"writable mount", {true, false}, false},
        {"read-only mount", {true, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MountRootVolumeProvider provider({fx.media()}, fixedStorage(c.storage));
        EXPECT_EQ(provider.isReadOnly(onVolume), c.writableReadOnly);
        EXPECT_EQ(provider.isReadOnly(offVolume), c.writableReadOnly);
        EXPECT_TRUE(provider.isReadOnly(missing));
        EXPECT_TRUE(provider.isReadOnly(QString()));
    }
    // The system's own look-up, whatever this machine's mount table shows of the folder.
    MountRootVolumeProvider system({fx.media()});
    EXPECT_FALSE(system.isReadOnly(onVolume));
    EXPECT_TRUE(system.isReadOnly(missing));
}

TEST(VolumeProviderTest, VolumeWeMayNotWriteToIsReadOnlyForAnOrdinaryUser)
{
    MountFixture fx;
    // The child must reach the folders once it is no longer root.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::ExeOther;
    for (const QString& folder : {fx.root.path(), fx.media()})
        QFile::setPermissions(folder, open);
    QFile::setPermissions(fx.media() + "/Stick", open | QFile::WriteGroup | QFile::WriteOther);
    QFile::setPermissions(fx.media() + "/alpha",
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const int result = runAsOrdinaryUser([&] {
        // A folder above the temporary one may be closed to others (a private TMPDIR).
        if (!QFileInfo::exists(fx.media() + "/Stick/Music"))
            return kCannotReachTheFolders;
        for (const StorageState storage : {StorageState {false, false}, StorageState {true, false}}) {
            MountRootVolumeProvider provider({fx.media()}, fixedStorage(storage));
            if (!provider.isReadOnly(fx.media() + "/alpha"))
                return 1;
            // The same user can write to the other volume, so the first answer is not a
            // folder the child merely failed to reach.
            if (provider.isReadOnly(fx.media() + "/Stick/Music"))
                return 2;
        }
        return 0;
    });
    QFile::setPermissions(fx.media() + "/alpha", open | QFile::WriteOwner);
    if (result == kCannotDropPrivileges)
        GTEST_SKIP() << "running as root and cannot switch to the user nobody";
    if (result == kCannotReachTheFolders)
        GTEST_SKIP() << "the user nobody cannot reach " << fx.root.path().toStdString();
    EXPECT_EQ(result, 0) << (result == 1 ? "a volume we may not write to was reported writable"
            : result == 2                ? "a volume we may write to was reported read-only"
                                         : "the check as an ordinary user did not finish");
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
