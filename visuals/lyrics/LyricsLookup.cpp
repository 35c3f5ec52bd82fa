/*
 * Runs the chain of requests behind a track's lyrics, where the answer to one step starts the
 * next. setTrack() either emits what the record holds or sends the first request; each request
 * goes out through send() and ends in onFinished(), which routes the body by its Kind. m_pending
 * holds the current request of each Kind, and a reply that no longer sits in its slot is ignored.
 * m_address outlives the track, so the address step is skipped once it has succeeded.
 */
#include "visuals/lyrics/LyricsLookup.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace dj::lyrics {

namespace {

bool isLoopback(const QString& host)
{
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// Paths beginning with a slash are appended to the result, so "host// " has to become "host".
QString trimmedHost(QString host)
{
    host = host.trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

} // namespace

LyricsLookup::LyricsLookup(ServiceKeys keys, QString ipEchoHost, TrackReader reader, TrackWriter writer, QObject* parent)
    : QObject(parent)
    , m_keys(std::move(keys))
    , m_ipEchoHost(trimmedHost(std::move(ipEchoHost)))
    , m_reader(std::move(reader))
    , m_store(std::move(writer))
    , m_network(new QNetworkAccessManager(this))
{
    m_keys.host = trimmedHost(m_keys.host);
}

LyricsLookup::~LyricsLookup()
{
    // abort() emits finished() while this object is still whole, so onFinished() runs from here;
    // it sees the error and returns without emitting.
    for (auto& reply : m_pending)
        if (reply)
            reply->abort();
}

bool LyricsLookup::configured() const
{
    return !m_keys.host.isEmpty() && !m_ipEchoHost.isEmpty() && !m_keys.searchKey.isEmpty()
        && !m_keys.apiKey.isEmpty() && !m_keys.lrcKey.isEmpty();
}

bool LyricsLookup::allowed(const QUrl& url) const
{
    // TLS always, but for a service on this machine.
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || (url.scheme() == QLatin1String("http") && isLoopback(url.host())));
}

void LyricsLookup::drop(Kind kind)
{
    // The slot is emptied before abort(), because onFinished() runs inside that call. Finding
    // another value in the slot, it just schedules the reply's deletion.
    if (QNetworkReply* reply = m_pending[int(kind)]) {
        m_pending[int(kind)] = nullptr;
        reply->abort();
    }
}

void LyricsLookup::send(Kind kind, const QString& url)
{
    // The former request of this kind goes first, even when the new address is then refused.
    drop(kind);
    const QUrl address(url);
    if (!allowed(address)) {
        emit failed(notConfiguredMessage());
        return;
    }
    QNetworkReply* reply = m_network->get(QNetworkRequest(address));
    m_pending[int(kind)] = reply;
    // Stops a large answer during the download, past 1,048,576 bytes; onFinished() then sees an
    // error and emits nothing. The reply is the context object, so the connection ends with it.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxAnswerBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, kind] { onFinished(reply, kind); });
}

void LyricsLookup::setTrack(const QString& path)
{
    m_path = path;
    m_writer.clear();
    m_copyright.clear();
    // Sent before anything is looked up, so an early return below leaves no lyrics of the former
    // track standing.
    emit text(QString(), QString(), QString());
    // An address request is left running, since its result does not depend on the path.
    drop(Kind::Search);
    drop(Kind::Lyrics);
    if (path.isEmpty() || !m_reader)
        return;
    const std::optional<TrackLyrics> record = m_reader(path);
    if (!record)
        return;
    // The user's own lyrics show at once, online or not.
    if (!record->timedLines.isEmpty() || !record->lyrics.isEmpty()) {
        m_writer = record->writer;
        m_copyright = record->publisher;
        if (!record->timedLines.isEmpty())
            emit timedLines(record->timedLines);
        else
            emit text(record->lyrics, m_writer, m_copyright);
        return;
    }
    if (!configured()) {
        emit failed(notConfiguredMessage());
        return;
    }
    if (m_address.isEmpty()) {
        send(Kind::Address, m_ipEchoHost + QStringLiteral("/ip/"));
        return;
    }
    search();
}

void LyricsLookup::search()
{
    // The record is read afresh, because m_path may have changed while the address was on its way.
    const std::optional<TrackLyrics> record = m_reader ? m_reader(m_path) : std::nullopt;
    if (!record)
        return;
    send(Kind::Search, searchUrl(m_keys, searchArtist(record->artist), searchTitle(record->title), m_address));
}

void LyricsLookup::onFinished(QNetworkReply* reply, Kind kind)
{
    reply->deleteLater();
    // Superseded: a newer request of its kind, or a new track, took its place.
    if (m_pending[int(kind)] != reply)
        return;
    m_pending[int(kind)] = nullptr;
    if (reply->error() != QNetworkReply::NoError)
        return;
    // One byte more than the limit is asked for: an answer of exactly 1,048,576 bytes passes, and
    // a longer one shows itself by its size.
    const QByteArray body = reply->read(kMaxAnswerBytes + 1);
    if (body.size() > kMaxAnswerBytes)
        return;
    if (kind == Kind::Address) {
        const QString answer = QString::fromUtf8(body).trimmed();
        QHostAddress address;
        if (!address.setAddress(answer)) {
            // Asked again with the next track, never in a loop.
            emit failed(errorMessage(0));
            return;
        }
        m_address = address.toString();
        search();
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject() || document.object().isEmpty())
        return;
    if (kind == Kind::Search)
        answerSearch(document.object());
    else
        answerLyrics(document.object());
}

void LyricsLookup::answerSearch(const QJsonObject& answer)
{
    // A missing or non-numeric code reads as 0, for which errorMessage() adds no reason.
    const int code = answer.value(QLatin1String("response")).toObject().value(QLatin1String("code")).toInt();
    const QJsonArray tracks = answer.value(QLatin1String("tracks")).toArray();
    if (tracks.isEmpty()) {
        emit text(QString(), QString(), QString());
        emit failed(errorMessage(code));
        return;
    }
    const QString lfid = tracks.first().toObject().value(QLatin1String("lfid")).toString();
    if (!lfid.isEmpty())
        send(Kind::Lyrics, lyricsUrl(m_keys, lfid, m_address));
}

void LyricsLookup::answerLyrics(const QJsonObject& answer)
{
    const int code = answer.value(QLatin1String("response")).toObject().value(QLatin1String("code")).toInt();
    const QJsonObject track = answer.value(QLatin1String("track")).toObject();
    if (track.isEmpty()) {
        emit failed(errorMessage(code));
        return;
    }
    m_writer = track.value(QLatin1String("writer")).toString();
    m_copyright = track.value(QLatin1String("copyright")).toString();
    // The whole record is read first, so its title and artist go back unchanged when m_store
    // receives it.
    std::optional<TrackLyrics> record = m_reader ? m_reader(m_path) : std::nullopt;
    if (track.value(QLatin1String("has_lrc")).toBool()) {
        // m_audioSeconds bounds the lines, so setAudioLength() has to be called before this answer
        // arrives. At 0, the first line that starts later than 0 ms ends the reading.
        const TimedLines lines = lrcToTimedLines(track.value(QLatin1String("lrc")).toArray(), m_audioSeconds, m_writer, m_copyright);
        emit timedLines(lines);
        if (record)
            record->timedLines = lines;
    } else {
        const QString lyrics = track.value(QLatin1String("lyrics")).toString();
        if (lyrics.isEmpty()) {
            emit failed(errorMessage(code));
        } else {
            emit text(lyrics, m_writer, m_copyright);
            if (record)
                record->lyrics = lyrics;
        }
    }
    if (record && m_store) {
        record->writer = m_writer;
        record->publisher = m_copyright;
        m_store(m_path, *record);
    }
}

} // namespace dj::lyrics
