#include "audio/engine/TrackLoadManager.h"

#include "audio/engine/ITagWriter.h"
#include "audio/engine/TrackBufferPool.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

using dj::audio::TrackFile;
using dj::audio::TrackLoadManager;

namespace {

QString writeFile(const QString& name, qint64 size)
{
    const QString path = QDir(quvara::test::testHome()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xff);
    file.write(bytes);
    return path;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the manager announces, collected on the test thread.
struct Recorder
{
    struct Done
    {
        QString path;
        bool ok;
        QString message;
    };
    QObject context;
    QList<Done> done;
    int progressCount = 0;
    float lastProgress = -1;

    explicit Recorder(TrackLoadManager& manager)
    {
        QObject::connect(
            &manager, &TrackLoadManager::done, &context,
            [this](QString path, bool ok, QString message) {
                done.append({path, ok, message});
            },
            Qt::QueuedConnection);
        QObject::connect(
            &manager, &TrackLoadManager::progress, &context,
            [this](QString, float fraction) {
                ++progressCount;
                lastProgress = fraction;
            },
            Qt::QueuedConnection);
    }

    bool waitForDone(qsizetype count, int ms = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (done.size() < count && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done.size() >= count;
    }
};

struct FakeTagWriter : dj::audio::ITagWriter
{
    std::mutex lock;
    QStringList calls;
    void setFileInUse(const QString& path, bool inUse) override
    {
        std::lock_guard guard(lock);
        calls << QString("%1 %2").arg(QFileInfo(path).fileName(), inUse ? "in-use" : "free");
    }
    void writeAllTags(bool) override
    {
        std::lock_guard guard(lock);
        calls << "write-all";
    }
};

} // namespace

TEST(TrackLoadManagerTest, TwoDecksOnOnePathShareOneRead)
{
    const QString path = writeFile("shared.bin", 300000);
    TrackLoadManager manager;
    EXPECT_EQ(TrackLoadManager::instance(), &manager);
    Recorder recorder(manager);

    auto first = manager.getTrackLoaderForPath(path, 0);
    auto second = manager.getTrackLoaderForPath(path, 1); // while the first read may still run
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(manager.isAvailableFromRAM(path));

    ASSERT_TRUE(recorder.waitForDone(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.done.size(), 1);
    EXPECT_TRUE(recorder.done[0].ok);
    EXPECT_TRUE(first->loaded.load());
    EXPECT_FALSE(first->failed.load());
    ASSERT_EQ(first->size, 300000);
    EXPECT_EQ(QByteArray(first->data, int(first->size)), fileBytes(path));
    // One progress report per chunk and one at the end.
    EXPECT_EQ(recorder.progressCount, 201);
    EXPECT_FLOAT_EQ(recorder.lastProgress, 1.0f);
    EXPECT_EQ(manager.getTrackLoaderForPath(path, -1), first);
}

// A large file is read by several threads at once, each a range of the chunks: the bytes
// land where they belong, one progress report per chunk still rises to 1, and unloading
// the deck stops every reader.
TEST(TrackLoadManagerTest, LargeFileReadByRangesInParallel)
{
    const qint64 size = (qint64(17) << 20) + 123; // above the size read by one thread
    const QString path = writeFile("large.bin", size);
    TrackLoadManager manager;
    Recorder recorder(manager);
    QList<float> fractions;
    QObject::connect(
        &manager, &TrackLoadManager::progress, &recorder.context, [&](QString, float f) { fractions << f; },
        Qt::QueuedConnection);
    auto file = manager.getTrackLoaderForPath(path, 0);
    ASSERT_TRUE(recorder.waitForDone(1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.done[0].ok);
    EXPECT_TRUE(file->loaded.load());
    ASSERT_EQ(file->size, size);
    EXPECT_TRUE(QByteArray::fromRawData(file->data, qsizetype(size)) == fileBytes(path));
    EXPECT_EQ(fractions.size(), 202); // 200 whole chunks, the odd bytes, the final report
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_FLOAT_EQ(fractions.last(), 1.0f);

    std::atomic<int> chunks {0};
    QObject::connect(
        &manager, &TrackLoadManager::progress, &manager,
        [&](QString, float) {
            if (chunks++ == 0)
                manager.unloadDeck(1);
        },
        Qt::DirectConnection);
    manager.unloadDeck(0);
    auto cancelled = manager.getTrackLoaderForPath(path, 1);
    ASSERT_TRUE(recorder.waitForDone(2));
    EXPECT_TRUE(recorder.done[1].ok);
    EXPECT_TRUE(cancelled->cancelled.load());
    EXPECT_FALSE(cancelled->loaded.load());
    // The readers run ahead of the reporting thread by however much the scheduler lets
    // them, so only "fewer reports than a whole load" holds on a busy machine.
    EXPECT_LT(chunks.load(), 202);
}

// The buffer of a track nobody holds any more serves the next load of a file that fits it,
// which then holds exactly its own bytes.
TEST(TrackLoadManagerTest, FreedBufferServesTheNextLoad)
{
    dj::audio::TrackBufferPool::drop();
    const QString first = writeFile("first.bin", 3 << 20);
    QString second = QDir(quvara::test::testHome()).filePath("second.bin");
    {
        QFile file(second);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray((3 << 20) - 1000, 'q'));
    }
    TrackLoadManager manager;
    Recorder recorder(manager);
    auto file = manager.getTrackLoaderForPath(first, 0);
    ASSERT_TRUE(recorder.waitForDone(1));
    const char* buffer = file->data;
    manager.unloadDeck(0);
    EXPECT_EQ(dj::audio::TrackBufferPool::spare(), nullptr); // still held here
    file.reset();
    EXPECT_EQ(dj::audio::TrackBufferPool::spare(), buffer);

    file = manager.getTrackLoaderForPath(second, 1);
    ASSERT_TRUE(recorder.waitForDone(2));
    EXPECT_TRUE(file->loaded.load());
    EXPECT_EQ(file->data, buffer);
    EXPECT_EQ(dj::audio::TrackBufferPool::spare(), nullptr);
    ASSERT_EQ(file->size, (3 << 20) - 1000);
    EXPECT_TRUE(QByteArray::fromRawData(file->data, qsizetype(file->size)) == fileBytes(second));
}

TEST(TrackLoadManagerTest, RefusesFilesAtTheSizeLimitAndMissingFiles)
{
    struct Case
    {
        const char* name;
        qint64 size;
        bool ok;
        QString message;
    };
    const Case cases[] = {
        {"at-limit.bin", 1000, false, "File to big to be loaded in RAM"},
        {"below-limit.bin", 999, true, ""},
        {"empty.bin", 0, true, ""},
        {"missing.bin", -1, false, "File could not be open"},
    };
    TrackLoadManager manager(nullptr, 1000);
    Recorder recorder(manager);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.size >= 0 ? writeFile(c.name, c.size) : QDir(quvara::test::testHome()).filePath(c.name);
        const auto before = recorder.done.size();
        auto file = manager.getTrackLoaderForPath(path, 2);
        ASSERT_TRUE(recorder.waitForDone(before + 1));
        const auto& done = recorder.done.last();
        EXPECT_EQ(done.path, path);
        EXPECT_EQ(done.ok, c.ok);
        EXPECT_EQ(done.message, c.message);
        EXPECT_EQ(file->failed.load(), !c.ok);
        EXPECT_EQ(file->loaded.load(), c.ok);
        // A failed load stays in the cache; the deck then opens the file another way.
        EXPECT_TRUE(manager.isAvailableFromRAM(path));
    }
}

TEST(TrackLoadManagerTest, RefusesAFileOfFiveHundredMebibytes)
{
    // A sparse file: refused on its size before anything is read or allocated.
    const QString path = QDir(quvara::test::testHome()).filePath("huge.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(TrackLoadManager::kDefaultSizeLimit));
    file.close();

    TrackLoadManager manager;
    Recorder recorder(manager);
    auto entry = manager.getTrackLoaderForPath(path, 0);
    ASSERT_TRUE(recorder.waitForDone(1));
    EXPECT_FALSE(recorder.done[0].ok);
    EXPECT_EQ(recorder.done[0].message, "File to big to be loaded in RAM");
    EXPECT_TRUE(entry->failed.load());
    EXPECT_EQ(entry->data, nullptr);
}

TEST(TrackLoadManagerTest, ShortFileIsReadByteByByte)
{
    const QString path = writeFile("short.bin", 50);
    TrackLoadManager manager;
    Recorder recorder(manager);
    auto file = manager.getTrackLoaderForPath(path, 0);
    ASSERT_TRUE(recorder.waitForDone(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.progressCount, 51);
    EXPECT_EQ(QByteArray(file->data, 50), fileBytes(path));
}

TEST(TrackLoadManagerTest, UnloadingOneDeckKeepsTheOtherDecksCopy)
{
    const QString path = writeFile("two-decks.bin", 4096);
    TrackLoadManager manager;
    Recorder recorder(manager);
    auto deck1 = manager.getTrackLoaderForPath(path, 0);
    auto deck2 = manager.getTrackLoaderForPath(path, 1);
    ASSERT_TRUE(recorder.waitForDone(1));

    manager.unloadDeck(3); // no file: nothing happens
    EXPECT_TRUE(manager.isAvailableFromRAM(path));

    manager.unloadDeck(0);
    EXPECT_FALSE(manager.isAvailableFromRAM(path));
    EXPECT_FALSE(manager.getTrackLoaderForPath(path, -1)); // a look-up starts nothing
    EXPECT_FALSE(manager.isAvailableFromRAM(path));
    EXPECT_TRUE(deck2->loaded.load());
    EXPECT_EQ(QByteArray(deck2->data, 4096), fileBytes(path));

    // Loading the file again reads it anew.
    auto again = manager.getTrackLoaderForPath(path, 1);
    EXPECT_NE(again, deck2);
    ASSERT_TRUE(recorder.waitForDone(2));
    EXPECT_TRUE(again->loaded.load());
}

TEST(TrackLoadManagerTest, UnloadingTheReadingDeckStopsTheRead)
{
    const QString path = writeFile("cancel.bin", 400000);
    TrackLoadManager manager;
    Recorder recorder(manager);
    std::atomic<int> chunks {0};
    // Unload from the loader's own thread at its first chunk, so the read is surely running.
    QObject::connect(
        &manager, &TrackLoadManager::progress, &manager,
        [&](QString, float) {
            if (chunks++ == 0)
                manager.unloadDeck(0);
        },
        Qt::DirectConnection);

    auto reading = manager.getTrackLoaderForPath(path, 0);
    manager.getTrackLoaderForPath(path, 1); // the second deck waits for the same read
    ASSERT_TRUE(recorder.waitForDone(1));
    EXPECT_TRUE(recorder.done[0].ok);
    EXPECT_TRUE(reading->cancelled.load());
    EXPECT_FALSE(reading->loaded.load());
    EXPECT_LE(chunks.load(), 3); // one chunk, then the final report

    // The waiting deck asks again and starts a new read.
    auto fresh = manager.getTrackLoaderForPath(path, 1);
    EXPECT_NE(fresh, reading);
    ASSERT_TRUE(recorder.waitForDone(2));
    EXPECT_TRUE(fresh->loaded.load());
}

TEST(TrackLoadManagerTest, MarksTheFileInUseWhileReading)
{
    FakeTagWriter tags;
    dj::audio::ITagWriter::install(&tags);
    const QString path = writeFile("tagged.bin", 100);
    {
        TrackLoadManager manager;
        Recorder recorder(manager);
        manager.getTrackLoaderForPath(path, 0);
        ASSERT_TRUE(recorder.waitForDone(1));
    }
    dj::audio::ITagWriter::install(nullptr);
    EXPECT_EQ(tags.calls, QStringList({"tagged.bin in-use", "tagged.bin free", "write-all"}));
}
