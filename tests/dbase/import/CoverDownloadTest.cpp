// Cover downloads against a local server: what is saved, what is refused, what is asked of
// the album lookup, and the cover worker's download of a track's image address.
#include "dbase/LibraryFixture.h"
#include "dbase/StreamingStubs.h"
#include "dbase/import/CoverImageFetcher.h"
#include "dbase/import/CoverProviderThread.h"
#include "dbase/import/ImportLimits.h"
#include "dbase/import/ImportWorkers.h"
#include "core/paths.h"
#include "support/MockHttpServer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <atomic>

using namespace dj::dbase;
using dj::CoverImageFetcher;
using quvara::test::MockHttpServer;

namespace {

// One plain colour as a PNG in memory. The tests give each served picture its own size, so the
// size of a saved file tells which one was taken.
QByteArray png(int width = 8, int height = 8)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The checksum that closes a PNG chunk, worked out bit by bit. The term 0u - (crc & 1u) is all
// ones when the low bit is set and zero otherwise, so it switches the xor on or off without a
// branch.
quint32 crc32Of(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG header that declares a picture of the given size, and nothing else.
QByteArray declaredPng(quint32 width, quint32 height)
{
    // The type name goes in first because the checksum covers type and data, but not the length in
    // front of them.
    QByteArray ihdr = "IHDR";
    // PNG numbers are big-endian, so the highest byte goes out first.
    for (quint32 v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr += char((v >> shift) & 0xFF);
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
    const quint32 crc = crc32Of(ihdr);
    // The length counts the data only: 4 bytes of width, 4 of height and 5 more make 13. The
    // checksum has to be right, or a decoder could refuse the header for that and never get to the
    // declared size.
    QByteArray out = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("\0\0\0\x0d", 4) + ihdr;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((crc >> shift) & 0xFF);
    return out;
}

// Limits and lookup service are shared by the whole process. The limits are reset before and after
// each test and the service is cleared at the end, so that no test depends on what another one
// set.
class CoverDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override { ImportLimits::reset(); }
    void TearDown() override
    {
        ImportLimits::reset();
        CoverImageFetcher::setLookupService({}, {});
    }
    // Downloads url with a fresh fetcher; the file written, empty when none.
    QString fetch(const QString& url, const QString& album = "Album", const QString& artist = "Artist")
    {
        CoverImageFetcher fetcher;
        // init takes the artist first, getCoverFilename the album first. Swapping them in one
        // place would make this helper look for a file under another name and report that nothing
        // was saved.
        fetcher.init(artist, album, m_dir.path(), "/track.mp3");
        // The file is looked for straight after this call, so the download must be over, or given
        // up, when it returns.
        fetcher.startImageDownload(url);
        const QString file = m_dir.filePath(CoverImageFetcher::getCoverFilename(album, artist, "/track.mp3") + ".jpg");
        return QFileInfo::exists(file) ? file : QString();
    }
    QTemporaryDir m_dir;
    MockHttpServer m_server;
};

// The name is the MD5 of album and artist in lower case, joined without a separator. "ab" with "c"
// and "a" with "bc" therefore share one name, whatever the track. The track's path decides only
// when both are empty.
TEST_F(CoverDownloadTest, TheFileNameFollowsAlbumAndArtistOrTheTrack)
{
    const QString name = CoverImageFetcher::getCoverFilename("Album", "Artist", "/a.mp3");
    EXPECT_EQ(name, QString(QCryptographicHash::hash("albumartist", QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(CoverImageFetcher::getCoverFilename("ab", "c", "/a"), CoverImageFetcher::getCoverFilename("a", "bc", "/b"));
    EXPECT_NE(CoverImageFetcher::getCoverFilename("", "", "/a"), CoverImageFetcher::getCoverFilename("", "", "/b"));
}

// Only a decodable picture of sane size, sent in time, is written.
TEST_F(CoverDownloadTest, RepliesThatAreNoPictureWriteNothing)
{
    // Small limits make the refusals quick to reach: the slow reply waits 1500 ms against the 300
    // allowed, and the huge one has 100 KiB of padding against a cap of 64 KiB.
    ImportLimits::current().imageTimeoutMs = 300;
    ImportLimits::current().maxCoverBytes = 64 * 1024;
    m_server.route("/good.png", {200, "image/png", png()});
    m_server.route("/page", {200, "text/html", "<html><body>no</body></html>"});
    m_server.route("/empty", {200, "image/png", ""});
    // 40 bytes hold the signature and the complete header chunk, 33 bytes together, but almost
    // nothing of the picture. The header alone therefore looks fine and only decoding shows the
    // damage.
    m_server.route("/cut", {200, "image/png", png().left(40)});
    // A complete picture followed by zeros, so it is the size of the reply that rules it out, not
    // its content.
    m_server.route("/huge", {200, "image/png", png() + QByteArray(100 * 1024, '\0')});
    // A few bytes that declare ten thousand million pixels. At four bytes each, decoding would
    // need about 40 GB, so the declared size has to be checked before memory is taken.
    m_server.route("/declared", {200, "image/png", declaredPng(100000, 100000)});
    m_server.route("/slow", {200, "image/png", png(), 1500});
    m_server.route("/to-file", {302, "text/plain", "", 0, "file:///etc/hostname"});
    // The good picture goes first, to show that the tight limits still let a proper reply through.
    const QString good = fetch(m_server.url("/good.png"));
    ASSERT_FALSE(good.isEmpty());
    EXPECT_EQ(QImage(good).size(), QSize(8, 8));
    // All downloads in this test share one file name, so a picture left behind would make the
    // refused replies look saved.
    QFile::remove(good);
    for (const char* path : {"/page", "/empty", "/cut", "/huge", "/declared", "/slow", "/to-file"}) {
        EXPECT_TRUE(fetch(m_server.url(path)).isEmpty()) << path;
        // Hidden files are counted too, so a partial or temporary file left behind by a refused
        // download also fails the test.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0) << path;
    }
    // Addresses of other schemes are never requested.
    const qsizetype asked = m_server.requests().size();
    EXPECT_TRUE(fetch("file:///etc/hostname").isEmpty());
    EXPECT_TRUE(fetch("data:image/png;base64," + png().toBase64()).isEmpty());
    EXPECT_EQ(m_server.requests().size(), asked);
}

TEST_F(CoverDownloadTest, TheAlbumLookupAsksOnlyWhatItKnowsAndTakesTheLargestPicture)
{
    // No lookup service is set yet, so the call returns false and sends nothing.
    CoverImageFetcher idle;
    idle.init("Artist", "Album", m_dir.path(), "/t");
    EXPECT_FALSE(idle.startCoverDownload());
    EXPECT_TRUE(m_server.requests().isEmpty());

    CoverImageFetcher::setLookupService(m_server.url("/2.0/"), "0123456789abcdef0123456789abcdef");
    m_server.route("/big.png", {200, "image/png", png(16, 16)});
    m_server.route("/large.png", {200, "image/png", png(4, 4)});
    const QByteArray onlyLarge = "<lfm><album><image size=\"small\">" + m_server.url("/x").toUtf8()
        + "</image><image size=\"large\">" + m_server.url("/large.png").toUtf8() + "</image></album></lfm>";
    const QByteArray both = "<lfm><album><image size=\"large\">" + m_server.url("/large.png").toUtf8()
        + "</image><image size=\"extralarge\">" + m_server.url("/big.png").toUtf8() + "</image></album></lfm>";
    m_server.route("/2.0/", {200, "text/xml", onlyLarge});
    // Runs one lookup and returns the query of the first request the server ever received. That is
    // the lookup's own request only for the first call, and the second caller ignores the result.
    // In a request line such as "GET /2.0/?method=... HTTP/1.1" the part at index 1 is the target.
    const auto lookup = [&](const QString& artist, const QString& album) {
        CoverImageFetcher fetcher;
        fetcher.init(artist, album, m_dir.path(), "/t");
        // The return value is false here even when a cover is saved, as in the second lookup, so
        // success has to be read from the folder.
        EXPECT_FALSE(fetcher.startCoverDownload());
        return QUrlQuery(QUrl(QString::fromLatin1(m_server.requests().constFirst().split(' ').value(1))).query());
    };
    QUrlQuery query = lookup("", "Album");
    EXPECT_EQ(query.queryItemValue("method"), "album.getinfo");
    EXPECT_FALSE(query.hasQueryItem("artist"));
    EXPECT_TRUE(query.hasQueryItem("album"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 0); // "large" is not taken here
    // Replaces the reply at the same address. The sizes tell the pictures apart: 16 x 16 is the
    // extralarge one, 4 x 4 the large one.
    m_server.route("/2.0/", {200, "text/xml", both});
    lookup("Artist", "Album");
    const QString file = m_dir.filePath(CoverImageFetcher::getCoverFilename("Album", "Artist", "/t") + ".jpg");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(QImage(file).size(), QSize(16, 16));
    QFile::remove(file);

    // Only method and key when both are empty.
    const qsizetype before = m_server.requests().size();
    CoverImageFetcher bare;
    bare.init("", "", m_dir.path(), "/t");
    bare.startCoverDownload();
    ASSERT_GT(m_server.requests().size(), before);
    // Requests are kept in order, so the count taken before the call is the index of the first
    // request that the call sent.
    const QUrlQuery keys(QUrl(QString::fromLatin1(m_server.requests().at(before).split(' ').value(1))).query());
    QStringList names;
    for (const auto& item : keys.queryItems())
        names << item.first;
    EXPECT_EQ(names, (QStringList {"method", "api_key"}));
}

// The workers are installed once the base class is set up, and they stay through its teardown.
// Removing them afterwards leaves the next test to install its own.
class CoverWorkerDownloadTest : public quvara::test::LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        ImportWorkers::install();
        // Called for its effect only: the library must exist before a worker has a found cover to
        // hand over.
        db();
    }
    void TearDown() override
    {
        LibraryFixture::TearDown();
        LibraryServices::setWorkers(nullptr);
    }
    MockHttpServer m_server;
};

TEST_F(CoverWorkerDownloadTest, AnImageAddressBecomesACoversFile)
{
    m_server.route("/one.png", {200, "image/png", png(10, 10)});
    m_server.route("/two.png", {200, "image/png", png(12, 12)});
    QList<TrackPtr> tracks;
    for (const char* name : {"one", "two"}) {
        auto track = TrackPtr::create(false);
        track->setTag(ColAbsolutePath, QString("SOUNDCLOUD://%1").arg(name));
        // The cover column starts out as a web address. The worker replaces it with the path of
        // the file it saved, which the checks below read back from the same column.
        track->setTag(ColCoverImage, m_server.url(QString("/%1.png").arg(name)));
        tracks << track;
    }
    CoverProviderThread worker;
    QSignalSpy covers(&worker, &CoverProviderThread::updateCoverForTrack);
    for (const TrackPtr& track : tracks)
        worker.AddTrackToProcess(track, QSize(40, 40), QVariant(1), false);
    worker.start();
    // Waits for both answers with this thread's event loop running, for at most 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return covers.size() >= 2; }, 30000));
    // Without album and artist each track has a file of its own.
    const QString first = tracks[0]->getTag(ColCoverImage);
    const QString second = tracks[1]->getTag(ColCoverImage);
    EXPECT_TRUE(first.contains("/Covers/")) << first.toStdString();
    EXPECT_NE(first, second);
    EXPECT_EQ(QImage(first).size(), QSize(10, 10));
    EXPECT_EQ(QImage(second).size(), QSize(12, 12));
    // The signal carries the size that was asked for, 40 x 40, and not that of the picture, which
    // is 10 x 10 or 12 x 12.
    for (const auto& call : covers)
        EXPECT_EQ(call.at(1).toSize(), QSize(40, 40));
    worker.stop();
}

// A signed-in Beatport service that knows one cover address for every track.
class BeatportCovers : public quvara::test::BeatportStub
{
public:
    explicit BeatportCovers(QString image) : m_image(std::move(image)) { }
    BPTrackInfo getTrackInfoForTrackID(qint64 id) const override
    {
        // The count is mutable because this method is const, and atomic because a worker thread
        // can raise it while the test reads it.
        ++asked;
        BPTrackInfo info;
        info.id = id;
        info.imageUri = m_image;
        return info;
    }
    mutable std::atomic<int> asked {0};

private:
    QString m_image;
};

// Beatport tracks of one album, the cover each one ends with (empty for none).
QStringList beatportCovers(const QList<int>& ids)
{
    // Repeated ids give separate records with the same address. Nothing is carried over in the
    // record itself, so a later one can only profit from what the worker or the Covers folder
    // kept.
    QList<TrackPtr> tracks;
    for (int id : ids) {
        auto track = TrackPtr::create(false);
        track->setTag(ColAbsolutePath, QString("BEATPORT://%1").arg(id));
        track->setTag(ColAlbum, "Album B");
        track->setTag(ColArtist, "Artist B");
        tracks << track;
    }
    CoverProviderThread worker;
    QSignalSpy covers(&worker, &CoverProviderThread::updateCoverForTrack);
    // One run of the worker each, so a later track meets what the earlier one left.
    for (const TrackPtr& track : tracks) {
        // The spy collects over all rounds, so each round waits for the count to pass the value it
        // had at its start.
        const qsizetype before = covers.size();
        worker.AddTrackToProcess(track, QSize(40, 40), QVariant(1), false);
        worker.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return covers.size() > before; }, 30000));
        // The signal comes while the worker may still be running, and QThread::start does nothing
        // on a running thread. Without this wait the next track could stay in the queue unserved.
        worker.wait();
    }
    QStringList out;
    for (const TrackPtr& track : tracks)
        out << track->getTag(ColCoverImage);
    return out;
}

TEST_F(CoverWorkerDownloadTest, ABeatportTrackGetsTheCoverItsServiceNames)
{
    m_server.route("/bp.png", {200, "image/png", png(14, 14)});
    auto service = std::make_shared<BeatportCovers>(m_server.url("/bp.png"));
    LibraryServices::setBeatportService(service);
    const QStringList covers = beatportCovers({101, 102});
    // Taken out before the first ASSERT, which leaves the test at once when it fails and would
    // keep the service installed for the tests after it.
    LibraryServices::setBeatportService(nullptr);
    ASSERT_EQ(covers.size(), 2);
    EXPECT_TRUE(covers[0].contains("/Covers/")) << covers[0].toStdString();
    EXPECT_EQ(QImage(covers[0]).size(), QSize(14, 14));
    // The album's second track finds the picture the first brought in.
    EXPECT_EQ(covers[1], covers[0]);
    EXPECT_EQ(service->asked.load(), 1);
}

// Runs the same three requests for a service that names no image and for one whose image is not
// found. The second id is another track of the same album and is not asked for either, so the
// failure is not tied to a single track.
TEST_F(CoverWorkerDownloadTest, AFailedBeatportCoverIsNotAskedForAgain)
{
    m_server.route("/gone.png", {404, "text/plain", "gone"});
    int id = 200;
    for (const QString& image : {QString(), m_server.url("/gone.png")}) {
        SCOPED_TRACE(image.toStdString());
        auto service = std::make_shared<BeatportCovers>(image);
        LibraryServices::setBeatportService(service);
        // New ids for each case, 210 and 211, then 220 and 221, so nothing remembered under a
        // track's address in the first case can answer in the second.
        id += 10;
        const QStringList covers = beatportCovers({id, id + 1, id});
        LibraryServices::setBeatportService(nullptr);
        EXPECT_EQ(covers, QStringList({QString(), QString(), QString()}));
        EXPECT_EQ(service->asked.load(), 1);
    }
}

} // namespace
