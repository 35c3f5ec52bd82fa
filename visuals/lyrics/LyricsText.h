#pragma once

// The lyrics lookup's texts: the service's LRC lines into timed lines with the closing
// credit line, the search terms, the request addresses and the messages of the service's
// codes. Every value in a request is percent-encoded, so a title cannot add or cut fields.
#include <QJsonArray>
#include <QMap>
#include <QString>
#include <utility>

namespace dj::lyrics {

// Start (ms) → (duration in ms, text), as the track record holds them.
using TimedLines = QMap<qint64, std::pair<qint64, QString>>;

// At most this many lines are kept of one answer.
inline constexpr int kMaxLines = 10000;

TimedLines lrcToTimedLines(const QJsonArray& lrc, double audioSeconds, const QString& writer, const QString& copyright);

// The title without a leading "🅴 " and with "+" for blanks; the artist with ";" for "," too.
QString searchTitle(const QString& title);
QString searchArtist(const QString& artist);

struct ServiceKeys
{
    QString host; // scheme and host, no trailing path
    QString searchKey;
    QString apiKey;
    QString lrcKey;
};

QString searchUrl(const ServiceKeys& keys, const QString& artist, const QString& title, const QString& address);
QString lyricsUrl(const ServiceKeys& keys, const QString& lfid, const QString& address);

// "Lyrics not available!" and the code's reason (translatable).
QString errorMessage(int serviceCode);
// The message when no service is set up.
QString notConfiguredMessage();

} // namespace dj::lyrics
