#pragma once

// The one Beatport service object: a thread ("BPManager") with its own event loop around our
// client, the session (sign-in through the system browser with state and PKCE, sign-out,
// partner events), the account summary, the catalogue queries and their caches, the user's
// playlists and cart, and the stream quality. Requests come from the GUI thread; the
// client's callbacks run on its thread and reach receivers through queued signals.
#include "audio/engine/IBeatportStreams.h"
#include "dbase/LibraryServices.h"
#include "services/beatport/kit/BeatportClient.h"

#include <QHash>
#include <QMap>
#include <QMultiMap>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

namespace dj::auth {
class NativeAppAuthorization;
}

struct BeatportStreamQuality
{
    QString quality; // the service's identifier, sent back when chosen
    QString displayName;
    bool current = false;
    bool available = false;
};

namespace dj::beatport {

// A query's context, kept in the pending registry while its pages arrive.
struct PrivateUserData
{
    QVariant argument;
    QString cacheKey; // empty for edits
    int refreshType = 0;
    QVariant extra;
};

} // namespace dj::beatport

class BeatportManager : public QThread, public dj::audio::IBeatportStreams
{
    Q_OBJECT

public:
    static constexpr qint64 kOpenFormatGenre = -10000;
    static constexpr int kSearchCount = 200;

    // The process-wide instance, created on first use (GUI thread).
    static BeatportManager* instance();
    static BeatportManager* _instance;

    explicit BeatportManager(bool withClient);
    // With a client of the caller's (tests).
    explicit BeatportManager(std::unique_ptr<dj::beatport::kit::Client> client);
    ~BeatportManager() override;

    // Session (GUI thread).
    void login();
    // The redirect of a browser sign-in; a code counts only for the pending sign-in.
    void login(const QUrl& url);
    void logout();
    bool isConnected() const;
    bool isConnectedInOfflineMode() const;
    QString getConnectionInfoString() const;
    dj::auth::NativeAppAuthorization* authorization() const { return m_authorization.get(); }
    dj::beatport::kit::Client* client() const { return m_client.get(); }

    // Catalogue and user playlists: the cached list, or an empty one of kind 7 while the
    // query runs (the answer follows by signal).
    dj::dbase::BPPlaylistList updateGenres();
    dj::dbase::BPPlaylistList updateCuratedPlaylistsForGenre(qint64 genreId);
    dj::dbase::BPPlaylistList updateMyPlaylists();
    dj::dbase::BPTrackInfoList updateTop100ForGenre(qint64 genreId);
    dj::dbase::BPTrackInfoList updateCuratedTracksWithPlaylistID(qint64 playlistId);
    dj::dbase::BPTrackInfoList updateAvailableTracksWithGenreID(qint64 genreId);
    dj::dbase::BPTrackInfoList searchBeatportCatalog(const QString& text);
    dj::dbase::BPTrackInfoList updateTracksForMyPlaylistID(qint64 playlistId);
    static QString searchKey(const QString& text);

    // Playlist edits; outcomes come as sendRefresh.
    void createNewPlaylist(const QString& name, const QStringList& trackIds);
    void renameMyPlaylist(qint64 playlistId, const QString& name);
    void deletePlaylist(qint64 playlistId);
    void addTracksToMyPlaylistID(const QString& playlistId, const QStringList& trackIds);
    void removeTracksfromMyPlaylistID(const QString& playlistId, const QList<QPair<int, int>>& tracksAndRows);
    void removeItemsFromMyPlaylist(const QString& playlistId, const QStringList& itemIds);
    void clearMyPlaylist(qint64 playlistId);
    void ClearMyPlaylistsCache();
    void ClearMyPlaylistTrackCache(const QString& playlistId);

    // Cart.
    void updateDefaultCart();
    void addTrackToDefaultCart(qint64 trackId);
    void removeTrackfromDefaultCart(qint64 trackId);
    QMap<qint64, qint64> cartItems() const;

