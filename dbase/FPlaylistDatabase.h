#pragma once

#include "core/AUDIOEnum.h"
#include "core/AudioRecords.h"
#include "core/DJErrorEnum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "dbase/AutoMixManager.h"
#include "dbase/FavoriteFolderStruct.h"
#include "dbase/InternalPlaylist.h"
#include "dbase/LibrarySchema.h"
#include "dbase/SearchIndex.h"
#include "dbase/Track.h"
#include "dbase/TrackFileTypes.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QMultiMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace dj::dbase {

class AnalysisService;
class BeatportService;
class ITunesImporter;
struct BPTrackInfo;
class DirThread;
class SystemDirsThread;

using TrackList = QList<TrackPtr>;
using ProgressProc = bool (*)(int, void*);

// Images drawn in track-list cells.
enum skinImage : int {
    SKIN_RATING_STAR = 0,
    SKIN_ADVISOR_0 = 1,
    SKIN_ADVISOR_20 = 2,
    SKIN_ADVISOR_40 = 3,
    SKIN_ADVISOR_60 = 4,
    SKIN_ADVISOR_80 = 5,
    SKIN_ADVISOR_100 = 6,
};

// Selections of m_allTracksSelectAccordingToDate; other values select nothing.
enum searchType : int {
    SEARCH_LAST_PLAYED = 1, // Last Played within the range, both ends included
    SEARCH_FIRST_SEEN = 2, // First Seen strictly inside the range, newest first
    SEARCH_ALL_SONGS = 3, // neither samples, recordings nor preparation files
    SEARCH_GENRE = 4, // Genre contains the text
    SEARCH_ARTIST = 5, // Artist equals the text
};

// History tree nodes asked of getHistoryTreeElements.
inline constexpr int kHistoryYearNode = 16;
inline constexpr int kHistoryMonthNode = 52;
inline constexpr int kHistoryDayNode = 53;

// Bits of the search-by mask, in the order of the search options menu.
enum SearchBy : int {
    SEARCHBY_TITLE = 1,
    SEARCHBY_ARTIST = 2,
    SEARCHBY_FILE_NAME = 4,
    SEARCHBY_ALBUM = 8,
    SEARCHBY_GENRE = 16,
    SEARCHBY_YEAR = 32,
    SEARCHBY_BPM = 64,
    SEARCHBY_COMMENT = 128,
    SEARCHBY_ALBUM_ARTIST = 256,
    SEARCHBY_TRACK_NUMBER = 512,
    SEARCHBY_KEY = 1024,
};

// One export of a playlist or folder, as the export dialog asks for it.
struct export_information
{
    QString filePath; // destination folder and title, without extension
    int format = 3; // 0 M3U, 1 PLS, 2 XSPF, 3 JSON playlist file
    bool copyFiles = false; // JSON only: copy the track files next to it
    InternalPlaylistPtr playlist;
};

// The jobs of the library check panel, one per start of its job thread.
enum AnalizeDBJobs : int {
    JOB_COUNT_FILES = 1, // count missing and unanalysed tracks
    JOB_ANALYZE = 2, // read tags and analyse the unanalysed tracks
    JOB_REMOVE_MISSING = 3, // delete the missing tracks
    JOB_RELOCATE = 4, // relocate missing tracks found below a folder
    JOB_REANALYZE_LIBRARY = 5, // analyse the whole library again
    JOB_MERGE_DATABASE = 6, // merge another library database
};

// Full path of the hidden list of imported tracks awaiting analysis: "#/AllSongsUnalyzed".
QString getAllSongsUnalyzedPath();

// The genres of the analysed tracks, for the smart-playlist dialog.
class GenresLoader
{
public:
    QList<QString> GetGenres();
};

// Volume properties of a path: -1 missing, 1 removable, 0 otherwise.
int GetDriveType(const QString& path);
// True unless the path exists on a volume known to be writable.
bool GetDriveReadOnly(const QString& path);
QString getStringFromDateTime(const QDateTime& dateTime);
QDateTime getDateTimeFromString(const QString& text);

// The music library: every known track in memory, persisted in "Quvara.db" of the library
// folder and in one "Quvara.db" on each removable, writable volume. One process-wide object;
// every thread reaches SQLite through its own connection from getDbByPath.
class FPlaylistDatabase : public QObject
{
    Q_OBJECT

public:
    static FPlaylistDatabase* getInstance();
    ~FPlaylistDatabase() override;

