/*
 * Exercises the video reader against two small clips that the tests write themselves, and against
 * paths that hold no playable video. A clip's frames are told apart by colour alone: the writer
 * asks indexColour for each frame's colour, and near compares the pixel read back with some slack,
 * since the codecs are lossy. The files live in a temporary directory that goes with the test.
 */
#include "platform/video/VideoReader.h"
#include "platform/video/VideoWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using quvara::video::VideoReader;
using quvara::video::VideoWriter;

namespace {

// Frame i carries its index in its red channel.
QRgb indexColour(int i)
{
    // Ten frames reach 20 * 9 = 180, so red stays within a byte; a fourteenth frame (260) would
    // not.
    return qRgb(20 * i, 40, 200);
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

TEST(VideoReader, ReadsSeeksAndReportsGeneratedClips)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        const char* fourcc;
    };
    for (const Case& c : {Case {"clip.avi", "MJPG"}, Case {"clip.mp4", "mp4v"}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(VideoWriter::writeSolidClip(path, c.fourcc, 30, QSize(64, 48), 10, indexColour));
        VideoReader reader;
        ASSERT_TRUE(reader.open(path));
        EXPECT_EQ(reader.frameCount(), 10);
        EXPECT_NEAR(reader.framesPerSecond(), 30.0, 0.01);
        EXPECT_EQ(reader.frameSize(), QSize(64, 48));
        const QImage first = reader.read();
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(first.format(), QImage::Format_BGR888);
        // Neighbouring frames differ by 20 in red, so a tolerance of 12 absorbs coding loss and
        // still fails a frame that is one off.
        EXPECT_TRUE(near(first.pixel(32, 24), indexColour(0), 12)) << std::hex << first.pixel(32, 24);
        ASSERT_TRUE(reader.seek(6));
        const QImage sixth = reader.read();
        EXPECT_TRUE(near(sixth.pixel(32, 24), indexColour(6), 12)) << std::hex << sixth.pixel(32, 24);
        EXPECT_TRUE(near(VideoReader::secondFrame(path).pixel(1, 1), indexColour(1), 12));
        QSize size;
        EXPECT_TRUE(VideoReader::probeSize(path, size));
        EXPECT_EQ(size, QSize(64, 48));
    }
}

TEST(VideoReader, RefusesWhatIsNotAVideoFile)
{
    QTemporaryDir dir;
    QFile text(dir.filePath("notes.mp4"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a video at all");
    text.close();
    const QString fifo = dir.filePath("pipe.mp4");
    // A pipe without a writer blocks whoever opens it for reading in the ordinary way, so a reader
    // that tried would hang here.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& path : {dir.filePath("notes.mp4"), fifo, QStringLiteral("http://127.0.0.1:9/x.mp4"),
             dir.filePath("missing.mp4"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        VideoReader reader;
        // Either outcome passes: open refuses the path, or it succeeds and the first read gives a
        // null image.
        EXPECT_FALSE(reader.open(path) && !reader.read().isNull());
        QSize size;
        EXPECT_TRUE(VideoReader::secondFrame(path).isNull());
    }
}
