#include "core/control_value.h"

#include <array>
#include <cmath>
#include <optional>

namespace dj {

namespace {

constexpr std::array<ControlValueTypeRow, CONTROL_VALUE_TYPE_COUNT> kKinds = {{
    {CONTROL_RESET, "reset", "reset", "Puts the control back to its default"},
    {CONTROL_AUTO, "auto", "auto", "Lets the control act on its own (toggle, press)"},
    {CONTROL_CUT, "cut", "cut", "Sets the control to its minimum"},
    {CONTROL_BOOST, "boost", "boost", "Sets the control to its maximum"},
    {CONTROL_INCREMENT, "+", "increment", "Raises the control by the number"},
    {CONTROL_DECREMENT, "-", "decrement", "Lowers the control by the number"},
    {CONTROL_SET, "", "set", "Sets the control to the number"},
    {CONTROL_TEMPORARY, "temporary", "temporary", "Applies while held, restores on release"},
    {CONTROL_STRING, "", "string", "Carries a text"},
    {CONTROL_RANGE, "range:", "range", "Matches values inside a range"},
}};

const QString kTemporary = QStringLiteral("temporary");
const QString kRangePrefix = QStringLiteral("range:");

QString formatNumber(double n, int precision)
{
    return QString::number(n, 'g', precision);
}

std::optional<double> readNumber(QStringView text)
{
    bool ok = false;
    const double n = text.toDouble(&ok);
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    return n;
}

// "a-b" where either end may be negative or carry an exponent: the separator is the first
// '-' that follows a digit or a decimal point.
bool readRange(QStringView text, double& low, double& high)
{
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != u'-')
            continue;
        const QChar before = text[i - 1];
        if (!before.isDigit() && before != u'.')
            continue;
        const auto a = readNumber(text.left(i));
        const auto b = readNumber(text.mid(i + 1));
        if (a && b) {
            low = *a;
            high = *b;
            return true;
        }
        return false;
    }
    return false;
}

// "reset", "auto", "cut", "boost", optionally followed by ":" and an integer.
bool readKeyword(QStringView text, control_value& value)
{
    for (ControlValueType_enum kind : {CONTROL_RESET, CONTROL_AUTO, CONTROL_CUT, CONTROL_BOOST}) {
        const QLatin1String token(kKinds[kind].token);
        if (!text.startsWith(token, Qt::CaseInsensitive))
            continue;
        const QStringView rest = text.mid(token.size());
        if (rest.isEmpty()) {
            value.kind = kind;
            return true;
        }
        if (rest.front() != u':')
            continue; // a longer word: plain text
        value.kind = kind;
        bool ok = false;
        const int n = rest.mid(1).toInt(&ok);
        value.number = ok ? n : 0;
        value.valid = ok;
        return true;
    }
    return false;
}

// Removes a leading or trailing "temporary" word; true when one was found.
bool takeTemporaryMarker(QString& text)
{
    if (text.compare(kTemporary, Qt::CaseInsensitive) == 0) {
        text.clear();
        return true;
    }
    if (text.endsWith(kTemporary, Qt::CaseInsensitive)) {
        const QStringView head = QStringView(text).chopped(kTemporary.size());
        if (!head.isEmpty() && head.back().isSpace()) {
            text = head.trimmed().toString();
            return true;
        }
    }
    if (text.startsWith(kTemporary, Qt::CaseInsensitive)) {
        const QStringView tail = QStringView(text).mid(kTemporary.size());
        if (!tail.isEmpty() && tail.front().isSpace()) {
            text = tail.trimmed().toString();
            return true;
        }
    }
    return false;
}

} // namespace

std::span<const ControlValueTypeRow> controlValueTypeTable()
{
    return kKinds;
}

QString get_string_value_by_value(const control_value& value)
{
    QString text;
    switch (value.kind) {
    case CONTROL_RESET:
    case CONTROL_AUTO:
    case CONTROL_CUT:
    case CONTROL_BOOST:
        text = QLatin1String(kKinds[value.kind].token);
        break;
    case CONTROL_INCREMENT:
        text = u'+' + formatNumber(value.number, 6);
        break;
    case CONTROL_DECREMENT:
        text = u'-' + formatNumber(value.number, 6);
        break;
    case CONTROL_SET:
        text = formatNumber(value.number, 6);
        break;
    case CONTROL_TEMPORARY:
        break;
    case CONTROL_STRING:
        text = value.text;
        break;
    case CONTROL_RANGE:
        text = kRangePrefix + formatNumber(value.rangeLow, 3) + u'-' + formatNumber(value.rangeHigh, 3);
        break;
    }
    if (value.temporary)
        text = text.isEmpty() ? kTemporary : text + u' ' + kTemporary;
    return text;
}

control_value get_value_by_string_value(const QString& input)
{
    control_value value;
    value.valid = true;
    QString text = input.trimmed();
    value.temporary = takeTemporaryMarker(text);

    if (text.isEmpty()) {
        // "temporary" alone names the temporary kind; nothing at all is set 0.
        value.kind = value.temporary ? CONTROL_TEMPORARY : CONTROL_SET;
        return value;
    }
    if (readKeyword(text, value))
        return value;
    if (text.startsWith(kRangePrefix, Qt::CaseInsensitive)) {
        value.kind = CONTROL_RANGE;
        if (!readRange(QStringView(text).mid(kRangePrefix.size()), value.rangeLow, value.rangeHigh)) {
            value.kind = CONTROL_STRING;
            value.text = text;
            value.valid = false;
        }
        return value;
    }
    const QChar first = text.front();
    if (first == u'+' || first == u'-') {
        if (const auto n = readNumber(QStringView(text).mid(1)); n && text.size() > 1 && !text[1].isSpace()) {
            value.kind = first == u'+' ? CONTROL_INCREMENT : CONTROL_DECREMENT;
            value.number = *n;
            return value;
        }
    } else if (const auto n = readNumber(text)) {
        value.kind = CONTROL_SET;
        value.number = *n;
        return value;
    }
    value.kind = CONTROL_STRING;
    value.text = text;
    return value;
}

QString get_channel_name(int channel)
{
    if (channel == CHANNEL_DEFAULT)
        return QStringLiteral("default");
    if (channel == CHANNEL_ACTIVE)
        return QStringLiteral("active");
    return QString::number(channel);
}

int get_channel_id_by_name(const QString& name)
{
    QString text;
    text.reserve(name.size());
    for (QChar c : name) {
        if (!c.isSpace() && c != u'"')
            text.append(c);
    }
    if (text.compare(QLatin1String("active"), Qt::CaseInsensitive) == 0)
        return CHANNEL_ACTIVE;
    if (text.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0)
        return CHANNEL_DEFAULT;
    bool ok = false;
    const int channel = text.toInt(&ok, 10);
    return ok ? channel : CHANNEL_DEFAULT;
}

} // namespace dj
