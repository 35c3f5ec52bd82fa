#pragma once

// One page served to a browser on 127.0.0.1: the page and its files live under a path that
// carries a random 128-bit token, every other request gets 403. The bridge script
// "webui.js" opens a WebSocket back (accepted only on the token path, with this server's
// own Host and Origin) and runs the scripts it receives; a script sent with an id gets its
// answer back. Requests are answered on the server's threads.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

struct mg_context;
struct mg_connection;

namespace quvara::webui {

class WebServer {
public:
    WebServer();
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens on a free port of 127.0.0.1; false when the server could not start.
    bool start();
    void stop();
    bool running() const { return m_context != nullptr; }
    int port() const { return m_port; }
    // The page's address, ending in "/".
    QString address() const;
    QString token() const { return m_token; }

    // A file under the token path; the empty name is the page itself.
    void setFile(const QString& name, QByteArray bytes, QByteArray mimeType);

    // Runs a script in every connected page; false when no page is connected.
    bool run(const QString& script);
    // Runs a script in the connected page and waits for its answer (the script's value as
    // text); nothing when no page is connected or the time ran out.
    std::optional<QString> script(const QString& script, int timeoutMs);
    // Whether a page is connected; never waits, not even for a send to a page that stopped
    // reading.
    bool isShown() const;
    // Waits until a page connects; false when the time ran out.
    bool waitShown(int timeoutMs);

    // The bridge script the page includes as "webui.js".
    static QByteArray bridgeScript();

private:
    static int handleRequest(mg_connection* conn, void* self);
    static int handleConnect(const mg_connection* conn, void* self);
    static void handleReady(mg_connection* conn, void* self);
    static int handleData(mg_connection* conn, int bits, char* data, size_t length, void* self);
    static void handleClose(const mg_connection* conn, void* self);
    bool send(const QByteArray& line);

    mg_context* m_context = nullptr;
    int m_port = 0;
    QString m_token;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    struct File {
        QByteArray bytes;
        QByteArray mimeType;
    };
    std::map<QString, File> m_files;
    mg_connection* m_page = nullptr;
    std::atomic<bool> m_shown {false}; // m_page is set, readable without the lock
    quint64 m_nextId = 1;
    std::map<quint64, QString> m_answers;
};

} // namespace quvara::webui