    // Files and connections.
    QString GetDatabasePath();
    QSqlDatabase MainDatabase();
    // Opens the calling thread's handle to the main library ahead of its first use, when the
    // library file exists and lies on no volume (whose handles close after each use).
    void openMainDatabase();
    QSqlDatabase getDbByPath(const QString& path, bool createIfMissing, bool open);
    QString getConnectionName(const QString& databaseFile);
    QSqlDatabase createDb(const QString& databaseFile, bool keepOpen);
    // This thread's connection to a library file, made when it has none.
    QSqlDatabase databaseOfFile(const QString& databaseFile, bool open);
    QStringList query(const QString& statement, QSqlDatabase db);
    void RemoveDatabaseByName(const QString& name);
    void closeAllConnectionFromThread();
    bool LoadDatabase(const QString& databaseFile);
    void Cleanup(ProgressProc progress, void* context);
    void resetDb();
    void UpdateDataBaseMap();
    void clearRemovedDatabaseAndTracks();
    bool IsPathOnRemovableDrive(const QString& path);
    QString getDbMountPoint(const QSqlDatabase& db);
    QString databaseFolder() const;
    QMap<QString, int> driveDatabases() const;
    // Library files found damaged in this session.
    QStringList damagedDatabaseFiles() const;
    // What the user is told of a damaged library file: the notice, and the newest backup that
    // can take its place (empty when there is none).
    struct DamageReport
    {
        QString file;
        QString keptAs;
        QString backup;
        QString notice;
    };
    QList<DamageReport> damageReports() const;

    QList<QString> GetMusicTypeFileList() const;
    void AddMusicFileType(const QString& extension);
    void SetMusicFileTypeList(const QList<QString>& patterns);
    void RemoveMusicFileType(const QString& extension);
    void SetPlaylist(const QString& path, bool isPlaylist);
    bool isCurrentPlaylist() const { return m_isPlaylist; }
    QString currentPlaylistPath() const { return m_currentPlaylist; }
    QImage GetSkinImg(skinImage image) const;

    // Text form of store links: "name link name link ".
    static QString getStores(const TrackPtr& track);
    static void setStores(const QVariant& value, const TrackPtr& track);
    static QMap<QString, QVariant> storesFromText(const QString& text);

    // Schema, versions and migrations.
    void CheckDatabase(const QString& path);
    bool checkDatabaseVersion();
    // False when CheckDatabase would rebuild a table of the main library.
    bool libraryTablesCurrent();
    void createAdminTable();
    void createSamplesTable();
    void createRecordingsTable();
    void createTables(QSqlDatabase db);
    void createFavoriteFolderTable(QSqlDatabase db);
    void createTracksTable(QSqlDatabase db);
    void createPlaylistsTables(QSqlDatabase db);
    void createBeatsTable(QSqlDatabase db);
    void createCuesTable(QSqlDatabase db);
    void createHistoryTable(QSqlDatabase db);
    void createindexfortable(QSqlDatabase db);
    void UpdateDatabase();
    void recreateBeatsTable(QSqlDatabase& db);
    QString GetAdminKeyValue(const QString& key);
    void SetAdminKeyValues(const QString& key, const QString& value, const QString& group);
    void resizeDatabase();
    void CheckAndFixTrackIdinDB(QSqlDatabase db);
    void deleteDatabaseTables();
    // Empties the main library file in one transaction; false (nothing deleted) on failure.
    bool CleanDatabase();

    // Writing tracks.
    void SaveTrackToDB(TrackPtr track);
    // Saves several tracks, one transaction per database file; false when a transaction
    // did not commit (it was rolled back).
    bool SaveTracksToDB(const TrackList& tracks);
    // Tells the user once that the library could not be saved (the save thread calls it at
    // the first failure after a good write).
    void reportSaveFailure();
    void FillBeatsTable(const QSqlDatabase& db, const TrackPtr& track);
    void FillCuesTable(const QSqlDatabase& db, const TrackPtr& track);
    bool CheckCueTableForTrack(QSqlDatabase db, TrackPtr track, dj::AudioCue cue);
    void UpdateDBTracksTags(QSqlDatabase db, TrackPtr track, QString unused);
    static void setTags(TrackPtr track, const dj::AudioMediaInfo& info, const QFileInfo& file);
    // The texts setTags writes (artist to rating), into their columns of texts.
    static void mediaTexts(
        const dj::AudioMediaInfo& info, const QFileInfo& file, std::array<QString, kColumnCount>& texts);
    int getTrackId(TrackPtr track);
    int getTrackId(const QFileInfo& file);
    int updateFileEntry(const QFileInfo& file, QDateTime unused);
    // Beat positions as stored: 6 significant digits, joined by ",".
    static QString beatPositionText(const QList<std::pair<double, double>>& beats);
    static QString beatPositionText(const QList<double>& positions);

    // Loading. The tables are read on a worker while the calling thread goes on answering
    // its events; the records join the track map there in chunks, and the progress is told
    // there too. A load asked for while one runs (from an event it answers) runs after it.
    void LoadTracksFromDb(ProgressProc progress, void* context);
    void loadTracksTables(ProgressProc progress, void* context, QSqlDatabase db, const QString& folder);
    void loadTablesFromMainDB(ProgressProc progress = nullptr);
    void ReadBeatsTable(QSqlDatabase db, QString trackId);
    void ReadCuesTable(QSqlDatabase db, QString trackId);

