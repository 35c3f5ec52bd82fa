/*
 * Runs the video child inside the test process and checks its argument, its commands, its picture
 * and its pacing. Parent plays the other end of the local socket: it sends tab-separated command
 * lines and collects the replies. Both ends share one thread, so the parent's timers and sockets
 * are served while Video::run() waits. Everything to be sent is therefore scheduled before run()
 * is called, and a "hide" command or hideVideo() makes it return. Results are read from the Video
 * object afterwards.
 */
#include "visuals/video_child/Video.h"
#include "visuals/video_child/VideoWindow.h"

#include "platform/video/VideoWriter.h"
#include "visuals/protocol/LineBuffer.h"

#include "support/Gallery.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <vector>

using dj::video::Video;

namespace {

// Builds the 17 tab-joined fields: six for the server and the window, five for each of the two
// clips, and alpha last. The fifth field of a clip is "0" when its path is empty and "1"
// otherwise. A tab inside a path would shift every field after it.
QString argument(const QString& server, const QString& clip0, const QString& clip1, double rate, double alpha,
    QSize size = {320, 240})
{
    return QStringList {server, "0", QString::number(size.width()), QString::number(size.height()), "0", "0", clip0,
        "1", QString::number(rate), "0", clip0.isEmpty() ? "0" : "1", clip1, "1", QString::number(rate), "0",
        clip1.isEmpty() ? "0" : "1", QString::number(alpha)}
        .join('\t');
}

// The parent's side: a local server that keeps the child's socket and what it says.
struct Parent
{
    // The random name keeps test runs from meeting on one socket. The server listens from here on,
    // so a Parent must exist before the Video that is to connect to it.
    Parent()
    {
        name = "quvara-video-test-" + QUuid::createUuid().toString(QUuid::Id128);
        server.listen(name);
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this] {
            socket = server.nextPendingConnection();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this] { said += socket->readAll(); });
        });
    }
    // The delay counts from this call, not from the connection. Lines that come due before the
    // child has connected are dropped without a message, so the delay must leave time for it. With
    // the server as context, the timer cannot fire after the server is gone.
    void sendAt(int ms, const QByteArray& lines)
    {
        QTimer::singleShot(ms, &server, [this, lines] {
            if (socket)
                socket->write(lines), socket->flush();
        });
    }
    QString name;
    QLocalServer server;
    // Null until newConnection has been handled. The server owns the socket, so it is not deleted
    // here.
    QLocalSocket* socket = nullptr;
    QByteArray said;
};

} // namespace

// Tests both sides of the count: one field added makes 18, and keeping sections 0 to 15 leaves 16.
// Both must be refused.
TEST(Video, OnlySeventeenFieldsStartTheChild)
{
    const QString good = argument("x", "", "", 1, 0.5);
    EXPECT_TRUE(Video::isValidArgument(good));
    EXPECT_FALSE(Video::isValidArgument(good + "\textra"));
    EXPECT_FALSE(Video::isValidArgument(good.section('\t', 0, 15)));
}

