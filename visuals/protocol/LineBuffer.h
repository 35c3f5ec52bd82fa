#pragma once

// The lines of the visuals window's channel to the video child, either way: bytes arrive
// in reads that may cut a line anywhere, and each complete line is handed out once. A line
// longer than the cap is dropped whole, up to its "\n", so no part of it is ever read as a
// line of its own, and the buffer never holds more than the cap.
#include <QByteArray>
#include <QList>

namespace dj::visuals {

class LineBuffer {
public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    explicit LineBuffer(qsizetype maxLineBytes = kMaxLineBytes)
        : m_maxLineBytes(maxLineBytes)
    {
    }

    // The bytes of one read: the lines they complete, in order, without their "\n"; empty
    // lines are skipped.
    QList<QByteArray> append(const QByteArray& bytes);
    // Forgets a partial line (a new connection starts afresh).
    void clear();
    qsizetype pendingBytes() const { return m_pending.size(); }

private:
    QByteArray m_pending;
    qsizetype m_maxLineBytes;
    bool m_dropping = false; // inside a line over the cap, until its "\n"
};

} // namespace dj::visuals
