#include "core/TextHelpers.h"

#include "core/NameTable.h"

#include <QRandomGenerator>
#include <QVersionNumber>
#include <array>

namespace dj {

QString shortString(const QString& text, int n)
{
    if (text.size() <= n)
        return text;
    static const QString vowels = QStringLiteral("aeiou");
    QString out;
    for (QChar c : text) {
        if (out.size() >= n)
            break;
        if (!vowels.contains(c, Qt::CaseInsensitive))
            out.append(c);
    }
    return out;
}

namespace {

bool isLatinWithMarks(char16_t c)
{
    return (c >= 0x00C0 && c <= 0x024F) || (c >= 0x1E00 && c <= 0x1EFF);
}

// Letters that do not decompose into a base letter and marks.
const char* latinReplacement(char16_t c)
{
    switch (c) {
    case 0x00C6:
        return "AE";
    case 0x00E6:
        return "ae";
    case 0x0152:
        return "OE";
    case 0x0153:
        return "oe";
    case 0x00DF:
        return "ss";
    case 0x1E9E:
        return "SS";
    case 0x00D8:
        return "O";
    case 0x00F8:
        return "o";
    case 0x0110:
        return "D";
    case 0x0111:
        return "d";
    case 0x00D0:
        return "D";
    case 0x00F0:
        return "d";
    case 0x0141:
        return "L";
    case 0x0142:
        return "l";
    case 0x00DE:
        return "Th";
    case 0x00FE:
        return "th";
    case 0x0131:
        return "i";
    case 0x0132:
        return "IJ";
    case 0x0133:
        return "ij";
    default:
        return nullptr;
    }
}

constexpr std::array<const char*, 12> kMonths = {
    "January",
    "February",
    "March",
    "April",
    "May",
    "June",
    "July",
    "August",
    "September",
    "October",
    "November",
    "December",
};

} // namespace

QString removeAccents(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!isLatinWithMarks(u)) {
            out.append(c);
            continue;
        }
        if (const char* r = latinReplacement(u)) {
            out.append(QLatin1String(r));
            continue;
        }
        const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
        for (QChar d : decomposed) {
            if (d.category() != QChar::Mark_NonSpacing)
                out.append(d);
        }
    }
    return out;
}

QString getMonthName(int month)
{
    if (month < 1 || month > 12)
        return {};
    return QString::fromLatin1(kMonths[static_cast<size_t>(month - 1)]);
}

int getMonthOrder(const QString& name)
{
    const int index = indexOfName(kMonths, name.trimmed(), Qt::CaseInsensitive);
    return index < 0 ? -1 : index + 1;
}

QUrl BuildUrlWithParameters(const QString& base, const QMap<QString, QString>& parameters)
{
    QUrl url(base, QUrl::TolerantMode);
    if (parameters.isEmpty())
        return url;
    QString query;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (!query.isEmpty())
            query += u'&';
        query += QString::fromLatin1(QUrl::toPercentEncoding(it.key()));
        query += u'=';
        query += QString::fromLatin1(QUrl::toPercentEncoding(it.value()));
    }
    const QString existing = url.query(QUrl::FullyEncoded);
    url.setQuery(existing.isEmpty() ? query : existing + u'&' + query, QUrl::StrictMode);
    return url;
}

QString tagExplicitTitle(const QString& title)
{
    return QStringLiteral("\U0001F174 ") + title;
}

QString generateUID4String()
{
    static const char kHex[] = "0123456789abcdef";
    QString digits(32, u'0');
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < 32; ++i)
        digits[i] = QLatin1Char(kHex[random->bounded(16)]);
    digits[12] = u'4';
    digits[16] = u'8';
    for (int at : {24, 20, 16, 12, 8})
        digits.insert(at, u'-');
    return digits;
}

bool isOld(const QString& a, const QString& b)
{
    return QVersionNumber::compare(QVersionNumber::fromString(b), QVersionNumber::fromString(a)) <= 0;
}

} // namespace dj
