// The program started as the video child: the visuals window's side played by a local
// server of the test.
#include "core/global_settings.h"
#include "platform/video/VideoWriter.h"
#include "visuals/AvsWindow.h"

#include "support/XvfbDisplay.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace {

// All fields travel as one argument after "-video", split by tabs, so an empty clip path still
// holds its place between two tabs and the count stays right.
QStringList childArguments(const QStringList& fields)
{
    return {QStringLiteral("-video"), fields.join('\t')};
}

// The fields are read by position, so their order matters: the server's name comes first, the
// clips stand at indexes 6 and 11, and the alpha of the mix is last at 16. That makes seventeen in
// all.
QStringList fields(const QString& server, const QString& clip0, const QString& clip1)
{
    return {server, "0", "640", "360", "0", "0", clip0, "1", "1", "0", "1", clip1, "1", "1", "0", "1", "0.25"};
}

// Starts the program without a display, through Qt's offscreen platform. The environment has to be
// set before start(), which returns at once, so the callers wait for the process or its connection
// themselves.
void startChild(QProcess& process, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUVARA_BINARY), arguments);
}

// A solid red 640 × 480 clip for slot 0 and a solid blue 1280 × 720 one for slot 1.
struct TwoClips {
    // Stays the first member: red and blue are built from it in declaration order. Its files
    // vanish with it, so a test declares its TwoClips before the child that plays them.
    QTemporaryDir dir;
    QString red = dir.filePath("red.avi");
    QString blue = dir.filePath("blue.avi");
    bool written() const
    {
        using quvara::video::VideoWriter;
        return VideoWriter::writeSolidClip(red, "MJPG", 30, {640, 480}, 30, [](int) { return qRgb(255, 0, 0); })
            && VideoWriter::writeSolidClip(blue, "MJPG", 30, {1280, 720}, 30, [](int) { return qRgb(0, 0, 255); });
    }
};

} // namespace

TEST(VideoChild, OtherThanSeventeenFieldsEndAtOnce)
{
    QStringList f = fields("none", "", "");
    // The two counts next to seventeen: mid(0, 16) drops the alpha, and the added "x" makes
    // eighteen. The other fields stay as they were, so the count alone decides.
    for (const QStringList& wrong : {f.mid(0, 16), f + QStringList {"x"}}) {
        SCOPED_TRACE(wrong.size());
        QProcess child;
        startChild(child, childArguments(wrong));
        // The timeouts in these tests are upper limits for slow builds, not expected durations; a
        // wait returns as soon as its condition holds.
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
    }
}

TEST(VideoChild, ConnectsReportsAndEndsOnHide)
{
    TwoClips clips;
    ASSERT_TRUE(clips.written());
    const QString& red = clips.red;
    const QString& blue = clips.blue;
    QLocalServer server;
    // A fresh id in each run keeps tests running side by side from meeting on one socket name.
    const QString name = "quvara-child-" + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(server.listen(name));
    QProcess child;
    // The server already listens when the child starts, so the child's connection cannot come too
    // early.
    startChild(child, childArguments(fields(server.fullServerName(), red, blue)));
    ASSERT_TRUE(server.waitForNewConnection(120000)) << "the child connects";
    // The server owns this socket and deletes it with itself; the test must not.
    QLocalSocket* socket = server.nextPendingConnection();
    QByteArray said;
    // The replies are gathered over many short reads, because a line can arrive in pieces: "re"
    // and then "ct 0" match only once they are joined.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        socket->waitForReadyRead(100);
        said += socket->readAll();
        return said.contains("rect ");
    }, 60000)) << said.toStdString();
    // Both lines go out in one write, so another command is already queued behind "hide" when the
    // child ends; it must still exit normally with code 0.
    socket->write("hide\nalpha\t0.9\n");
    socket->flush();
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

