#pragma once

// The TIDAL client: the browser's lists (mixes, featured, genres, moods, rising, the user's
// playlists and favourites) and track lists turned into library tracks, paged by 50; edits
// of the user's playlists and favourites; and a track's media resolved through its playback
// information and downloaded whole into one of the download channels (or read from its
// encrypted offline copy), from which the stream opener takes it with getFile. Lives on the
// GUI thread; decks reach getMedia through queued signals and call getFile from the threads
// that open streams.
#include "audio/engine/IStreamingFileSource.h"
#include "dbase/LibraryServices.h"
#include "services/streaming/MediaDownloads.h"
#include "services/streaming/StreamingChannels.h"
#include "services/streaming/TidalParsers.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QThreadPool>
#include <array>
#include <atomic>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace dj::streaming {

class StreamingAccounts;

// One playlist of the user (or a favourite playlist or album) as the list answers give it.
struct TidalPlaylist
{
    QString title;
    QString uuid; // for a favourite album: its id
    QString etag; // empty until an answer gave one
    QString lastUpdated;
};

class TidalStreaming : public dbase::TidalService, public audio::IStreamingFileSource
{
    Q_OBJECT

public:
    enum TrackType : int {
        SearchTracks = 0,
        MixTracks,
        PlaylistTracks,
        AlbumTracks,
        FeaturedNewTracks,
        FeaturedRecommendedTracks,
        FeaturedTopTracks,
        FeaturedLocalTracks,
        GenreTracks,
        RisingNewTracks,
        FavoriteTracks,
        ArtistTopTracks,
        PlaylistEtagRefresh,
        FavoriteTracksRefresh,
        OfflineTracks,
    };
    enum PlaylistType : int {
        HomeMixes = 0,
        FeaturedNewPlaylists,
        FeaturedRecommendedPlaylists,
        FeaturedLocalPlaylists,
        FeaturedExclusivePlaylists,
        FeaturedNewAlbums,
        FeaturedRecommendedAlbums,
        FeaturedTopAlbums,
        FeaturedLocalAlbums,
        GenrePlaylists,
        GenreAlbums,
        MoodPlaylists,
        RisingNewAlbums,
        MyMixes,
        UserPlaylists,
        FavoritePlaylists,
        FavoriteAlbums,
        FavoriteArtists,
        EmptyList, // answered at once as empty
        TrackListPaging, // the track lists, in paging and favourites
    };
    static constexpr int kListKinds = 19;
    // A hostile total cannot page for ever.
    static constexpr int kMaxTrackPages = 200;
    // Track pages fetched at once, so that one's round trip overlaps the next one's.
    static constexpr int kTrackPagesInFlight = 2;
    static constexpr int kMaxEditRefusals = 3;
    static constexpr qint64 kExpirySeconds = 2592000; // 30 days
    static constexpr int kMessagePriority = 95;

    static QSharedPointer<TidalStreaming> getInstance();
    static QSharedPointer<TidalStreaming> instanceIfCreated();
    static void releaseInstance();

    // now: the time the expiry of old offline copies and covers is measured from (tests).
    explicit TidalStreaming(int channelCount = 0, const QDateTime& now = QDateTime());
    ~TidalStreaming() override;

    // Removes the regular files of the user folder's "Covers" and "Offline" made (or, where
    // the file system keeps no birth time, last changed) more than 30 days before now.
    static void expireOldFiles(const QDateTime& now);
    // The offline copy of a track: the user folder's "Offline/<id>"; empty for a bad path.
    static QString offlineFile(const QString& path);
    // What a request URL names: a genre path, a mood or a playlist uuid; else empty.
    static QString getId(const QString& url);

    void getTidalTracks(const QString& text, int type) override;
    void getTidalPlaylists(int type, const QString& text) override;
    void checkMixes() override;
    void addTracks(const QString& playlist, const QStringList& paths, bool add) override;
    void download(const QStringList& paths) override;
    void removeOfflineCopies(const QStringList& paths) override;
    void createPlaylist(const QString& name, const QStringList& paths) override;
    void deletePlaylist(const QString& id) override;
    QStringList getLastPlaylist() override;
    QStringList getAllPlaylists() override;
    QPair<QString, bool> checkFavoriteItems(const QStringList& paths, int kind) override;
    void addFavoriteItems(const QStringList& items, bool add, int kind, bool direct) override;
    bool checkFavoritePlaylist(const QString& id, bool playlists) override;
    bool checkUserPlaylist(const QString& id) override;
    // Any thread: a shared copy of the media held for path, or nothing.
    QByteArray getFile(const QString& path) override;

