#pragma once

#include "dbase/FavoriteFolderStruct.h"
#include "dbase/InternalPlaylist.h"
#include "dbase/Track.h"
#include "core/DJErrorEnum.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QMap>
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <QSet>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

namespace dj::dbase {

class ITunesImporter;

// Services of higher layers that the library calls. They register themselves at start-up;
// until one does, the call reports that nothing was done.

// Writes tags and analysis data into audio files (the analysis layer).
class TrackTagWriter
{
public:
    // Results, as the library interprets them.
    enum Result : int {
        kDeferredOrNotWritable = 0,
        kWritten = 1,
        kSaveFailed = 2,
        kUnreadable = 3,
        kStandardPassFailed = 4, // the standard fields could not be saved
        kNotWritten = 5, // no tag support for the type, or no writer installed
    };
    virtual ~TrackTagWriter() = default;
    virtual int writeTagsEx(const QString& path, const QList<QString>& tags, const QList<unsigned char>& waveform,
        float bpm, int key, const QMap<int, dj::AudioCue>& cues, double firstBeat, float gain, float danceability)
        = 0;
};

// Reads tags and analysis data from audio files (the analysis layer).
class TrackTagReader
{
public:
    virtual ~TrackTagReader() = default;
    // Fills info from the file's tags and private analysis data; with coverOnly false it
    // also measures the stream (length, bit rate, sample rate), with true it reads the cover
    // instead. True also when the tags could not be read.
    virtual bool readTags(const QString& path, dj::AudioMediaInfo* info, bool coverOnly) = 0;
    // The tempo of a WAVE file's "acid" chunk; 0 when there is none.
    virtual float acidTempo(const QString& path) = 0;
};

// The analysis workers (the analysis layer). A worker is a QThread with the signals
// bpm_results, key_results and analyze_message (dj::AUDIOEnum, int, QVariant), which the
// library connects by name, and QThread::finished.
class AnalysisService
{
public:
    virtual ~AnalysisService() = default;
    // A new worker with an empty queue of its own; the caller owns it.
    virtual QThread* createWorker() = 0;
    // Queues a request on the queue every worker shares.
    virtual void updateTracksToAnalyze(QThread* worker, const dj::stAnalyzeTracksPriority& request) = 0;
    // Clears the worker's stop flag and starts it at the lowest priority.
    virtual void start(QThread* worker) = 0;
    // Stops the worker, empties the shared queue and batch, waits for the thread.
    virtual void stop(QThread* worker) = 0;
    // Takes a queued path out of the shared queue (abandoning it when it is being analysed).
    virtual void removeFile(QThread* worker, const QString& path) = 0;
    virtual void setBatch(const QList<QString>& paths) = 0;
    virtual dj::AudioAnalyzeData skipFile(const QString& path) = 0;
    virtual bool isAnalyzing() = 0;
    // Whether the shared queue holds requests no worker has taken yet.
    virtual bool hasQueuedTracks() = 0;
    virtual void deleteStaticParam() = 0;
};

// The library's worker threads owned by the import layer (save queue, folder listing...).
class LibraryWorkers
{
public:
    virtual ~LibraryWorkers() = default;
    // Starts the save thread unless it runs.
    virtual void startSaveThread() = 0;
    // Stops and deletes every worker; the save thread writes what is queued, calling
    // progress before each track, and abandons the rest at the first false.
    virtual void stopAll(bool (*progress)(int, void*), void* context) = 0;

    // Save queue. A single track is queued once per record object; a list as it stands.
    virtual void UpdateTracksList(const TrackPtr& track) = 0;
    virtual void UpdateTracksList(const QList<TrackPtr>& tracks) = 0;
    virtual void UpdatePlaylistList(const InternalPlaylistPtr& playlist) = 0;
    virtual void UpdatePlaylistList(const QList<InternalPlaylistPtr>& playlists) = 0;
    virtual void UpdateFavFoldersList(const FavoriteFolderStruct& folder) = 0;
    virtual void UpdateFavFoldersList(const QList<FavoriteFolderStruct>& folders) = 0;

    // Tag reading: hands paths to the tag reader, making and starting it on first use; the
    // results reach the database's updateTracksSlot.
    virtual void UpdateTracksToProcess(const QList<QString>& paths, bool urgent) = 0;
    virtual bool hasTagReader() const = 0;
    // Whether the tag reader holds paths no lane has taken yet (or a hand-over it has not
    // applied): records for them are still to come back.
    virtual bool tagReaderHasPaths() const { return false; }