    // The track map.
    void m_allTracksClear();
    void m_allTracksInsert(const QString& path, TrackPtr track);
    TrackPtr m_allTracksValue(const QString& path);
    bool m_allTracksContains(const QString& path);
    void m_allTracksRemove(const QString& path);
    QList<QString> m_allTracksKeys();
    QList<TrackPtr> m_allTracksValues();
    bool m_allTracksContainsKey(const QString& path);
    int m_allTracksSize();
    QHash<QString, TrackPtr> getTracks();
    QList<QString> samples();
    QList<QString> recordings();

    // Artist and genre names the browser knows; a track entering the map with another one
    // raises the change flag. The browser fills and clears them through these.
    void setKnownArtists(const QSet<QString>& artists);
    void setKnownGenres(const QSet<QString>& genres);
    bool takeArtistsChanged();
    bool takeGenresChanged();

    // Importing, tag reading and the save queue.
    bool AppendTrack(const QString& path);
    // Lists the music files below the folder; import only adds them to the library, else
    // they are analysed as well.
    void PopulateFilesInDirs(const QString& folder, bool importOnly);
    void ProcessTracks(const QList<QString>& paths, bool urgent);
    // Online tracks are queued only once analysed.
    void UpdateTracksToSave(TrackPtr track);
    void UpdateTracksToSave(const TrackList& tracks);
    void updateAllTracks(const TrackList& tracks, bool urgent);
    void updateSearchTable(QString& folder);
    void DeleteSysDirThread();
    // The listing thread of the browser tree, made and started with the library.
    DirThread* dirThread() const { return m_dirThread; }

    // Track information and analysis.
    dj::AUDIOTrackInfo GetMediaInfo(const QString& path, bool analyse, int channel, dj::enAnalyzePriority priority,
        QSet<dj::AnalyzeType> kinds);
    // The caller holds m_analysisMutex through an AnalysisLock.
    void AnalyzeTrack(
        const QString& path, float bpm, int channel, dj::enAnalyzePriority priority, QSet<dj::AnalyzeType> kinds);
    void setBatch(const QList<QString>& paths);
    void skipFile(const QString& path);
    void StopAnalyze();
    void ProcessTracksImage(TrackPtr track, QSize size, QVariant tag, bool preview);
    void ProcessTracksImagePreview(TrackPtr track, QVariant tag);
    void ProcessTracksCover(TrackPtr track, QSize size, QVariant tag);
    bool isAnalysisRequested(const QString& path);
    // Holds m_analysisMutex; signals that operations raise meanwhile go out, in order, once
    // it is released, so a receiver may call back into the library.
    class AnalysisLock
    {
    public:
        explicit AnalysisLock(FPlaylistDatabase* db);
        ~AnalysisLock();
        AnalysisLock(const AnalysisLock&) = delete;
        AnalysisLock& operator=(const AnalysisLock&) = delete;

    private:
        FPlaylistDatabase* m_db;
    };

    // Kinds 0-5: everything an analysis produces.
    static QSet<dj::AnalyzeType> allAnalysisKinds();
    // A Beatport, SoundCloud or TIDAL pseudo-path (exact spelling of the prefix).
    static bool isStreamingPath(const QString& path);
    // The complete information of a record, as a deck receives it.
    static dj::AUDIOTrackInfo trackInfoOf(Track& track, const QString& path);

    // Cue points and beat grids.
    void UpdateTrackBPM(const QString& path, float bpm, int key);
    void UpdateTrackBeats(const dj::AUDIOBPMResults& results);
    void UpdateTrackCues(const dj::AudioCue& cue);
    void DeleteTrackCue(const dj::AudioCue& cue);
    QMap<int, dj::AudioCue> GetTrackCueInfo(const QString& path);
    int addSeratoHotCues(const QString& path, const QMap<int, dj::AudioCue>& cues);
    // Hot cues 1-8 on the track's song sections; the number of cues afterwards, 0 when
    // nothing was placed.
    int AutoCueTrack(const QString& path, bool notify);

    // Engine state and play counts.
    void UpdateTrackPlayCount(const QString& path);
    void UpdatePlayedTrack(const QString& path, bool played);
    void ClearPlayedTracks();
    void SendDatabaseAction(dj::UIActionEnum action, int channel, dj::control_value value);
    // The path of the track deck 1-4 holds; empty for none.
    QString deckTrackPath(int deck) const;

    // Channel track lists and visible columns.
    // The name of the list being filled or shown ("All Songs", a folder, a service list);
    // answers for another name are stale. GUI thread.
    QString getCurrentListName() const { return m_currentListName; }
    void setCurrentListName(const QString& name) { m_currentListName = name; }
    QList<TrackPtr> getChannelTracks(int channel);
    void setChannelTracks(QList<TrackPtr> tracks, int channel);
    // Every change of any channel list raises one stamp: a list read with its stamp is the
    // list that stands, unchanged, while the stamp does.
    QList<TrackPtr> getChannelTracks(int channel, quint64& stamp);
    // setChannelTracks that returns the stamp of the stored list.
    quint64 storeChannelTracks(QList<TrackPtr> tracks, int channel);
    void clearChannelTracks(int channel);
    void removeFromChannelTracks(TrackPtr track, int channel);
    int getTrackIndexFromTrackID(const QString& path);
    static QList<QString> GetTracksIds(const QList<TrackPtr>& tracks);
    void UpdateVisibleColumnList();
    QList<int> GetVisibleColumnList() const;
    // Per column, its position in the table; filled by the track-list view.
    QList<int> m_columnOrder;