// Feeds commands directly to apply(), without a connection or run(). All cases act on the same
// Video in order, so a row may rely on what earlier rows left behind and the rows cannot be
// reordered freely.
TEST(Video, CommandsChangeOnlyWhatTheyName)
{
    Video video(argument("no-such-server", "", "", 1, 0.5));
    struct Case
    {
        const char* line;
        std::function<bool(const Video&)> holds;
    };
    // For "rate" the value comes first and the slot index second. Index 5 names no slot, so both
    // rates stay 1, while "x" lands on slot 0. The value "nan" becomes 0 and 1e9 is held to 16.
    // The short "size" keeps the 100x50 of the row before it, and "Alpha" leaves the 0.25 of the
    // first row, since command names are case sensitive.
    const Case cases[] = {
        {"alpha\t0.25", [](const Video& v) { return v.slot(0).opacity == 0.25 && v.slot(1).opacity == 0.75; }},
        {"pause\t100\t0", [](const Video& v) { return !v.slot(0).playing && v.slot(0).pending == 0 && v.slot(0).offset == 0; }},
        {"play\t2", [](const Video& v) { return v.slot(1).playing; }},
        {"rate\t2\t5", [](const Video& v) { return v.rateChanged() && v.slot(0).rate == 1 && v.slot(1).rate == 1; }},
        {"rate\tnan\tx", [](const Video& v) { return v.slot(0).rate == 0; }},
        {"rate\t1e9\t1", [](const Video& v) { return v.slot(1).rate == 16; }},
        {"stop\t1", [](const Video& v) { return !v.slot(1).loaded && !v.slot(1).playing; }},
        {"move\t10\t20", [](const Video& v) { return v.storedGeometry().topLeft() == QPoint(10, 20); }},
        {"size\t100\t50", [](const Video& v) { return v.storedGeometry().size() == QSize(100, 50); }},
        {"size\t100", [](const Video& v) { return v.storedGeometry().size() == QSize(100, 50); }},
        {"pos\t900\t0\t400", [](const Video& v) { return v.slot(0).pending == 900 && v.slot(0).anchor == 400; }},
        {"Alpha\t1", [](const Video& v) { return v.slot(0).opacity == 0.25; }},
    };
    // "pause" on a slot that does not play changes nothing: stop slot 0 first.
    video.apply("load\t1\t0\t0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        video.apply(QString::fromLatin1(c.line));
        EXPECT_TRUE(c.holds(video));
    }
    // A false return is how apply() reports "hide".
    EXPECT_FALSE(video.apply("hide"));
    EXPECT_TRUE(video.isHidden());
}

TEST(Video, TwoClipsMixAndHideEndsBeforeTheNextCommand)
{
    QTemporaryDir dir;
    const QString red = dir.filePath("red.avi");
    const QString blue = dir.filePath("blue.avi");
    ASSERT_TRUE(quvara::video::VideoWriter::writeSolidClip(red, "MJPG", 30, {64, 48}, 10, [](int) { return qRgb(255, 0, 0); }));
    ASSERT_TRUE(quvara::video::VideoWriter::writeSolidClip(blue, "MJPG", 30, {128, 72}, 10, [](int) { return qRgb(0, 0, 255); }));
    Parent parent;
    Video video(argument(parent.name, red, blue, 1, 0.25));
    // Both lines go out in one write, so "alpha" is right behind "hide" when the child reads.
    // Opacity must still be the 0.25 from the argument.
    parent.sendAt(800, "hide\nalpha\t0.9\n");
    QElapsedTimer clock;
    clock.start();
    video.run();
    std::cout << "ran " << clock.elapsed() << " ms (hide sent at 800)\n";
    EXPECT_EQ(video.slot(0).opacity, 0.25) << "nothing after hide is applied";
    const QImage picture = video.lastPicture();
    ASSERT_EQ(picture.size(), QSize(1920, 1080));
    const QColor centre = picture.pixelColor(960, 540);
    std::cout << "centre " << centre.red() << "," << centre.green() << "," << centre.blue() << " (127,0,255 ± 3)\n";
    // At alpha 0.25 red is expected at half its level and blue at full, 127,0,255, and not the
    // 64,0,191 of a plain weighted average. The tolerance of 3 leaves room for lossy MJPG frames
    // and rounding.
    EXPECT_NEAR(centre.red(), 127, 3);
    EXPECT_NEAR(centre.green(), 0, 3);
    EXPECT_NEAR(centre.blue(), 255, 3);
    // A 64x48 clip fitted to a height of 1080 is 1440 wide, which leaves (1920 - 1440) / 2 = 240
    // columns on each side. Column 100 lies in the left band, where only the blue 16:9 clip shows.
    const QColor band = picture.pixelColor(100, 540);
    EXPECT_NEAR(band.red(), 0, 3) << "the red clip's canvas is black beside its 1440 columns";
    EXPECT_NEAR(band.blue(), 255, 3);
    EXPECT_TRUE(parent.said.contains("rect ")) << parent.said.toStdString();
}