    // A cover (preview false, at size) or a waveform preview of the track; the image comes
    // back through the database's updateCoverForTrack or updatePreviewImageForTrack.
    virtual void AddTrackToProcess(const TrackPtr& track, QSize size, const QVariant& tag, bool preview) = 0;

    // A new iTunes importer for the database to own; none when this layer has no importer.
    virtual std::shared_ptr<ITunesImporter> makeITunesImporter() { return {}; }
};

// A Beatport track's description, as the Beatport service delivers it.
struct BPTrackInfo
{
    QString title;
    QString artists;
    QString release;
    QString genre;
    QString year;
    qint64 lengthMs = 0;
    bool tombstoned = false;
    bool isAvailableForStreaming = false;
    float bpm = 0.0f;
    int key = -1;
    qint64 id = 0;
    QString mixName;
    QString imageUri; // the cover picture's address, empty when unknown
};

// One Beatport track list, or one page of it.
struct BPTrackInfoList
{
    enum Kind : int {
        kOffline = 0, // the user's offline library
        kMyPlaylist = 1, // tracks of one of the user's playlists
        kTop100 = 2, // top 100 of a genre
        kCuratedPlaylist = 3,
        kGenre = 4, // tracks of a genre
        kSearch = 5, // a catalogue search (the list id holds the search text)
        kCart = 6,
        kPlaceholder = 7, // a request is running; the answer follows by signal
    };
    QVariant listId; // playlist or genre id, or the search text; none in a placeholder
    int kind = kPlaceholder;
    QList<BPTrackInfo> tracks;
    int page = 1; // from 1
    int pageCount = 0; // 0 when unknown (a cached list)
    QString error; // empty when none
};

// One Beatport list of playlists (the user's, genres, curated playlists of one genre).
struct BPPlaylistList
{
    enum Kind : int {
        kMyPlaylists = 1,
        kGenres = 2,
        kCuratedPlaylists = 3, // of the genre in parentId
    };
    QList<QPair<QString, qint64>> items; // name and id (-1 when the answer gave none)
    int kind = kMyPlaylists;
    int page = 1;
    int pageCount = 1;
    qint64 parentId = 0; // the genre id for kCuratedPlaylists, else 0
    QString error; // empty on success
};

// Why the Beatport service dropped one of its caches.
enum EnumRefreshType : int {
    kRefreshFailed = 1,
    kRefreshMyPlaylists = 2, // the user's playlists changed
    kRefreshPlaylistTracks = 3, // one playlist's tracks changed (the argument is its id)
    kRefreshMyPlaylistsEdited = 4, // the user's playlists changed by an edit
};

// The Beatport service as the library sees it: the prefix of its track pseudo-paths, the
// release of a stream it kept for an analysis, and its request to analyse a track it loads.
class BeatportService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~BeatportService() override = default;
    virtual QString getPrefix() const = 0;
    virtual void releaseTrack(int trackId) = 0;

    // Whether the account is signed in.
    virtual bool isConnected() const = 0;
    // Signing in and out when the user switches the service on or off in the settings.
    virtual void login() { }
    virtual void logout() { }

    // Requests that return at once: the cached list, or an empty list (playlists) or a
    // placeholder of kind 7 (tracks) while the request runs; the full answer follows through
    // sendPlaylistList or sendTrackList.
    virtual BPPlaylistList updateMyPlaylists() = 0;
    virtual BPPlaylistList updateGenres() = 0;
    virtual BPPlaylistList updateCuratedPlaylistsForGenre(int genreId) = 0;
    virtual BPTrackInfoList searchBeatportCatalog(const QString& text) = 0;
    virtual BPTrackInfoList updateTracksForMyPlaylistID(int playlistId) = 0;
    virtual BPTrackInfoList updateTop100ForGenre(qint64 genreId) = 0;
    virtual BPTrackInfoList updateCuratedTracksWithPlaylistID(qint64 playlistId) = 0;
    virtual BPTrackInfoList updateAvailableTracksWithGenreID(qint64 genreId) = 0;
    // The offline library; the answer comes by sendTrackList.
    virtual void updateOfflineTracks() = 0;

