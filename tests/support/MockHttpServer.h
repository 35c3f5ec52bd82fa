#pragma once

// A local HTTP server on 127.0.0.1 and a free port for tests of network code. A path can
// answer with a fixed reply (route); any other request takes the next queued reply
// (enqueue), else 404. Every request is kept: its line, and with received() its method,
// target, headers and body (a body past the keep limit is counted, not kept, so a test can
// stream gigabytes through it). Replies can be delayed, and a silent server answers nothing.
// It serves on the thread that made it, so the code under test must run that thread's
// events (a nested loop does). With a TLS configuration it speaks HTTPS, for the checks that
// an untrusted certificate fails the request. Never the internet.
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace quvara::test {

class MockHttpServer
{
public:
    struct Route
    {
        Route(int status = 200, QByteArray contentType = "application/octet-stream", QByteArray body = {},
            int delayMs = 0, QByteArray location = {}, QByteArray headers = {})
            : status(status)
            , contentType(std::move(contentType))
            , body(std::move(body))
            , delayMs(delayMs)
            , location(std::move(location))
            , headers(std::move(headers))
        {
        }
        int status;
        QByteArray contentType;
        QByteArray body;
        int delayMs;
        QByteArray location; // for redirects
        QByteArray headers; // further header lines, each ended by "\r\n"
        qint64 sentBytes = -1; // a body cut short: only this many bytes follow the full length
        qint64 heldAfter = -1; // a stalled body: only this many bytes, 250 ms after the head, and the connection kept open
    };
    struct Request
    {
        QByteArray line; // "POST /path?query HTTP/1.1"
        QByteArray method;
        QByteArray target; // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body; // at most the keep limit
        qint64 bodyBytes = 0; // as received
    };

    // A JSON answer.
    static Route json(int status, QByteArray body = "{}") { return Route(status, "application/json", std::move(body)); }

    // A certificate for 127.0.0.1 signed by itself, made now by the openssl program; a null
    // configuration when that program is missing.
    static QSslConfiguration selfSignedTls()
    {
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-keyout",
                dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return QSslConfiguration();
        QFile cert(dir.filePath("cert.pem"));
        QFile key(dir.filePath("key.pem"));
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return QSslConfiguration();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(cert.readAll()));
        tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        return tls;
    }

    explicit MockHttpServer(const QSslConfiguration& tls = QSslConfiguration())
        : m_tls(!tls.localCertificate().isNull())
    {
        if (m_tls) {
            auto* server = new QSslServer;
            server->setSslConfiguration(tls);
            m_server.reset(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        m_server->listen(QHostAddress::LocalHost, 0);
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                serve(socket);
        });
    }

    void route(const QString& path, const Route& answer) { m_routes.insert(path, answer); }
    // A reply for one exact target (path and query), taking precedence over the path's route.
    void routeTarget(const QString& target, const Route& answer) { m_targetRoutes.insert(target, answer); }
    void enqueue(const Route& answer) { m_queue.append(answer); }
    // Requests are held unanswered (a server that never answers).
    void setSilent(bool silent) { m_silent = silent; }
    void setBodyKeepLimit(qint64 bytes) { m_keepLimit = bytes; }
    // Bodies go out a piece at a time as the socket drains, so that serving a large body adds
    // no copy of it to this process's memory (for measuring the client's).
    void setStreamed(bool streamed) { m_streamed = streamed; }
    QString url(const QString& path = QString()) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_server->serverPort())
            .arg(path);
    }
    quint16 port() const { return m_server->serverPort(); }
    // The request lines ("GET /path?query HTTP/1.1") in arrival order.
    const QList<QByteArray>& requests() const { return m_lines; }
    // The whole requests, in the order they were complete.
    QList<Request>& received() { return m_received; }

private:
    struct Pending
    {
        QByteArray head;
        Request request;
        qint64 length = -1; // body length; -1 while the head is incomplete
    };

    void serve(QTcpSocket* socket)
    {
        auto pending = std::make_shared<Pending>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
            QByteArray data = socket->readAll();
            if (pending->length < 0) {
                pending->head += data;
                const qsizetype end = pending->head.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                data = pending->head.mid(end + 4);
                parseHead(pending->head.left(end), pending->request);
                pending->head.clear();
                pending->length = pending->request.headers.value("content-length").toLongLong();
            }
            Request& request = pending->request;
            request.bodyBytes += data.size();
            if (request.body.size() < m_keepLimit)
                request.body += data.left(m_keepLimit - request.body.size());
            if (request.bodyBytes < pending->length)
                return;
            m_received.append(request);
            *pending = Pending {};
            answer(socket, m_received.constLast());
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void parseHead(const QByteArray& head, Request& request)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray first = lines.value(0).trimmed();
        m_lines.append(first);
        request.line = first;
        const QList<QByteArray> parts = first.split(' ');
        request.method = parts.value(0);
        request.target = parts.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
    }

    void answer(QTcpSocket* socket, const Request& request)
    {
        if (m_silent)
            return;
        const QString path = QUrl(QString::fromLatin1(request.target)).path();
        Route reply(404, "text/plain", "not found");
        if (m_targetRoutes.contains(QString::fromLatin1(request.target)))
            reply = m_targetRoutes.value(QString::fromLatin1(request.target));
        else if (m_routes.contains(path))
            reply = m_routes.value(path);
        else if (!m_queue.isEmpty())
            reply = m_queue.takeFirst();
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(reply.delayMs, socket, [this, guarded, reply] {
            if (!guarded)
                return;
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: "
                + reply.contentType + "\r\nContent-Length: " + QByteArray::number(reply.body.size())
                + "\r\nConnection: close\r\n";
            if (!reply.location.isEmpty())
                head += "Location: " + reply.location + "\r\n";
            head += reply.headers;
            const QByteArray body = reply.sentBytes >= 0 ? reply.body.left(reply.sentBytes) : reply.body;
            if (reply.heldAfter >= 0) {
                // The part comes a while after the head: a client that reports its progress at
                // most every 100 ms then reports it.
                guarded->write(head + "\r\n");
                QTimer::singleShot(250, guarded.data(), [guarded, part = body.left(reply.heldAfter)] { guarded->write(part); });
                return;
            }
            if (!m_streamed) {
                guarded->write(head + "\r\n" + body);
                guarded->disconnectFromHost();
                return;
            }
            guarded->write(head + "\r\n");
            auto sent = std::make_shared<qint64>(0);
            auto feed = [guarded, body, sent] {
                constexpr qint64 kPiece = 1 << 20;
                if (!guarded || *sent > body.size())
                    return;
                while (*sent < body.size() && guarded->bytesToWrite() < kPiece) {
                    const qint64 n = std::min(kPiece, body.size() - *sent);
                    guarded->write(body.constData() + *sent, n);
                    *sent += n;
                }
                if (*sent == body.size()) {
                    *sent = body.size() + 1; // ended once
                    guarded->disconnectFromHost();
                }
            };
            QObject::connect(guarded.data(), &QTcpSocket::bytesWritten, guarded.data(), feed);
            feed();
        });
    }

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    QHash<QString, Route> m_routes;
    QHash<QString, Route> m_targetRoutes;
    QList<Route> m_queue;
    QList<QByteArray> m_lines;
    QList<Request> m_received;
    qint64 m_keepLimit = 64 * 1024 * 1024;
    bool m_silent = false;
    bool m_streamed = false;
};

} // namespace quvara::test
