#include "dbase/import/ImportWorkers.h"

#include "core/sched.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/import/FileInfoThread.h"
#include "dbase/import/SaveToDatabaseThread.h"

#include <QLoggingCategory>
#include <QPointer>

namespace dj::dbase {

namespace {
Q_LOGGING_CATEGORY(lcWorkers, "quvara.dbase.workers")
} // namespace

ImportWorkers::ImportWorkers() = default;

ImportWorkers::~ImportWorkers()
{
    stopAll(nullptr, nullptr);
}

void ImportWorkers::install()
{
    LibraryServices::setWorkers(std::make_shared<ImportWorkers>());
}

SaveToDatabaseThread* ImportWorkers::saveThread()
{
    QMutexLocker lock(&m_mutex);
    if (!m_saveThread)
        m_saveThread = new SaveToDatabaseThread();
    return m_saveThread;
}

void ImportWorkers::startSaveThread()
{
    SaveToDatabaseThread* thread = saveThread();
    if (!thread->isRunning())
        quvara::sched::startThread(thread, QThread::LowPriority);
}

void ImportWorkers::stopAll(bool (*progress)(int, void*), void* context)
{
    FileInfoThread* reader = nullptr;
    SaveToDatabaseThread* saver = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        std::swap(reader, m_fileInfoThread);
        std::swap(saver, m_saveThread);
    }
    // Producers first, then the save thread drains what they queued.
    if (reader) {
        reader->stop();
        delete reader;
    }
    if (saver) {
        saver->stop(progress, context);
        delete saver;
    }
}

void ImportWorkers::UpdateTracksList(const TrackPtr& track)
{
    saveThread()->UpdateTracksList(track);
}

void ImportWorkers::UpdateTracksList(const QList<TrackPtr>& tracks)
{
    saveThread()->UpdateTracksList(tracks);
}

void ImportWorkers::UpdatePlaylistList(const InternalPlaylistPtr& playlist)
{
    saveThread()->UpdatePlaylistList(playlist);
}

void ImportWorkers::UpdatePlaylistList(const QList<InternalPlaylistPtr>& playlists)
{
    saveThread()->UpdatePlaylistList(playlists);
}

void ImportWorkers::UpdateFavFoldersList(const FavoriteFolderStruct& folder)
{
    saveThread()->UpdateFavFoldersList(folder);
}

void ImportWorkers::UpdateFavFoldersList(const QList<FavoriteFolderStruct>& folders)
{
    saveThread()->UpdateFavFoldersList(folders);
}

void ImportWorkers::UpdateTracksToProcess(const QList<QString>& paths, bool urgent)
{
    QMutexLocker lock(&m_mutex);
    if (m_fileInfoThread) {
        m_fileInfoThread->UpdateTracksToProcess(paths, urgent);
        if (!m_fileInfoThread->isRunning())
            quvara::sched::startThread(m_fileInfoThread, QThread::LowPriority);
        return;
    }
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    auto* reader = new FileInfoThread(paths, false);
    if (reader->thread() != db->thread())
        reader->moveToThread(db->thread());
    QObject::connect(reader, &QThread::finished, db, &FPlaylistDatabase::scan_tracks_thread_finished);
    QObject::connect(reader, &FileInfoThread::updateTracks, db, &FPlaylistDatabase::updateTracksSlot);
    QObject::connect(reader, &FileInfoThread::updateReadTagsNumber, db, &FPlaylistDatabase::updateTagsReadNumber);
    // Paths handed over while the run was ending are read by a new run.
    QObject::connect(reader, &QThread::finished, db, [reader = QPointer<FileInfoThread>(reader)] {
        if (!reader || !reader->hasPending())
            return;
        reader->wait();
        quvara::sched::startThread(reader, QThread::LowPriority);
    });
    m_fileInfoThread = reader;
    quvara::sched::startThread(reader, QThread::LowPriority);
}

bool ImportWorkers::hasTagReader() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileInfoThread != nullptr;
}

void ImportWorkers::AddTrackToProcess(const TrackPtr&, QSize, const QVariant&, bool)
{
    // Covers and previews come with the cover thread; until then the request is dropped.
    if (!m_coverWarned.exchange(true))
        qCWarning(lcWorkers) << "no cover thread yet; image requests are dropped";
}

} // namespace dj::dbase