    // Account edits and downloads; their results come back by signal.
    virtual void downloadTrack(qint64 trackId) = 0;
    virtual void removeTracksfromMyPlaylistID(const QString& playlist, const QList<QPair<int, int>>& tracksAndRows) = 0;
    virtual void addTracksToMyPlaylistID(const QString& playlist, const QStringList& trackIds) = 0;
    virtual void createNewPlaylist(const QString& name, const QStringList& trackIds) = 0;
    virtual void renameMyPlaylist(int playlistId, const QString& name) = 0;
    virtual void clearMyPlaylist(int playlistId) = 0;
    virtual void deletePlaylist(int playlistId) = 0;
    virtual void ClearMyPlaylistsCache() = 0;
    virtual void addTrackToDefaultCart(long long trackId) = 0;
    virtual void removeTrackfromDefaultCart(long long trackId) = 0;
    virtual void addFileToLocker(int trackId) = 0;
    virtual void removeFileFromLocker(int trackId) = 0;
    // The description of one track the service knows (its cover address included); an empty
    // record when it knows none.
    virtual BPTrackInfo getTrackInfoForTrackID(qint64 id) const
    {
        Q_UNUSED(id);
        return {};
    }

signals:
    void analyzeTrack(QString path);
    void connected(bool connected, QString message);
    void sendTrackList(dj::dbase::BPTrackInfoList list);
    void sendPlaylistList(dj::dbase::BPPlaylistList list);
    void sendRefresh(dj::dbase::EnumRefreshType type, QVariant argument);
    // Emitted on the service's own thread.
    void trackProgress(int trackId, float progress);
};

// The SoundCloud service as the library sees it: the tracks related to a track, asked for
// and delivered later.
class SoundCloudService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~SoundCloudService() override = default;

    // The lists of playlists the service keeps.
    enum PlaylistType : int {
        kMyPlaylists = 0,
        kLikedPlaylists = 1,
        kStreamPlaylists = 2,
    };
    // What a media request is for; the service gives the values their meaning (0 plays).
    using RequestType = int;

    // A track list: with search on, a search for the text, otherwise the list of that name;
    // the answer comes by setSCTracks.
    virtual void getSCTracks(const QString& text, bool search) = 0;
    // A list of playlists; the answer comes by setSCPlaylists.
    virtual void getSCPlaylists(PlaylistType type) = 0;
    // Why the service's lists stay empty in this installation (it is not set up), empty
    // when it can send.
    virtual QString notSetUpReason() const { return {}; }

public slots:
    virtual void getSCRelated(QString path) = 0;
    // Resolves a track's media for a deck (index 4: for no deck).
    virtual void getMedia(QString path, int index, int requestType, bool flag) = 0;

signals:
    void setSCRelated(QList<dj::dbase::TrackPtr> tracks);
    void setSCTracks(QList<dj::dbase::TrackPtr> tracks);
    // Playlist name to playlist id.
    void setSCPlaylists(QMap<QString, QString> playlists, int type);
    void showWheel();
    void hideWheel();
    void downloadProgress(QString path, float progress);
    void downloadFinished(QString path, bool ok);
    void downloadFailed(QString path);
    // Why a deck's track cannot be fetched (a dj::UIDJError for the deck in channel).
    void mixFailed(dj::DJErrorEnum error, int channel, QVariant value);
};

// The Tidal service as the library and its browser see it.
class TidalService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~TidalService() override = default;

    // The list kinds: 0 daily mixes, 1-4 featured new, recommended, local and exclusive
    // playlists, 5-8 featured new, recommended, top and local albums, 9 and 10 a genre's
    // playlists and albums, 11 a mood's playlists, 12 rising new albums, 13 daily mixes,
    // 14 the user's playlists, 15 favourite playlists, 16 favourite albums, 17 favourite
    // artists (16, 17 and 19, tracks, also name the favourite items).
    using PlaylistType = int;
    // Track lists: 0 is a search for the text.
    using TrackType = int;

    // A track list; the answer comes by setTidalTracks.
    virtual void getTidalTracks(const QString& text, TrackType type) = 0;
    // A list of playlists, mixes, albums or artists; the answer comes by setTidalPlaylists.
    virtual void getTidalPlaylists(PlaylistType type, const QString& text) = 0;
    // Reports unavailable mixes through the service's own error path.
    virtual void checkMixes() = 0;
    virtual void addTracks(const QString& playlist, const QStringList& paths, bool add) = 0;
    virtual void download(const QStringList& paths) = 0;
    // Deletes the offline copies of paths; a copy still being fetched or written for one of
    // them is dropped, so that it does not come back when its write ends.
    virtual void removeOfflineCopies(const QStringList& paths) = 0;
    virtual void createPlaylist(const QString& name, const QStringList& paths) = 0;
    virtual void deletePlaylist(const QString& id) = 0;
    // One playlist record the service holds (empty when none); its first text is the label.
    virtual QStringList getLastPlaylist() = 0;
    // One text per playlist the service holds.
    virtual QStringList getAllPlaylists() = 0;
    // The menu text for the items (kind 16 albums, 17 artists, 19 tracks) and whether they
    // are favourites already.
    virtual QPair<QString, bool> checkFavoriteItems(const QStringList& paths, int kind) = 0;
    virtual void addFavoriteItems(const QStringList& ids, bool add, int kind, bool flag) = 0;
    virtual bool checkFavoritePlaylist(const QString& id, bool playlists) = 0;
    virtual bool checkUserPlaylist(const QString& id) = 0;

