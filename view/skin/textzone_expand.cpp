// Text zone: token presence and the expansion of a template into display text.
#include "view/skin/textzone_view.h"

#include "core/ConstantsTables.h"
#include "core/ValueHelpers.h"
#include "core/global_settings.h"
#include "view/skin/EngineFeed.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTime>
#include <QTimer>
#include <cmath>

namespace dj::view {

namespace {

using T = TFStringId;
constexpr auto CI = Qt::CaseInsensitive;
constexpr auto CS = Qt::CaseSensitive;

// The two tables are read with the same index, so an entry added to or moved in one needs the same
// change in the other.
constexpr std::array<double, 12> kLoopBeats {0.03125, 0.0625, 0.125, 0.25, 0.5, 1, 2, 4, 8, 16, 32, 64};
constexpr std::array<const char*, 12> kLoopNames {"1/32", "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16",
    "32", "64"};

void replaceToken(QString& text, T id, const QString& with, Qt::CaseSensitivity cs = CI)
{
    text.replace(tokenText(id), with, cs);
}

// The run of number characters at `from`.
QString digitRun(const QString& text, qsizetype from)
{
    // Gives an empty string if no number character stands at `from`. isNumber() also accepts
    // characters that toInt() cannot read, so callers must check the conversion as well.
    qsizetype end = from;
    while (end < text.size() && text[end].isNumber())
        ++end;
    return text.mid(from, end - from);
}

} // namespace

// Alert deadlines, the recording time, the counter and the age of the cached text are all measured
// with this clock. m_clock, if set, replaces the system time for all of them together, so their
// differences stay meaningful.
qint64 textzone_view::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

bool textzone_view::tempoPrecision() const
{
    return global_settings.general.get().bpmHighPrecision;
}

// The precision passed on is 2 with the high-precision setting and 1 without it. expandTempo()
// derives the same two values, and its split into whole part and fraction depends on them
// agreeing.
QString textzone_view::tempoText(double value) const
{
    const int p = tempoPrecision() ? 1 : 0;
    return getValueToPrecision(value, p + 1, p == 0, p + 2);
}

// Finds out which tokens the current line contains, and derives the group flags from that. It must
// run whenever the current line or its text changes, because parse_text() looks only at these
// flags to decide what to replace.
void textzone_view::resetBools()
{
    const QString text = m_lines.isEmpty() ? QString() : m_lines[m_current].text;
    // This is a plain substring test that ignores case, so a token whose text is part of another
    // token's text is marked as present too.
    for (int id = 0; id < kTokenCount; ++id)
        m_has[size_t(id)] = text.contains(QLatin1String(tokenTexts[size_t(id)]), CI);
    const auto has = [this](T id) { return m_has[size_t(id)]; };
    m_tempoGroup = has(T::Pbpm) || has(T::bpm) || has(T::Pubpm) || has(T::Psbpm);
    m_rateGroup = has(T::Pbpm) || has(T::Ptime) || has(T::Pleft) || has(T::Pcue) || has(T::Ptocue)
        || has(T::Pfromcue);
    m_positionGroup = has(T::Pspent) || has(T::Pleft);
    m_pitchGroup = has(T::pitch) || has(T::pitchrange);
    m_keyGroup = has(T::key) || has(T::pkey);
    m_sampleGroup = has(T::sample) || has(T::mainsample);
    m_effectNameGroup = has(T::currenteffect) || has(T::maineffect);

    m_cacheValid = false; // a new template is expanded at once

    // The old connection is dropped first; without that, each new template would add one more call
    // per position change. Zones that show no position are not connected at all.
    disconnect(m_positionConnection);
    if (m_positionGroup)
        m_positionConnection = connect(EngineFeed::instance(), &EngineFeed::send_audio_position_changed, this,
            &textzone_view::received_audio_position_changed);
}

// Expands one template by replacing its tokens in a fixed order. The text passed in must belong to
// the line that resetBools() last examined. The call does more than build a string: it can set the
// title, the counter's start, the text colour and the update timer.
QString textzone_view::parse_text(const QString& templateText)
{
    const auto has = [this](T id) { return m_has[size_t(id)]; };
    // 1. Cache for templates with nothing live in them.
    const bool live = m_positionGroup || m_tempoGroup || m_pitchGroup || m_keyGroup || has(T::peffect1_param1)
        || has(T::peffect2_param1) || has(T::peffect3_param1) || has(T::title) || has(T::author) || has(T::Ptime)
        || has(T::slip_mode) || has(T::sample) || has(T::alert) || has(T::macro_amount) || has(T::wetness)
        || has(T::loop);
    const qint64 t = now();
    // A template without live tokens is expanded at most about once in 300 ms. A call 200 ms after
    // the last expansion gets the old text back and sets the update timer to one second; a call
    // after 300 ms expands anew. Editable zones never use the cache.
    if (!m_editable && !live && m_cacheValid && t - m_lastExpansion <= 299) {
        m_updateTimer->start(1000);
        return m_lastText;
    }
    m_lastExpansion = t;
    m_cacheValid = true;

    QString text = templateText;
    if (has(T::link)) {
        // No peers give "LINK", one gives "1 LINK" and three give "3 Links".
        const QString link = m_linkPeers < 1
            ? QStringLiteral("LINK")
            : (m_linkPeers == 1 ? QStringLiteral("1 LINK") : QStringLiteral("%1 Links").arg(m_linkPeers));
        replaceToken(text, T::link, link);
    }
    if (has(T::recording_time))
        replaceToken(text, T::recording_time, m_recordingText);
    // The share is cut, not rounded: 0.459 shows as 45%.
    if (has(T::macro_amount))
        replaceToken(text, T::macro_amount, QString::number(int(m_macro * 100)) + QLatin1Char('%'));
    if (has(T::wetness))
        replaceToken(text, T::wetness, QString::number(int(m_wetness * 100)) + QLatin1Char('%'));
    if (has(T::current_double_effect)) {
        QString name = QStringLiteral("FLTR");
        // The selected effect counts from 1, and 0 or less stands for the filter text. value()
        // gives an empty name for a number beyond the list, where operator[] would read outside
        // it.
        if (m_doubleEffect >= 1)
            name = m_doubleEffects.value(m_doubleEffect - 1);
        replaceToken(text, T::current_double_effect, name);
    }
    if (has(T::slip_mode))
        replaceToken(text, T::slip_mode, m_slip ? QStringLiteral("SLIP") : QStringLiteral("NO SLIP"));
    if (has(T::alert))
        replaceToken(text, T::alert, m_alertText);
    // The file name found here is written back into m_media, so the title remains set for later
    // expansions. A zone with neither title nor path keeps an empty title.
    if (m_media.title.isEmpty() && !m_media.path.isEmpty())
        m_media.title = QFileInfo(m_media.path).baseName();
    if (has(T::title))
        replaceToken(text, T::title, m_media.title);
    if (has(T::author))
        replaceToken(text, T::author, m_media.artist);
    if (has(T::album))
        replaceToken(text, T::album, m_media.album);

    // 11. Clock and counter.
    if (has(T::fullhour))
        replaceToken(text, T::fullhour, QDateTime::fromMSecsSinceEpoch(t).time().toString(QStringLiteral("hh:mm:ss")));
    if (has(T::hour))
        replaceToken(text, T::hour, QDateTime::fromMSecsSinceEpoch(t).time().toString(QStringLiteral("h:mmAP")));
    // Nothing else announces that time has passed, so a clock sets the update timer again at each
    // expansion.
    if (has(T::fullhour) || has(T::hour))
        m_updateTimer->start(1000);
    if (has(T::counter)) {
        // The counter starts anew only when it was not shown just before and its line asks for a
        // restart; otherwise it runs on from the earlier start. The else branch below records that
        // it has left the display, which makes a later return count as new.
        if (!m_counterRunning && !m_lines.isEmpty() && m_lines[m_current].counterRestart)
            m_counterStart = t;
        m_counterRunning = true;
        // The string has twelve characters and the cut to ten leaves one digit of the
        // milliseconds: 65432 ms become "00:01:05:432" and then "00:01:05:4". QTime wraps, so the
        // counter begins again at zero after 24 hours.
        const QString counter
            = QTime(0, 0).addMSecs(int32_t(t - m_counterStart)).toString(QStringLiteral("hh:mm:ss:zzz")).left(10);
        replaceToken(text, T::counter, counter);
    } else {
        m_counterRunning = false;
    }

    // 12. Pitch.
    if (m_pitchGroup && has(T::pitchrange)) {
        // m_pitchRange is an index into pitchRanges. Clamping it to 0 to 9 keeps a stray value
        // inside the table, so 12 shows the last of these entries.
        replaceToken(text, T::pitchrange, QString::number(pitchRanges[size_t(std::clamp(m_pitchRange, 0, 9))]));
        replaceToken(text, T::pitch, QString::number(m_pitch, 'f', 2));
    }
    if (m_keyGroup)
        expandKey(text);
    if (has(T::timesignature))
        replaceToken(text, T::timesignature, m_timeSignature);
    expandTimes(text);
    if (has(T::totalinfo))
        replaceToken(text, T::totalinfo, m_totalInfo);
    if (m_tempoGroup)
        expandTempo(text);
    if (has(T::pitch_percent)) {
        // The rate is turned into its distance from normal speed: 1.035 gives "+3.5%" and 0.98
        // gives "-2.0%". Only the plus needs adding, as the number brings its own minus.
        const double v = (m_rate - 1.0) * 100.0;
        const QString shown = (v > 0 ? QStringLiteral("+") : QString()) + QString::number(v, 'f', 1) + QLatin1Char('%');
        replaceToken(text, T::pitch_percent, shown, CS);
    }
    if (has(T::level))
        replaceToken(text, T::level, QString::number(m_gain, 'f', 1));
    if (has(T::comment))
        replaceToken(text, T::comment, m_media.comment);
    if (m_effectNameGroup) {
        replaceToken(text, T::currenteffect, m_effectName);
        replaceToken(text, T::maineffect, m_effectName);
    }
    if (has(T::arranger_sample))
        replaceToken(text, T::arranger_sample, QStringLiteral("not loaded"));
    if (m_sampleGroup && m_hasSamplers)
        expandSamplers(text);
    if (has(T::loop)) {
        // The loop length is compared with a small tolerance because it may not be exact: 0.25
        // shows "1/4", while 3 matches no entry and keeps "<->". A length below 1/32 matches
        // nothing, even within the tolerance.
        QString name = QStringLiteral("<->");
        for (size_t i = 0; i < kLoopBeats.size(); ++i)
            if (m_loopLength >= 1.0 / 32 && std::abs(m_loopLength - kLoopBeats[i]) <= 0.00005)
                name = QString::fromLatin1(kLoopNames[i]);
        replaceToken(text, T::loop, name);
    }
    if (has(T::effect))
        expandEffects(text);
    if (has(T::cpu))
        replaceToken(text, T::cpu, QString::number(int(m_engineLoad * 100)) + QLatin1Char('%'), CS);
    for (int slot = 0; slot < 3; ++slot) {
        // The three parameter tokens must stay next to each other in the enum, since the slot
        // number is simply added to the first one.
        const T id = T(int(T::peffect1_param1) + slot);
        if (!has(id))
            continue;
        // A text supplied for the parameter wins. Without one the value is read as thousandths, so
        // 755 shows as 75%.
        const QString shown = !m_paramTexts[size_t(slot)].isEmpty()
            ? m_paramTexts[size_t(slot)]
            : QString::number(int(m_paramValues[size_t(slot)] * 100 / 1000)) + QLatin1Char('%');
        replaceToken(text, id, shown, CS);
    }
    if (has(T::qsampler)) {
        // The exact comparisons hold because 0.25 and 0.5 have exact binary forms. Other values
        // are shown as whole numbers.
        const QString q = m_quantization == 0.25 ? QStringLiteral("1/4")
            : m_quantization == 0.5             ? QStringLiteral("1/2")
                                                : QString::number(int(m_quantization));
        replaceToken(text, T::qsampler, q, CS);
    }
    // Sixteen samplers are shared among the pages, so two pages show 8. The lower bound of 1
    // avoids a division by zero before a page count is known.
    if (has(T::samplers_per_page))
        replaceToken(text, T::samplers_per_page, QString::number(16 / std::max(1, m_pages.pages)), CS);
    // Capitals come last so that the inserted titles and names are changed too, and so that token
    // texts are still in their own form while they are being looked up.
    if (m_caps)
        text = text.toUpper();
    // The finished text, capitals included, is what the cache hands out on the next early call.
    m_lastText = text;
    return text;
}

// Shows the key after the key shift, and colours the text to match. A key outside 0 to 23 counts
// as unknown and shows a dash for both tokens.
void textzone_view::expandKey(QString& text)
{
    const auto has = [this](T id) { return m_has[size_t(id)]; };
    if (m_key < 0 || m_key >= 24) {
        replaceToken(text, T::pkey, QStringLiteral(" - "));
        replaceToken(text, T::key, QStringLiteral(" - "));
        return;
    }
    // "%pkey" first: "%key" is not a prefix of it, but replacing it first keeps "%pkey" whole.
    if (has(T::pkey))
        replaceToken(text, T::pkey, (m_keyShift > 0 ? QStringLiteral("+") : QString()) + QString::number(int(m_keyShift)));
    if (has(T::key)) {
        // The shift wraps within the key's own half of the table, 0 to 11 or 12 to 23. Key 2
        // shifted by -3 gives -1; C++ keeps that sign in the remainder, so 12 is added and the
        // result is 11. Key 14 shifted by -3 gives 11 and then index 23.
        const int c = ((m_key + int(m_keyShift)) % 12 + 12) % 12;
        const int index = m_key < 12 ? c : c + 12;
        const bool standard = global_settings.general.get().tonalityStandardNotation;
        // Both name tables and the colour table share this index, so the colour is the same
        // whichever notation is set.
        replaceToken(text, T::key,
            QString::fromLatin1(standard ? key_name[size_t(index)] : open_key_name[size_t(index)]));
        setCurrentColor(QColor(QString::fromLatin1(openKeyColors[size_t(index)])));
        m_keyColoured = true;
    }
}

// Fills in the track times. Tokens that divide by the rate show the time at the present speed: 250
// seconds at a rate of 1.25 show as 200. A negative length means that none is known, and the
// tokens that test for it are blanked.
void textzone_view::expandTimes(QString& text)
{
    const auto has = [this](T id) { return m_has[size_t(id)]; };
    const double L = m_length;
    const double r = m_rate;
    // A rate of zero makes the divisions below infinite or NaN, and converting such a value to an
    // integer is undefined in C++, so it is shown as zero.
    const auto ms = [](double seconds) { return std::isfinite(seconds) ? (long long)(seconds * 1000) : 0LL; };
    if (has(T::Ptime)) {
        if (L < 0)
            text.replace(tokenText(T::Ptime), QString(), CS);
        else
            replaceToken(text, T::Ptime, formatDisplayTime(ms(L / r), false));
    }
    if (has(T::Btime))
        replaceToken(text, T::Btime, QStringLiteral("not implemented"));
    if (has(T::time))
        replaceToken(text, T::time, formatDisplayTime(ms(L), false));
    if (m_positionGroup && m_channel >= 1 && m_channel <= 4) {
        // Channels count from 1 and m_positions from 0. A position before the start of the track
        // is raised to 0, so the time spent does not become negative and the time left does not
        // exceed the length.
        const double P = std::max(0.0, m_positions[size_t(m_channel - 1)]);
        if (has(T::Pspent)) {
            if (L < 0)
                replaceToken(text, T::Pspent, QString());
            else
                replaceToken(text, T::Pspent, formatDisplayTime(ms(P / r), m_prepare));
        }
        if (has(T::Bspent))
            replaceToken(text, T::Bspent, QStringLiteral("not implemented"));
        if (has(T::spent))
            replaceToken(text, T::spent, formatDisplayTime(ms(P), m_prepare));
        if (has(T::Pleft)) {
            if (L < 0) {
                replaceToken(text, T::Pleft, QString());
                // A template may put a minus sign before the remaining time. Once the token is
                // blanked the sign would stand alone, so it is removed as well.
                if (text == QLatin1String("-"))
                    text.clear();
            } else {
                replaceToken(text, T::Pleft, formatDisplayTime(ms((L - P) / r), false));
            }
        }
        if (has(T::Bleft))
            text.replace(tokenText(T::Bleft), L < 0 ? QString() : QStringLiteral("not implemented"), CS);
        if (has(T::left)) {
            if (L < 0)
                text.replace(tokenText(T::left), QString(), CS);
            else
                replaceToken(text, T::left, formatDisplayTime(ms(L - P), false));
        }
    }
    for (T id : {T::namecue, T::cue, T::Pcue, T::Bcue, T::tocue, T::Ptocue, T::Btocue, T::fromcue, T::Pfromcue,
             T::Bfromcue}) {
        if (has(id))
            replace_cue(text, id);
    }
    // The loop runs over enum values, so it depends on the tokens from start to Pfromend lying in
    // one unbroken block. One moved into that range would show this text too.
    for (int id = int(T::start); id <= int(T::Pfromend); ++id)
        if (m_has[size_t(id)])
            replaceToken(text, T(id), QStringLiteral("not implemented"));
}

// Expands a cue token, which is followed by the number of the cue it refers to. Depending on the
// token it shows the cue's position, its distance from the play position in either direction, or
// its name.
void textzone_view::replace_cue(QString& text, TFStringId id)
{
    const QString token = tokenText(id);
    // Each pass replaces the occurrence found (with its digits) and continues after it, so
    // a token without digits, or with digits in another form than their number, ends too.
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(token, from, CI);
        if (at < 0)
            return;
        const QString digits = digitRun(text, at + token.size());
        bool ok = false;
        const int n = digits.toInt(&ok, 10);
        // The digits must read exactly as the number prints: "3" is accepted, while "03" gives the
        // same number but is removed together with its token.
        const bool plain = ok && digits == QString::number(n);
        const AudioCue* found = nullptr;
        if (plain) {
            // The search does not stop at the first match, so of two cues with the same number the
            // later one in the list is used. Cue number 0 is treated as not found.
            for (const AudioCue& cue : m_cues)
                if (cue.number == n)
                    found = &cue;
            if (found && found->number == 0)
                found = nullptr;
        }
        if (!found) {
            if (plain)
                text.replace(token + digits, QString(), CI);
            else
                text.remove(at, token.size() + digits.size());
            from = at;
            continue;
        }
        const QString occurrence = token + digits;
        const double c = found->position;
        // Without a deck channel from 1 to 4 there is no play position, and distances are measured
        // from 0.
        const double Q = m_channel >= 1 && m_channel <= 4 ? m_positions[size_t(m_channel - 1)] : 0.0;
        const double r = m_rate;
        const auto shown = [](double seconds) {
            return formatDisplayTime(std::isfinite(seconds) ? (long long)(seconds * 1000) : 0LL, false);
        };
        QString with;
        switch (id) {
        case T::cue:
            with = shown(c);
            break;
        case T::Pcue:
            with = shown(c / r);
            break;
        case T::tocue:
            with = shown(c - Q);
            break;
        case T::Ptocue:
            with = shown((c - Q) / r);
            break;
        case T::fromcue:
            with = shown(Q - c);
            break;
        case T::Pfromcue:
            with = shown((Q - c) / r);
            break;
        case T::namecue:
            // A name that only repeats the default, such as "cue 3" for cue 3, counts as no name
            // and the cue's time is shown instead. A real name is shortened to the zone's width
            // less 20 pixels, with a lower limit of 0 for very narrow zones.
            if (!found->name.isEmpty()
                && found->name.compare(QStringLiteral("Cue %1").arg(n), Qt::CaseInsensitive) != 0) {
                const QString elided
                    = QFontMetrics(font()).elidedText(found->name, Qt::ElideRight, std::max(0, width() - 20));
                text.replace(occurrence, elided, CS);
                from = at + elided.size();
                continue;
            }
            with = shown(c);
            break;
        default:
            with = QStringLiteral("not implemented");
            break;
        }
        text.replace(occurrence, with, CI);
        from = at + with.size();
    }
}

