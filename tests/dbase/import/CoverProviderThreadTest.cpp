#include "dbase/import/CoverProviderThread.h"

#include "TaggedWav.h"
#include "dbase/CoverImageManager.h"
#include "dbase/LibraryFixture.h"
#include "dbase/import/ImportWorkers.h"

#include <QCoreApplication>
#include <QSignalSpy>

using namespace dj::dbase;
using quvara::test::WavTags;
using quvara::test::writeTaggedWav;

namespace {

// Reads an embedded picture for files whose name says so.
class PictureTagReader : public TrackTagReader
{
public:
    // Returns true without a picture as well, so "tags read, no cover inside" is the case that
    // sends the worker on to the album image.
    bool readTags(const QString& path, dj::AudioMediaInfo* info, bool coverOnly) override
    {
        if (coverOnly && path.contains("embedded")) {
            info->cover = QImage(64, 64, QImage::Format_RGB32);
            info->cover.fill(Qt::blue);
        }
        return true;
    }
    float acidTempo(const QString&) override { return 0.0f; }
};

class CoverProviderThreadTest : public quvara::test::LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        LibraryServices::setTagReader(std::make_shared<PictureTagReader>());
        ImportWorkers::install();
        db(); // the worker queues found covers for saving

    }
    void TearDown() override
    {
        LibraryFixture::TearDown();
        LibraryServices::setWorkers(nullptr);
        LibraryServices::setTagReader(nullptr);
    }
    // The WAV is written only if it is not there yet, but each call makes a new record for it. An
    // empty album gives a track that no album image can match.
    TrackPtr track(const QString& name, const QString& album)
    {
        const QString path = musicFolder() + "/" + name;
        if (!QFileInfo::exists(path))
            writeTaggedWav(path, WavTags {});
        auto record = TrackPtr::create(QFileInfo(path), false, false);
        record->setTag(ColAlbum, album);
        record->setTag(ColArtist, "Artist");
        return record;
    }
    // Runs one worker over the requests and returns what it signalled.
    static QList<QList<QVariant>> serve(CoverProviderThread& worker)
    {
        // The spy is connected before the start so that no answer is missed. It records in the
        // thread that sends the signal, so the list is complete once wait() returns, without
        // running an event loop.
        QSignalSpy covers(&worker, &CoverProviderThread::updateCoverForTrack);
        worker.start();
        worker.wait(10000);
        return covers;
    }
};

} // namespace

TEST_F(CoverProviderThreadTest, CoversComeFromTagsThenTheAlbumImageElseNone)
{
    QImage albumImage(40, 40, QImage::Format_RGB32);
    albumImage.fill(Qt::green);
    // Named after the album and placed in the tracks' own folder, which is how the worker finds
    // it.
    ASSERT_TRUE(albumImage.save(musicFolder() + "/Album.jpg"));
    const TrackPtr embedded = track("embedded.wav", "Album");
    const TrackPtr beside = track("beside.wav", "Album");
    const TrackPtr none = track("plain.wav", QString());

    CoverProviderThread worker;
    const QSize cell(100, 20);
    worker.AddTrackToProcess(embedded, cell, QVariant(1), false);
    worker.AddTrackToProcess(embedded, cell, QVariant(1), false); // merged
    worker.AddTrackToProcess(beside, QSize(30, 30), QVariant(), false);
    worker.AddTrackToProcess(none, cell, QVariant(3), false);
    const auto signalled = serve(worker);
    // Four requests give three answers, because the repeated one for the embedded track is merged.
    ASSERT_EQ(signalled.size(), 3);

    auto* cache = dj::CoverImageManager::getInstance();
    EXPECT_EQ(signalled[0][0].toString(), embedded->getTag(ColAbsolutePath));
    // An embedded picture is cached under the track's path with an empty cover address. The album
    // image further down is cached the other way round, under its own path with an empty track.
    const QImage fromTags = cache->getImage(QString(), embedded->getTag(ColAbsolutePath), cell);
    ASSERT_FALSE(fromTags.isNull());
    // The 64 x 64 picture keeps its shape and grows until it covers the 100 x 20 cell. The width
    // needs the larger factor, 100 / 64, which makes both sides 100.
    EXPECT_EQ(fromTags.size(), QSize(100, 100)); // the track list's cells are filled
    EXPECT_EQ(fromTags.pixelColor(50, 50), QColor(Qt::blue));

    EXPECT_EQ(beside->getTag(ColCoverImage), musicFolder() + "/Album.jpg");
    EXPECT_EQ(cache->getImage(beside->getTag(ColCoverImage), QString(), QSize(30, 30)).size(), QSize(30, 30));

    // Zero sizes in the signal are the answer for a track without a cover. The cache remembers
    // that result under the track's path.
    EXPECT_EQ(signalled[2][1].toSize(), QSize(0, 0));
    EXPECT_EQ(signalled[2][2].toSize(), QSize(0, 0));
    EXPECT_TRUE(cache->hasNoCover(none->getTag(ColAbsolutePath)));

    // Sizes already cached are answered without file work.
    worker.AddTrackToProcess(embedded, cell, QVariant(1), false);
    const auto again = serve(worker);
    ASSERT_EQ(again.size(), 1);
    // The third argument is the value passed with the request, handed back unchanged so the
    // receiver can tell which request was answered.
    EXPECT_EQ(again[0][2].toInt(), 1);
}

