#include "HostileTagFiles.h"
#include "TagTestFiles.h"
#include "support/AudioFileFixture.h"
#include "support/ResourceMeter.h"
#include "support/TestHome.h"

#include <QtEndian>
#include <random>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

using namespace quvara::test;
using dj::audio::TagsManagement;

namespace {

class TagBadInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testHome() + QStringLiteral("/music");
        QDir().mkpath(folder);
    }
    void TearDown() override { TagsManagement::deleteInstance(); }

    QString withBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder + u'/' + name;
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    }

    QString folder;
};

QByteArray syncsafe(quint32 size)
{
    QByteArray out(4, 0);
    for (int i = 3; i >= 0; --i) {
        out[i] = char(size & 0x7f);
        size >>= 7;
    }
    return out;
}

// Inserts a zero after every 0xFF, as an unsynchronised tag stores its frames.
QByteArray unsynchronise(const QByteArray& data)
{
    QByteArray out;
    for (char c : data) {
        out += c;
        if (quint8(c) == 0xff)
            out += char(0);
    }
    return out;
}

// A write either refuses and leaves every byte, or writes and leaves the audio packets.
void expectSafeWrite(const QString& path, const QString& what)
{
    SCOPED_TRACE(what.toStdString());
    const QByteArray before = fileBytes(path);
    const auto audio = audioDigest(path);
    const int result = write(fullValues(path));
    if (result == TagsManagement::kWritten) {
        EXPECT_EQ(audioDigest(path), audio);
    } else {
        EXPECT_EQ(fileBytes(path), before) << "result " << result;
    }
}

// Generous bounds for one read or write of a small file under the sanitizers; the real
// figures are the benchmarks'.
constexpr double kMaxSecondsPerStep = 20.0;
constexpr double kMaxPeakMB = 400.0;
// What a write may add to a small file: the values and the writer's margin.
constexpr qint64 kMaxGrowthBytes = qint64(24) << 20;

void expectCheap(const Cost& cost, const QString& what, bool print = true, double maxPeakMB = kMaxPeakMB)
{
    if (print)
        std::printf("  %-40s %7.3f s (bound %.0f)  peak +%6.1f MB (bound %.0f)\n", qPrintable(what), cost.seconds,
        kMaxSecondsPerStep, cost.peakMB, maxPeakMB);
    EXPECT_LT(cost.seconds, kMaxSecondsPerStep) << what.toStdString();
    EXPECT_LT(cost.peakMB, maxPeakMB) << what.toStdString();
}

} // namespace

