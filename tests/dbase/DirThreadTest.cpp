#include "dbase/DirThread.h"
#include "dbase/SystemDirsThread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dj::dbase;

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
}

// The paths a walk of the folder hands over for saving, in order, and the names it left out.
struct Walked
{
    QStringList paths;
    QStringList unreadable;
};
Walked walk(const QString& folder)
{
    SystemDirsThread walker;
    walker.init(folder, QDir::Files, QDir::Name, {"*.mp3", "*.flac"}, true, true);
    QSignalSpy saved(&walker, &SystemDirsThread::saveFilesToDB);
    QSignalSpy unreadable(&walker, &SystemDirsThread::unreadableNames);
    walker.startThreadQueued();
    Walked walked;
    if (!walker.wait(30000))
        return walked;
    for (const auto& batch : std::as_const(saved))
        walked.paths << batch[0].value<QList<QString>>();
    for (const auto& names : std::as_const(unreadable))
        walked.unreadable << names[0].toStringList();
    return walked;
}

} // namespace

TEST(DirThreadTest, ServesTheNewestRequestFirstAndNothingAfterStop)
{
    QTemporaryDir root;
    for (const char* name : {"A", "B", "C"})
        QDir(root.path()).mkpath(name);
    DirThread thread;
    QSignalSpy ready(&thread, &DirThread::itemReady);
    // Queued while the thread is not yet serving, as during a long listing.
    for (const char* name : {"A", "B", "C", "A"})
        thread.AddItemToQueue(root.path() + "/" + name, QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name, {});
    thread.start();
    // Bounds only a busy machine comes near: each wait ends with the listing.
    QElapsedTimer waited;
    waited.start();
    while (ready.size() < 3 && waited.elapsed() < 60000)
        ready.wait(1000);
    ASSERT_EQ(ready.size(), 3);
    QStringList order;
    for (const auto& arguments : std::as_const(ready))
        order << QFileInfo(arguments[0].value<BrowserTreeInfoPtr>()->path).fileName();
    EXPECT_EQ(order, (QStringList {"C", "B", "A"}));
    EXPECT_TRUE(ready[0][0].value<BrowserTreeInfoPtr>()->modified.isValid());

    // The listing may be served before the wait starts: the spy's count tells.
    const qsizetype served = ready.size();
    thread.AddItemToQueue("Drives2", QDir::NoFilter, QDir::NoSort, {});
    waited.restart();
    while (ready.size() == served && waited.elapsed() < 60000)
        ready.wait(1000);
    ASSERT_GT(ready.size(), served);
    EXPECT_EQ(ready.last()[0].value<BrowserTreeInfoPtr>()->path, "Drives2");
    EXPECT_FALSE(ready.last()[0].value<BrowserTreeInfoPtr>()->entries.isEmpty());

    thread.stop();
    EXPECT_TRUE(thread.isFinished());
    const qsizetype before = ready.size();
    thread.AddItemToQueue(root.path() + "/A", QDir::AllEntries, QDir::Name, {});
    EXPECT_FALSE(ready.wait(100));
    EXPECT_EQ(ready.size(), before);
}

TEST(DirThreadTest, AnIdleThreadStopsAtOnce)
{
    DirThread thread;
    thread.start();
    QThread::msleep(20);
    QElapsedTimer timer;
    timer.start();
    thread.stop();
    EXPECT_LT(timer.elapsed(), 100) << "stopped after " << timer.elapsed() << " ms";
}

TEST(SystemDirsThreadTest, WalksEveryMusicFileBelowTheFolder)
{
    QTemporaryDir root;
    for (int i = 0; i < 6; ++i)
        touch(root.path() + QString("/%1.mp3").arg(i));
    for (int i = 0; i < 4; ++i)
        touch(root.path() + QString("/sub/deeper/%1.wav").arg(i));
    touch(root.path() + "/notes.txt");
    touch(root.path() + "/.hidden.mp3");
    // A link loop is cut, and a link to a file below the folder does not list it twice.
    QFile::link(root.path(), root.path() + "/sub/loop");
    QFile::link(root.path() + "/0.mp3", root.path() + "/link.mp3");

    SystemDirsThread walker;
    walker.init(root.path(), QDir::Files | QDir::NoSymLinks, QDir::Name, {"*.mp3", "*.wav"}, true, true);
    QSignalSpy saved(&walker, &SystemDirsThread::saveFilesToDB);
    QSignalSpy counts(&walker, &SystemDirsThread::indexedFilesNumbersSignal);
    QSignalSpy done(&walker, &SystemDirsThread::dirTracksPopulated);
    walker.startThreadQueued();
    ASSERT_TRUE(walker.wait(10000));
    // Every file goes out for saving once, in batches rather than one signal each.
    QSet<QString> savedPaths;
    int savedRecords = 0;
    for (const auto& batch : std::as_const(saved)) {
        for (const QString& path : batch[0].value<QList<QString>>()) {
            savedPaths.insert(path);
            ++savedRecords;
        }
    }
    EXPECT_EQ(savedRecords, 10);
    EXPECT_EQ(savedPaths.size(), 10);
    EXPECT_LT(saved.size(), 10);
    EXPECT_GE(counts.size(), 2);
    EXPECT_EQ(counts.first()[0].toInt(), 1);
    EXPECT_EQ(counts.last()[0].toInt(), 10);
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done[0][0].value<QList<QString>>().size(), 10);
    EXPECT_TRUE(done[0][1].toBool());
    EXPECT_FALSE(walker.hasPending());
    EXPECT_EQ(SystemDirsThread::m_pool.freeSlots(), 10);

    // A pending folder keeps its first flag.
    walker.UpdatePaths(root.path() + "/sub", false);
    walker.UpdatePaths(root.path() + "/sub", true);
    walker.startThreadQueued();
    ASSERT_TRUE(walker.wait(10000));
    EXPECT_FALSE(done.last()[1].toBool());
    EXPECT_EQ(done.last()[0].value<QList<QString>>().size(), 4);
}

