#pragma once

#include "core/AUDIOEnum.h"
#include "core/AudioRecords.h"
#include "core/DJErrorEnum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "dbase/LibrarySchema.h"
#include "dbase/Track.h"
#include "dbase/TrackFileTypes.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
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
    QSqlDatabase getDbByPath(const QString& path, bool createIfMissing, bool open);
    QString getConnectionName(const QString& databaseFile);
    QSqlDatabase createDb(const QString& databaseFile, bool keepOpen);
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
    // Library files found damaged in this session; they are left untouched.
    QStringList damagedDatabaseFiles() const;

    QList<QString> GetMusicTypeFileList() const;
    void AddMusicFileType(const QString& extension);
    void SetMusicFileTypeList(const QList<QString>& patterns);
    void RemoveMusicFileType(const QString& extension);
    void SetPlaylist(const QString& path, bool isPlaylist);
    QImage GetSkinImg(skinImage image) const;
    // The energy level that smart suggestions aim at; -1 while none is set.
    int getTargetedEnergyLevel() const { return m_targetedEnergyLevel; }

    // Text form of store links: "name link name link ".
    static QString getStores(const TrackPtr& track);
    static void setStores(const QVariant& value, const TrackPtr& track);
    static QMap<QString, QVariant> storesFromText(const QString& text);

    // Schema, versions and migrations.
    void CheckDatabase(const QString& path);
    bool checkDatabaseVersion();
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
    void CleanDatabase();

    // Writing tracks.
    void SaveTrackToDB(TrackPtr track);
    // Saves several tracks, one transaction per database file; false when a transaction
    // did not commit (it was rolled back).
    bool SaveTracksToDB(const TrackList& tracks);
    // Tells the user once that the library could not be saved (the save thread calls it at
    // the first failure after a good write).
    void reportSaveFailure();
    void FillBeatsTable(QSqlDatabase db, TrackPtr track);
    void FillCuesTable(QSqlDatabase db, TrackPtr track);
    bool CheckCueTableForTrack(QSqlDatabase db, TrackPtr track, dj::AudioCue cue);
    void UpdateDBTracksTags(QSqlDatabase db, TrackPtr track, QString unused);
    static void setTags(TrackPtr track, const dj::AudioMediaInfo& info, const QFileInfo& file);
    int getTrackId(TrackPtr track);
    int getTrackId(const QFileInfo& file);
    int updateFileEntry(const QFileInfo& file, QDateTime unused);
    // Beat positions as stored: 6 significant digits, joined by ",".
    static QString beatPositionText(const QList<std::pair<double, double>>& beats);

    // Loading.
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
    QList<TrackPtr> getChannelTracks(int channel);
    void setChannelTracks(QList<TrackPtr> tracks, int channel);
    void clearChannelTracks(int channel);
    void removeFromChannelTracks(TrackPtr track, int channel);
    int getTrackIndexFromTrackID(const QString& path);
    static QList<QString> GetTracksIds(const QList<TrackPtr>& tracks);
    void UpdateVisibleColumnList();
    QList<int> GetVisibleColumnList() const;
    // Per column, its position in the table; filled by the track-list view.
    QList<int> m_columnOrder;

    // Built-in sounds of the program, never library tracks.
    static bool isBuiltInSound(const QString& path);

public slots:
    void sysDirsLoaded(dj::dbase::TrackList tracks, bool importOnly);
    void indexedFilesSlot(int count);
    void SaveScanedFilesToDB(dj::dbase::TrackList tracks);
    void AnalyzeImportedTracks(dj::dbase::TrackList tracks);
    void sysDirsThreadFinished();
    void updateTracksSlot(dj::dbase::TrackList results, bool coverOnly);
    void updateTagsReadNumber(int count);
    void scan_tracks_thread_finished();
    void bpm_results_received(dj::AUDIOEnum property, int channel, QVariant value);
    void key_results_received(dj::AUDIOEnum property, int channel, QVariant value);
    void analyze_track_finished(dj::AUDIOEnum property, int channel, QVariant value);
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
    void reportDamaged(const QString& file);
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
    void saveTrackRows(QSqlDatabase db, const TrackPtr& track, bool removable);
    QSqlDatabase trackDatabase(const QString& absolutePath);
    // The track-map key of a beat or cue row's track id in that database.
    QString recordKey(const QSqlDatabase& db, const QString& trackId);
    // Binds the columns that INSERT and UPDATE of a tracks row write alike.
    void bindSharedColumns(QSqlQuery& q, const TrackPtr& track, bool removable);
    // The cue rows stored for a track id; nothing when they cannot be read.
    std::optional<QList<dj::AudioCue>> storedCues(QSqlDatabase db, const QString& trackId, const QString& path);
    // Brings the row of one cue in line, deleting rows of numbers the track no longer has;
    // true when a row of the cue's number exists afterwards.
    bool syncCueRow(QSqlDatabase db, const QString& trackId, QList<dj::AudioCue> stored,
        const QMap<int, dj::AudioCue>& current, const dj::AudioCue& cue);

    static FPlaylistDatabase* m_DatabaseInstance;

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
    QSet<dj::stAnalyzeTracksPriority> m_analysisRequests;
    QList<std::function<void()>> m_deferredSignals;
    std::atomic<Qt::HANDLE> m_analysisLockOwner {nullptr};
    SystemDirsThread* m_sysDirsThread = nullptr;
    DirThread* m_dirThread = nullptr;
    bool m_resetDb = false;
    QString m_currentPlaylist;
    QString m_lastStandardPlaylistPath;
    bool m_isPlaylist = false;
    QList<QString> m_musicFileTypes;
    std::array<QImage, 7> m_skinImages;
    QHash<int, QList<TrackPtr>> m_channelTracks;
    QHash<QString, int> m_trackIndexById;
    // Read by every thread that opens a connection; guarded by m_pathsMutex, as is the folder.
    QMap<QString, int> m_driveDatabases;
    int m_targetedEnergyLevel = -1;
    QString m_currentListName;
    QString m_databaseFolder;
    mutable QMutex m_pathsMutex;
    QMutex m_analysisMutex;
    QMutex m_allTracksMutex;
    QMutex m_playlistsMutex;
    QMutex m_channelTracksMutex;
    QMutex m_favoriteFoldersMutex;
    QMutex m_autoMixMutex;
    QHash<QString, TrackPtr> m_allTracks;
    QList<int> m_visibleColumns;
    QList<QString> m_recordings;
    QList<QString> m_samples;
    mutable QMutex m_damagedMutex;
    QStringList m_damagedFiles;
};

} // namespace dj::dbase

Q_DECLARE_METATYPE(dj::dbase::TrackList)