// The visuals window in video mode starts the program itself as its child, steers it and
// sees it go on hide.
TEST(VideoChild, StartedAndSteeredByTheVisualsWindow)
{
    QTemporaryDir dir;
    const QString red = dir.filePath("red.avi");
    ASSERT_TRUE(quvara::video::VideoWriter::writeSolidClip(red, "MJPG", 30, {64, 48}, 10, [](int) { return qRgb(255, 0, 0); }));
    dj::cfg_vjing cfg;
    cfg.enable = 1;
    cfg.mode = 2;
    cfg.videos = {red};
    // The window works from the global settings, so they are filled in before it is built.
    dj::global_settings.vjing.set(cfg);
    // Declared outside the block so that it outlives the window: the starter holds a reference to
    // it, and the exit code is read after the window is gone.
    QProcess child;
    {
        dj::visuals::AvsWindow window(QSurfaceFormat(), {[](int) { return 0.0; }, [](int) { return 0; }, [](int) { return 120.0; }, [](int) { return 0.0; }});
        // Puts the test's own process in place of the window's launch. What stands before "-video"
        // is cut off, since startChild names the binary itself.
        window.setChildStarter([&](const QString&, const QStringList& arguments) {
            startChild(child, arguments.mid(arguments.indexOf("-video")));
            return true;
        });
        window.resizeAvs(320, 180);
        window.showNormalAvs();
        // Succeeds only if the starter has already run by now: on a process that was never
        // started, waitForStarted returns false at once.
        ASSERT_TRUE(child.waitForStarted(60000));
        QSignalSpy toggles(&window, &dj::visuals::AvsWindow::toggleAvs);
        // The repaint tick reads the replies: the child's own geometry arrives.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &window, &dj::visuals::AvsWindow::updateAvs);
        tick.start(16);
        // Both conditions are needed: the connection can stand before the first geometry has been
        // read, and until then the width may still be 0.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.childConnected() && window.videoRect().width() > 0; }, 120000))
            << "connected " << window.childConnected();
        window.closeWindow();
        ASSERT_TRUE(child.waitForFinished(60000));
        // The window learns of the closed connection through the event loop, which qWaitFor keeps
        // running along with the tick.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.childConnected(); }, 10000));
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    // The settings are shared by the whole test process, so the defaults go back for the tests
    // that follow.
    dj::global_settings.vjing.set(dj::cfg_vjing {});
}

namespace {

// Compares channel by channel and ignores alpha. With a tolerance of 3, (125, 1, 254) passes for
// (127, 0, 255), while (123, 0, 255) fails because red is off by 4.
bool near(QRgb pixel, int r, int g, int b, int tolerance)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance
        && std::abs(qBlue(pixel) - b) <= tolerance;
}

QString rgb(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

} // namespace

// The child's own window on a real X display: the two clips mixed at alpha 0.25, gone on
// "hide".
TEST(VideoChild, WindowShowsTheMixUnderXvfb)
{
    // Declared first and so destroyed last: the X server outlives the child that draws on it.
    quvara::test::XvfbDisplay display;
    ASSERT_TRUE(display.start(60000)) << display.log().toStdString();
    TwoClips clips;
    ASSERT_TRUE(clips.written());
    const QString& red = clips.red;
    const QString& blue = clips.blue;
    QLocalServer server;
    ASSERT_TRUE(server.listen("quvara-child-" + QUuid::createUuid().toString(QUuid::Id128)));
    QStringList f = fields(server.fullServerName(), red, blue);
    // Indexes 2 and 3 are the width and height; the sample points below count on a 1280 × 720
    // window.
    f[2] = "1280";
    f[3] = "720";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    // The X keyboard library reads past a terminator; Mesa's driver leaves unnamed leaks.
    env.insert("ASAN_OPTIONS", "strict_string_checks=0:detect_leaks=0");
    QProcess child;
    child.setProcessEnvironment(env);
    // The child's own output appears among the test's, which helps when it never connects.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer connectClock;
    connectClock.start();
    child.start(QStringLiteral(QUVARA_BINARY), childArguments(f));
    ASSERT_TRUE(server.waitForNewConnection(120000)) << "the child connects";
    // The time is only printed, not checked, because a build with sanitizers may well exceed the
    // bound.
    std::cout << "the child connected after " << connectClock.elapsed() << " ms (bound 2000 ms without the sanitizers)"
              << std::endl;
    QLocalSocket* socket = server.nextPendingConnection();
    // The 1920 × 1080 canvases shown in 1280 × 720: the red clip (scaled to 1440 × 1080 at 240)
    // covers the middle, blue alone the side bands.
    QImage grab;
    // Grabs again until the mix shows, as an early grab can come before both clips are drawn. The
    // last image stays in grab for the checks below.
    const bool mixed = QTest::qWaitFor(
        [&] {
            grab = display.grab(env, 60000);
            // At alpha 0.25 red is expected at half and blue still in full. A plain linear mix
            // would give about (64, 0, 191) and fail.
            return !grab.isNull() && near(grab.pixel(640, 360), 127, 0, 255, 3);
        },
        60000);
    // Has to come before the pixel reads below, which need an image.
    ASSERT_FALSE(grab.isNull()) << "xwd grabbed the screen";
    EXPECT_TRUE(mixed) << "centre " << rgb(grab.pixel(640, 360)).toStdString();
    // On screen the canvas shrinks by 2/3, so red spans x from 160 to 1120. The points at 80 and
    // 1200 lie in the middle of the two bands, at half height and near the top and bottom.
    for (const QPoint band : {QPoint(80, 360), QPoint(1200, 360), QPoint(80, 40), QPoint(1200, 680)}) {
        SCOPED_TRACE(band.x());
        EXPECT_TRUE(near(grab.pixel(band), 0, 0, 255, 3)) << rgb(grab.pixel(band)).toStdString();
    }
    // "move" and "size" change only what the child takes as its geometry: it answers with the
    // window's real one.
    socket->write("move\t100\t50\nsize\t640\t360\n");
    socket->flush();
    QByteArray said;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            socket->waitForReadyRead(100);
            said += socket->readAll();
            // The line break belongs to the match: without it a height such as 7200 would pass
            // too.
            return said.contains("rect 0 0 1280 720\n");
        },
        60000))
        << said.toStdString();
    // "hide" ends the child, and the line after it is not applied.
    QElapsedTimer hideClock;
    hideClock.start();
    socket->write("hide\nalpha\t0.9\n");
    socket->flush();
    ASSERT_TRUE(child.waitForFinished(60000));
    std::cout << "the child ended " << hideClock.elapsed() << " ms after hide (bound 1000 ms without the sanitizers)"
              << std::endl;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}
