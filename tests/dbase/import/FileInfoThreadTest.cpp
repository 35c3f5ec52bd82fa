#include "dbase/import/FileInfoThread.h"

#include "TaggedWav.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace dj::dbase;
using quvara::test::RiffTagReader;
using quvara::test::WavTags;
using quvara::test::writeTaggedWav;

namespace {

class FileInfoThreadTest : public ::testing::Test
{
protected:
    void SetUp() override { LibraryServices::setTagReader(std::make_shared<RiffTagReader>()); }
    void TearDown() override { LibraryServices::setTagReader(nullptr); }

    static QString file(const QString& name) { return QDir::homePath() + "/tags/" + name; }
    static QStringList names(const QList<QVariant>& arguments)
    {
        QStringList result;
        for (const TrackPtr& track : arguments[0].value<QList<TrackPtr>>())
            result << track->getTag(ColFileName);
        return result;
    }
};

} // namespace

TEST_F(FileInfoThreadTest, ReadsTagsIntoFreshRecordsAndKeepsDefaultsForUnreadableFiles)
{
    ASSERT_TRUE(writeTaggedWav(file("tagged.wav"), WavTags {"Artist", "Title", "House", 0.0f}));
    QDir().mkpath(QFileInfo(file("x")).absolutePath());
    QFile garbage(file("garbage.mp3"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not audio at all");
    garbage.close();

    FileInfoThread reader({file("tagged.wav"), file("garbage.mp3"), file("pack.djz")}, false);
    QSignalSpy batches(&reader, &FileInfoThread::updateTracks);
    QSignalSpy counts(&reader, &FileInfoThread::updateReadTagsNumber);
    reader.start();
    ASSERT_TRUE(reader.wait(5000));
    ASSERT_EQ(batches.size(), 1);
    const auto tracks = batches[0][0].value<QList<TrackPtr>>();
    ASSERT_EQ(tracks.size(), 3);
    EXPECT_EQ(tracks[0]->getArtist(), "Artist");
    EXPECT_EQ(tracks[0]->getTitle(), "Title");
    EXPECT_EQ(tracks[0]->getGenre(), "House");
    EXPECT_EQ(tracks[0]->getTag(ColSampleRate), "44100");
    EXPECT_TRUE(tracks[0]->getTag(ColKey).isEmpty());
    EXPECT_EQ(tracks[0]->m_maxValGain.load(), dj::GAIN_NOT_MEASURED);
    EXPECT_EQ(tracks[1]->getTitle(), "garbage");
    EXPECT_EQ(tracks[1]->getTag(ColBpm), "0");
    EXPECT_EQ(tracks[2]->getTag(ColKey), "none");
    EXPECT_EQ(counts.last()[0].toInt(), 0);
    EXPECT_FALSE(reader.hasPending());
}

TEST_F(FileInfoThreadTest, HandOversReorderThePendingPaths)
{
    QStringList paths;
    for (int i = 0; i < 14; ++i) {
        paths << file(QString("%1.wav").arg(i, 2, 10, QChar('0')));
        ASSERT_TRUE(writeTaggedWav(paths.last(), WavTags {}));
    }
    FileInfoThread reader(paths.mid(0, 12), false);
    QSignalSpy batches(&reader, &FileInfoThread::updateTracks);
    // A pending path asked for urgently is read first and sent alone; reading then goes on
    // where it was. New paths go to the front in their order.
    reader.UpdateTracksToProcess({paths[5]}, true);
    reader.UpdateTracksToProcess({paths[12], paths[13]}, false);
    reader.UpdateTracksToProcess({paths[5]}, true);
    reader.start();
    ASSERT_TRUE(reader.wait(5000));
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(names(batches[0]), QStringList {"05.wav"});
    const QStringList second = names(batches[1]);
    ASSERT_EQ(second.size(), FileInfoThread::kBatchSize);
    EXPECT_EQ(second.mid(0, 3), (QStringList {"12.wav", "13.wav", "00.wav"}));
    EXPECT_EQ(names(batches[2]).size(), 2);
}

TEST_F(FileInfoThreadTest, ALongerRequestMeetingAPendingPathStillReadsTheRest)
{
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths << file(QString("f%1.wav").arg(i));
        ASSERT_TRUE(writeTaggedWav(paths.last(), WavTags {}));
    }
    FileInfoThread reader(paths.mid(0, 2), false);
    QSignalSpy batches(&reader, &FileInfoThread::updateTracks);
    // A folder's files handed over while one of them waits already: that one is read first,
    // and none of the others is dropped.
    reader.UpdateTracksToProcess({paths[2], paths[1], paths[3]}, false);
    reader.start();
    ASSERT_TRUE(reader.wait(5000));
    QStringList read;
    for (const auto& batch : std::as_const(batches))
        read += names(batch);
    EXPECT_EQ(read, (QStringList {"f1.wav", "f2.wav", "f3.wav", "f0.wav"}));
}

TEST_F(FileInfoThreadTest, ManyFilesGoBackInOrderInBatchesWithOneCountEach)
{
    // Read side by side, the records still come back in reading order, in batches of the
    // batch size, and the pending count goes with each batch rather than with each file.
    constexpr int kFiles = 25;
    QStringList paths;
    for (int i = 0; i < kFiles; ++i) {
        paths << file(QString("many/%1.wav").arg(i, 2, 10, QChar('0')));
        ASSERT_TRUE(writeTaggedWav(paths.last(), WavTags {QString("Artist %1").arg(i), "T", "House", 0.0f}));
    }
    FileInfoThread reader(paths, false);
    QSignalSpy batches(&reader, &FileInfoThread::updateTracks);
    QSignalSpy counts(&reader, &FileInfoThread::updateReadTagsNumber);
    reader.start();
    ASSERT_TRUE(reader.wait(30000));
    QList<int> sizes;
    QStringList read;
    QStringList artists;
    for (const auto& batch : std::as_const(batches)) {
        const auto tracks = batch[0].value<QList<TrackPtr>>();
        sizes << int(tracks.size());
        for (const TrackPtr& track : tracks) {
            read << track->getTag(ColAbsolutePath);
            artists << track->getArtist();
        }
    }
    EXPECT_EQ(sizes, (QList<int> {FileInfoThread::kBatchSize, FileInfoThread::kBatchSize, 3}));
    EXPECT_EQ(read, paths);
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(artists.value(i), QString("Artist %1").arg(i));
    EXPECT_EQ(counts.size(), batches.size());
    EXPECT_EQ(counts.last()[0].toInt(), 0);
}

namespace {

// Reads nothing; the first file whose name starts with held waits until released, on whichever
// lane reads it, and every file's reading thread is kept.
class HeldFirstReader : public dj::dbase::TrackTagReader
{
public:
    explicit HeldFirstReader(const QString& held)
        : m_held(held)
    { }
    bool readTags(const QString& path, dj::AudioMediaInfo*, bool) override
    {
        if (QFileInfo(path).fileName().startsWith(m_held) && !m_holding.exchange(true)) {
            entered.release();
            release.tryAcquire(1, 30000);
        }
        QMutexLocker lock(&mutex);
        threads.insert(path, QThread::currentThread());
        return true;
    }
    float acidTempo(const QString&) override { return 0.0f; }
    int readCount()
    {
        QMutexLocker lock(&mutex);
        return int(threads.size());
    }

    QSemaphore entered;
    QSemaphore release;
    QMutex mutex;
    QHash<QString, QThread*> threads;

private:
    const QString m_held;
    std::atomic<bool> m_holding {false};
};

QStringList dryPaths(const QString& name, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << QDir::homePath() + QString("/tags/dry/%1 %2.wav").arg(name).arg(i);
    return paths;
}

} // namespace

TEST_F(FileInfoThreadTest, PathsArrivingAfterTheOtherLanesRanDryAreStillReadSideBySide)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one lane on this machine";
    // One lane holds on a file while the other lanes read the rest and, finding no more paths,
    // end; the paths handed over then are read on several lanes again, not on the held lane
    // alone for the rest of the run.
    FileInfoThread reader(dryPaths("first", 16), false);
    const auto tags = std::make_shared<HeldFirstReader>("first");
    LibraryServices::setTagReader(tags);
    reader.start();
    ASSERT_TRUE(tags->entered.tryAcquire(1, 20000));
    // The other lanes are done once nothing more is read for a while.
    QDeadlineTimer deadline(20000);
    for (int seen = -1; seen != tags->readCount() && !deadline.hasExpired();) {
        seen = tags->readCount();
        QThread::msleep(200);
    }
    ASSERT_LT(tags->readCount(), 16);
    const QStringList later = dryPaths("later", 200);
    reader.UpdateTracksToProcess(later, false);
    tags->release.release();
    ASSERT_TRUE(reader.wait(30000));
    QSet<QThread*> lanes;
    for (const QString& path : later)
        lanes.insert(tags->threads.value(path));
    EXPECT_EQ(tags->readCount(), 216);
    EXPECT_GT(lanes.size(), 1);
}