// What the window shows is what scaling the whole mix to it with Qt's fast scaling showed,
// pixel for pixel, at a window size that divides nothing evenly, and for a single slot.
TEST(Video, TheWindowShowsTheMixAsAFastScaleOfTheWholePicture)
{
    QTemporaryDir dir;
    const QString red = dir.filePath("red.avi");
    const QString blue = dir.filePath("blue.avi");
    // Green rises by 8 levels per frame, so a window showing another frame than lastPicture()
    // would not match it.
    ASSERT_TRUE(quvara::video::VideoWriter::writeSolidClip(
        red, "MJPG", 30, {640, 480}, 10, [](int i) { return qRgb(255, 8 * i, 0); }));
    ASSERT_TRUE(quvara::video::VideoWriter::writeSolidClip(
        blue, "MJPG", 30, {1280, 720}, 10, [](int i) { return qRgb(0, 8 * i, 255); }));
    for (const bool both : {true, false}) {
        SCOPED_TRACE(both ? "two slots" : "one slot");
        Parent parent;
        Video video(argument(parent.name, red, both ? blue : QString(), 1, 0.25, {1277, 719}));
        parent.sendAt(600, "hide\n");
        video.run();
        const QImage picture = video.lastPicture();
        ASSERT_FALSE(picture.isNull());
        // Two slots are mixed on a 1920x1080 canvas; a single slot keeps the size of its own clip.
        EXPECT_EQ(picture.size(), both ? QSize(1920, 1080) : QSize(640, 480));
        const QSize area = video.view()->size();
        QImage expected(area, QImage::Format_RGB32);
        // Black stands for the bars that keeping the aspect ratio leaves. In a 1277x719 view a
        // 640x480 picture becomes 958x719 and is drawn from x = (1277 - 958) / 2 = 159.
        expected.fill(Qt::black);
        {
            const QPixmap scaled
                = QPixmap::fromImage(picture).scaled(area, Qt::KeepAspectRatio, Qt::FastTransformation);
            // The enclosing braces end the painter before expected is compared.
            QPainter painter(&expected);
            painter.drawPixmap((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2, scaled);
        }
        // QImage equality also compares formats, so the grab is converted to the format of
        // expected.
        const QImage grabbed = video.view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!both) {
            EXPECT_EQ(grabbed, expected);
            continue;
        }
        // Each frame is scaled straight to where it shows, not to its canvas first: the same
        // pixels covered, the levels a rounding apart.
        const int largest = quvara::test::largestChannelDifference(grabbed, expected);
        std::cout << "largest difference from a fast scale of the whole mix: " << largest << " levels (bound 2)"
                  << std::endl;
        EXPECT_LE(largest, 2);
    }
}

TEST(Video, ACommandLineOverTheCapIsDroppedWholeAcrossReads)
{
    QTemporaryDir dir;
    const QString red = dir.filePath("red.avi");
    ASSERT_TRUE(quvara::video::VideoWriter::writeSolidClip(red, "MJPG", 30, {64, 48}, 10, [](int) { return qRgb(255, 0, 0); }));
    Parent parent;
    bool connected = false;
    // Timed from the connection, so that each part arrives in a read of its own.
    QObject::connect(&parent.server, &QLocalServer::newConnection, &parent.server, [&] {
        // Parent's own handler was connected first, so socket is already set when this one runs.
        // The four delays count from the connection.
        connected = true;
        parent.sendAt(200, QByteArray(dj::visuals::LineBuffer::kMaxLineBytes + 100, 'x'));
        parent.sendAt(600, "alpha\t0.9\n"); // the end of the long line, not a command
        parent.sendAt(1000, "rate\t2\t1\n");
        parent.sendAt(1400, "hide\n");
    });
    Video video(argument(parent.name, red, red, 1, 0.25));
    video.run();
    EXPECT_TRUE(connected);
    EXPECT_EQ(video.slot(0).opacity, 0.25) << "the long line's tail was applied";
    // Slot 1 started at rate 1, so 2 can only come from the line sent at 1000 ms. It shows that
    // reading resumes at the newline which ends the dropped line.
    EXPECT_EQ(video.slot(1).rate, 2.0) << "the line after the long one is applied";
    EXPECT_TRUE(video.isHidden());
}

