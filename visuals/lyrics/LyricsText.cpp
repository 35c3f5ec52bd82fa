/*
 * Translates between the lyrics service and the program: timed lines out of its JSON, request
 * addresses out of keys and track data, and messages out of its codes. The functions keep no state
 * between calls. searchTitle() and searchArtist() prepare the values for searchUrl(), which
 * percent-encodes them, so blanks must have become "+" by then.
 */
#include "visuals/lyrics/LyricsText.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QUrl>

namespace dj::lyrics {

namespace {

// The reasons passed in begin with a blank that joins them to the main sentence, so a translation
// has to keep it.
QString tr(const char* text)
{
    return QCoreApplication::translate("Lyrics", text);
}

// A query value: reserved characters encoded, the "+" standing for a blank kept.
QString queryValue(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value, "+"));
}

// Takes a number or a string of digits, so 1200, 1200.9 and " 1200 " all give 1200. Anything else
// gives 0, with *ok false where the caller asks for it.
qint64 readNumber(const QJsonValue& value, bool* ok = nullptr)
{
    bool good = false;
    const qint64 number = value.isString() ? value.toString().trimmed().toLongLong(&good, 10)
                                           : (value.isDouble() ? (good = true, qint64(value.toDouble())) : 0);
    if (ok)
        *ok = good;
    return good ? number : 0;
}

// Tells a field that is there from one that reads as 0: the number 0 and the string "0" are
// present, an empty string or a missing field is not.
bool present(const QJsonValue& value)
{
    return value.isString() ? !value.toString().isEmpty() : (value.isDouble());
}

} // namespace

TimedLines lrcToTimedLines(const QJsonArray& lrc, double audioSeconds, const QString& writer, const QString& copyright)
{
    TimedLines lines;
    // The track length in milliseconds. An infinite or NaN length must not reach the integer
    // conversion, whose result would be undefined.
    const qint64 limit = std::isfinite(audioSeconds) && audioSeconds > 0 ? qint64(audioSeconds * 1000.0) : 0;
    bool allRead = true;
    bool any = false;
    qint64 lastStart = 0;
    qint64 lastDuration = 0;
    for (const QJsonValue& element : lrc) {
        const QJsonObject line = element.toObject();
        if (!element.isObject() || line.isEmpty())
            continue;
        const qint64 start = readNumber(line.value(QLatin1String("milliseconds")));
        // A line before the song starts belongs nowhere.
        if (start < 0)
            continue;
        any = true;
        lastStart = start;
        // Ends the reading for good, so later elements are not looked at even if they start
        // earlier.
        if (start > limit) {
            allRead = false;
            break;
        }
        const qint64 duration = std::max<qint64>(readNumber(line.value(QLatin1String("duration"))), 0);
        lastDuration = duration;
        const QString text = line.value(QLatin1String("line")).toString();
        if (present(line.value(QLatin1String("milliseconds"))) && present(line.value(QLatin1String("duration")))
            && !text.isEmpty()) {
            // Once kMaxLines entries are held, a start already present may still be overwritten,
            // as that adds no entry. The credit below is inserted without this check.
            if (lines.size() < kMaxLines || lines.contains(start))
                lines.insert(start, {duration, text});
        } else if (!lines.isEmpty()) {
            // A line lacking its time, duration or text adds a line break to the last entry;
            // before the first entry it has no effect.
            lines.last().second += QLatin1Char('\n');
        }
    }
    // No line within the track: no credit entry.
    if (!any || (allRead && lines.isEmpty()))
        return lines;
    const QString credit = writer + QStringLiteral("\n ") + copyright;
    // With a limit of 200000 and a last line at 180000 lasting 4000, the credit starts at 184000
    // and also lasts 4000.
    if (allRead && lastStart + lastDuration <= limit)
        lines.insert(lastStart + lastDuration, {lastDuration, credit});
    else
        lines.insert(lastStart, {lastDuration, credit});
    return lines;
}

QString searchTitle(const QString& title)
{
    QString text = title;
    // The mark ends in a blank, so it has to go before blanks turn into "+". It takes three UTF-16
    // units, hence size() instead of a fixed 2.
    const QString mark = QString::fromUcs4(U"\U0001F174 ");
    if (text.startsWith(mark))
        text.remove(0, mark.size());
    return text.replace(QLatin1Char(' '), QLatin1Char('+'));
}

QString searchArtist(const QString& artist)
{
    QString text = artist;
    // "Foo, Bar" becomes "Foo;+Bar"; queryValue() later encodes the semicolon as "%3B" and keeps
    // the plus.
    text.replace(QLatin1Char(','), QLatin1Char(';'));
    return text.replace(QLatin1Char(' '), QLatin1Char('+'));
}

QString searchUrl(const ServiceKeys& keys, const QString& artist, const QString& title, const QString& address)
{
    return keys.host + QStringLiteral("/search.do?searchtype=track&reqtype=default&artist=") + queryValue(artist)
        + QStringLiteral("&track=") + queryValue(title) + QStringLiteral("&apikey=") + queryValue(keys.searchKey)
        + QStringLiteral("&output=json&ipaddress=") + queryValue(address);
}

QString lyricsUrl(const ServiceKeys& keys, const QString& lfid, const QString& address)
{
    // The "lfid:" prefix is added here, outside queryValue(), so its colon stays unencoded and the
    // caller passes the bare id.
    return keys.host + QStringLiteral("/lyric.do?format=lrc&reqtype=default&apikey=") + queryValue(keys.apiKey)
        + QStringLiteral("&lrckey=") + queryValue(keys.lrcKey) + QStringLiteral("&output=json&ipaddress=")
        + queryValue(address) + QStringLiteral("&trackid=lfid:") + queryValue(lfid);
}

QString errorMessage(int serviceCode)
{
    QString reason;
    // A code not listed, 0 included, leaves the reason empty, so the main sentence stands alone;
    // 106 gives "Lyrics not available! Track not found."
    switch (serviceCode) {
    case 102: reason = tr(" Instrumental track."); break;
    case 104:
    case 105:
    case 204: reason = tr(" track not licensed for use."); break;
    case 106: reason = tr(" Track not found."); break;
    case 200: reason = tr(" Bad request."); break;
    case 206: reason = tr(" Blocked by publisher."); break;
    default: break;
    }
    return tr("Lyrics not available!") + reason;
}

QString notConfiguredMessage()
{
    return tr("Lyrics not available!") + tr(" Lyrics service not configured.");
}

} // namespace dj::lyrics