// Headers that claim far more than their file holds cost no more than the file does: the
// demuxer used to allocate and zero a 2 GB INFO text for a 300 KB WAV, and still did up to
// the allocation cap (64 MB) once that was in place.
TEST_F(TagBadInputTest, ClaimedSizesDoNotCostMemoryOrTime)
{
    const QString clean = makeTrackFile(folder, TagContainer::Wav, "clean");
    ASSERT_FALSE(clean.isEmpty());
    const QByteArray bytes = fileBytes(clean);
    const qsizetype data = bytes.indexOf("data", 12);
    ASSERT_GT(data, 0);
    struct Case
    {
        const char* what;
        QByteArray file;
        bool plays; // the sizes a recorder or a cut leaves: the audio must still be read
    };
    const Case cases[] = {
        {"INFO text of 1.8 GB", wavWithInfo(bytes, 0x7FFFFFF0, 0x70000000), false},
        {"INFO text of 64 MB", wavWithInfo(bytes, 0x04000040, 0x04000000 - 64), false},
        {"INFO text of 32 MB", wavWithInfo(bytes, 0x02000040, 0x02000000 - 64), false},
        {"INFO text of 0x7FFFFFFF", wavWithInfo(bytes, 0xFFFFFFFF, 0x7FFFFFFF), false},
        {"INFO list of 0x7FFFFFFF", wavWithInfo(bytes, 0x7FFFFFFF, 6), false},
        {"INFO list of 0", wavWithInfo(bytes, 0, 6), false},
        {"INFO text of 64 MB after the audio", wavWithInfo(bytes, 0x04000040, 0x04000000 - 64, true), true},
        {"data of 0xFFFFFFFF", withSize(bytes, {data + 4, false, false}, 0xFFFFFFFF), true},
        {"RIFF of 0", withSize(bytes, {4, false, false}, 0), true},
        {"RIFF of 0xFFFFFFFF", withSize(bytes, {4, false, false}, 0xFFFFFFFF), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = withBytes("claims.wav", c.file);
        dj::AudioMediaInfo info;
        // Far below what the claims would cost: the file is 100 KB.
        expectCheap(measureCost([&] { info = read(path); }), QStringLiteral("read, %1").arg(c.what), true, 16.0);
        if (c.plays) {
            EXPECT_NEAR(info.length, 0.5, 0.05);
        }
        // The write's audio digest opens the file like the reader does.
        expectCheap(measureCost([&] { expectSafeWrite(path, c.what); }), QStringLiteral("write, %1").arg(c.what), true,
            16.0);
    }
}

// A RIFF or IFF file whose data chunk claims more than the file holds is refused whole: a
// WAV whose data chunk claimed 2 GB was given an "ID3 " chunk and a RIFF size of 9,458 for a
// 53,574-byte file. A sound file is written with its sizes telling its length.
TEST_F(TagBadInputTest, ChunksClaimingMoreThanTheFileAreNotWritten)
{
    struct Case
    {
        TagContainer container;
        const char* chunk;
        bool bigEndian;
    };
    for (const Case& c : {Case {TagContainer::Wav, "data", false}, Case {TagContainer::Aiff, "SSND", true}}) {
        SCOPED_TRACE(containerName(c.container));
        const QString clean = makeTrackFile(folder, c.container, "clean");
        ASSERT_FALSE(clean.isEmpty());
        const QByteArray bytes = fileBytes(clean);
        const qsizetype chunk = bytes.indexOf(c.chunk, 12);
        ASSERT_GT(chunk, 0);
        const QString suffix = QFileInfo(clean).suffix();
        for (quint32 claim : {0x7FFFFFFFu, 0x80000000u, quint32(bytes.size())}) {
            SCOPED_TRACE(claim);
            const QString path = withBytes("claims." + suffix, withSize(bytes, {chunk + 4, c.bigEndian, false}, claim));
            const QByteArray before = fileBytes(path);
            EXPECT_NE(write(fullValues(path)), TagsManagement::kWritten);
            EXPECT_EQ(fileBytes(path), before);
        }
        ASSERT_EQ(write(fullValues(clean)), TagsManagement::kWritten);
        const QByteArray written = fileBytes(clean);
        const quint32 declared = c.bigEndian ? qFromBigEndian<quint32>(written.constData() + 4)
                                             : qFromLittleEndian<quint32>(written.constData() + 4);
        EXPECT_EQ(qint64(declared), written.size() - 8);
    }
}

// Every size field of each container's boxes, chunks or objects set to 0, 0x7FFFFFFF and
// 0xFFFFFFFF: reading stays cheap, and a write refuses or leaves the audio with the file
// grown by no more than its values need. An M4A whose "free" box claimed 2 GB used to be
// written out to 2 GB, and reported as written.
TEST_F(TagBadInputTest, SizeFieldMutationsAreRefusedOrBounded)
{
    const TagContainer containers[] = {TagContainer::M4a, TagContainer::Wma, TagContainer::Wav, TagContainer::Aiff};
    int cases = 0;
    for (TagContainer container : containers) {
        const QString original = makeTrackFile(folder, container, "source");
        if (original.isEmpty())
            continue;
        ASSERT_EQ(write(fullValues(original)), TagsManagement::kWritten) << containerName(container);
        const QByteArray bytes = fileBytes(original);
        const QList<SizeField> fields = sizeFields(container, bytes);
        EXPECT_GE(fields.size(), 3) << containerName(container);
        std::printf("%s: %lld size fields\n", containerName(container), qlonglong(fields.size()));
        for (const SizeField& field : fields) {
            for (quint32 value : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
                ++cases;
                const QString what = QStringLiteral("%1 @%2 = %3")
                                         .arg(containerName(container))
                                         .arg(field.offset)
                                         .arg(value, 0, 16);
                SCOPED_TRACE(what.toStdString());
                const QString path = withBytes(QStringLiteral("size.%1").arg(QFileInfo(original).suffix()),
                    withSize(bytes, field, value));
                const QByteArray before = fileBytes(path);
                const auto audio = audioDigest(path);
                expectCheap(measureCost([&] { read(path); }), "read " + what);
                int result = -1;
                expectCheap(measureCost([&] { result = write(fullValues(path)); }), "write " + what);
                if (result == TagsManagement::kWritten) {
                    EXPECT_EQ(audioDigest(path), audio);
                    EXPECT_LE(QFileInfo(path).size(), before.size() + kMaxGrowthBytes);
                } else {
                    EXPECT_EQ(fileBytes(path), before) << "result " << result;
                }
                EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".quvara-tag")),
                    QStringList());
                QFile::remove(path);
            }
        }
    }
    EXPECT_GE(cases, 30);
}