    // Playlists: the store of list records keyed by parent path ("#" is the root).
    InternalPlaylistPtr getPlaylistByFullPath(const QString& fullPath);
    QList<InternalPlaylistPtr> getPlaylists(const QString& parentPath, bool sorted);
    void addPlaylist(const QString& parentPath, InternalPlaylistPtr playlist, bool remember);
    void addSeratoPlaylist(const QString& parentPath, InternalPlaylistPtr playlist, int offset, bool remember);
    void updatePlaylistInDbQueue(InternalPlaylistPtr playlist);
    void MovePlaylistToPosition(InternalPlaylistPtr playlist, int position, const QString& newParentPath);
    void UpdatePlaylistFolderContentAfterRename(const QString& oldFullPath, const QString& newFullPath);
    void DeleteInternalPlaylist(const QString& fullPath);
    QList<QString> getPlaylistsFullPaths(InternalPlaylistType_enum type);
    InternalPlaylistPtr GetLastStandardPlaylist();
    void setLastStandardPlaylistPath(const QString& fullPath);
    QString lastStandardPlaylistPath();
    void UpdateCurrentPlaylist();
    void UpdateCurrentPlaylistDescending();
    void UpdateInternalPlaylist(const QString& fullPath);
    void UpdateInternalPlaylistDescending(const QString& fullPath);
    void UpdatePlaylistFromChannelTracks(InternalPlaylistPtr playlist, const QList<TrackPtr>& tracks);
    QList<InternalPlaylistPtr> GetPlayListsFromDb();
    QList<QString> GetTracksForPlaylistFromDb(InternalPlaylistPtr playlist);
    // Statements of the save thread, on the calling thread's connection to the main file.
    void SaveInternalPlayListToDb(InternalPlaylistPtr playlist);
    void UpdateInternalPlayListToDb(InternalPlaylistPtr playlist);
    void DeleteInternalPlayListFromDb(InternalPlaylistPtr playlist);
    void DeleteInternalPlaylistFilesFromDb(const QString& name, const QString& path);
    QList<QFileInfo> GetPlaylistsFromFolderNotUsed();
    void setRb(const QList<TrackPtr>& tracks, const QList<InternalPlaylistPtr>& playlists);
    void setSeratoCrate(const QList<TrackPtr>& tracks, const QList<InternalPlaylistPtr>& playlists);
    // The lists setRb and setSeratoCrate handed on last, for a node that connects afterwards.
    std::pair<QList<TrackPtr>, QList<InternalPlaylistPtr>> lastRb() const;
    std::pair<QList<TrackPtr>, QList<InternalPlaylistPtr>> lastSeratoCrate() const;
    // The iTunes importer, made on first use by the import layer; null without one. GUI thread.
    ITunesImporter* getITunesImporter();

    // Smart playlists: whether a track satisfies one rule, and a list recomputed from its rules
    // (the caller queues it).
    bool TrackMatchRule(TrackPtr track, SmartPlaylistSetRules rule);
    // The same as of the day `today` ("in the last" counts back from it).
    bool TrackMatchRule(TrackPtr track, SmartPlaylistSetRules rule, const QDate& today);
    void UpdateSmartPlaylistSongs(InternalPlaylistPtr playlist);

    // Favourite folders of the browser, cached from tblFolderScan of every library file.
    QList<FavoriteFolderStruct> GetFavoriteFolders(bool sorted, bool reload);
    QList<FavoriteFolderStruct> GetFavoriteFoldersFromDb();
    FavoriteFolderStruct GetFavoriteFolderByPath(const QString& path);
    QString AddFavoriteFolder(const QString& path, const QString& displayName);
    void AddFavoriteFolderToDb(FavoriteFolderStruct& folder);
    void MoveFavoriteFolderToPosition(FavoriteFolderStruct folder, int position);
    void RemoveFavoriteFolder(const QString& path);
    void RemoveFavoriteFolderFromDb(FavoriteFolderStruct folder);
    void UpdateFavoriteFolderToDb(QList<FavoriteFolderStruct> folders);

    // Samples, recordings and sample packs.
    void SaveSampleToDB(const QString& path);
    void SaveRecordingToDB(const QString& path);
    bool CheckAndAddSample(const QString& path);
    bool CheckAndAddRecord(const QString& path);
    QList<QString> getSamples(bool packsOnly);
    void CreateRecordTrack(const QString& path);
    void AddSamplePackToDatabase(const QString& packFolder, const QList<QList<dj::SampleInfo>>& pages,
        const QString& descriptionPath, float* quantisation, bool* quantisationEnabled,
        dj::SampleType* defaultSampleType);

