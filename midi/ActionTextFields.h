#pragma once

#include <QString>

namespace dj {

// Reads the key=value fields of an action text ("chann=1  action=play value=\"+1 temporary\"").
// Keys are found case-sensitively by their first occurrence outside a quoted value. A field
// that starts with a double quote runs to the closing quote, blanks included; any other
// field runs to the next blank.
class ActionTextFields
{
public:
    explicit ActionTextFields(const QString& text);

    // Position just after "key" (which ends in "="), -1 when absent.
    qsizetype find(QLatin1StringView key) const;
    bool has(QLatin1StringView key) const { return find(key) >= 0; }
    // The field after key with every double quote removed; empty when absent.
    QString field(QLatin1StringView key) const;
    // The value field: an unquoted value keeps a trailing " temporary" with it.
    QString valueField(QLatin1StringView key) const;

private:
    bool insideQuotes(qsizetype pos) const;
    QString fieldAt(qsizetype start, qsizetype end) const;

    QString m_text;
    QList<std::pair<qsizetype, qsizetype>> m_quoted; // [open, close] of quoted values
};

} // namespace dj