TEST_F(FileInfoThreadTest, HandOversWhileTheLanesHoldTheQueueAreEachReadOnceInTheirOrder)
{
    // Requests come while lanes take paths side by side and apply them: none is lost or read
    // twice, each one's paths come back in its order, and a request left as the run ends
    // keeps the reader pending for the owner to start again.
    FileInfoThread reader(dryPaths("start", 64), false);
    QSignalSpy batches(&reader, &FileInfoThread::updateTracks);
    reader.start();
    QList<QStringList> requests;
    for (int i = 0; i < 300; ++i) {
        requests << dryPaths(QString("request %1 ").arg(i), 5);
        reader.UpdateTracksToProcess(requests.last(), false);
    }
    for (int run = 0; run < 50; ++run) {
        ASSERT_TRUE(reader.wait(30000));
        if (!reader.hasPending())
            break;
        reader.start();
    }
    EXPECT_FALSE(reader.hasPending());
    QStringList sent;
    for (const auto& batch : std::as_const(batches))
        for (const TrackPtr& track : batch[0].value<QList<TrackPtr>>())
            sent << track->getTag(ColAbsolutePath);
    EXPECT_EQ(sent.size(), 64 + 300 * 5);
    EXPECT_EQ(QSet<QString>(sent.cbegin(), sent.cend()).size(), sent.size());
    for (const QStringList& request : std::as_const(requests)) {
        qsizetype last = -1;
        for (const QString& path : request) {
            const qsizetype at = sent.indexOf(path);
            ASSERT_GT(at, last) << path.toStdString();
            last = at;
        }
    }
}