public slots:
    // Resolves a track's media for a deck (index 4: for no deck).
    virtual void getMedia(QString path, int index, bool flag) = 0;

signals:
    void setTidalTracks(QList<dj::dbase::TrackPtr> tracks);
    // Name to id, the list kind, and the genre or mood id the list belongs to.
    void setTidalPlaylists(QMap<QString, QString> playlists, int type, QString ownerId);
    void showWheel();
    void hideWheel();
    void downloadProgress(QString path, float progress);
    void downloadFinished(QString path, bool ok);
    void downloadFailed(QString path);
    void mixFailed(dj::DJErrorEnum error, int channel, QVariant value);
};

// Announces every change of a streaming service's registration, so objects made before a
// service registers connect to it when it comes. GUI thread.
class StreamingServicesNotifier : public QObject
{
    Q_OBJECT

public:
    static StreamingServicesNotifier* instance();

signals:
    void beatportChanged();
    void soundCloudChanged();
    void tidalChanged();

private:
    StreamingServicesNotifier() = default;
};

class LibraryServices
{
public:
    static void setTagWriter(std::shared_ptr<TrackTagWriter> writer);
    static std::shared_ptr<TrackTagWriter> tagWriter();

    static void setTagReader(std::shared_ptr<TrackTagReader> reader);
    static std::shared_ptr<TrackTagReader> tagReader();

    static void setAnalysisService(std::shared_ptr<AnalysisService> service);
    static std::shared_ptr<AnalysisService> analysisService();

    static void setWorkers(std::shared_ptr<LibraryWorkers> workers);
    static std::shared_ptr<LibraryWorkers> workers();

    // The service registers when it starts; the observer (the library database) is told of
    // every change, so it connects the service's requests as it arrives.
    static void setBeatportService(std::shared_ptr<BeatportService> service);
    static std::shared_ptr<BeatportService> beatportService();
    static void setBeatportObserver(std::function<void(BeatportService*)> observer);

    // Until the service registers, related tracks are never delivered.
    static void setSoundCloudService(std::shared_ptr<SoundCloudService> service);
    static std::shared_ptr<SoundCloudService> soundCloudService();

    // Until the service registers there is none: its nodes and lists stay empty.
    static void setTidalService(std::shared_ptr<TidalService> service);
    static std::shared_ptr<TidalService> tidalService();

    // Usage tracking of the application controller (event code, deck, beat, label, value).
    using UsageEvent = std::function<void(unsigned int, unsigned char, unsigned int, const QString&, const QString&)>;
    static void setUsageEventSink(UsageEvent sink);
    static void trackEvent(
        unsigned int code, unsigned char deck, unsigned int beat, const QString& label, const QString& value);

    // Version text of the beat tracker, stored with each beat grid; empty until the analysis
    // layer sets it.
    static void setBeatTrackerVersion(const QString& version);
    static QString beatTrackerVersion();

    // Opens the playlist export dialog for a record (the tools layer registers it); the
    // opener connects the dialog to the library and shows it.
    using ExportDialogOpener = std::function<void(
        const QString& title, const QString& destination, bool jsonOnly, const InternalPlaylistPtr& playlist)>;
    static void setExportDialogOpener(ExportDialogOpener opener);
    static ExportDialogOpener exportDialogOpener();
    // Asks the user whether an existing file may be replaced; the standard question box
    // until another asker is set.
    using ReplaceQuestion = std::function<bool(const QString& path)>;
    static void setReplaceQuestion(ReplaceQuestion question);
    static bool askReplace(const QString& path);

    // Reads through the installed reader; false (the info left as it was) when there is none.
    static bool readTags(const QString& path, dj::AudioMediaInfo* info, bool coverOnly);
    // The installed reader's ACID tempo; 0 when there is none.
    static float acidTempo(const QString& path);

    // Writes through the installed writer; kNotWritten when there is none.
    static int writeTags(const QString& path, const QList<QString>& tags, const QList<unsigned char>& waveform,
        float bpm, int key, const QMap<int, dj::AudioCue>& cues, double firstBeat, float gain, float danceability);
};

} // namespace dj::dbase

Q_DECLARE_METATYPE(dj::dbase::BPTrackInfoList)
Q_DECLARE_METATYPE(dj::dbase::BPPlaylistList)
Q_DECLARE_METATYPE(dj::dbase::EnumRefreshType)