    // The automix queue and its smart-mix plan.
    dj::AUDIOTrackInfo StartMix(int channel, bool smart, const QString& startTrack);
    bool isSmartMix();
    void adjustSmartMixEnergyLevel(int delta);
    int NumberOfAutomixTracks();
    QList<QString> GetAutomixTrackList();
    void RemoveTrackFromMix(const QString& path);
    QList<QString> GetSmartMixPlan();
    int GetSmartMixPlanCursor();
    void GetSmartMixPlanSnapshot(QList<QString>& plan, int& cursor);
    void RebuildSmartMixPlan();
    int NumberOfAutomixTracksPlayed();
    bool SetCurrentAutomixTrack(const QString& path, int channel);
    int GetCurrentAutomixTrack();
    QString GetNextAutomixTrack();
    dj::AUDIOTrackInfo SetNextAutomixTrack();
    void ForceNextAutomixTrack(const QString& path);
    void UpdateAutomixTracks(int channel);
    void SetAutomixRepeat(bool repeat);

    // Harmonic matching: a score of 0-10 for mixing candidate after reference.
    int getMatchScore(TrackPtr reference, int targetEnergy, TrackPtr candidate, bool useEnergy, bool allowUnanalysed);
    // Steps between two keys on the key wheel, 1 more between major and minor; 24 without keys.
    static int keyWheelDistance(int a, int b);
    // location: 0 the library, 1 the shown list, 3 the tracks given (or related on SoundCloud),
    // anything else the automix queue.
    QMultiMap<int, QString> computeMatchList(const QString& referencePath, int targetEnergy, int count,
        int location, bool useEnergy, bool includePlayed, QList<TrackPtr> tracks);
    int getTargetedEnergyLevel() const { return m_targetedEnergyLevel.load(); }
    void setTargetedEnergyLevel(int level) { m_targetedEnergyLevel.store(level); }

    // Online tracks.
    TrackPtr getTrackfromOnlinePath(const QString& path, const dj::AudioMediaInfo& info);
    void SaveBPTrackInfoToDatabase(const QString& path, BPTrackInfo& info);
    QList<TrackPtr> getOfflineTidalTracks();

    // Export and import of playlists.
    void ExportPlaylist(InternalPlaylistPtr playlist);
    // Builds the JSON object of a record and its subtree; exportNames maps each export file
    // name to its source file.
    QJsonObject playlistJson(const InternalPlaylistPtr& playlist, QMap<QString, QString>& exportNames);
    void ImportPlaylist(const QString& parentPath, const QString& filePath);
    // Waits for an export still writing (shutdown, tests).
    void waitForExport();

    // Track file operations.
    void RelocateTrack(TrackPtr track, const QString& newPath);
    bool RenameTrack(TrackPtr track, const QString& newName);
    bool MovedTrack(TrackPtr track, const QString& newPath);
    bool RemoveTrack(TrackPtr track);
    void fixPathsInDB(const QString& absolutePath, const QString& folder);

    // Search, history, artists and genres, answered from the track map.
    int SearchTrack(QList<TrackPtr>& out, const QString& text, int mask);
    // Folds the searchable texts of every track once; runs on a thread of its own after
    // loading, and searches take the plain walk until it is done.
    void buildSearchIndex();
    const SearchIndex& searchIndex() const { return m_searchIndex; }
    // Rebuilds the index on its own thread unless a rebuild runs.
    void requestSearchIndexRebuild();
    int m_allTracksSelectAccordingToDate(QList<TrackPtr>& out, int& total, const QDateTime& from,
        const QDateTime& to, searchType kind, const QString& text, bool hideBeatport, bool pendingOnly,
        bool hideOnline);
    int getAllSongsTracks(QList<TrackPtr>& out, int& total);
    // category: kHistoryYearNode, kHistoryMonthNode or kHistoryDayNode.
    QList<QString> getHistoryTreeElements(int category, const QString& parent);
    void m_allTrackGetGenres(QSet<QString>& genres, bool analysedOnly);
    QList<QString> GetArtists(bool analysedOnly);
    GenresLoader m_genresLoader;
    // The playlist tree: records keyed by parent path, the latest insert first within a key;
    // read and changed only under m_playlistsMutex.
    QMultiMap<QString, InternalPlaylistPtr> m_playlists;
    // Records per parent path in m_playlists: numbering a new child costs no walk over its
    // siblings. Changed with m_playlists, through storeInsert, storeErase and storeClear.
    QHash<QString, qint32> m_childCounts;
    QMutex m_playlistsMutex;
    void storeInsert(const QString& parentPath, const InternalPlaylistPtr& playlist);
    void storeClear();