    // False, with the subscription message, when the subscription allows only "LOW".
    bool checkSubscription();
    // The no-mixes message (true) or the subscription message (false).
    void setError(bool noMixes);
    // Cancels one channel's requests (every channel for a negative number, with the list,
    // track and edit requests too); clear also empties the channels.
    void abort(int channel, bool clear);
    void abortAnalysis();

    int channelCount() const { return m_channels.size(); }
    void setPendingInterval(int ms) { m_pending.setInterval(ms); }

public slots:
    void getTidalNextHref(QString href, int type);
    void getMedia(QString path, int channel, bool analyze) override;

signals:
    void getNextHref(QString href, int type);
    void sendRequestForToken(QString token);
    // DJ playback refused by the subscription: the dialog that says so (shown by the view).
    void subscriptionDialogRequested();

private slots:
    void finished(QNetworkReply* reply);

private:
    struct Account
    {
        StreamingAccounts* page = nullptr;
        bool connected = false;
        quint64 userId = 0;
        QString token;
        QString code;
        QString refresh;
        QString subscription;
        QString quality;
    };
    struct PlaylistEdit
    {
        QString title;
        QStringList paths;
        bool add = true;
        int refusals = 0;
    };
    struct FavoriteCall
    {
        QStringList items;
        bool add = true;
        int kind = 0;
        bool direct = false;
    };

    Account account() const;
    QNetworkReply* sendApi(const QByteArray& verb, const QUrl& url, const QByteArray& form = QByteArray(),
        const QByteArray& etag = QByteArray());
    void cancel(QNetworkReply*& reply);
    QNetworkReply** slotOf(const QNetworkReply* reply);

    // Catalogue. A track page is parsed on m_parsers while the next ones are fetched; the
    // parsed pages are taken in page order on the GUI thread.
    struct ParsedTrackPage
    {
        bool failed = false; // the request failed: the list ends before this page
        QString url;
        tidal::TrackPage page;
    };
    void parseTracks(const QByteArray& body, const QString& url, int page);
    void takeTrackPages();
    // Asks the pages after those asked that total still covers, while the window has room.
    void askTrackPages(const QString& url, qint64 total);
    void askTrackPage(const QString& url, int page);
    int trackPagesInFlight() const;
    bool isTrackSlot(QNetworkReply* const* slot) const;
    void resetTrackPaging();
    void stopTrackPaging();
    // Empties a list and its references; the records are freed on a pool thread.
    void releaseTracks(QList<dbase::TrackPtr>& tracks, QList<tidal::TrackRef>& refs);
    void endTrackList(const QString& url);
    // Runs work on one of the client's pools; its threads serve lists and decks the user waits for.
    static void startWork(QThreadPool& pool, std::function<void()> work);
    void parsePlaylists(const QByteArray& body, const QString& url, int kind);
    void emitList(int kind, const QString& url);
    bool isFavoriteTracksUrl(const QString& url) const;
    void handleFailure(QNetworkReply* reply, QNetworkReply** slot, int status, const QByteArray& body);

    // Playlists and favourites.
    TidalPlaylist* playlistByTitle(const QString& title);
    TidalPlaylist* playlistByUuid(const QString& uuid);
    void queueEdit(const QString& title, const QStringList& paths, bool add);
    void sendNextEdit();
    void addItems(const PlaylistEdit& edit, const TidalPlaylist& playlist);
    void finishEdit(bool reloadShown);
    void dropUncreated();
    void handleCreated(QNetworkReply* reply, const QByteArray& body);
    void handleEdited(QNetworkReply* reply);
    void handleEtag(QNetworkReply* reply);
    void handleFavorites(const QString& url);
    void runFavoriteCall(const FavoriteCall& call);
    void runQueuedFavorite();
    QStringList refIds(const QStringList& paths, QString tidal::TrackRef::*field, QStringList* noted = nullptr) const;