// Works out the tempo texts in two steps: the track's own tempo at this point, then that tempo
// with rate and bend applied. The second step is skipped, and dashes are shown, when there is no
// tempo or it does not apply to this zone.
void textzone_view::expandTempo(QString& text)
{
    const auto has = [this](T id) { return m_has[size_t(id)]; };
    const double T0 = m_tempo;
    const int p = tempoPrecision() ? 1 : 0;
    bool rateApplies = false;
    if (T0 > 0) {
        // Where the tempo varies along the track, the current segment's value is used. An index
        // outside the list falls back to the single tempo.
        const double b = m_segment >= 0 && m_segment < m_segments.size() ? m_segments[m_segment] : T0;
        replaceToken(text, T::bpm, tempoText(b));
        // On an ordinary deck the tempo counts only if it belongs to the loaded track, so the
        // value of the previous track is not shown for a new one. Editable zones, channel 0 and
        // deck mode 1 do without this check.
        rateApplies = (!m_loadedPath.isEmpty() && m_loadedPath == m_tempoPath) || m_editable || m_channel == 0
            || m_deckMode == 1;
        if (rateApplies) {
            // The bend is a share of the tempo, limited to between zero and twice the value: 120
            // with a bend of 0.05 gives 126, and with 1.5 it stops at 240.
            const auto bent = [this](double u) { return std::clamp(u * (1.0 + m_bend), 0.0, 2.0 * u); };
            const double t = b * m_rate;
            // An active loop tempo replaces the track's own tempo for the whole-part and fraction
            // tokens. The full tempo token goes on using t.
            const double u = m_loopTempo > 0 ? m_rate * m_loopTempo : t;
            if (has(T::Pbpm)) {
                replaceToken(text, T::Pbpm, tempoText(bent(t)));
            } else if (has(T::Pubpm)) {
                // The value passes through getValueToPrecision() before int() cuts off the
                // decimals, so the whole part is taken from the adjusted number and not from the
                // raw one.
                const double whole = getValueToPrecision(bent(u), p + 1, true, p + 2).toDouble();
                replaceToken(text, T::Pubpm, QString::number(double(int(whole)), 'g', 6));
            } else if (has(T::Psbpm)) {
                const QString s = tempoText(bent(u));
                // Keeps the decimal point and the p + 1 digits after it: "128.50" gives ".50" in
                // high precision, and "128.5" gives ".5" without it.
                replaceToken(text, T::Psbpm, s.size() > p + 2 ? s.right(p + 2) : s);
            }
            return;
        }
    }
    if (has(T::Pbpm))
        replaceToken(text, T::Pbpm, QStringLiteral("--.--"));
    else if (has(T::Pubpm))
        replaceToken(text, T::Pubpm, QStringLiteral("--"));
    else if (has(T::Psbpm))
        replaceToken(text, T::Psbpm, QStringLiteral(".--"));
}

