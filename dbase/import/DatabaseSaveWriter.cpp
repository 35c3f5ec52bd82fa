// The save thread's production writer: the library database singleton.
#include "dbase/FPlaylistDatabase.h"
#include "dbase/SqlConnections.h"
#include "dbase/import/SaveToDatabaseThread.h"

#include <QLoggingCategory>
#include <atomic>

namespace dj::dbase {

namespace {

Q_LOGGING_CATEGORY(lcSave, "quvara.dbase.save")

class DatabaseSaveWriter : public SaveToDatabaseWriter
{
public:
    bool writeTracks(const QList<TrackPtr>& tracks) override
    {
        return FPlaylistDatabase::getInstance()->SaveTracksToDB(tracks);
    }
    // Samples, recordings and favourite folders get their statements with the library
    // lists; until then a queued one is dropped, with one warning per kind.
    void saveSample(const QString&) override { warnOnce(m_sampleWarned, "sample"); }
    void saveRecording(const QString&) override { warnOnce(m_recordingWarned, "recording"); }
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
    void writeFavoriteFolders(const QList<FavoriteFolderStruct>&) override
    {
        warnOnce(m_folderWarned, "favourite folder");
    }
    void reportWriteFailure() override { FPlaylistDatabase::getInstance()->reportSaveFailure(); }
    // Needs no library object: the thread's own handles are closed even after shutdown.
    void closeConnections() override { SqlConnections::removeThreadConnections(); }

private:
    static void warnOnce(std::atomic<bool>& warned, const char* kind)
    {
        if (!warned.exchange(true))
            qCWarning(lcSave) << "no writer for a queued" << kind << "yet; it was dropped";
    }

    std::atomic<bool> m_sampleWarned {false};
    std::atomic<bool> m_recordingWarned {false};
    std::atomic<bool> m_folderWarned {false};
};

} // namespace

std::unique_ptr<SaveToDatabaseWriter> makeDatabaseSaveWriter()
{
    return std::make_unique<DatabaseSaveWriter>();
}

} // namespace dj::dbase
