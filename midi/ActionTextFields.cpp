/*
 * Cuts single fields out of an action text. The constructor records where quoted values lie, find
 * uses those ranges to skip keys that merely occur inside a value, and field and valueField cut
 * the text from the position find returns. The ranges are computed once, so they hold only as long
 * as m_text stays unchanged.
 */
#include "midi/ActionTextFields.h"

#include <QList>

namespace dj {

ActionTextFields::ActionTextFields(const QString& text)
    : m_text(text)
{
    // A quote right after "=" opens a value; the next quote closes it.
    for (qsizetype i = 1; i < m_text.size(); ++i) {
        if (m_text[i] != u'"' || m_text[i - 1] != u'=')
            continue;
        qsizetype close = m_text.indexOf(u'"', i + 1);
        // An unclosed quote runs to the end of the text, so keys after it count as quoted.
        if (close < 0)
            close = m_text.size();
        m_quoted.append({i, close});
        i = close;
    }
}

bool ActionTextFields::insideQuotes(qsizetype pos) const
{
    for (const auto& [open, close] : m_quoted) {
        if (pos > open && pos < close)
            return true;
    }
    return false;
}

qsizetype ActionTextFields::find(QLatin1StringView key) const
{
    for (qsizetype at = m_text.indexOf(key); at >= 0; at = m_text.indexOf(key, at + 1)) {
        if (!insideQuotes(at))
            return at + key.size();
    }
    return -1;
}

QString ActionTextFields::fieldAt(qsizetype start, qsizetype end) const
{
    QString field = m_text.mid(start, end < 0 ? -1 : end - start);
    field.remove(u'"');
    return field;
}

QString ActionTextFields::field(QLatin1StringView key) const
{
    const qsizetype start = find(key);
    if (start < 0)
        return {};
    if (start < m_text.size() && m_text[start] == u'"') {
        const qsizetype close = m_text.indexOf(u'"', start + 1);
        return fieldAt(start + 1, close);
    }
    return fieldAt(start, m_text.indexOf(u' ', start));
}

QString ActionTextFields::valueField(QLatin1StringView key) const
{
    const qsizetype start = find(key);
    if (start < 0)
        return {};
    if (start < m_text.size() && m_text[start] == u'"')
        return field(key);
    // Unquoted, as older files write it: "+1 temporary" stays one field.
    const qsizetype temporary = m_text.indexOf(QLatin1StringView("temporary"));
    // In "value=+1 temporary x" the value starts at 6 and "temporary" at 9, so the blank is
    // searched from 9 and the field is "+1 temporary". A "temporary" before the value is overruled
    // by the max.
    const qsizetype from = temporary > 0 ? temporary : start;
    return fieldAt(start, m_text.indexOf(u' ', std::max(from, start)));
}

} // namespace dj
