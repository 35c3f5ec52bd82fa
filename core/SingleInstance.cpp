#include "core/SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dj {
namespace {

Q_LOGGING_CATEGORY(lcInstance, "quvara.core.instance")

constexpr char kAck = 'A';
constexpr int kReadTimeoutMs = 5000;

// A real folder (no link) that belongs to us; its mode in `mode`.
bool folderIsOurs(const QString& folder, mode_t* mode = nullptr)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if (mode)
        *mode = st.st_mode;
    return true;
}

bool folderIsPrivate(const QString& folder)
{
    mode_t mode = 0;
    return folderIsOurs(folder, &mode) && (mode & 077) == 0;
}

bool peerIsOurUser(QLocalSocket* socket)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

} // namespace

QString SingleInstance::runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && folderIsPrivate(runtime))
        return runtime;
    // Without a runtime folder (a bare root, a container, a session without a login
    // manager): a private folder of our own in the temporary folder.
    const QString own = QDir::tempPath() + QStringLiteral("/quvara-%1").arg(::geteuid());
    QDir().mkdir(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // One made earlier under a looser umask is still ours alone to tighten.
    if (!folderIsPrivate(own) && folderIsOurs(own))
        ::chmod(QFile::encodeName(own).constData(), 0700);
    return folderIsPrivate(own) ? own : QString();
}

SingleInstance::SingleInstance(const QString& id, QObject* parent)
    : QObject(parent)
{
    QString safeId = id;
    safeId.replace(QRegularExpression("[^A-Za-z0-9_.-]"), "_");
    const QString folder = runtimeFolder();
    if (folder.isEmpty()) {
        // No safe place for a socket: run alone rather than listen where others can reach.
        qCWarning(lcInstance) << "no private runtime folder; single-instance check disabled";
        m_primary = true;
        return;
    }
    m_socketPath = folder + "/" + safeId + ".sock";
    m_lock = std::make_unique<QLockFile>(folder + "/" + safeId + ".lock");
    m_lock->setStaleLockTime(0); // only a dead owner makes the lock stale
    m_primary = m_lock->tryLock(0);
    if (!m_primary)
        return;

    QLocalServer::removeServer(m_socketPath); // left by a crashed instance
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_socketPath))
        qCWarning(lcInstance) << "cannot listen for other instances:" << m_server.errorString();
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsOurUser(socket)) {
            qCWarning(lcInstance) << "message from another user refused";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Read without blocking the GUI thread; a peer that stalls is dropped.
        auto buffer = std::make_shared<QByteArray>();
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        auto readSome = [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() < 4)
                return;
            const quint32 length = qFromBigEndian<quint32>(buffer->constData());
            if (length > quint32(kMaxMessageBytes)) {
                qCWarning(lcInstance) << "oversized message refused:" << length << "bytes";
                socket->disconnect(this);
                socket->abort();
                socket->deleteLater();
                return;
            }
            if (buffer->size() < 4 + qsizetype(length))
                return;
            const QString message = QString::fromUtf8(buffer->mid(4, qsizetype(length)));
            socket->disconnect(this);
            socket->write(&kAck, 1);
            socket->flush();
            socket->disconnectFromServer();
            emit messageReceived(message);
        };
        connect(socket, &QLocalSocket::readyRead, this, readSome);
        readSome();
    }
}

bool SingleInstance::sendMessage(const QString& message, int timeoutMs)
{
    if (m_primary)
        return false;
    const QByteArray body = message.toUtf8();
    if (body.size() > kMaxMessageBytes)
        return false;
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    // The first instance may still be starting its server: retry until the time-out.
    while (true) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(std::max<qint64>(1, timeoutMs - clock.elapsed()))))
            break;
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(50);
    }
    char header[4];
    qToBigEndian<quint32>(quint32(body.size()), header);
    socket.write(header, 4);
    socket.write(body);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(std::max<qint64>(1, timeoutMs - clock.elapsed()))))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (clock.elapsed() >= timeoutMs
            || !socket.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - clock.elapsed()))))
            return false;
    }
    char ack = 0;
    return socket.read(&ack, 1) == 1 && ack == kAck;
}

} // namespace dj
