// The page server and its bridge, with a plain HTTP and WebSocket client playing the browser.
#include "platform/webui/BrowserLauncher.h"
#include "platform/webui/WebServer.h"

#include "support/WebSocketTestPage.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

#include <future>

using quvara::test::WebSocketTestPage;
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
    // Connecting by number avoids a name lookup; a connection that fails within ten seconds gives
    // status 0, which no expectation here accepts.
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
    if (!socket.waitForConnected(10000))
        return {0, {}};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: " + hostOf(server) + "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // The request asks for the connection to be closed, so the wait ends when the server hangs up
    // rather than after the full ten seconds. Checking bytesAvailable as well picks up data that
    // arrived together with the close.
    while (socket.waitForReadyRead(10000) || socket.bytesAvailable())
        answer += socket.readAll();
    // "HTTP/1.1 " takes nine characters, so "HTTP/1.1 403 ..." yields 403. An empty answer yields
    // 0.
    const int status = answer.mid(9, 3).toInt();
    return {status, answer.mid(answer.indexOf("\r\n\r\n") + 4)};
}

} // namespace

TEST(WebServer, ServesOnlyTheTokenPath)
{
    WebServer server;
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.token().size(), 32);
    EXPECT_TRUE(server.address().startsWith(QStringLiteral("http://127.0.0.1:")));
    // The empty name is the page itself, served at the token path with its closing slash.
    server.setFile(QString(), "<html>page</html>", "text/html; charset=utf-8");
    server.setFile(QStringLiteral("webui.js"), WebServer::bridgeScript(), "text/javascript");
    const QByteArray base = '/' + server.token().toLatin1() + '/';
    EXPECT_EQ(get(server, base), (std::pair<int, QByteArray> {200, "<html>page</html>"}));
    EXPECT_EQ(get(server, base + "webui.js").first, 200);
    // The 32 letters have a real token's length but not its value. The path with dots is written
    // to the socket as it stands, because no URL class has tidied it first. A missing name under
    // the right token gets the same 403 as a wrong token.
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
    // With no page connected yet, run reports failure instead of queueing the script.
    EXPECT_FALSE(server.run(QStringLiteral("1")));
    {
        // Another site's page, or the socket outside the token path, is refused.
        WebSocketTestPage foreign;
        EXPECT_FALSE(foreign.open(quint16(server.port()), socketPath, "http://example.org"));
        WebSocketTestPage elsewhere;
        EXPECT_FALSE(elsewhere.open(quint16(server.port()), "/ws", origin));
    }
    // The refused sockets must not have counted as a page.
    EXPECT_FALSE(server.isShown());
    WebSocketTestPage page;
    ASSERT_TRUE(page.open(quint16(server.port()), socketPath, origin));
    ASSERT_TRUE(server.waitShown(10000));
    EXPECT_TRUE(server.run(QStringLiteral("setLines([])")));
    // A message is a number, a tab and the script; a script run without waiting for an answer
    // carries 0.
    EXPECT_EQ(page.receive(), "0\tsetLines([])");
    // The page answers on its own thread while the caller waits.
    auto answer = std::async(std::launch::async, [&] { return server.script(QStringLiteral("6*7"), 10000); });
    const QByteArray asked = page.receive();
    ASSERT_TRUE(asked.endsWith("\t6*7")) << asked.toStdString();
    // The answer repeats the number that came before the tab, which ties it to the waiting call:
    // "5\t6*7" would be answered with "5\t42".
    page.sendText(asked.left(asked.indexOf('\t')) + "\t42");
    EXPECT_EQ(answer.get(), std::optional<QString>(QStringLiteral("42")));
    // Unanswered: nothing, after the time given.
    EXPECT_EQ(server.script(QStringLiteral("1"), 200), std::nullopt);
}

TEST(BrowserLauncher, CommandFromTheEnvironmentOrNone)
{
    // The variable is split at its spaces and the address goes last. The second argument, "/p",
    // does not appear in a command given this way.
    qputenv("QUVARA_LYRICS_BROWSER", "chromium --headless=new --no-sandbox");
    EXPECT_EQ(quvara::webui::BrowserLauncher::command(QStringLiteral("http://x/"), QStringLiteral("/p")),
        (QStringList {"chromium", "--headless=new", "--no-sandbox", "http://x/"}));
    // With the variable empty and a PATH that leads nowhere, no command is found and show reports
    // failure.
    qputenv("QUVARA_LYRICS_BROWSER", "");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    EXPECT_TRUE(quvara::webui::BrowserLauncher::command(QStringLiteral("http://x/"), QStringLiteral("/p")).isEmpty());
    quvara::webui::BrowserLauncher launcher(QStringLiteral("/tmp/none"));
    EXPECT_FALSE(launcher.show(QStringLiteral("http://x/")));
    // The environment belongs to the whole process, so later tests would otherwise run with the
    // broken PATH.
    qputenv("PATH", path);
}
