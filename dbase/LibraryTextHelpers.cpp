/*
 * Turns library values into short display texts and rewrites names so that other software or file
 * systems accept them. The functions share no state: each works on its own copy and returns a new
 * string, and milliseconds are shown by way of the seconds function. The name functions are chains
 * of replacements whose order decides the result, so a step moved up or down can change what comes
 * out.
 */
#include "dbase/LibraryTextHelpers.h"

#include <algorithm>
#include <climits>
#include <initializer_list>

namespace dj::dbase {

namespace {

constexpr int kMaxVfatName = 255;

QString twoDigits(int32_t value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Matches a name whose first three letters are in names and which ends at length or has a dot
// there: with length 3, "con" and "CON.txt" match, "console" does not.
bool isDevice(const QString& text, int length, std::initializer_list<const char*> names)
{
    const QString head = text.left(3).toLower();
    for (const char* name : names)
        if (head == QLatin1String(name))
            return text.size() == length || (text.size() > length && text.at(length) == u'.');
    return false;
}

} // namespace

QString sixDigits(double value)
{
    return QString::number(value, 'g', 6);
}

QString secToPrettyTime(int32_t seconds)
{
    const int32_t s = std::max<int32_t>(seconds, 0);
    const QString tail = u':' + twoDigits(s % 60);
    if (s >= 3600)
        return QString::number(s / 3600) + u':' + twoDigits((s / 60) % 60) + tail;
    return QString::number(s / 60) + tail;
}

QString msToPrettyTime(int64_t milliseconds)
{
    const int64_t seconds = milliseconds / 1000;
    // Clamped before the cast, since a 64-bit count of seconds may not fit in int32_t.
    return secToPrettyTime(int32_t(std::clamp<int64_t>(seconds, 0, INT32_MAX)));
}

QString prettyFilesize(uint64_t bytes)
{
    constexpr uint64_t kKB = 1024;
    constexpr uint64_t kMB = kKB * 1024;
    constexpr uint64_t kGB = kMB * 1024;
    if (bytes > kGB)
        return QStringLiteral("%1GB").arg(double(bytes) / double(kGB), 0, 'f', 2);
    // The comparison is strict, so exactly 1048576 bytes falls through to the next case and reads
    // "1024.00KB".
    if (bytes > kMB)
        return QStringLiteral("%1MB").arg(double(bytes) / double(kMB), 0, 'f', 2);
    if (bytes > kKB)
        return QStringLiteral("%1KB").arg(double(bytes) / double(kKB), 0, 'f', 2);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString prettyBitrate(int32_t kbps)
{
    return kbps == 0 ? QStringLiteral("?") : QString::number(kbps);
}

QString cleanPath(const QString& text)
{
    static const std::pair<char16_t, const char*> kFolds[] = {{u'ä', "ae"}, {u'Ä', "Ae"}, {u'ö', "oe"},
        {u'Ö', "Oe"}, {u'ü', "ue"}, {u'Ü', "Ue"}, {u'ß', "ss"}, {u'Æ', "AE"}, {u'æ', "ae"}, {u'Ø', "OE"},
        {u'ø', "oe"}};
    QString folded = text;
    // Must come before the decomposition, which would split "ä" into "a" and a mark and leave "a"
    // in place of "ae".
    for (const auto& [letter, plain] : kFolds)
        folded.replace(QChar(letter), QLatin1String(plain));
    folded = folded.normalized(QString::NormalizationForm_D);
    folded.removeIf([](QChar c) { return c.unicode() >= 0x0300 && c.unicode() <= 0x036F; });
    return folded;
}

QString asciiPath(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 1 || c.unicode() > 127)
            c = u'_';
    return out;
}

QString escapeHTMLAttr(const QString& text)
{
    QString out = text;
    // First, so that the "%" of the escapes added below is not escaped again: "50%?" becomes
    // "50%25%3F".
    out.replace(u'%', QStringLiteral("%25"));
    out.replace(u'\'', QStringLiteral("%27"));
    out.replace(u'"', QStringLiteral("%22"));
    out.replace(u'#', QStringLiteral("%23"));
    out.replace(u'?', QStringLiteral("%3F"));
    return out;
}

QString unescapeHTMLAttr(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("%3F"), QStringLiteral("?"));
    out.replace(QStringLiteral("%23"), QStringLiteral("#"));
    out.replace(QStringLiteral("%22"), QStringLiteral("\""));
    out.replace(QStringLiteral("%27"), QStringLiteral("'"));
    // After the four above: an escaped "%3F" arrives as "%253F" and must come back as "%3F", not
    // as "?".
    out.replace(QStringLiteral("%25"), QStringLiteral("%"));
    out.replace(QStringLiteral("%20"), QStringLiteral(" "));
    return out;
}

QString vfatPath(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u < 32 || u == 127 || u == u'"' || u == u'*' || u == u':' || u == u'<' || u == u'>'
            || u == u'?' || u == u'|')
            c = u'_';
        else if (u == u'[')
            c = u'(';
        else if (u == u']')
            c = u')';
    }
    // Done before the cut, so the added "_" counts towards the limit.
    if (isDevice(out, 3, {"aux", "con", "nul", "prn"}))
        out.prepend(u'_');
    else if ((out.size() == 4 || (out.size() > 4 && out.at(4) == u'.')) && out.size() >= 4 && out.at(3).isDigit()
        && out.at(3).unicode() < 128 && isDevice(out, 4, {"com", "lpt"}))
        out.prepend(u'_');
    if (out.compare(QLatin1String("clock$"), Qt::CaseInsensitive) == 0)
        out.prepend(u'_');
    out.truncate(kMaxVfatName);
    if (out.isEmpty())
        return out;
    // Done after the cut, which can itself leave a space at the end.
    if (out.endsWith(u' '))
        out[out.size() - 1] = u'_';
    if (out.size() >= 2) {
        const qsizetype dot = out.lastIndexOf(u'.');
        if (dot >= 1 && out.at(dot - 1) == u' ')
            out[dot - 1] = u'_';
    }
    out.replace(QStringLiteral(" /"), QStringLiteral("_/"));
    return out;
}

} // namespace dj::dbase
