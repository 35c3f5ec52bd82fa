#pragma once

// Finds the lyrics of a track: the track record's timed lines or text at once, else the
// lyrics service (the caller's public address first, then a search, then the lyrics of the
// first hit). Results go to the page through the signals and back into the record; a new
// track abandons whatever is still on its way for the previous one.
#include "visuals/lyrics/LyricsText.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace dj::lyrics {

// What the lookup reads of a track record and writes back.
struct TrackLyrics
{
    QString title;
    QString artist;
    QString lyrics;
    QString writer;
    QString publisher;
    TimedLines timedLines;
};

class LyricsLookup : public QObject
{
    Q_OBJECT

public:
    // Service answers larger than this are dropped.
    static constexpr qint64 kMaxAnswerBytes = 1 << 20;

    using TrackReader = std::function<std::optional<TrackLyrics>(const QString& path)>;
    // Called with the record as it should now be stored.
    using TrackWriter = std::function<void(const QString& path, const TrackLyrics& record)>;

    LyricsLookup(ServiceKeys keys, QString ipEchoHost, TrackReader reader, TrackWriter writer,
        QObject* parent = nullptr);
    ~LyricsLookup() override;

    void setTrack(const QString& path);
    void setAudioLength(double seconds) { m_audioSeconds = seconds; }
    QString clientAddress() const { return m_address; }
    QString writer() const { return m_writer; }
    QString copyright() const { return m_copyright; }

signals:
    void timedLines(const dj::lyrics::TimedLines& lines);
    // The record's or the service's static lyrics, with the credit the page closes them with.
    void text(const QString& text, const QString& writer, const QString& copyright);
    void failed(const QString& message);

private:
    enum class Kind { Address, Search, Lyrics };
    bool configured() const;
    bool allowed(const QUrl& url) const;
    void send(Kind kind, const QString& url);
    void drop(Kind kind);
    void onFinished(QNetworkReply* reply, Kind kind);
    void search();
    void answerSearch(const QJsonObject& answer);
    void answerLyrics(const QJsonObject& answer);

    ServiceKeys m_keys;
    QString m_ipEchoHost;
    TrackReader m_reader;
    TrackWriter m_store;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_pending[3];
    QString m_path;
    QString m_address;
    QString m_writer;
    QString m_copyright;
    double m_audioSeconds = 0;
};

} // namespace dj::lyrics
