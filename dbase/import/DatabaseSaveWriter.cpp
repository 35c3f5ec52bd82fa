// The save thread's production writer: the library database singleton.
#include "dbase/FPlaylistDatabase.h"
#include "dbase/SqlConnections.h"
#include "dbase/import/SaveToDatabaseThread.h"

namespace dj::dbase {

namespace {

class DatabaseSaveWriter : public SaveToDatabaseWriter
{
public:
    static constexpr int kCheckpointPages = 4096;

    bool writeTracks(const QList<TrackPtr>& tracks) override
    {
        FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
        // This thread's commits copy the log into the library file (and sync both) every
        // 4,096 pages rather than SQLite's 1,000: an import of thousands of tracks waits for
        // the disk a few times less. Commits stay as safe: the log is the file's own until
        // it is copied, and a crash keeps what it holds.
        SqlConnections::setCheckpointPages(db->MainDatabase(), kCheckpointPages);
        return db->SaveTracksToDB(tracks);
    }
    void saveSample(const QString& path) override { FPlaylistDatabase::getInstance()->SaveSampleToDB(path); }
    void saveRecording(const QString& path) override { FPlaylistDatabase::getInstance()->SaveRecordingToDB(path); }
    void writePlaylist(const InternalPlaylistPtr& playlist) override
    {
        FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
        // A list deleted before its first save never gets a row.
        if (playlist->getDeleteFromDb()) {
            db->DeleteInternalPlayListFromDb(playlist);
        } else if (playlist->getIsInDb()) {
            if (playlist->getType() == PLAYLIST_TYPE_SMART && playlist->getLiveRefresh())
                db->UpdateSmartPlaylistSongs(playlist);
            db->UpdateInternalPlayListToDb(playlist);
        } else {
            if (playlist->getType() == PLAYLIST_TYPE_SMART)
                db->UpdateSmartPlaylistSongs(playlist);
            db->SaveInternalPlayListToDb(playlist);
        }
    }
    void writeFavoriteFolders(const QList<FavoriteFolderStruct>& folders) override
    {
        FPlaylistDatabase::getInstance()->UpdateFavoriteFolderToDb(folders);
    }
    void reportWriteFailure() override { FPlaylistDatabase::getInstance()->reportSaveFailure(); }
    // Needs no library object: the thread's own handles are closed even after shutdown.
    void closeConnections() override { SqlConnections::removeThreadConnections(); }

};

} // namespace

std::unique_ptr<SaveToDatabaseWriter> makeDatabaseSaveWriter()
{
    return std::make_unique<DatabaseSaveWriter>();
}

} // namespace dj::dbase
