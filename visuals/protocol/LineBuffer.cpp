/*
 * Cuts a byte stream into lines, with the unfinished tail and the dropping state carried from one
 * append() to the next until clear().
 */
#include "visuals/protocol/LineBuffer.h"

namespace dj::visuals {

QList<QByteArray> LineBuffer::append(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        const qsizetype stop = end < 0 ? bytes.size() : end;
        if (!m_dropping) {
            // A line of exactly the cap still passes: with a cap of 4, "abcd" is kept and "abcde"
            // is dropped.
            if (m_pending.size() + (stop - from) > m_maxLineBytes) {
                m_pending.clear();
                m_dropping = true;
            } else {
                m_pending.append(bytes.constData() + from, stop - from);
            }
        }
        if (end < 0)
            break;
        if (!m_dropping && !m_pending.isEmpty())
            lines.append(m_pending);
        m_pending.clear();
        m_dropping = false;
        from = end + 1;
    }
    return lines;
}

void LineBuffer::clear()
{
    m_pending.clear();
    m_dropping = false;
}

} // namespace dj::visuals
