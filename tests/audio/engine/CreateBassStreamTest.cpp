#include "audio/engine/CreateBassStream.h"

#include "EngineTestSupport.h"
#include "audio/engine/FileInUseGuard.h"
#include "audio/engine/GainDSP.h"
#include "audio/engine/IBeatportStreams.h"
#include "audio/engine/IStreamingFileSource.h"
#include "audio/engine/ITagWriter.h"
#include "audio/engine/SplitterManager.h"
#include "audio/engine/TrackLoadManager.h"
#include "support/TestHome.h"
#include "support/WavFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cmath>

using namespace dj::audio;
using namespace quvara::engine::test;

namespace {

constexpr unsigned kDeckFlags = 0x80220110; // unicode, decode, prescan, float, software

QString homeFile(const QString& name)
{
    return QDir(quvara::test::testHome()).filePath(name);
}

QString sineWav(const QString& name, double seconds = 1.0)
{
    const QString path = homeFile(name);
    EXPECT_TRUE(quvara::test::writeSine(path, 440.0, seconds, 0.5));
    return path;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Decodes a stream to the end and frees it.
std::vector<float> decodeAll(HSTREAM stream)
{
    std::vector<float> all;
    std::vector<float> block(8192);
    for (;;) {
        const DWORD got = BASS_ChannelGetData(stream, block.data(), DWORD(block.size() * 4));
        if (got == DWORD(-1) || got == 0)
            break;
        all.insert(all.end(), block.begin(), block.begin() + got / 4);
    }
    BASS_StreamFree(stream);
    return all;
}

bool waitLoaded(const QSharedPointer<TrackFile>& file)
{
    QElapsedTimer timer;
    timer.start();
    while (!file->loaded.load() && !file->failed.load() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return file->loaded.load();
}

struct FakeStreaming : IStreamingFileSource
{
    QByteArray bytes;
    QByteArray getFile(const QString&) override { return bytes; }
};

struct FakeBeatport : IBeatportStreams
{
    QByteArray bytes;
    QString error;
    int closed = 0;
    BeatportReaderData reader;
    BeatportReaderData* loadStream(int trackId) override
    {
        reader.trackId = trackId;
        reader.length = int32_t(bytes.size());
        reader.data = bytes.constData();
        reader.setError(error);
        return &reader;
    }
    void closeStream(BeatportReaderData*) override { ++closed; }
    int getStreamBytes(BeatportReaderData* r, void* buffer, int position, int count, bool* end) override
    {
        if (position < 0 || position >= r->length) {
            *end = position >= r->length;
            return 0;
        }
        const int n = std::min(r->length - position, count);
        std::memcpy(buffer, r->data + position, size_t(n));
        return n;
    }
    static FakeBeatport* s_fake;
    static IBeatportStreams* get() { return s_fake; }
};
FakeBeatport* FakeBeatport::s_fake = nullptr;

class CreateBassStreamTest : public OutputTest
{
};

} // namespace

// A generated 440 Hz file, opened like a deck opens it, routed through a split to the
// master output and pulled offline, sounds at its level and pitch.
TEST_F(CreateBassStreamTest, FileThroughASplitToTheMasterOutput)
{
    const QString path = sineWav("tone.wav", 2.0);
    float gain = 1.0f;
    const auto master = openOutput(AUDIO_ELEMENT_MASTER, 1, &gain);
    ASSERT_TRUE(master);

    const HSTREAM stream = CreateBassStream(0, path, 0, 0, kDeckFlags);
    ASSERT_NE(stream, 0u);
    SplitterManager splits;
    splits.CreateSplitters(stream, 0, {master.get()}, AUDIO_ELEMENT_DECK1);
    ASSERT_TRUE(splits.PlaySplitters());
    render(1, 4096); // past the fade-in
    const auto out = render(1, kRate);
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        EXPECT_NEAR(quvara::test::rms(out, 2, channel), 0.5 / std::sqrt(2.0), 0.005);
        EXPECT_NEAR(quvara::test::zeroCrossingFrequency(out, 2, channel, kRate), 440.0, 0.5);
    }
    splits.DestroySplitters();
    BASS_StreamFree(stream);
}

TEST_F(CreateBassStreamTest, SourcesGiveTheSameSound)
{
    const QString path = sineWav("source.wav");
    const auto reference = decodeAll(CreateBassStream(0, path, 0, 0, kDeckFlags));
    ASSERT_EQ(reference.size(), size_t(kRate) * 2);

    // Memory copy of a local file.
    EXPECT_EQ(decodeAll(CreateBassStream(1, path, 0, 0, kDeckFlags)), reference);

    // A streaming client's bytes, only through the memory copy.
    FakeStreaming soundcloud;
    soundcloud.bytes = readAll(path);
    IStreamingFileSource::install(IStreamingFileSource::SoundCloud, &soundcloud);
    EXPECT_EQ(decodeAll(CreateBassStream(1, "SOUNDCLOUD://42", 0, 0, kDeckFlags)), reference);
    soundcloud.bytes.clear();
    EXPECT_EQ(CreateBassStream(1, "SOUNDCLOUD://42", 0, 0, kDeckFlags), 0u); // holds no bytes
    IStreamingFileSource::install(IStreamingFileSource::SoundCloud, nullptr);
    EXPECT_EQ(CreateBassStream(1, "TIDAL://7", 0, 0, kDeckFlags), 0u); // no client yet

    // A Beatport reader.
    FakeBeatport beatport;
    FakeBeatport::s_fake = &beatport;
    IBeatportStreams::registerInstance(&FakeBeatport::get);
    beatport.bytes = readAll(path);
    EXPECT_EQ(decodeAll(CreateBassStream(0, "BEATPORT://123", 0, 0, kDeckFlags)), reference);
    EXPECT_EQ(beatport.reader.trackId, 123);
    EXPECT_EQ(beatport.closed, 1); // closed with its stream
    IBeatportStreams::registerInstance(nullptr);
}

TEST_F(CreateBassStreamTest, FailuresGiveNoStream)
{
    FakeBeatport beatport;
    FakeBeatport::s_fake = &beatport;
    EXPECT_EQ(CreateBassStream(0, "BEATPORT://5", 0, 0, kDeckFlags), 0u); // no service yet
    IBeatportStreams::registerInstance(&FakeBeatport::get);
    EXPECT_EQ(CreateBassStream(0, "BEATPORT://5", 0, 0, kDeckFlags), 0u); // not ready: length 0
    EXPECT_EQ(beatport.closed, 1);
    beatport.bytes = "RIFF....";
    beatport.error = "Session open on another device";
    EXPECT_EQ(CreateBassStream(0, "BEATPORT://5", 0, 0, kDeckFlags), 0u);
    EXPECT_EQ(beatport.closed, 2);
    // Not a number: a local path, which does not exist.
    EXPECT_EQ(CreateBassStream(0, "BEATPORT://abc", 0, 0, kDeckFlags), 0u);
    EXPECT_EQ(beatport.closed, 2);
    IBeatportStreams::registerInstance(nullptr);

    EXPECT_EQ(CreateBassStream(1, homeFile("missing.wav"), 0, 0, kDeckFlags), 0u);
    EXPECT_EQ(CreateBassStream(0, homeFile("missing.wav"), 0, 0, kDeckFlags), 0u);
    const QString junk = homeFile("junk.wav");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio at all");
    file.close();
    EXPECT_EQ(CreateBassStream(1, junk, 0, 0, kDeckFlags), 0u);
}

TEST_F(CreateBassStreamTest, CachedFilesPlayFromMemoryFailedOnesFromDisk)
{
    const QString cached = sineWav("cached.wav");
    const QString tooBig = sineWav("too-big.wav");
    const auto reference = decodeAll(CreateBassStream(0, cached, 0, 0, kDeckFlags));
    {
        TrackLoadManager manager(nullptr, 200000); // the 1 s file (176 kB) fits, nothing larger
        ASSERT_TRUE(waitLoaded(manager.getTrackLoaderForPath(cached, 0)));
        // Gone from disk, still playable from the cache, even in mode 0.
        ASSERT_TRUE(QFile::remove(cached));
        EXPECT_EQ(decodeAll(CreateBassStream(0, cached, 0, 0, kDeckFlags)), reference);
        // The stream keeps the bytes after the cache let go of them.
        const HSTREAM held = CreateBassStream(0, cached, 0, 0, kDeckFlags);
        manager.unloadDeck(0);
        EXPECT_EQ(decodeAll(held), reference);

        QFile::resize(tooBig, 300000);
        auto failed = manager.getTrackLoaderForPath(tooBig, 1);
        EXPECT_FALSE(waitLoaded(failed));
        EXPECT_TRUE(failed->failed.load());
        const HSTREAM fromDisk = CreateBassStream(0, tooBig, 0, 0, kDeckFlags);
        EXPECT_NE(fromDisk, 0u);
        BASS_StreamFree(fromDisk);
    }
    EXPECT_EQ(TrackLoadManager::instance(), nullptr);
}

TEST(RamFileProcsTest, ReadsSeeksAndEnds)
{
    auto* user = ramfile::fromBytes("abcdef");
    char buffer[8] = {};
    EXPECT_EQ(ramfile::RAMFileLenProc(user), 6u);
    EXPECT_EQ(ramfile::RAMFileReadProc(buffer, 4, user), 4u);
    EXPECT_EQ(QByteArray(buffer, 4), "abcd");
    EXPECT_EQ(ramfile::RAMFileReadProc(buffer, 8, user), 2u);
    EXPECT_EQ(ramfile::RAMFileReadProc(buffer, 8, user), uint32_t(-1)); // at the end
    EXPECT_FALSE(ramfile::RAMFileSeekProc(6, user)); // exactly the size
    EXPECT_TRUE(ramfile::RAMFileSeekProc(5, user));
    EXPECT_EQ(ramfile::RAMFileReadProc(buffer, 8, user), 1u);
    EXPECT_EQ(buffer[0], 'f');
    ramfile::RAMFileCloseProc(user);
}

TEST(GainDSPTest, GlidesTowardsTheTargetAndIgnoresTinyBuffers)
{
    GainDSPData gain;
    gain.reset(kRate);
    float tiny[1] = {0.7f};
    gain.target = 0.0f;
    GainDSP(0, 0, tiny, 4, &gain);
    EXPECT_EQ(tiny[0], 0.7f);
    EXPECT_EQ(gain.current, 1.0f);

    // 5 ms of ones: the gain covers 63 % of its way, without a step anywhere.
    const int frames = int(kRate * 0.005);
    std::vector<float> block(size_t(frames) * 2, 1.0f);
    GainDSP(0, 0, block.data(), DWORD(block.size() * 4), &gain);
    EXPECT_NEAR(block.back(), std::exp(-1.0), 0.01);
    EXPECT_EQ(block[0], block[1]);
    for (size_t i = 2; i < block.size(); i += 2)
        ASSERT_LT(block[i], block[i - 2]);
}

TEST(FileInUseGuardTest, MarksFilesOnDiskOnly)
{
    struct Recorder : ITagWriter
    {
        QStringList calls;
        void setFileInUse(const QString& path, bool inUse) override { calls << path + (inUse ? " +" : " -"); }
        void writeAllTags(bool) override { }
    } tags;
    ITagWriter::install(&tags);
    {
        FileInUseGuard guard({});
        EXPECT_FALSE(guard.isMarked());
    }
    {
        FileInUseGuard guard("/music/a.mp3");
        EXPECT_TRUE(guard.isMarked());
    }
    EXPECT_EQ(tags.calls, QStringList({"/music/a.mp3 +", "/music/a.mp3 -"}));

    const QString path = QDir(quvara::test::testHome()).filePath("ram.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    {
        TrackLoadManager manager;
        manager.getTrackLoaderForPath(path, 0);
        tags.calls.clear();
        FileInUseGuard guard(path);
        EXPECT_FALSE(guard.isMarked());
    }
    ITagWriter::install(nullptr);
}
