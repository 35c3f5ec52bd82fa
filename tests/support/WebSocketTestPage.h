#pragma once

// A WebSocket client just large enough to play the browser page of the loopback page
// server: the opening handshake, and text frames (payloads under 64 KiB) each way.
#include <QByteArray>
#include <QString>
#include <QTcpSocket>

namespace quvara::test {

class WebSocketTestPage {
public:
    // Opens `path` on 127.0.0.1:`port` with `origin`; true when the server accepted.
    bool open(quint16 port, const QByteArray& path, const QByteArray& origin)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!m_socket.waitForConnected(10000))
            return false;
        m_socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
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
    // The next text frame; empty when none came within 10 s.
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

} // namespace quvara::test
