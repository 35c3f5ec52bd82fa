/*
 * Sends real requests through sendRequest() to local servers and checks whether they end as
 * success or failure. fetch() turns one request into an Outcome, and a table pairs URLs and
 * request kinds with the expected result, covering size limits, redirects and plain http. Further
 * tests cover a self-signed certificate and the comparison of origins.
 */
#include "services/streaming/StreamingRequest.h"

#include "support/MockHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using dj::streaming::RequestKind;
using quvara::test::MockHttpServer;

namespace {

constexpr int kWaitMs = 30000;

struct Outcome
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    qint64 bytes = 0;
};

Outcome fetch(const QUrl& url, RequestKind kind)
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = dj::streaming::sendRequest(&manager, "GET", url, kind);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply may already be finished when the spy is attached; its signal would then be missed
    // and the wait would run its full 30 seconds.
    if (!reply->isFinished())
        finished.wait(kWaitMs);
    // If the wait runs out, the error is still NoError, so a case that expects failure does not
    // pass by hanging.
    Outcome outcome {reply->error(), reply->readAll().size()};
    delete reply;
    return outcome;
}

// A server that announces a body far larger than it sends, then holds the connection.
class LyingServer
{
public:
    explicit LyingServer(QByteArray head)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        // The head is captured by value because the lambda runs long after the constructor's
        // argument is gone.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, head] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, head] {
                socket->readAll();
                // The body stops after 1024 bytes and the socket stays open, so the client has to
                // end the request on its own, from the announced length.
                socket->write(head + QByteArray(1024, 'x'));
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/big").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
};

} // namespace

TEST(StreamingRequestTest, HostileAnswersEndAsFailedReplies)
{
    MockHttpServer server;
    // 20 << 20 is 20 MiB, which is 4 MiB over the limit that the case name gives for an Api
    // answer.
    server.route("/huge.json", MockHttpServer::json(200, QByteArray(20 << 20, ' ')));
    server.route("/ok.json", MockHttpServer::json(200, "{}"));
    // A redirect chain: /r1 → /r2 → ... → /r7 → /ok.json.
    for (int i = 1; i <= 7; ++i) {
        const QByteArray next = i == 7 ? "/ok.json" : "/r" + QByteArray::number(i + 1);
        server.route(QString("/r%1").arg(i), MockHttpServer::Route(302, "text/plain", {}, 0, server.url(next).toLatin1()));
    }
    LyingServer liar("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 2147483648\r\n\r\n");

    struct Case
    {
        const char* name;
        QUrl url;
        RequestKind kind;
        bool ok;
    };
    // Starting further along the chain means fewer hops: /r6 goes to /r7 and then /ok.json, two
    // redirects, while /r2 passes through /r3 to /r7 before /ok.json, six redirects.
    const Case cases[] = {
        {"plain answer", server.url("/ok.json"), RequestKind::Api, true},
        {"JSON over 16 MiB", server.url("/huge.json"), RequestKind::Api, false},
        {"media announcing 2 GiB", liar.url(), RequestKind::Media, false},
        {"http away from loopback", QUrl("http://streaming.invalid/x"), RequestKind::Api, false},
        {"two media redirects", server.url("/r6"), RequestKind::Media, true},
        {"six media redirects", server.url("/r2"), RequestKind::Media, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = fetch(c.url, c.kind);
        EXPECT_EQ(outcome.error == QNetworkReply::NoError, c.ok) << outcome.error;
    }
}

TEST(StreamingRequestTest, AnUntrustedCertificateFails)
{
    const QSslConfiguration tls = MockHttpServer::selfSignedTls();
    if (tls.localCertificate().isNull())
        GTEST_SKIP() << "no openssl program to make a certificate";
    MockHttpServer server(tls);
    server.route("/ok.json", MockHttpServer::json(200, "{}"));
    const Outcome outcome = fetch(server.url("/ok.json"), RequestKind::Api);
    EXPECT_NE(outcome.error, QNetworkReply::NoError);
    // The TLS handshake fails before any HTTP is sent, so the server must not have logged a
    // request.
    EXPECT_TRUE(server.received().isEmpty());
}

TEST(StreamingRequestTest, SameOriginComparesSchemeHostAndPort)
{
    using dj::streaming::sameOrigin;
    // Host names compare without regard to case, and 443 is the default port of https, so writing
    // it out changes nothing.
    EXPECT_TRUE(sameOrigin(QUrl("https://a.example/x"), QUrl("https://A.example:443/y?z")));
    EXPECT_FALSE(sameOrigin(QUrl("https://a.example/x"), QUrl("http://a.example/x")));
    EXPECT_FALSE(sameOrigin(QUrl("https://a.example/x"), QUrl("https://a.example:8443/x")));
    EXPECT_FALSE(sameOrigin(QUrl("https://a.example/x"), QUrl("https://a.example.evil/x")));
    // Two empty URLs are equal but have no origin, so they must not match.
    EXPECT_FALSE(sameOrigin(QUrl(), QUrl()));
}
