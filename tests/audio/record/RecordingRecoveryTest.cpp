/*
 * Checks how recordings cut off before their end are repaired. Parts are written with "#" where
 * the end time belongs and with sizes of 0 in the WAV header; recovery must fill in both, taking
 * the end time from the file's modification time. The second test covers only the choice of the
 * finished name. Both use a folder with "#" in its own name, which must stay as it is.
 */
#include "audio/record/RecordingRecovery.h"

#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Appends the lowest byte first, so 18 in 4 bytes becomes 18, 0, 0, 0.
void putLe(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A float stereo WAV whose sizes still say 0, as a killed recording's may, with `frames`
// frames and 3 bytes of a frame that was being written.
QByteArray killedWav(int frames)
{
    QByteArray out("RIFF");
    putLe(out, 0, 4);
    out += "WAVEfmt ";
    // The format chunk has 18 bytes: format 3 is float, then 2 channels, the rate, 8 bytes per
    // frame and 32 bits per sample, with an empty extension.
    putLe(out, 18, 4);
    putLe(out, 3, 2);
    putLe(out, 2, 2);
    putLe(out, 44100, 4);
    putLe(out, 44100 * 8, 4);
    putLe(out, 8, 2);
    putLe(out, 32, 2);
    putLe(out, 0, 2);
    out += "fact";
    putLe(out, 4, 4);
    putLe(out, 0, 4);
    out += "data";
    putLe(out, 0, 4);
    // For 1000 frames this is 8003 bytes, of which 8000 are whole frames.
    out.append(QByteArray(frames * 8 + 3, '\x11'));
    return out;
}

// Copies the bytes in the machine's own order, which matches the file on a little-endian machine.
// The caller must keep the four bytes inside the array.
quint32 le32(const QByteArray& b, int at)
{
    quint32 v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

TEST(RecordingRecoveryTest, InterruptedPartsGetAHeaderAndTheirEndTime)
{
    const QDir folder(QDir(quvara::test::testHome()).filePath("Mixes #2"));
    ASSERT_TRUE(folder.mkpath("."));
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closed and opened again, so that no buffered write can change the modification time
        // after it is set.
        f.close();
        const QDateTime modified(QDate(2023, 12, 15), QTime(23, 40, 2));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    write("My Mix - 21h05m09s to #.wav", killedWav(1000));
    write("My Mix - 21h05m09s to #.wav.xml", "<recordEvents length=\"1\"/>");
    write("My Mix - 21h05m09s to #_1.mp3", QByteArray(4000, '\xff'));
    write("My Mix - 22h00m00s to #.wav", "not a wav file");
    write("Other #.wav", killedWav(10));

    const QStringList recovered = dj::audio::recoverInterruptedRecordings(folder.absolutePath());
    // Three files get new names but two are reported: the side file moves along with its WAV.
    EXPECT_EQ(recovered.size(), 2);
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    EXPECT_TRUE(names.contains("My Mix - 21h05m09s to 23h40m02s.wav"));
    EXPECT_TRUE(names.contains("My Mix - 21h05m09s to 23h40m02s.wav.xml"));
    EXPECT_TRUE(names.contains("My Mix - 21h05m09s to 23h40m02s_1.mp3"));
    EXPECT_TRUE(names.contains("My Mix - 22h00m00s to #.wav")); // left alone
    EXPECT_TRUE(names.contains("Other #.wav"));

    QFile wav(folder.filePath("My Mix - 21h05m09s to 23h40m02s.wav"));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    const int data = bytes.indexOf("data");
    ASSERT_GT(data, 0);
    EXPECT_EQ(le32(bytes, data + 4), 8000u);
    // The 3 bytes of the unfinished frame are cut from the file, not just left out of the size.
    EXPECT_EQ(bytes.size(), data + 8 + 8000);
    // The RIFF size leaves out its own first 8 bytes.
    EXPECT_EQ(le32(bytes, 4), quint32(bytes.size() - 8));
    // The frame count follows the chunk's name and size, 4 bytes each; 8000 bytes make 1000
    // frames.
    EXPECT_EQ(le32(bytes, bytes.indexOf("fact") + 8), 1000u);
}

TEST(RecordingRecoveryTest, FinishedNameTakesTheDateOnAClashAndKeepsTheFolder)
{
    const QDir folder(QDir(quvara::test::testHome()).filePath("Mixes #2"));
    ASSERT_TRUE(folder.mkpath("."));
    const QDateTime end(QDate(2023, 12, 15), QTime(23, 40, 2));
    const QString part = folder.filePath("My Mix - 21h05m09s to #.mp3");
    EXPECT_EQ(dj::audio::finishedRecordingName(part, end), folder.filePath("My Mix - 21h05m09s to 23h40m02s.mp3"));
    QFile taken(folder.filePath("My Mix - 21h05m09s to 23h40m02s.mp3"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    // With the plain name now on disk, the day, month and year are added straight after the time.
    EXPECT_EQ(dj::audio::finishedRecordingName(part, end),
        folder.filePath("My Mix - 21h05m09s to 23h40m02s15122023.mp3"));
}

} // namespace