// Expands two sampler tokens: the title of the slot that last changed, and a numbered token that
// names a sampler and, optionally, one of its samples. Slots and samples count from 1 in tokens,
// but the lists and `current` count from 0.
void textzone_view::expandSamplers(QString& text)
{
    const QList<AUDIOSamplerSlotInfo>& samplers = m_samplers.entries;
    if (m_has[size_t(T::mainsample)]) {
        QString name;
        if (m_channel == 1 || m_channel == 2) {
            const int n = m_samplers.changedSlot;
            if (n >= 1 && n <= samplers.size())
                name = samplers[n - 1].titles.value(samplers[n - 1].current);
        }
        // The token is replaced even if no name was found, so channels other than 1 and 2 show an
        // empty text instead of the token.
        replaceToken(text, T::mainsample, name);
    }
    const QString token = tokenText(T::sample);
    const qsizetype at = text.indexOf(token, 0, CI);
    if (at < 0 || !m_has[size_t(T::sample)])
        return;
    // Up to two digits are read so that 12 is seen as twelve and refused below, not taken as
    // sampler 1 followed by a 2.
    qsizetype i = at + token.size();
    QString nText;
    if (i < text.size() && text[i].isDigit())
        nText += text[i++];
    if (!nText.isEmpty() && i < text.size() && text[i].isDigit())
        nText += text[i++];
    const int N = nText.toInt();
    if (N < 1 || N > 4 || N > samplers.size())
        return;
    const AUDIOSamplerSlotInfo& sampler = samplers[N - 1];
    int M = -1;
    QString mText;
    // An underscore and one digit select a sample: "2_3" after the token means the third title of
    // sampler 2. Without them M stays -1 and the sampler's current title is used at the end.
    if (i < text.size() && text[i] == QLatin1Char('_') && i + 1 < text.size() && text[i + 1].isDigit()) {
        mText = text[i + 1];
        M = mText.toInt();
    }
    if (M >= 1 && M <= 4) {
        const QString occurrence = token + nText + QLatin1Char('_') + mText;
        if (sampler.titles.size() >= M) {
            text.replace(occurrence, sampler.titles[M - 1], CS);
            // The sample being played is shown in white, converted for the light theme. The other
            // branch sets the default colour again, so the highlight goes away at the next
            // expansion after playback moves on.
            if (sampler.playing && M == sampler.current + 1) {
                QColor white(QStringLiteral("#FFFFFF"));
                if (global_settings.isLightTheme())
                    global_settings.convertColorToLightTheme(white);
                setCurrentColor(white);
            } else {
                setCurrentColor(QColor(m_defaultColor));
            }
        } else {
            text.replace(occurrence, tr("<no sample>"), CS);
        }
        return;
    }
    if (M > 4) {
        text.replace(token + nText + QLatin1Char('_') + mText, tr("<no sample>"), CS);
        return;
    }
    text.replace(token + nText, sampler.titles.value(sampler.current), CS);
}

// Replaces each effect token and its number with the effect's name. The number selects a place in
// m_effects.order, which in turn holds the index into m_effects.effects: with an order of 4, 0 the
// number 1 shows the effect at index 4.
void textzone_view::expandEffects(QString& text)
{
    const QString token = tokenText(T::effect);
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(token, from, CI);
        if (at < 0)
            return;
        const QString digits = digitRun(text, at + token.size());
        bool ok = false;
        const uint n = digits.toUInt(&ok, 10);
        QString name;
        // A token without a readable number shows "No effect". A number that leads to no effect
        // shows a single space.
        if (!ok) {
            name = QStringLiteral("No effect");
        } else {
            name = QStringLiteral(" ");
            if (n >= 1 && !m_effects.effects.isEmpty() && qsizetype(n) <= m_effects.order.size()) {
                const int position = m_effects.order[qsizetype(n) - 1];
                if (position >= 0 && position < m_effects.effects.size())
                    name = m_effects.effects[position].name;
            }
        }
        // Only the occurrence found is replaced, and the search goes on behind the inserted name,
        // so a name that itself contains the token text is not expanded and cannot keep the loop
        // running.
        text.replace(at, token.size() + digits.size(), name);
        from = at + name.size();
    }
}

} // namespace dj::view