    // Library jobs. They run on the library-job thread, report through update_status and
    // update_analize_progresbar, and notice StopJob within a moment of work.
    void CountFilesJob(QList<QString>* missing, QList<QString>* unanalysed, int* total);
    void AnalizeJob(QList<QString>* paths);
    void ReanalyzeLibJob();
    void RemoveJob(QList<QString>* paths);
    // The number of tracks still missing afterwards; -1 when a relocation already runs.
    int RelocateJob(QList<QString>* missing, QString folder);
    void recursive_folder_search(QString folder, QMap<QString, QString>* found, int* sought, int* done, int total);
    // The number of tracks taken over and queued for saving; -1 at a row in drive form; 0,
    // with a status line naming the file, when the file cannot be read (nothing changes then).
    int mergeLocalDatabase(QString file);
    void StopJob(AnalizeDBJobs job);
    bool JobStarted();
    // An analysis job runs, or the analyses it queued still run.
    bool analyzeJobRunning() const { return m_analyzeJobRunning.load(); }
    int GetDBTrackCount();

    // The import's end note, naming the files its walks left out: replaced by the next
    // import's counts (95 and up).
    static constexpr int kImportEndNoticePriority = dj::DJERROR_IMPORT_END_PRIORITY;
    static constexpr int kImportEndNoticeDelayMs = 250;

    // Built-in sounds of the program, never library tracks.
    static bool isBuiltInSound(const QString& path);

public slots:
    void ProcessExportPlaylist(dj::dbase::export_information info);
    void sysDirsLoaded(QList<QString> paths, bool importOnly);
    void indexedFilesSlot(int count);
    void reportUnreadableNames(const QStringList& names);
    void SaveScanedFilesToDB(QList<QString> paths);
    void AnalyzeImportedTracks(QList<QString> paths);
    void sysDirsThreadFinished();
    void updateTracksSlot(dj::dbase::TrackList results, bool coverOnly);
    void updateTagsReadNumber(int count);
    void scan_tracks_thread_finished();
    void bpm_results_received(AUDIOEnum property, int channel, QVariant value);
    void key_results_received(AUDIOEnum property, int channel, QVariant value);
    void analyze_track_finished(AUDIOEnum property, int channel, QVariant value);
    void scan_bpm_thread_finished();
    void scan_bpm_thread_stopped();
    void updateTableViewSlot();
    void received_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value);

signals:
    void updateMode(int channel);
    void smartMixPlanChanged();
    void updateBeats(int channel);
    void getSCRelated(QString id);
    void setRelatedMatchList(QMultiMap<int, QString> related);
    void send_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void get_next_track_to_analyze();
    void show_stop_analyze(bool bShow);
    void importing_Files_finished(QString message);
    void scan_tracks_thread_kill_send();
    void updateTracksTable(QString analyzedFile, bool bScanTagsFinished);
    void updateTracksTable(dj::dbase::TrackList list, bool bScanTagsFinished);
    void updateCoverForTrack(QString track, QSize resolution, QVariant data);
    void updatePreviewImageForTrack(QString track, QSize size, QVariant data);
    void update_current_tracks_table();
    void RefreshPlaylists();
    void update_analize_progresbar(QString status, int procent);
    void update_status(QString status);
    void send_error(dj::DJErrorEnum property, int channel, QVariant value);
    void exportStart();
    void exportDone();
    void exportFail();
    void rbLoaded(const QList<dj::dbase::TrackPtr>& tracks, const QList<dj::dbase::InternalPlaylistPtr>& playlists);
    void seratocrateLoaded(
        const QList<dj::dbase::TrackPtr>& tracks, const QList<dj::dbase::InternalPlaylistPtr>& playlists);

