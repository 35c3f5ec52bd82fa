#pragma once

// The SoundCloud client: the browser's lists (search, named lists, playlists, next pages,
// related tracks) turned into library tracks, and a track's media resolved through the "play"
// request and downloaded whole into one of the download channels, from which the stream
// opener takes it with getFile. Lives on the GUI thread; decks reach getMedia through queued
// signals and call getFile from the threads that open streams.
#include "audio/engine/IStreamingFileSource.h"
#include "dbase/LibraryServices.h"
#include "services/streaming/MediaDownloads.h"
#include "services/streaming/StreamingChannels.h"

#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QQueue>
#include <QSharedPointer>
#include <QTimer>
#include <array>
#include <atomic>

class QNetworkAccessManager;
class QNetworkReply;

namespace dj::streaming {

class StreamingAccounts;

class SoundcloudStreaming : public dbase::SoundCloudService, public audio::IStreamingFileSource
{
    Q_OBJECT

public:
    enum RequestType { MediaRequest = 0, PlayBeacon = 1, PauseBeacon = 2, CheckpointBeacon = 3 };
    Q_ENUM(RequestType)

    static constexpr int kPageSize = 200;
    static constexpr int kCheckpointMs = 30000;
    static constexpr int kPendingDelayMs = 1000;

    static QSharedPointer<SoundcloudStreaming> getInstance();
    // The instance if one was made; for shutdown and tests.
    static QSharedPointer<SoundcloudStreaming> instanceIfCreated();
    // Drops the process-wide instance (the last holder deletes it).
    static void releaseInstance();

    explicit SoundcloudStreaming(int channelCount = 0);
    ~SoundcloudStreaming() override;

    // The engine's session; while ended, requests do nothing and getFile answers nothing.
    void startSession() { m_active.store(true, std::memory_order_release); }
    void endSession() { m_active.store(false, std::memory_order_release); }
    bool isActive() const { return m_active.load(std::memory_order_acquire); }

    void getSCTracks(const QString& text, bool search) override;
    void getSCPlaylists(PlaylistType type) override;
    // Any thread: a shared copy of the media held for path, or nothing.
    QByteArray getFile(const QString& path) override;
    // Cancels one channel's requests (every channel for a negative number, with the list
    // requests too); clear also empties the channels.
    void abort(int channel, bool clear);
    void abortAnalysis();

    int channelCount() const { return m_channels.size(); }
    // Tests shorten the 30 s checkpoint and the 1 s pending step.
    void setIntervals(int checkpointMs, int pendingMs);

public slots:
    void getSCNextHref(QString href);
    void getSCRelated(QString path) override;
    void getMedia(QString path, int index, int requestType, bool analyze) override;

signals:
    void getPlaylists(int kind);
    void getNextHref(QString href);
    void sendRequestForToken(QString refresh);
    void showUpsell();

private slots:
    void finished(QNetworkReply* reply);

private:
    // What the account allows for this request; null page: nothing may be sent.
    struct Account
    {
        StreamingAccounts* page = nullptr;
        bool connected = false;
        bool go = false;
        QString userId;
        QString token;
        QString refresh;
        QString uuid;
    };
    Account account() const;
    QNetworkReply* sendApi(const QUrl& url, bool withToken, const Account& account);
    void cancel(QNetworkReply*& reply);
    void emitPlaylists(int kind);

    void handleTrackList(QNetworkReply* reply, const QByteArray& body);
    void handlePlaylists(int kind, const QByteArray& body);
    void handlePlayAnswer(int channel, const QByteArray& body);
    void handleMedia(int channel, const QByteArray& body);
    void handleFailure(QNetworkReply* reply);
    void sendBeacon(const QString& text, const Account& account);
    void onProgress(int channel, qint64 received, qint64 total);
    void dropProgress(StreamingConnection& channel);
    // Ends the channel's download as a cancelled one (the deck hears of it at once).
    void cancelDownload(int channel);
    void mediaProgressed(quint64 ticket, qint64 received, qint64 total);
    void mediaFinished(quint64 ticket, const MediaDownloads::Outcome& outcome);
    // Ends a media request that cannot go on, telling the deck why.
    void failMedia(int channel, const QString& path, const QString& message, bool running);
    static QString notSetUpText();
    QString notSetUpReason() const override;
    static QString notSignedInText();
    static QString cannotPlayText(const QString& reason);

    QNetworkAccessManager* m_manager;
    MediaDownloads m_downloads;
    QNetworkReply* m_ownPlaylistsReply = nullptr;
    QNetworkReply* m_likedPlaylistsReply = nullptr;
    QNetworkReply* m_streamPlaylistsReply = nullptr;
    QNetworkReply* m_tracksReply = nullptr;
    QNetworkReply* m_relatedReply = nullptr;
    std::atomic<bool> m_active {true};

    StreamingChannels m_channels;
    PendingMediaQueue m_pending;

    QList<dbase::TrackPtr> m_gatheredTracks;
    QList<dbase::TrackPtr> m_gatheredRelated;
    int m_trackPages = 0;
    QMap<QString, QString> m_ownPlaylists;
    QMap<QString, QString> m_likedPlaylists;
    int m_ownOffset = 0;
    int m_likedOffset = 0;

    int m_upsellCounter = 0;
    std::array<int, StreamingConnection::kDeckChannels> m_beaconState {};
    std::array<QTimer*, StreamingConnection::kDeckChannels> m_checkpointTimers {};
    QList<QPointer<QNetworkReply>> m_beacons;
};

} // namespace dj::streaming
