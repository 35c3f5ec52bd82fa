/*
 * Supplies the token spellings and formats milliseconds as clock text. Both formatters use integer
 * division, so leftover fractions are cut off, not rounded.
 */
#include "view/skin/TextZoneTokens.h"

#include <cstdlib>

namespace dj::view {

// tokenText() indexes this table with the enum value, so a new token goes at the same position in
// both lists and kTokenCount grows with them.
const std::array<const char*, kTokenCount> tokenTexts = {"%alert", "%title", "%author", "%album", "%fullhour", "%hour",
    "%counter", "%pitchrange", "%pitch", "%key", "%pkey", "%timesignature", "%time", "%Ptime", "%Btime", "%spent",
    "%Pspent", "%Bspent", "%Bleft", "%left", "%Pleft", "%namecue", "%cue", "%Pcue", "%Bcue", "%tocue", "%Ptocue",
    "%Btocue", "%fromcue", "%Pfromcue", "%Bfromcue", "%start", "%Pstart", "%end", "%Pend", "%tostart", "%Ptostart",
    "%fromstart", "%Pfromstart", "%fromend", "%Pfromend", "%totalinfo", "%bpm", "%Pbpm", "%level", "%comment",
    "%currenteffect", "%maineffect", "%arranger_sample", "%mainsample", "%sample", "%loop", "%effect",
    "%pitch_percent", "%cpu", "%peffect1_param1", "%peffect2_param1", "%peffect3_param1", "%slip_mode", "%qsampler",
    "%macro_amount", "%wetness", "%Pubpm", "%Psbpm", "%samplers_per_page", "%recording_time", "%link",
    "%current_double_effect"};

// The digits come from the absolute value and the sign is put back as text: -65430 with tenths
// gives m 1, s 5, d 4, hence "-01:05.4".
QString formatDisplayTime(long long t, bool tenths)
{
    const long long a = std::llabs(t);
    const long long m = a / 60000;
    const long long s = (a / 1000) % 60;
    const long long d = (a % 1000) / 100;
    QString text = t < 0 ? QStringLiteral("-") : QStringLiteral(" ");
    if (m <= 9)
        text += QLatin1Char('0');
    text += QString::number(m);
    text += s > 9 ? QStringLiteral(":") : QStringLiteral(":0");
    text += QString::number(s);
    if (tenths)
        text += QLatin1Char('.') + QString::number(d);
    return text;
}

} // namespace dj::view

QString getElapsedTimeFromMs(int t)
{
    // For 90061000 ms, 25 hours wrap to 1, minutes are 1501 - 1500 and seconds 90061 - 90060,
    // giving "01:01:01".
    const int hours = (t / 3600000) % 24;
    const int minutes = t / 60000 - 60 * (t / 3600000);
    const int seconds = t / 1000 - 60 * (t / 60000);
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}
