// The program started as the video child: the visuals window's side played by a local
// server of the test.
#include "core/global_settings.h"
#include "platform/video/VideoWriter.h"
#include "visuals/AvsWindow.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

QStringList childArguments(const QStringList& fields)
{
    return {QStringLiteral("-video"), fields.join('\t')};
}

QStringList fields(const QString& server, const QString& clip0, const QString& clip1)
{
    return {server, "0", "640", "360", "0", "0", clip0, "1", "1", "0", "1", clip1, "1", "1", "0", "1", "0.25"};
}

void startChild(QProcess& process, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUVARA_BINARY), arguments);
}

} // namespace

TEST(VideoChild, OtherThanSeventeenFieldsEndAtOnce)
{
    QStringList f = fields("none", "", "");
    for (const QStringList& wrong : {f.mid(0, 16), f + QStringList {"x"}}) {
        SCOPED_TRACE(wrong.size());
        QProcess child;
        startChild(child, childArguments(wrong));
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
    }
}

TEST(VideoChild, ConnectsReportsAndEndsOnHide)
{
    QTemporaryDir dir;
    const QString red = dir.filePath("red.avi");
    const QString blue = dir.filePath("blue.avi");
    ASSERT_TRUE(quvara::video::VideoWriter::writeSolidClip(red, "MJPG", 30, {640, 480}, 30, [](int) { return qRgb(255, 0, 0); }));
    ASSERT_TRUE(quvara::video::VideoWriter::writeSolidClip(blue, "MJPG", 30, {1280, 720}, 30, [](int) { return qRgb(0, 0, 255); }));
    QLocalServer server;
    const QString name = "quvara-child-" + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(server.listen(name));
    QProcess child;
    startChild(child, childArguments(fields(server.fullServerName(), red, blue)));
    ASSERT_TRUE(server.waitForNewConnection(120000)) << "the child connects";
    QLocalSocket* socket = server.nextPendingConnection();
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        socket->waitForReadyRead(100);
        said += socket->readAll();
        return said.contains("rect ");
    }, 60000)) << said.toStdString();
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
    dj::global_settings.vjing.set(cfg);
    QProcess child;
    {
        dj::visuals::AvsWindow window(QSurfaceFormat(), {[](int) { return 0.0; }, [](int) { return 0; }, [](int) { return 120.0; }, [](int) { return 0.0; }});
        window.setChildStarter([&](const QString&, const QStringList& arguments) {
            startChild(child, arguments.mid(arguments.indexOf("-video")));
            return true;
        });
        window.resizeAvs(320, 180);
        window.showNormalAvs();
        ASSERT_TRUE(child.waitForStarted(60000));
        QSignalSpy toggles(&window, &dj::visuals::AvsWindow::toggleAvs);
        // The repaint tick reads the replies: the child's own geometry arrives.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &window, &dj::visuals::AvsWindow::updateAvs);
        tick.start(16);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.childConnected() && window.videoRect().width() > 0; }, 120000))
            << "connected " << window.childConnected();
        window.closeWindow();
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.childConnected(); }, 10000));
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    dj::global_settings.vjing.set(dj::cfg_vjing {});
}