TEST_F(CoverProviderThreadTest, TheSharedCoversFileNameIgnoresCase)
{
    EXPECT_EQ(CoverProviderThread::coverFileName("ab", "c", "/x"), CoverProviderThread::coverFileName("a", "bc", "/y"));
    EXPECT_EQ(CoverProviderThread::coverFileName("Album", "ARTIST", "/x"),
        CoverProviderThread::coverFileName("album", "artist", "/y"));
    // Without album and artist the track's own key names the file.
    EXPECT_EQ(CoverProviderThread::coverFileName("", "", "/x").size(), 32);
    EXPECT_NE(CoverProviderThread::coverFileName("", "", "/x"), CoverProviderThread::coverFileName("", "", "/y"));
}

TEST_F(CoverProviderThreadTest, PreviewsAreDrawnOnlyForTracksWithAWaveform)
{
    // The renderer is shared by all workers, so it is set before the worker starts and taken out
    // at the end of the test. This one draws one column for each waveform byte.
    CoverProviderThread::setPreviewRenderer([](const QList<unsigned char>& waveform, int height) {
        QImage image(int(waveform.size()), height, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    });
    const TrackPtr drawn = track("wave.wav", QString());
    drawn->m_waveform = QList<unsigned char>(8192, 9);
    const TrackPtr empty = track("flat.wav", QString());
    CoverProviderThread worker;
    QSignalSpy previews(&worker, &CoverProviderThread::updatePreviewImageForTrack);
    worker.AddTrackToProcess(drawn, QSize(), QVariant(7), true);
    worker.AddTrackToProcess(empty, QSize(), QVariant(8), true);
    worker.start();
    ASSERT_TRUE(worker.wait(10000));
    // The track without a waveform gets no signal at all, unlike a missing cover, which is
    // answered with zero sizes.
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0][2].toInt(), 7);
    auto* cache = dj::CoverImageManager::getInstance();
    EXPECT_EQ(cache->getOrigImage(drawn->getTag(ColAbsolutePath), dj::CACHE_PREVIEW).size(),
        cache->getPreviewImageSize());
    CoverProviderThread::setPreviewRenderer(nullptr);
}

TEST_F(CoverProviderThreadTest, TheLibraryRelaysCoverAnswers)
{
    const TrackPtr none = track("relay.wav", QString());
    QSignalSpy relayed(db(), &FPlaylistDatabase::updateCoverForTrack);
    db()->ProcessTracksCover(none, QSize(10, 10), QVariant());
    // Events must run here so that an answer posted to this thread from the worker can arrive. The
    // loop ends at the first relayed signal, or after 500 rounds, which is at least 5 seconds of
    // sleeping.
    for (int i = 0; i < 500 && relayed.isEmpty(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    ASSERT_FALSE(relayed.isEmpty());
    EXPECT_EQ(relayed[0][0].toString(), none->getTag(ColAbsolutePath));
}