    // Stream quality.
    void getMyQuality();
    QList<BeatportStreamQuality> getQualities() const;
    void setMyQualities(const QList<BeatportStreamQuality>& qualities);
    void setQuality(int index);

    // The information cache of every track read.
    void addTrackInfoForTrackID(int trackId, const dj::dbase::BPTrackInfo& info);
    dj::dbase::BPTrackInfo getTrackInfoForTrackID(int trackId) const;

    // The library's list readers, filling the information cache as they go.
    void addTrackToListFromJSON(dj::dbase::BPTrackInfoList* list, const QJsonObject& track);
    virtual void addTrackToListFromJSON2(dj::dbase::BPTrackInfoList* list, const QJsonObject& track);

    // The pending registry's keys (tests and the cache's checks).
    QStringList pendingKeys() const;

    // Deck readers. The deck asks on the engine thread; the download runs on the client and
    // ends with trackLoaded or failed. One shared buffer per track, however many decks read it.
    void prepareStream(int deck, int trackId);
    void unload(int deck, int trackId);
    // Stores a deck's track record in the library under its path (GUI thread); the
    // application sets it.
    using RecordStore = std::function<void(const QString& path, dj::dbase::BPTrackInfo info)>;
    static RecordStore& recordStore();

    // A whole track for the library's analysis (analyzeTrack when it is in memory), held
    // until releaseTrack.
    virtual void downloadTrack(int trackId);
    virtual void releaseTrack(int trackId);
    void reportDeckPosition(int deck, int trackId, double seconds);
    BeatportReaderData* loadStream(int trackId) override;
    void closeStream(BeatportReaderData* reader) override;
    int getStreamBytes(BeatportReaderData* reader, void* buffer, int position, int count, bool* end) override;
    // Offline locker: downloads three at a time into encrypted copies with their record.
    void addFileToLocker(int trackId);
    void removeFileFromLocker(int trackId);
    // The locker's tracks as a list of kind 0 (by sendTrackList).
    void updateOfflineTracks();
    QList<int> getFullDownloadQueue() const;
    static QString lockerFolder();
    // Whether the locker has the track's media.
    static bool lockerHolds(int trackId);
    static constexpr int kLockerDownloads = 3;
    static constexpr int kAnalysisReaders = 4;

    // Tracks held in memory, and readers open on them (tests).
    int entryCount() const;
    int readerCount(int trackId) const;

public slots:
    virtual bool removeCachedLoginFiles(QString& message);
    virtual QUrl getAuthentificationUrl();
    virtual QString getPrefix() const { return QStringLiteral("BEATPORT://"); }

    void receivePrepareStream(int deck, int trackId);
    void receiveAddFileToLocker(int trackId);

signals:
    void sendPrepareStream(int deck, int trackId);
    void sendAddFileToLocker(int trackId);
    void addOfflinefailed(int trackId, int status, QString message);
    void trackLoaded(int trackId);
    void analyzeTrack(QString path);
    void connected(bool connected, QString message);
    void loggedOut();
    void sendPlaylistList(dj::dbase::BPPlaylistList list);
    void sendTrackList(dj::dbase::BPTrackInfoList list);
    void sendRefresh(dj::dbase::EnumRefreshType type, QVariant argument);
    void failed(int trackId, int status, QString message);
    void trackProgress(int trackId, float progress);
    void sendQualityReady();

protected:
    void run() override;

private:
    using UserData = std::shared_ptr<dj::beatport::PrivateUserData>;
    enum class TrackReader { Elements, TrackMember, SearchData };

    void partnerEvent(int event, const QString& text);
    QString apiHost() const;