    // Media.
    void handlePlaybackInfo(int channel, const QByteArray& body);
    void mediaProgressed(quint64 ticket, qint64 received, qint64 total);
    void mediaFinished(quint64 ticket, const MediaDownloads::Outcome& outcome);
    void handleMedia(int channel, const QByteArray& body);
    void cancelDownload(int channel);
    void failMedia(int channel, const QString& path, const QString& message, bool running);
    // Offline copies are read, decrypted, encrypted and written on m_files, one at a time
    // in the order asked; the outcomes come back to the GUI thread.
    bool readOfflineCopy(int channel, const QString& path);
    void offlineCopyRead(int channel, quint64 ticket, const QByteArray& media);
    void requestPlaybackInfo(int channel);
    void writeOfflineCopy(const QString& path, const QByteArray& media);
    void offlineCopyWritten(const QString& path, quint64 ticket, bool written);
    // A copy of path is being written and has not been removed since it was asked.
    bool writingOfflineCopy(const QString& path) const;
    QString cannotPlayText(const QString& reason) const;
    QString notSetUpText() const;
    QString notSignedInText() const;

    QNetworkAccessManager* m_manager;
    MediaDownloads m_downloads;
    std::array<QNetworkReply*, kListKinds> m_listReplies {};
    QNetworkReply* m_createReply = nullptr;
    QNetworkReply* m_deleteReply = nullptr;
    QNetworkReply* m_itemsReply = nullptr;
    QNetworkReply* m_etagReply = nullptr;
    QNetworkReply* m_favoritesReply = nullptr;
    std::array<QNetworkReply*, kTrackPagesInFlight> m_tracksReplies {};

    QThreadPool m_parsers;
    // Raised by every new track list, its end and abort: pages parsed for an older one are dropped.
    quint64 m_trackGeneration = 1;
    std::array<int, kTrackPagesInFlight> m_tracksReplyPages {}; // the page each of m_tracksReplies asks for
    int m_askedPages = 0; // pages of the running list asked so far
    quint64 m_nextPageOwed = 0; // the generation the queued getNextHref calls were emitted for, 0 for none
    QList<QPair<int, QString>> m_owedPages; // pages asked whose request is not sent yet, with their list's address
    QMap<int, ParsedTrackPage> m_parsedPages; // by page, until the pages before have been taken
    QList<dbase::TrackPtr> m_gatheredTracks;
    QList<dbase::TrackPtr> m_refreshTracks; // a silent favourites refresh gathers apart
    std::array<QMap<QString, QString>, kListKinds> m_listMaps;
    int m_trackPages = 0;
    std::array<int, kListKinds> m_listOffsets {};
    QList<TidalPlaylist> m_userPlaylists;
    QList<TidalPlaylist> m_favoritePlaylists;
    QList<TidalPlaylist> m_favoriteAlbums;
    QStringList m_favoriteArtistIds;
    QStringList m_favoriteTrackPaths;
    QList<tidal::TrackRef> m_shownTrackRefs;
    QList<tidal::TrackRef> m_refreshRefs;
    QStringList m_pendingAlbumRemovals;
    QStringList m_pendingArtistRemovals;
    QStringList m_pendingTrackRemovals;
    bool m_favoritesShown = false;
    bool m_noMixes = false;
    QString m_shownPlaylist; // the uuid of the playlist whose tracks were asked last

    // Playlist edits go one at a time, in the order they were made.
    QList<PlaylistEdit> m_edits;
    bool m_editRunning = false;
    QHash<QString, QString> m_etags; // by uuid; list answers carry none
    QList<FavoriteCall> m_favoriteCalls;

    StreamingChannels m_channels;
    PendingMediaQueue m_pending;
    QStringList m_offlineQueue;
    QThreadPool m_files;
    QList<quint64> m_offlineReads; // per channel: the running read of its offline copy, 0 for none
    quint64 m_lastOfflineRead = 0;
    struct OfflineWrite
    {
        quint64 ticket = 0;
        // Set on the GUI thread when the user removes the copy; the file thread then
        // discards it, or deletes it if it was already committed.
        std::shared_ptr<std::atomic_bool> removed;
    };
    QHash<QString, OfflineWrite> m_offlineWrites; // by path: the newest write of its copy
    quint64 m_lastOfflineWrite = 0;
};

} // namespace dj::streaming