TEST_F(TagBadInputTest, HandBuiltDamage)
{
    const QString clean = folder + "/clean.mp3";
    ASSERT_TRUE(writeAudioFile(clean, AudioFileKind::Mp3, 1.0));
    const QByteArray audio = fileBytes(clean);

    // An ID3v2 header declaring a 256 MB tag in front of a small file.
    const QString huge = withBytes("huge.mp3", QByteArray("ID3\x04\x00\x00", 6) + syncsafe(256u << 20) + audio);
    dj::AudioMediaInfo info = read(huge);
    EXPECT_TRUE(info.title.isEmpty());
    expectSafeWrite(huge, "declared 256 MB");

    // A file cut inside its tag, and a frame whose size runs past the tag.
    const QString tagged = folder + "/tagged.mp3";
    QFile::copy(clean, tagged);
    ASSERT_EQ(write(fullValues(tagged)), TagsManagement::kWritten);
    const QByteArray taggedBytes = fileBytes(tagged);
    expectSafeWrite(withBytes("cut.mp3", taggedBytes.left(600)), "cut inside the tag");
    QByteArray overrun = taggedBytes;
    const qsizetype geob = overrun.indexOf("GEOB");
    ASSERT_GT(geob, 0);
    qToBigEndian<quint32>(0x0fffffff, overrun.data() + geob + 4);
    const QString overrunPath = withBytes("overrun.mp3", overrun);
    read(overrunPath);
    expectSafeWrite(overrunPath, "frame past the tag");

    // A one-byte POPM frame: whatever TagLib makes of it stays a star count.
    QByteArray popm = "POPM" + QByteArray("\0\0\0\x01\0\0", 6) + QByteArray(1, char(0x80));
    const QString popmPath = withBytes("popm.mp3", QByteArray("ID3\x04\x00\x00", 6) + syncsafe(quint32(popm.size())) + popm + audio);
    const int rating = read(popmPath).rating;
    EXPECT_TRUE(rating >= 0 && rating <= 5) << rating;

    // An unsynchronised v2.3 tag carrying private frames reads back; the file name holds
    // bytes the scheme escapes.
    const auto geobV23 = [](const QByteArray& description, const QByteArray& fileName, const QByteArray& object) {
        const QByteArray body = QByteArray(2, 0) + fileName + '\0' + description + '\0' + object;
        QByteArray size(4, 0);
        qToBigEndian<quint32>(quint32(body.size()), size.data());
        return "GEOB" + size + QByteArray(2, 0) + body;
    };
    const QByteArray waveform(8192, char(0xff));
    const QByteArray frames = geobV23("QUVARA_WAVEFORM_DATA", "\xff\xff", waveform.toBase64())
        + geobV23("QUVARA_KEY_DATA", "", QByteArray("\x07\0\0\0", 4).toBase64());
    const QByteArray body = unsynchronise(frames);
    const QString unsync = withBytes("unsync.mp3", QByteArray("ID3\x03\x00\x80", 6) + syncsafe(quint32(body.size())) + body + audio);
    info = read(unsync);
    EXPECT_EQ(info.waveform, waveform);
    EXPECT_EQ(info.key, 7);
}

TEST_F(TagBadInputTest, SeededMutationsEndCleanly)
{
    std::mt19937 random(1234);
    int mutations = 0;
    Cost worst;
    for (TagContainer container : allContainers()) {
        const QString original = makeTrackFile(folder, container, "source");
        if (original.isEmpty())
            continue;
        ASSERT_EQ(write(fullValues(original)), TagsManagement::kWritten) << containerName(container);
        const QByteArray bytes = fileBytes(original);
        const qsizetype edge = std::min<qsizetype>(bytes.size(), 24 * 1024);
        for (int i = 0; i < 25; ++i, ++mutations) {
            QByteArray mutated = bytes;
            const int kind = int(random() % 4);
            // Tags sit at the start or the end of a file: mutate there.
            const auto position = [&] {
                const qsizetype offset = qsizetype(random() % quint32(edge));
                return random() % 2 ? offset : bytes.size() - 1 - offset;
            };
            if (kind == 3)
                mutated.truncate(position());
            else
                for (int flips = 0; flips <= kind * 3; ++flips)
                    mutated[position()] ^= char(1 << (random() % 8));
            const QString path = withBytes(QStringLiteral("m%1.%2").arg(mutations).arg(QFileInfo(original).suffix()),
                mutated);
            const QString what = QStringLiteral("%1 mutation %2").arg(containerName(container)).arg(i);
            const Cost cost = measureCost([&] {
                read(path);
                read(path, true);
                expectSafeWrite(path, what);
            });
            expectCheap(cost, what, false);
            worst.seconds = std::max(worst.seconds, cost.seconds);
            worst.peakMB = std::max(worst.peakMB, cost.peakMB);
            QFile::remove(path);
        }
    }
    expectCheap(worst, QStringLiteral("worst of %1 mutations").arg(mutations));
    EXPECT_GE(mutations, 150);
}