// Without a clip the loop still turns, once a second: each "move" is answered by the next
// iteration's "rect", so the rects come one iteration apart.
// With no clip in either slot the window says how to choose loops instead of staying black;
// a slot with a clip says nothing.
TEST(Video, WithoutAClipTheWindowSaysHowToChooseLoops)
{
    {
        // The message is there right after construction; run() is not needed for it or for the
        // grab.
        Video video(argument("no-such-server", "", "", 1, 0.5));
        EXPECT_TRUE(video.view()->message().contains("Video loops")) << video.view()->message().toStdString();
        const QImage shown = video.view()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Counts pixels brighter than grey level 100, so the check needs no particular font or
        // text position.
        int light = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                light += qGray(shown.pixel(x, y)) > 100 ? 1 : 0;
        EXPECT_GT(light, 100) << "the message is not drawn";
    }
    // Naming a clip is enough to silence the message, even though no such file exists.
    Video video(argument("no-such-server", "/no/such/loop.mp4", "", 1, 0.5));
    EXPECT_TRUE(video.view()->message().isEmpty());
}

TEST(Video, WithoutAClipAnIterationTakesASecond)
{
    Parent parent;
    Video video(argument(parent.name, "", "", 1, 0.5));
    QElapsedTimer clock;
    std::vector<qint64> rects;
    // Watched from the child's own waits.
    QTimer watch;
    // Polls every 2 ms and acts only when said holds more rects than were recorded. Each new rect
    // is timed and answered with a move to a new position, 101, then 102 and so on, which brings
    // the next rect. The fifth ends the run.
    QObject::connect(&watch, &QTimer::timeout, &parent.server, [&] {
        if (!parent.socket || parent.said.count("rect ") <= qsizetype(rects.size()))
            return;
        rects.push_back(clock.elapsed());
        if (rects.size() == 5) {
            video.hideVideo();
            return;
        }
        const QByteArray at = QByteArray::number(100 + qsizetype(rects.size())); // never where it is
        parent.socket->write("move\t" + at + "\t" + at + "\n");
        parent.socket->flush();
    });
    watch.start(2);
    // Ends run() after 20 seconds if the rects stop coming, so that the test fails at the count
    // below instead of hanging.
    QTimer::singleShot(20000, &parent.server, [&] { video.hideVideo(); });
    clock.start();
    video.run();
    // Must stop the test on failure: five rects give the four intervals that the median below
    // indexes.
    ASSERT_EQ(rects.size(), 5u) << parent.said.toStdString();
    std::vector<qint64> intervals;
    for (size_t i = 1; i < rects.size(); ++i)
        intervals.push_back(rects[i] - rects[i - 1]);
    std::sort(intervals.begin(), intervals.end());
    // With four sorted values the median is the mean of the middle two, so one slow iteration does
    // not spoil it: 990, 1000, 1004 and 1300 give 1002.
    const qint64 median = (intervals[1] + intervals[2]) / 2;
    std::cout << "an iteration without a clip: median " << median << " ms of " << intervals.front() << "-"
              << intervals.back() << " ms (bound 1000 +- 50 ms)" << std::endl;
    EXPECT_NEAR(double(median), 1000.0, 50.0);
}

TEST(Video, PlayingAtTwiceTheTempoAdvancesSixtyFramesASecond)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("index.avi");
    // 300 frames last ten seconds at 30 a second. Two seconds at double rate use about 120 of
    // them, so the clip does not reach its end.
    ASSERT_TRUE(quvara::video::VideoWriter::writeSolidClip(clip, "MJPG", 30, {64, 48}, 300,
        [](int i) { return qRgb(i % 256, 0, 0); }));
    for (double rate : {2.0, 0.5}) {
        SCOPED_TRACE(rate);
        Parent parent;
        Video video(argument(parent.name, clip, "", rate, 1.0));
        QElapsedTimer clock;
        int64_t atHide = 0;
        double seconds = 0;
        // The frame count and the clock are read together, before hiding, so a late timer does not
        // distort the result: 123 frames in 2.05 seconds is still 60 a second.
        QTimer::singleShot(2000, Qt::PreciseTimer, &parent.server, [&] {
            atHide = video.framesAdvanced(0);
            seconds = clock.elapsed() / 1000.0;
            video.hideVideo();
        });
        clock.start();
        video.run();
        const double perSecond = double(atHide) / seconds;
        std::cout << "rate " << rate << ": " << perSecond << " frames/s over " << seconds << " s (bound "
                  << 30 * rate << " ± " << (rate > 1 ? 2 : 1) << ")\n";
        EXPECT_NEAR(perSecond, 30 * rate, rate > 1 ? 2.5 : 1.5);
    }
}