private:
    friend class LibraryLoader;
    FPlaylistDatabase();

    // The library file configured in the browser settings ("database-path"), or empty.
    static QString configuredDatabasePath();
    QString mainDatabaseFile() const;
    bool isMainPath(const QString& path) const;
    // The volume folder of m_driveDatabases that holds the path, or an empty string.
    QString driveFolderOf(const QString& path) const;
    void scanVolumes(ProgressProc progress, void* context, bool onlyNew, QSet<QString>* present);
    // The SQL of a load (the tables of the main file and of the volumes), on the load's worker.
    void readLibraryTables(ProgressProc progress, void* context);
    // The track map and the search index, emptied; the caller holds what they held, to let
    // it go where it chooses (a large library takes a tenth of a second or more to free).
    struct ReleasedTracks
    {
        QHash<QString, TrackPtr> tracks;
        std::shared_ptr<const void> index;
    };
    ReleasedTracks takeAllTracks();
    static void letGo(ReleasedTracks released);
    // Records a load read, into the track map (first reserving room for `expected` more).
    void adoptLoaded(const std::pair<QString, TrackPtr>* first, qsizetype count, qsizetype expected);
    void reportDamaged(const QString& file, const QString& keptAs);
    void sendFileNotice(int kind, const QString& text, int number);
    void startSaveThread();
    // A note for the browser and the engine on channel 0: kind auto, the text, and the
    // extra value when one is given.
    void sendLibraryAction(dj::UIActionEnum action, const QString& text, const QVariant& extra = QVariant());
    // Runs now, or after the analysis lock is released when this thread holds it.
    void deferWhileLocked(std::function<void()> call);
    // The record an analysis result is for; null when it is not in the map or its file is gone.
    TrackPtr resultRecord(const QString& path);
    void createAnalysisWorkers(const std::shared_ptr<AnalysisService>& service);
    void connectBeatportService(BeatportService* service);
    void stopLibraryThreads();
    void changeDeckGridMode(int deck, int mode);
    int deckGridMode(int deck) const;
    // Writes one track on an open handle; the caller decides about transactions.
    void saveTrackRows(const QSqlDatabase& db, const TrackPtr& track, bool removable);
    QSqlDatabase trackDatabase(const QString& absolutePath);
    // The track-map key of a beat or cue row's track id in that database.
    QString recordKey(const QSqlDatabase& db, const QString& trackId);
    // The other separator form of a track id, for a volume's library; the id itself elsewhere.
    QString alternateIdIn(const QSqlDatabase& db, const QString& trackId);
    void noteImportEnd();
    // Binds the columns that INSERT and UPDATE of a tracks row write alike.
    // The columns the insert and the update of a track row share, as (placeholder, value).
    using BindValue = std::function<void(const char* placeholder, const QVariant& value)>;
    void bindSharedColumns(const BindValue& bind, const TrackPtr& track, bool removable);
    // Every column of a new track row.
    void bindInsertColumns(const BindValue& bind, const TrackPtr& track, bool removable);
    // The cue rows stored for a track id; nothing when they cannot be read.
    std::optional<QList<dj::AudioCue>> storedCues(QSqlDatabase db, const QString& trackId, const QString& path);
    // Brings the row of one cue in line, deleting rows of numbers the track no longer has;
    // true when a row of the cue's number exists afterwards.
    bool syncCueRow(QSqlDatabase db, const QString& trackId, QList<dj::AudioCue> stored,
        const QMap<int, dj::AudioCue>& current, const dj::AudioCue& cue);

    // Loading steps of the playlist store: the stored records, then the hidden list.
    void loadPlaylistStore();
    // Sets the order of every record from index start on to its index; those changed are
    // appended to changed.
    static void renumberFrom(const QList<InternalPlaylistPtr>& siblings, qsizetype start,
        QList<InternalPlaylistPtr>& changed);
    void queuePlaylists(const QList<InternalPlaylistPtr>& playlists);
    // Removes the store entry of exactly this record under the key.
    void removeStoreEntry(const QString& key, const InternalPlaylistPtr& playlist);
    void insertPlaylistEntries(
        QSqlDatabase db, const InternalPlaylistPtr& playlist, const QString& path, const QString& name);
    // A renamed or moved file: the record's next save moves its rows to newPath.
    void stageNewPath(const TrackPtr& track, const QString& newPath);
    // Rewrites playlist entries naming oldPath, in the table and in the store.
    void replacePlaylistEntries(const QString& oldPath, const QString& newPath);

    // The tracks an M3U, PLS or XSPF export writes: the shown list when it is the record's.
    QList<TrackPtr> exportTracks(const InternalPlaylistPtr& playlist);
    void finishExport(bool ok, const QString& failure);

    // The database that holds a favourite's row: its volume's while that is mounted, else
    // the main one; invalid when the volume is gone.
    QSqlDatabase favoriteDatabase(const QString& path);

    dj::AUDIOTrackInfo queueTrackInfo(const QString& path);

    // Jobs: m_stopJob read under m_jobsMutex.
    bool jobStopRequested();
    void clearJobStop();
    // Deletes a missing track's rows and record; leaves the job flags alone, so a
    // relocation that calls it keeps a stop asked meanwhile.
    void deleteMissingTrack(const QString& path);

    static FPlaylistDatabase* m_DatabaseInstance;
    SearchIndex m_searchIndex;
    QThread* m_searchIndexThread = nullptr;
    // Raised by every change of the track map's keys.
    std::atomic<quint64> m_allTracksGeneration {0};
    // Raised when the map is emptied: an index built from the tracks before is dropped.
    std::atomic<quint64> m_allTracksClears {0};
    std::atomic<bool> m_searchIndexRebuilding {false};
    // A load runs (its caller answers events meanwhile), and one more was asked for.
    bool m_loadRunning = false;
    bool m_loadAgain = false;
    // Guards m_searchIndexThread and m_stoppingSearchIndex.
    QMutex m_searchIndexMutex;
    bool m_stoppingSearchIndex = false;
    // Guarded by m_autoMixMutex.
    AutoMixManager m_autoMix;
    bool m_autoMixRelayed = false;
    // The channel's list at the last start that found one; the engine thread alone starts.
    QList<TrackPtr> m_lastStartedList;
    // The pending related-tracks request; replaced and cleared under its mutex only.
    std::unique_ptr<QMetaObject::Connection> m_relatedConnection;
    QMutex m_relatedMutex;
    // Favourite folders by exact path; guarded by m_favoriteFoldersMutex.
    QMap<QString, FavoriteFolderStruct> m_favoriteFolders;
    QThread* m_exportThread = nullptr;

    schema::ColumnList m_trackColumns;
    std::atomic<bool> m_countJobRunning {false};
    std::atomic<bool> m_analyzeJobRunning {false};
    std::atomic<bool> m_removeJobRunning {false};
    std::atomic<bool> m_relocateJobRunning {false};
    std::atomic<bool> m_mergeJobRunning {false};
    std::atomic<bool> m_stopJob {false};
    QMutex m_jobsMutex;
    // Guarded by m_namesMutex: tested from any thread, rebuilt by the browser.
    QSet<QString> m_artists;
    QSet<QString> m_genres;
    mutable QMutex m_namesMutex;
    std::atomic<bool> m_artistsChanged {true};
    std::atomic<bool> m_genresChanged {true};
    // Written by the engine receiver, read by analysis requests on the engine thread.
    std::array<QString, 4> m_deckTrackPath;
    mutable QMutex m_deckPathsMutex;
    // Analysis: all guarded by m_analysisMutex.
    QList<QThread*> m_bpmThreads;
    // Set once the library stops its threads: a request arriving later (the window still
    // handles events while the library is stored) starts no worker the stop would miss.
    bool m_analysisClosed = false;
    QSet<dj::stAnalyzeTracksPriority> m_analysisRequests;
    QList<std::function<void()>> m_deferredSignals;
    std::atomic<Qt::HANDLE> m_analysisLockOwner {nullptr};
    SystemDirsThread* m_sysDirsThread = nullptr;
    // New files a walk handed to tag reading as it found them, until their record comes back:
    // the reader's record becomes the library's, and the end of their folder does not hand
    // them over again. Used on the database's thread only.
    QSet<QString> m_tagsQueuedByWalk;
    // Walked paths that had a record already, until their walk ends: only these can be left
    // unread by the walk (every other path it queued for reading itself).
    QSet<QString> m_walkedKnown;
    // New files a walk found while the tag reader still held paths no lane had taken, in the
    // walk's order, and the hand-over of them once it holds none. The reader reads the newest
    // hand-over first: a walk that runs ahead of it would have its batches read last first,
    // and their records would reach the library's index of paths out of order, where SQLite's
    // work per row grows by a third. Handed over whole, they are read in the walk's order.
    QList<QString> m_walkBacklog;
    void readWalkedPaths(const QList<QString>& paths);
    void handOverWalkBacklog(bool walkEnded = false);
    // The known files of a walked folder whose tags are still to be read, less those the walk
    // already handed to tag reading.
    QList<QString> unreadWalkedPaths(const QList<QString>& paths);
    DirThread* m_dirThread = nullptr;
    bool m_resetDb = false;
    QString m_currentPlaylist;
    QString m_lastStandardPlaylistPath;
    bool m_isPlaylist = false;
    QList<QString> m_musicFileTypes;
    std::array<QImage, 7> m_skinImages;
    QHash<int, QList<TrackPtr>> m_channelTracks;
    quint64 m_channelTracksStamp = 0; // guarded by m_channelTracksMutex
    // The generations of the track map and of the records' dates at which a walk met no track
    // with a Last Played date: until either moves, a Last Played selection finds nothing.
    struct NoPlayedDates
    {
        bool known = false;
        quint64 map = 0;
        quint64 dates = 0;
    };
    NoPlayedDates m_noPlayedDates; // guarded by m_noPlayedDatesMutex
    QMutex m_noPlayedDatesMutex;
    // Row of each path in the list set last; built on the first look-up after a change, so
    // storing a long list (every reset and sort of the track table) does not pay for it.
    QHash<QString, int> m_trackIndexById;
    int m_trackIndexChannel = 0;
    bool m_trackIndexStale = false;
    // Read by every thread that opens a connection; guarded by m_pathsMutex, as is the folder.
    QMap<QString, int> m_driveDatabases;
    std::atomic<int> m_targetedEnergyLevel {-1};
    QString m_currentListName;
    // Files of import walks that ended while their tags are still read.
    int m_importedFiles = 0;
    // Names the walks left out (not valid UTF-8), told with the import's end.
    QStringList m_unreadableNames;
    QString m_databaseFolder;
    mutable QMutex m_pathsMutex;
    QMutex m_analysisMutex;
    QMutex m_allTracksMutex;
    QMutex m_channelTracksMutex;
    QMutex m_favoriteFoldersMutex;
    QMutex m_autoMixMutex;
    QHash<QString, TrackPtr> m_allTracks;
    QList<int> m_visibleColumns;
    QList<QString> m_recordings;
    QList<QString> m_samples;
    mutable QMutex m_damagedMutex;
    QStringList m_damagedFiles;
    QList<DamageReport> m_damageReports;
    std::shared_ptr<ITunesImporter> m_iTunesImporter;
    mutable QMutex m_collectionsMutex;
    std::pair<QList<TrackPtr>, QList<InternalPlaylistPtr>> m_lastRb;
    std::pair<QList<TrackPtr>, QList<InternalPlaylistPtr>> m_lastSeratoCrate;
};

} // namespace dj::dbase

Q_DECLARE_METATYPE(dj::dbase::TrackList)
Q_DECLARE_METATYPE(dj::dbase::export_information)
