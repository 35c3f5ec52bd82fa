#pragma once

// A local HTTP server on 127.0.0.1 and a free port for tests of network code: each path
// answers with a fixed status, body and delay, and every request line is recorded. It serves
// on the thread that made it, so the code under test must run that thread's events (a
// nested loop does). Never the internet.
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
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
    };
    // One request as it arrived.
    struct Request
    {
        QByteArray line; // "POST /path?query HTTP/1.1"
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    MockHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    void route(const QString& path, const Route& answer) { m_routes.insert(path, answer); }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // The request lines ("GET /path?query HTTP/1.1") in arrival order.
    const QList<QByteArray>& requests() const { return m_requests; }
    // The requests with their headers and bodies, in arrival order.
    const QList<Request>& received() const { return m_received; }
    quint16 port() const { return m_server.serverPort(); }

private:
    void serve(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
            request.line = lines.value(0).trimmed();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = request.headers.value("content-length").toLongLong();
            if (buffer->size() - headEnd - 4 < length)
                return; // the body is still on its way
            request.body = buffer->mid(headEnd + 4, length);
            buffer->clear();
            const QByteArray line = request.line;
            m_requests.append(line);
            m_received.append(request);
            const QByteArray target = line.split(' ').value(1);
            const QString path = QUrl(QString::fromLatin1(target)).path();
            const Route answer = m_routes.value(path, Route {404, "text/plain", "not found"});
            QPointer<QTcpSocket> guarded(socket);
            QTimer::singleShot(answer.delayMs, socket, [guarded, answer] {
                if (!guarded)
                    return;
                QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Type: "
                    + answer.contentType + "\r\nContent-Length: " + QByteArray::number(answer.body.size())
                    + "\r\nConnection: close\r\n";
                if (!answer.location.isEmpty())
                    head += "Location: " + answer.location + "\r\n";
                head += answer.headers;
                guarded->write(head + "\r\n" + answer.body);
                guarded->disconnectFromHost();
            });
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QList<QByteArray> m_requests;
    QList<Request> m_received;
};

} // namespace quvara::test
