#include "midi/MidiUtils.h"

namespace dj::midi {

namespace {

QString twoBytes(int message)
{
    return QStringLiteral("%1 %2")
        .arg(message & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((message >> 8) & 0xFF, 2, 16, QLatin1Char('0'));
}

} // namespace

QString MidiUtils::getMessageNotation(int message, int lsbMessage)
{
    if (message == 0)
        return {};
    QString text = twoBytes(message);
    if (lsbMessage != 0)
        text += QStringLiteral(" + ") + twoBytes(lsbMessage);
    return text.toUpper();
}

} // namespace dj::midi