// The walk hands files on in the order of their paths, a folder's files beside the names
// around the folder's own, whatever order the file system lists them in.
TEST(SystemDirsThreadTest, HandsFilesOnInTheOrderOfTheirPaths)
{
    QTemporaryDir root;
    const QStringList names {"b0.mp3", "b/x.mp3", "a/z/1.mp3", "b.mp3", "B.mp3", "a/2.mp3", "c/b/a.mp3", "a.mp3",
        "b/a/y.mp3", "a/z.mp3"};
    for (const QString& name : names)
        touch(root.path() + "/" + name);
    SystemDirsThread walker;
    walker.init(root.path(), QDir::Files | QDir::NoSymLinks, QDir::Name, {"*.mp3"}, true, true);
    QSignalSpy saved(&walker, &SystemDirsThread::saveFilesToDB);
    walker.startThreadQueued();
    ASSERT_TRUE(walker.wait(10000));
    QStringList order;
    for (const auto& batch : std::as_const(saved))
        order << batch[0].value<QList<QString>>();
    QStringList expected;
    for (const QString& name : names)
        expected << QDir(root.path()).absoluteFilePath(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(order, expected);
}

// A music folder linked in from another drive is part of the user's music: links to folders
// and files are followed, each folder once, so a loop ends.
TEST(SystemDirsThreadTest, FollowsLinksOnceAndCutsLoops)
{
    QTemporaryDir root;
    const QString music = root.path() + "/music", elsewhere = root.path() + "/drive";
    touch(music + "/own.mp3");
    touch(elsewhere + "/linked/a.mp3");
    touch(elsewhere + "/linked/deeper/b.flac");
    touch(elsewhere + "/single.flac");
    ASSERT_TRUE(QFile::link(elsewhere + "/linked", music + "/Linked"));
    ASSERT_TRUE(QFile::link(elsewhere + "/linked", music + "/Same folder again"));
    ASSERT_TRUE(QFile::link(elsewhere + "/single.flac", music + "/one.flac"));
    ASSERT_TRUE(QFile::link(elsewhere + "/single.flac", music + "/z same file.flac"));
    ASSERT_TRUE(QFile::link(elsewhere + "/gone.mp3", music + "/dangling.mp3"));
    ASSERT_TRUE(QFile::link(elsewhere + "/linked", elsewhere + "/linked/deeper/loop"));
    ASSERT_TRUE(QFile::link(music, music + "/back to the top"));
    ASSERT_TRUE(QFile::link(music + "/own.mp3", music + "/own link.mp3"));

    const Walked walked = walk(music);
    EXPECT_EQ(walked.paths.join("\n").toStdString(),
        QStringList({music + "/Linked/a.mp3", music + "/Linked/deeper/b.flac", music + "/one.flac", music + "/own.mp3"})
            .join("\n")
            .toStdString());
    EXPECT_TRUE(walked.unreadable.isEmpty());
}

// A name that is not valid UTF-8 has no path the library could store and find again: the walk
// leaves such files and folders out and names them, with the rest walked as usual.
TEST(SystemDirsThreadTest, NamesThatAreNotUtf8AreLeftOutAndNamed)
{
    QTemporaryDir root;
    touch(root.path() + "/good.mp3");
    const QByteArray folder = QFile::encodeName(root.path());
    ASSERT_EQ(::mkdir((folder + "/bad \xfe folder").constData(), 0700), 0);
    for (const QByteArray& name : {QByteArray("/bad \xff.mp3"), QByteArray("/bad \xfe folder/in.mp3"),
             QByteArray("/latin1 \xe9.txt")}) {
        const int fd = ::open((folder + name).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }

    const Walked walked = walk(root.path());
    // Qt cannot name these either: they go with the system's calls before the folder does.
    ::unlink((folder + "/bad \xfe folder/in.mp3").constData());
    ::rmdir((folder + "/bad \xfe folder").constData());
    ::unlink((folder + "/bad \xff.mp3").constData());
    ::unlink((folder + "/latin1 \xe9.txt").constData());
    EXPECT_EQ(walked.paths.join("\n").toStdString(), (root.path() + "/good.mp3").toStdString());
    const QString unknown(QChar::ReplacementCharacter);
    QStringList named = walked.unreadable;
    named.sort();
    EXPECT_EQ(named, QStringList({root.path() + "/bad " + unknown + " folder/", root.path() + "/bad " + unknown + ".mp3"}))
        << "named once each, files that are not music left out";
}
