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

using namespace dj::dbase;

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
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

    thread.AddItemToQueue("Drives2", QDir::NoFilter, QDir::NoSort, {});
    ASSERT_TRUE(ready.wait(60000));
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
    // A link loop and a link to a file are not followed.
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
