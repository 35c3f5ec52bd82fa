#include "core/MidiMessageParser.h"

#include <QList>
#include <bit>

namespace dj {

namespace {

constexpr QLatin1StringView kChannelToken("{channel");
constexpr QLatin1StringView kValueToken("{value}");

} // namespace

MidiMessageParser& MidiMessageParser::operator=(const QString& pattern)
{
    text = pattern;
    QString work = pattern;
    work.remove(QLatin1Char(' '));

    int channelPos = work.indexOf(kChannelToken, 0, Qt::CaseInsensitive);
    if (channelPos >= 0) {
        work.remove(channelPos, kChannelToken.size());
        const int close = work.indexOf(QLatin1Char('}'), channelPos);
        if (close < 0) {
            valid = false;
            channelOffset = -1;
            return *this;
        }
        const QString number = work.mid(channelPos, close - channelPos);
        work.remove(close, 1);
        if (number.isEmpty()) {
            channelOffset = -1;
        } else {
            bool ok = false;
            const int n = number.toInt(&ok, 10);
            if (!ok) {
                valid = false;
                channelOffset = -1;
                return *this;
            }
            channelOffset = n - 1;
            valid = true;
            work.remove(channelPos, number.size());
        }
        work.insert(channelPos, QLatin1Char('0'));
    } else if (work.size() >= 3) {
        bool ok = false;
        const int digit = QString(work.at(1)).toInt(&ok, 16);
        channel = ok ? digit : -1;
    }

    QList<int> valuePositions;
    for (int at = work.indexOf(kValueToken, 0, Qt::CaseInsensitive); at >= 0;
         at = work.indexOf(kValueToken, at, Qt::CaseInsensitive)) {
        work.replace(at, kValueToken.size(), QStringLiteral("00"));
        valuePositions.append(at);
    }

    if (work.size() != 6) {
        valid = false;
        return *this;
    }
    bool ok = false;
    const uint32_t number = work.toUInt(&ok, 16);
    valid = ok;
    message = ok ? int32_t(midi_endian_reverse(number)) : 0;
    if (!ok)
        return *this;

    channelMask = channelPos >= 0 ? midi_endian_reverse(0xFu << (20 - 4 * channelPos)) : 0;
    if (valuePositions.isEmpty()) {
        valueMask = 0xFF0000u;
    } else {
        valueMask = 0;
        for (int p : valuePositions)
            valueMask |= midi_endian_reverse(uint32_t(uint64_t(0xFFu) << ((16 - 4 * p) & 31)));
    }
    compareMask = ~(valueMask | channelMask);
    return *this;
}

MidiMessageParser& MidiMessageParser::operator=(int code)
{
    const auto bits = uint32_t(code);
    channelMask = 0;
    channel = int32_t((bits >> 16) & 0xFu);
    channelOffset = -1;
    valid = true;
    valueMask = 0xFF0000u;
    compareMask = 0xFF00FFFFu;
    QString hex = QString::number(bits, 16);
    if (hex.size() <= 6) {
        hex = hex.rightJustified(6, QLatin1Char('0'));
        text = hex.left(2) + QLatin1Char(' ') + hex.mid(2, 2) + QLatin1Char(' ') + hex.mid(4, 2);
        message = int32_t(midi_endian_reverse(bits));
    } else {
        text = hex;
        message = code;
    }
    return *this;
}

int MidiMessageParser::getOffset() const
{
    return std::countr_zero(~compareMask);
}

int MidiMessageParser::valueShift() const
{
    // The value field, not the first free field: with a channel placeholder in the status
    // byte the first free bits are the channel's.
    return valueMask ? std::countr_zero(valueMask) : getOffset();
}

// controller input thread
int MidiMessageParser::match(int code, int deviceChannel) const
{
    if (!valid)
        return -1;
    const auto bits = uint32_t(code);
    if (((bits ^ uint32_t(message)) & compareMask) != 0)
        return -1;
    const int shift = valueShift();
    const int value = shift >= 9 ? int((bits >> 16) & 0x7Fu) : (shift >= 32 ? 0 : (code >> shift));
    if (deviceChannel < 0)
        return value;
    const int received = int(bits & 0xFu);
    if (channelOffset == -1) {
        // An unnumbered placeholder leaves the channel nibble out of the comparison: any
        // channel of the device matches.
        if (channelMask != 0)
            return value;
        return received == channel ? value : -1;
    }
    return (deviceChannel == 127 || received == deviceChannel + channelOffset) ? value : -1;
}

void MidiMessageParser::addMIDIVALUEtoMessageString()
{
    if (text.endsWith(QLatin1String("00")))
        text = text.left(text.size() - 2) + kValueToken;
}

} // namespace dj
