// The save thread's production writer: the library database singleton.
#include "dbase/FPlaylistDatabase.h"
#include "dbase/SqlConnections.h"
#include "dbase/import/SaveToDatabaseThread.h"

namespace dj::dbase {

namespace {

class DatabaseSaveWriter : public SaveToDatabaseWriter
{
public:
    bool writeTracks(const QList<TrackPtr>& tracks) override
    {
        return FPlaylistDatabase::getInstance()->SaveTracksToDB(tracks);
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
    // This thread's handle to the main library, opened while no batch waits for it.
    void openConnections() override { FPlaylistDatabase::getInstance()->openMainDatabase(); }

};

} // namespace

std::unique_ptr<SaveToDatabaseWriter> makeDatabaseSaveWriter()
{
    return std::make_unique<DatabaseSaveWriter>();
}

} // namespace dj::dbase