TEST_F(FileInfoThreadTest, PathsHandedOverAfterTheQueueRanDryAreEachReadOnceAfterTheFirst)
{
    // A walk hands its folders over one by one, and the lanes run dry between them: what was
    // read goes out in full before the next folder comes, and the next folder's paths are
    // read once each, after the first's, whether the run waited for them or ended.
    const QStringList first = dryPaths("first", 20);
    const QStringList second = dryPaths("second", 30);
    FileInfoThread reader(first, false);
    QMutex mutex;
    QStringList sent;
    QObject::connect(&reader, &FileInfoThread::updateTracks, [&](const QList<TrackPtr>& tracks, bool) {
        QMutexLocker lock(&mutex);
        for (const TrackPtr& track : tracks)
            sent << track->getTag(ColAbsolutePath);
    });
    const auto sentCount = [&] {
        QMutexLocker lock(&mutex);
        return sent.size();
    };
    reader.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentCount() == first.size(); }, 20000)) << sentCount();
    reader.UpdateTracksToProcess(second, false);
    for (int run = 0; run < 5; ++run) {
        ASSERT_TRUE(reader.wait(30000));
        if (!reader.hasPending())
            break;
        reader.start();
    }
    EXPECT_FALSE(reader.hasPending());
    EXPECT_EQ(sent, first + second);
}
