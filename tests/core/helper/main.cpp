// The other process of the core tests. Modes:
//   second <id> <message>        act as a second instance and hand the message over
//   raw <socket> <message>       send one framed message straight to a socket
//   as-user <uid> raw <socket> <message>   the same after dropping to another user (root only)
//   apps                         create and destroy two application objects in sequence
//   write-config <path>          rewrite a large settings file until killed
// Exit 0 means the step succeeded.
#include "core/QtGenericApplication.h"
#include "core/SettingsDocument.h"
#include "core/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalSocket>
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

int writeConfig(const QString& path)
{
    dj::SettingsDocument doc;
    const QString filler = QString("x").repeated(100);
    for (int i = 0; i < 5000; ++i)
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 100;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    if (mode == "apps")
        return apps(argc, argv);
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
