#pragma once

// The library's worker threads of this layer behind the database's LibraryWorkers seam:
// the save thread and the tag reader. Each is made once, under a lock, whichever thread
// asks first, and lives on the database's thread; hand-overs only touch the workers' own
// guarded queues.
#include "dbase/LibraryServices.h"

#include <QMutex>

namespace dj::dbase {

class CoverProviderThread;
class FileInfoThread;
class SaveToDatabaseThread;

class ImportWorkers : public LibraryWorkers
{
public:
    ImportWorkers();
    ~ImportWorkers() override;

    // Installs the workers for the library; the application calls it once at start-up.
    static void install();

    void startSaveThread() override;
    void stopAll(bool (*progress)(int, void*), void* context) override;

    void UpdateTracksList(const TrackPtr& track) override;
    void UpdateTracksList(const QList<TrackPtr>& tracks) override;
    void UpdatePlaylistList(const InternalPlaylistPtr& playlist) override;
    void UpdatePlaylistList(const QList<InternalPlaylistPtr>& playlists) override;
    void UpdateFavFoldersList(const FavoriteFolderStruct& folder) override;
    void UpdateFavFoldersList(const QList<FavoriteFolderStruct>& folders) override;

    void UpdateTracksToProcess(const QList<QString>& paths, bool urgent) override;
    bool hasTagReader() const override;
    bool tagReaderHasPaths() const override;

    void AddTrackToProcess(const TrackPtr& track, QSize size, const QVariant& tag, bool preview) override;

    std::shared_ptr<ITunesImporter> makeITunesImporter() override;

private:
    // The save thread of the current library, made on first use.
    SaveToDatabaseThread* saveThread();

    mutable QMutex m_mutex;
    SaveToDatabaseThread* m_saveThread = nullptr;
    FileInfoThread* m_fileInfoThread = nullptr;
    CoverProviderThread* m_coverThread = nullptr;
};

} // namespace dj::dbase
