#include "TagTestFiles.h"
#include "support/AudioFileFixture.h"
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

} // namespace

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
            read(path);
            read(path, true);
            expectSafeWrite(path, QStringLiteral("%1 mutation %2").arg(containerName(container)).arg(i));
            QFile::remove(path);
        }
    }
    EXPECT_GE(mutations, 150);
}
