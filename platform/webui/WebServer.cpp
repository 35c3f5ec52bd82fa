/*
 * Serves a set of in-memory files over HTTP on the loopback interface and exchanges scripts and
 * answers with the page over a WebSocket. CivetWeb calls the static handlers on its own threads,
 * with the WebServer passed as self; the files, the current page and the answers are shared with
 * the callers under m_mutex. A script goes out as an id, a tab and its text; the answer returns in
 * the same form, is stored by id in handleData, and m_changed wakes the caller waiting in script.
 * The latest page to connect is the one that receives scripts.
 */
#include "platform/webui/WebServer.h"

#include <QRandomGenerator>

#include <civetweb.h>

#include <chrono>
#include <cstring>

namespace quvara::webui {

namespace {

// Pages send answers and nothing large; longer frames are dropped.
constexpr size_t kMaxFrameBytes = 1 << 20;

// CivetWeb's library setup is global to the process, so all WebServer objects share this flag.
std::once_flag initOnce;

QString randomToken()
{
    // Four 32-bit words are 16 bytes, which become 32 hexadecimal digits.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

void sendStatus(mg_connection* conn, int status, const char* text)
{
    mg_printf(conn,
        "HTTP/1.1 %d %s\r\nContent-Length: 0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n", status, text);
}

} // namespace

WebServer::WebServer()
    : m_token(randomToken())
{
    std::call_once(initOnce, [] { mg_init_library(MG_FEATURES_WEBSOCKET); });
}

WebServer::~WebServer()
{
    stop();
}

bool WebServer::start()
{
    if (m_context)
        return true;
    const char* options[] = {"listening_ports", "127.0.0.1:0", "num_threads", "4", "enable_keep_alive", "no",
        "websocket_timeout_ms", "3600000",
        // A frame goes out as header and payload: without this the payload waits for the
        // page's delayed acknowledgement, some 40 ms a script.
        "tcp_nodelay", "1", nullptr};
    mg_callbacks callbacks {};
    m_context = mg_start(&callbacks, this, options);
    if (!m_context)
        return false;
    // Port 0 lets the system choose, so the real port is read back here. It must be stored before
    // the WebSocket handler is registered, because handleConnect compares the Host and Origin
    // headers with it.
    mg_server_port ports[1] {};
    if (mg_get_server_ports(m_context, 1, ports) < 1 || ports[0].port <= 0) {
        stop();
        return false;
    }
    m_port = ports[0].port;
    mg_set_request_handler(m_context, "/", &WebServer::handleRequest, this);
    const QByteArray socketPath = ('/' + m_token + "/ws").toLatin1();
    mg_set_websocket_handler(m_context, socketPath.constData(), &WebServer::handleConnect, &WebServer::handleReady,
        &WebServer::handleData, &WebServer::handleClose, this);
    return true;
}

void WebServer::stop()
{
    if (!m_context)
        return;
    // mg_stop waits for the server's threads, and one of them may be in a handler that needs
    // m_mutex. Taking the lock before this call could therefore deadlock. Clearing m_page
    // afterwards wakes callers blocked in script.
    mg_stop(m_context);
    m_context = nullptr;
    std::lock_guard lock(m_mutex);
    m_page = nullptr;
    m_shown = false;
    m_changed.notify_all();
}

QString WebServer::address() const
{
    return QStringLiteral("http://127.0.0.1:%1/%2/").arg(m_port).arg(m_token);
}

void WebServer::setFile(const QString& name, QByteArray bytes, QByteArray mimeType)
{
    std::lock_guard lock(m_mutex);
    m_files[name] = File {std::move(bytes), std::move(mimeType)};
}

int WebServer::handleRequest(mg_connection* conn, void* self)
{
    auto* server = static_cast<WebServer*>(self);
    const mg_request_info* info = mg_get_request_info(conn);
    const QString uri = QString::fromUtf8(info->local_uri ? info->local_uri : "");
    const QString prefix = u'/' + server->m_token + u'/';
    const bool get = info->request_method && std::strcmp(info->request_method, "GET") == 0;
    if (!get || !uri.startsWith(prefix)) {
        sendStatus(conn, 403, "Forbidden");
        return 403;
    }
    // The entry is copied under the lock and sent after it is released, so a slow reader does not
    // hold up setFile or the other handlers. The byte arrays are implicitly shared, which keeps
    // the copy cheap.
    File file;
    {
        std::lock_guard lock(server->m_mutex);
        const auto it = server->m_files.find(uri.mid(prefix.size()));
        if (it == server->m_files.end()) {
            sendStatus(conn, 403, "Forbidden");
            return 403;
        }
        file = it->second;
    }
    mg_printf(conn,
        "HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %lld\r\nCache-Control: no-store\r\n"
        "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n",
        file.mimeType.constData(), static_cast<long long>(file.bytes.size()));
    mg_write(conn, file.bytes.constData(), size_t(file.bytes.size()));
    return 200;
}

int WebServer::handleConnect(const mg_connection* conn, void* self)
{
    // Only a page of this server may connect: another site open in the browser cannot.
    auto* server = static_cast<WebServer*>(self);
    const QByteArray host = QStringLiteral("127.0.0.1:%1").arg(server->m_port).toLatin1();
    const char* hostHeader = mg_get_header(conn, "Host");
    const char* origin = mg_get_header(conn, "Origin");
    const bool ok = hostHeader && origin && host == hostHeader && "http://" + host == origin;
    // CivetWeb takes 0 as consent to the connection and any other value as a refusal.
    return ok ? 0 : 1;
}

void WebServer::handleReady(mg_connection* conn, void* self)
{
    auto* server = static_cast<WebServer*>(self);
    std::lock_guard lock(server->m_mutex);
    // A page that connects later replaces the earlier one, for instance after a reload.
    server->m_page = conn;
    server->m_shown = true;
    server->m_changed.notify_all();
}

int WebServer::handleData(mg_connection* conn, int bits, char* data, size_t length, void* self)
{
    auto* server = static_cast<WebServer*>(self);
    // The low four bits of the first frame byte hold the opcode; a final text frame has 0x81,
    // which gives 1. Returning 0 from this handler closes the connection and 1 keeps it open.
    const int opcode = bits & 0xf;
    if (opcode == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE)
        return 0;
    if (opcode != MG_WEBSOCKET_OPCODE_TEXT || length > kMaxFrameBytes)
        return 1;
    // An answer: "<id>\t<value>".
    const QString line = QString::fromUtf8(data, qsizetype(length));
    const qsizetype tab = line.indexOf(u'\t');
    bool ok = false;
    const quint64 id = line.left(tab).toULongLong(&ok);
    // For "12\tabc" the tab is at 2, the id is 12 and the value "abc". Without a tab the index is
    // -1 and the line is ignored, as it is when the id is not a number.
    if (tab > 0 && ok) {
        std::lock_guard lock(server->m_mutex);
        if (conn == server->m_page) {
            server->m_answers[id] = line.mid(tab + 1);
            server->m_changed.notify_all();
        }
    }
    return 1;
}

void WebServer::handleClose(const mg_connection* conn, void* self)
{
    auto* server = static_cast<WebServer*>(self);
    std::lock_guard lock(server->m_mutex);
    // After a reload the old connection may close once the new one is in place; the comparison
    // keeps that late close from dropping the new page.
    if (conn == server->m_page) {
        server->m_page = nullptr;
        server->m_shown = false;
    }
    server->m_changed.notify_all();
}

bool WebServer::send(const QByteArray& line)
{
    // Holding the lock through the write keeps handleClose from finishing while the connection is
    // in use, and keeps senders on different threads apart. Other users of m_mutex wait as long as
    // the write takes.
    std::lock_guard lock(m_mutex);
    if (!m_page)
        return false;
    return mg_websocket_write(m_page, MG_WEBSOCKET_OPCODE_TEXT, line.constData(), size_t(line.size())) > 0;
}

bool WebServer::run(const QString& script)
{
    // Id 0 asks for no answer; m_nextId starts at 1, so it never clashes with a script that waits
    // for one.
    return send("0\t" + script.toUtf8());
}

std::optional<QString> WebServer::script(const QString& script, int timeoutMs)
{
    quint64 id = 0;
    {
        // The lock covers only the id, because send takes the same mutex, which is not recursive.
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
    }
    if (!send(QByteArray::number(id) + '\t' + script.toUtf8()))
        return std::nullopt;
    std::unique_lock lock(m_mutex);
    // The wait also ends when the page goes away, instead of using up the whole timeout. An answer
    // stored before the page left is still returned.
    const bool answered = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
        [&] { return m_answers.count(id) > 0 || !m_page; });
    if (!answered || !m_answers.count(id))
        return std::nullopt;
    QString answer = m_answers[id];
    m_answers.erase(id);
    return answer;
}

bool WebServer::isShown() const
{
    return m_shown;
}

bool WebServer::waitShown(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_page != nullptr; });
}

QByteArray WebServer::bridgeScript()
{
    // Runs each script received; a script with an id other than 0 answers with its value.
    return R"JS((function () {
  var path = location.pathname.replace(/[^\/]*$/, '');
  var socket = new WebSocket('ws://' + location.host + path + 'ws');
  socket.onmessage = function (event) {
    var text = String(event.data);
    var tab = text.indexOf('\t');
    var id = text.slice(0, tab);
    var value;
    try { value = String((0, eval)(text.slice(tab + 1))); } catch (e) { value = 'error: ' + e; }
    if (id !== '0') socket.send(id + '\t' + value);
  };
  window.webuiSocket = socket;
})();
)JS";
}

} // namespace quvara::webui
