// The page server and its bridge, with a plain HTTP and WebSocket client playing the browser.
#include "platform/webui/BrowserLauncher.h"
#include "platform/webui/WebServer.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

#include <future>

using quvara::webui::WebServer;

namespace {

QByteArray hostOf(const WebServer& server)
{
    return "127.0.0.1:" + QByteArray::number(server.port());
}

// The status line and body of a GET of `path`.
std::pair<int, QByteArray> get(const WebServer& server, const QByteArray& path)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
    if (!socket.waitForConnected(10000))
        return {0, {}};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: " + hostOf(server) + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(10000) || socket.bytesAvailable())
        answer += socket.readAll();
    const int status = answer.mid(9, 3).toInt();
    return {status, answer.mid(answer.indexOf("\r\n\r\n") + 4)};
}

// A WebSocket client just large enough for the bridge's text frames.
class Page {
public:
    bool open(const WebServer& server, const QByteArray& path, const QByteArray& origin)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
        if (!m_socket.waitForConnected(10000))
            return false;
        m_socket.write("GET " + path + " HTTP/1.1\r\nHost: " + hostOf(server)
            + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
              "Sec-WebSocket-Version: 13\r\nOrigin: "
            + origin + "\r\n\r\n");
        QByteArray head;
        while (!head.contains("\r\n\r\n") && m_socket.waitForReadyRead(10000))
            head += m_socket.readAll();
        m_buffer = head.mid(head.indexOf("\r\n\r\n") + 4);
        return head.startsWith("HTTP/1.1 101");
    }
    void sendText(const QByteArray& text)
    {
        QByteArray frame;
        frame += char(0x81);
        const char mask[4] = {1, 2, 3, 4};
        frame += char(0x80 | 126);
        frame += char(text.size() >> 8);
        frame += char(text.size() & 0xff);
        frame += QByteArray(mask, 4);
        for (qsizetype i = 0; i < text.size(); ++i)
            frame += char(text.at(i) ^ mask[i % 4]);
        m_socket.write(frame);
        m_socket.flush();
    }
    // The next text frame (payloads under 64 KiB).
    QByteArray receive()
    {
        while (true) {
            if (m_buffer.size() >= 2) {
                qsizetype length = quint8(m_buffer.at(1)) & 0x7f;
                qsizetype head = 2;
                if (length == 126) {
                    if (m_buffer.size() < 4)
                        length = -1;
                    else
                        length = (quint8(m_buffer.at(2)) << 8) | quint8(m_buffer.at(3));
                    head = 4;
                }
                if (length >= 0 && m_buffer.size() >= head + length) {
                    const QByteArray payload = m_buffer.mid(head, length);
                    m_buffer.remove(0, head + length);
                    return payload;
                }
            }
            if (!m_socket.waitForReadyRead(10000))
                return {};
            m_buffer += m_socket.readAll();
        }
    }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

} // namespace

TEST(WebServer, ServesOnlyTheTokenPath)
{
    WebServer server;
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.token().size(), 32);
    EXPECT_TRUE(server.address().startsWith(QStringLiteral("http://127.0.0.1:")));
    server.setFile(QString(), "<html>page</html>", "text/html; charset=utf-8");
    server.setFile(QStringLiteral("webui.js"), WebServer::bridgeScript(), "text/javascript");
    const QByteArray base = '/' + server.token().toLatin1() + '/';
    EXPECT_EQ(get(server, base), (std::pair<int, QByteArray> {200, "<html>page</html>"}));
    EXPECT_EQ(get(server, base + "webui.js").first, 200);
    for (const QByteArray& path : {QByteArray("/"), QByteArray("/webui.js"), base + "missing.js",
             "/" + QByteArray(32, 'a') + "/", base + "../../etc/passwd"}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(get(server, path).first, 403);
    }
}

TEST(WebServer, BridgeRunsScriptsAndReturnsAnswers)
{
    WebServer server;
    ASSERT_TRUE(server.start());
    const QByteArray socketPath = '/' + server.token().toLatin1() + "/ws";
    const QByteArray origin = "http://" + hostOf(server);
    EXPECT_FALSE(server.run(QStringLiteral("1")));
    {
        // Another site's page, or the socket outside the token path, is refused.
        Page foreign;
        EXPECT_FALSE(foreign.open(server, socketPath, "http://example.org"));
        Page elsewhere;
        EXPECT_FALSE(elsewhere.open(server, "/ws", origin));
    }
    EXPECT_FALSE(server.isShown());
    Page page;
    ASSERT_TRUE(page.open(server, socketPath, origin));
    ASSERT_TRUE(server.waitShown(10000));
    EXPECT_TRUE(server.run(QStringLiteral("setLines([])")));
    EXPECT_EQ(page.receive(), "0\tsetLines([])");
    // The page answers on its own thread while the caller waits.
    auto answer = std::async(std::launch::async, [&] { return server.script(QStringLiteral("6*7"), 10000); });
    const QByteArray asked = page.receive();
    ASSERT_TRUE(asked.endsWith("\t6*7")) << asked.toStdString();
    page.sendText(asked.left(asked.indexOf('\t')) + "\t42");
    EXPECT_EQ(answer.get(), std::optional<QString>(QStringLiteral("42")));
    // Unanswered: nothing, after the time given.
    EXPECT_EQ(server.script(QStringLiteral("1"), 200), std::nullopt);
}

TEST(BrowserLauncher, CommandFromTheEnvironmentOrNone)
{
    qputenv("QUVARA_LYRICS_BROWSER", "chromium --headless=new --no-sandbox");
    EXPECT_EQ(quvara::webui::BrowserLauncher::command(QStringLiteral("http://x/"), QStringLiteral("/p")),
        (QStringList {"chromium", "--headless=new", "--no-sandbox", "http://x/"}));
    qputenv("QUVARA_LYRICS_BROWSER", "");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    EXPECT_TRUE(quvara::webui::BrowserLauncher::command(QStringLiteral("http://x/"), QStringLiteral("/p")).isEmpty());
    quvara::webui::BrowserLauncher launcher(QStringLiteral("/tmp/none"));
    EXPECT_FALSE(launcher.show(QStringLiteral("http://x/")));
    qputenv("PATH", path);
}