    // Registers a query; null when the key is cached or pending (the copy goes to *cached).
    UserData beginPlaylistQuery(const QString& key, const QVariant& argument, dj::dbase::BPPlaylistList* cached);
    UserData beginTrackQuery(const QString& key, const QVariant& argument, dj::dbase::BPTrackInfoList* cached);
    void sendPlaylistQuery(const dj::beatport::kit::Request& request, int kind, UserData data);
    void sendTrackQuery(const dj::beatport::kit::Request& request, int kind, TrackReader reader, bool followNext,
        UserData data);
    void sendSearch(const QString& text, UserData data);
    void sendMyPlaylistTracks(qint64 playlistId, int page, UserData data);
    void playlistReply(const dj::beatport::kit::Request& request, int kind, const UserData& data,
        const dj::beatport::kit::QueryReply& reply);
    void trackReply(const dj::beatport::kit::Request& request, int kind, TrackReader reader, bool followNext,
        const UserData& data, const dj::beatport::kit::QueryReply& reply);
    void myPlaylistTracksReply(const UserData& data, const dj::beatport::kit::QueryReply& reply);
    // A reply dropped while signed out ends its query, so the next request asks again.
    bool droppedWhileSignedOut(const UserData& data, bool playlists);
    void endQuery(const UserData& data, bool playlists, bool keepCache);
    // The next page's path below the API base, empty when there is none or it leaves the API.
    QString nextPath(const dj::beatport::kit::QueryReply& reply) const;
    void sendEdit(const dj::beatport::kit::Request& request, UserData data);
    void editReply(const UserData& data, const dj::beatport::kit::QueryReply& reply);
    void cartReply(const dj::beatport::kit::QueryReply& reply);
    void qualityReply(const dj::beatport::kit::QueryReply& reply);

    struct TrackEntry
    {
        std::shared_ptr<const QByteArray> data;
        int deckRefs = 0;
        QList<BeatportReaderData*> readers;
        bool downloading = false;
        dj::beatport::kit::DownloadId download = 0;
        bool cancelling = false; // asked to end, its answer not yet come
        unsigned decks = 0; // a bit for each deck (1 to 4) the track is open on
    };
    void loadTrack(int trackId);
    // The client's download of the whole media with its progress reported; fewer bytes than
    // announced fail as a network error.
    dj::beatport::kit::DownloadId downloadWhole(int trackId, dj::beatport::kit::MediaDone done);
    void trackDownloaded(int trackId, int status, const QByteArray& bytes);
    // Frees the entry once no deck, reader or download holds it, and ends a download nobody
    // holds any more (track lock held).
    void releaseIfUnused(int trackId);
    // Whether the account's deck limit leaves room for the track on the deck (track lock held).
    bool deckLimitAllows(int deck, int trackId, int maxDecks) const;
    // Catalogue requests while offline: they are answered at once and try the service again.
    bool answeredOffline() const;

    void updateDownloadQueue();
    void lockerDownloaded(int trackId, int status, const QByteArray& bytes);
    // The media of a locker copy; empty (and the copy removed) when it does not decrypt.
    QByteArray readFromLocker(int trackId);
    // Status 0, or 9 (disk) or 12 (full) when the copy could not be stored.
    int storeInLocker(int trackId, const QByteArray& media);

    mutable QMutex m_lockerLock;
    QList<int> m_lockerPending;
    QList<int> m_lockerActive;

    mutable QRecursiveMutex m_trackLock;
    QMap<int, TrackEntry> m_entries;
    // Tracks for the library's analysis in request order; the first four are read.
    QList<int> m_analysis;

    std::unique_ptr<dj::beatport::kit::Client> m_client;
    std::unique_ptr<dj::auth::NativeAppAuthorization> m_authorization;
    std::atomic<bool> m_ready {false};

    mutable QMutex m_qualityLock;
    QList<BeatportStreamQuality> m_qualities;
    mutable QMutex m_infoLock;
    QHash<int, dj::dbase::BPTrackInfo> m_info;
    mutable QMutex m_cartLock;
    QMap<qint64, qint64> m_cart; // track id to cart item id

    mutable QRecursiveMutex m_cacheLock;
    QHash<QString, dj::dbase::BPPlaylistList> m_playlistCache;
    QHash<QString, dj::dbase::BPTrackInfoList> m_trackCache;
    QHash<QString, UserData> m_pending;
    // For each user playlist, track id to (item id, index in the whole playlist).
    QHash<QString, QMultiMap<int, QPair<qint64, int>>> m_positions;
};
