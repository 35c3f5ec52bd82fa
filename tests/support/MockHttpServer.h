#pragma once

// A local HTTP server on 127.0.0.1 and a free port for tests of network code: each path
// answers with a fixed status, body and delay, and every request line is recorded. It serves
// on the thread that made it, so the code under test must run that thread's events (a
// nested loop does). Never the internet.
#include <QHash>
#include <QHostAddress>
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
            int delayMs = 0, QByteArray location = {})
            : status(status)
            , contentType(std::move(contentType))
            , body(std::move(body))
            , delayMs(delayMs)
            , location(std::move(location))
        {
        }
        int status;
        QByteArray contentType;
        QByteArray body;
        int delayMs;
        QByteArray location; // for redirects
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

private:
    void serve(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n"))
                return;
            const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
            buffer->clear();
            m_requests.append(line);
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
                guarded->write(head + "\r\n" + answer.body);
                guarded->disconnectFromHost();
            });
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QList<QByteArray> m_requests;
};

} // namespace quvara::test
