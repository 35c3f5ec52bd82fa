#pragma once

// The %-tokens of text-zone templates, numbered in table order.
#include <QString>
#include <array>

namespace dj::view {

enum class TFStringId {
    alert = 0,
    title,
    author,
    album,
    fullhour,
    hour,
    counter,
    pitchrange,
    pitch,
    key,
    pkey,
    timesignature,
    time,
    Ptime,
    Btime,
    spent,
    Pspent,
    Bspent,
    Bleft,
    left,
    Pleft,
    namecue,
    cue,
    Pcue,
    Bcue,
    tocue,
    Ptocue,
    Btocue,
    fromcue,
    Pfromcue,
    Bfromcue,
    start,
    Pstart,
    end,
    Pend,
    tostart,
    Ptostart,
    fromstart,
    Pfromstart,
    fromend,
    Pfromend,
    totalinfo,
    bpm,
    Pbpm,
    level,
    comment,
    currenteffect,
    maineffect,
    arranger_sample,
    mainsample,
    sample,
    loop,
    effect,
    pitch_percent,
    cpu,
    peffect1_param1,
    peffect2_param1,
    peffect3_param1,
    slip_mode,
    qsampler,
    macro_amount,
    wetness,
    Pubpm,
    Psbpm,
    samplers_per_page,
    recording_time,
    link,
    current_double_effect
};

inline constexpr int kTokenCount = 68;
extern const std::array<const char*, kTokenCount> tokenTexts;

inline QString tokenText(TFStringId id)
{
    return QString::fromLatin1(tokenTexts[size_t(id)]);
}

// A signed time in milliseconds as " mm:ss" or "-mm:ss" (minutes never fold into hours),
// with ".t" tenths when asked.
QString formatDisplayTime(long long ms, bool tenths);

} // namespace dj::view

// "hh:mm:ss" of a non-negative time in milliseconds (hours modulo 24).
QString getElapsedTimeFromMs(int ms);
