// The other process of the core tests. Modes:
//   second <id> <message>        act as a second instance and hand the message over
//   raw <socket> <message>       send one framed message straight to a socket
//   as-user <uid> raw <socket> <message>   the same after dropping to another user (root only)
//   apps                         create and destroy two application objects in sequence
//   first-app <id>               application object as first instance: prints "ready", then
//                                the first message it receives, and leaves
//   second-app <id> <message>    application object as second instance, hands the message over
//   write-config <path>          rewrite a large settings file until killed
// Exit 0 means the step succeeded.
#include "core/QtGenericApplication.h"
#include "core/SettingsDocument.h"
#include "core/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

int second(const QString& id, const QString& message)
{
    dj::SingleInstance instance(id);
    if (!instance.isRunning())
        return 3;
    return instance.sendMessage(message, 5000) ? 0 : 2;
}

int raw(const QString& socketPath, const QString& message)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(2000))
        return 4;
    const QByteArray body = message.toUtf8();
    char header[4];
    qToBigEndian<quint32>(quint32(body.size()), header);
    socket.write(header, 4);
    socket.write(body);
    socket.waitForBytesWritten(2000);
    if (!socket.waitForReadyRead(2000))
        return 5;
    return socket.readAll() == "A" ? 0 : 6;
}

int apps(int argc, char** argv)
{
    for (int i = 0; i < 2; ++i) {
        int n = 1;
        QtGenericApplication app(n, argv);
        if (app.isRunning())
            return 7;
        app.processEvents();
    }
    return 0;
}

int firstApp(char** argv, const QByteArray& id)
{
    ::setenv("QUVARA_INSTANCE_ID", id.constData(), 1);
    int n = 1;
    QtGenericApplication app(n, argv);
    if (app.isRunning())
        return 10;
    QObject::connect(&app, &QtSingleApplication::messageReceived, &app, [&app](const QString& message) {
        std::printf("%s\n", message.toUtf8().constData());
        std::fflush(stdout);
        app.quit();
    });
    QTimer::singleShot(10000, &app, [&app] { app.exit(11); });
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

int secondApp(char** argv, const QByteArray& id, const QString& message)
{
    ::setenv("QUVARA_INSTANCE_ID", id.constData(), 1);
    int n = 1;
    QtGenericApplication app(n, argv);
    if (!app.isRunning())
        return 3;
    return app.sendMessage(message, 5000) ? 0 : 2;
}

int writeConfig(const QString& path)
{
    dj::SettingsDocument doc;
    const QString filler = QString("x").repeated(300);
    for (int i = 0; i < 1500; ++i)
        doc.setValue("general", QString("key%1").arg(i), filler);
    for (int round = 0;; ++round) {
        doc.setValue("general", "round", QString::number(round));
        if (!doc.save(path))
            return 8;
        if (round == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 100;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    if (mode == "apps")
        return apps(argc, argv);
    if (mode == "first-app" && argc == 3)
        return firstApp(argv, argv[2]);
    if (mode == "second-app" && argc == 4)
        return secondApp(argv, argv[2], QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (mode == "second" && args.size() == 4)
        return second(args[2], args[3]);
    if (mode == "raw" && args.size() == 4)
        return raw(args[2], args[3]);
    if (mode == "as-user" && args.size() == 6 && args[3] == "raw") {
        const uid_t uid = uid_t(args[2].toUInt());
        if (::setgid(uid) != 0 || ::setuid(uid) != 0)
            return 9;
        return raw(args[4], args[5]);
    }
    if (mode == "write-config" && args.size() == 3)
        return writeConfig(args[2]);
    return 100;
}
