/*
 * Asks a running file manager over D-Bus to select the file, and starts xdg-open detached when
 * that route is not compiled in, has no taker or cannot be sent.
 */
#include "platform/system/FileManagerReveal.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#ifdef QUVARA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

namespace quvara::system {

LaunchCommand folderOpenCommand(const QString& filePath)
{
    return {QStringLiteral("xdg-open"), {QFileInfo(filePath).absolutePath()}};
}

bool revealInFileManager(const QString& filePath)
{
#ifdef QUVARA_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // A name without a current owner counts as absent, even one the bus could start on demand.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/FileManager1"), service, QStringLiteral("ShowItems"));
        call << QStringList {QUrl::fromLocalFile(filePath).toString()} << QString();
        // Queued without waiting for a reply, so true does not mean that a window opened.
        if (bus.send(call))
            return true;
    }
#endif
    const LaunchCommand command = folderOpenCommand(filePath);
    return QProcess::startDetached(command.program, command.arguments);
}

} // namespace quvara::system
