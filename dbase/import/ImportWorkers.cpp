/*
 * Makes the save thread, the tag reader and the cover thread on first use, hands them work and
 * wires their results to the database object. One mutex guards the three pointers, and stopAll
 * empties them, so a later request makes a new thread. Tag results pass through a
 * ReadRecordsInbox, while the cover thread's signals connect to the database directly. In this
 * class only startSaveThread starts the save thread.
 */
#include "dbase/import/ImportWorkers.h"

#include "core/sched.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/import/CoverProviderThread.h"
#include "dbase/import/FileInfoThread.h"
#include "dbase/import/ITunesImporter.h"
#include "dbase/import/ImportNotice.h"
#include "dbase/import/ReadRecordsInbox.h"
#include "dbase/import/RestartWhenPending.h"
#include "dbase/import/SaveToDatabaseThread.h"

namespace dj::dbase {

ImportWorkers::ImportWorkers() = default;

ImportWorkers::~ImportWorkers()
{
    // Does nothing after an earlier stopAll, as the pointers are null by then.
    stopAll(nullptr, nullptr);
}

void ImportWorkers::install()
{
    LibraryServices::setWorkers(std::make_shared<ImportWorkers>());
}

SaveToDatabaseThread* ImportWorkers::saveThread()
{
    // The lock covers the making of the thread, not the caller's use of the pointer, which stays
    // valid until stopAll deletes the thread.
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
    // The pointers are taken out under the lock and the threads stopped after it opens, so other
    // callers of this class do not wait while a thread ends.
    FileInfoThread* reader = nullptr;
    CoverProviderThread* covers = nullptr;
    SaveToDatabaseThread* saver = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        std::swap(reader, m_fileInfoThread);
        std::swap(covers, m_coverThread);
        std::swap(saver, m_saveThread);
    }
    // Producers first, then the save thread drains what they queued.
    if (reader) {
        reader->stop();
        delete reader;
    }
    if (covers) {
        covers->stop();
        delete covers;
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
    // Held to the end of the method: two callers cannot both find no reader and make one each, and
    // stopAll cannot take the reader away halfway.
    QMutexLocker lock(&m_mutex);
    if (m_fileInfoThread) {
        // The paths go in before the running check, so a restarted run finds them.
        m_fileInfoThread->UpdateTracksToProcess(paths, urgent);
        // Not started here: a run that is still ending would make start() wait for it, on
        // this thread and with the lock held.
        if (!m_fileInfoThread->isRunning())
            restartOnceEnded(QPointer<FileInfoThread>(m_fileInfoThread), FPlaylistDatabase::getInstance());
        return;
    }
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    auto* reader = new FileInfoThread(paths, false);
    // A QObject belongs to the thread that creates it, here whichever caller asked first. Only
    // that thread may move it, so the move is made at once.
    if (reader->thread() != db->thread())
        reader->moveToThread(db->thread());
    // The lanes' records reach the library through an inbox that wakes the GUI thread once
    // while records wait, not once per group, and merges a backlog in slices.
    auto* inbox = new ReadRecordsInbox();
    if (inbox->thread() != db->thread())
        inbox->moveToThread(db->thread());
    // The inbox has no parent; this connection ends its life with the reader's.
    QObject::connect(reader, &QObject::destroyed, inbox, &QObject::deleteLater);
    // The direct connections run the put methods on the emitting thread, under the inbox's own
    // mutex. The inbox then passes the data on from the database's thread.
    QObject::connect(reader, &QThread::finished, inbox, &ReadRecordsInbox::putRunEnded, Qt::DirectConnection);
    QObject::connect(reader, &FileInfoThread::updateTracks, inbox, &ReadRecordsInbox::put, Qt::DirectConnection);
    QObject::connect(
        reader, &FileInfoThread::updateReadTagsNumber, inbox, &ReadRecordsInbox::putPendingCount, Qt::DirectConnection);
    // Inbox and database share a thread, so these signals arrive as plain calls, in the order the
    // inbox emits them.
    QObject::connect(inbox, &ReadRecordsInbox::runEnded, db, &FPlaylistDatabase::scan_tracks_thread_finished);
    QObject::connect(inbox, &ReadRecordsInbox::records, db, &FPlaylistDatabase::updateTracksSlot);
    QObject::connect(inbox, &ReadRecordsInbox::pendingCount, db, &FPlaylistDatabase::updateTagsReadNumber);
    restartWhenPending(reader, db);
    m_fileInfoThread = reader;
    quvara::sched::startThread(reader, QThread::LowPriority);
}

bool ImportWorkers::hasTagReader() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileInfoThread != nullptr;
}

bool ImportWorkers::tagReaderHasPaths() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileInfoThread && m_fileInfoThread->hasPending();
}

void ImportWorkers::AddTrackToProcess(const TrackPtr& track, QSize size, const QVariant& tag, bool preview)
{
    QMutexLocker lock(&m_mutex);
    if (!m_coverThread) {
        FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
        auto* covers = new CoverProviderThread();
        if (covers->thread() != db->thread())
            covers->moveToThread(db->thread());
        // Emitted from another thread, this signal is queued to the database's thread.
        QObject::connect(
            covers, &CoverProviderThread::updateCoverForTrack, db, &FPlaylistDatabase::updateCoverForTrack);
        QObject::connect(
            covers, &CoverProviderThread::updatePreviewImageForTrack, db, &FPlaylistDatabase::updatePreviewImageForTrack);
        restartWhenPending(covers, db);
        m_coverThread = covers;
    }
    m_coverThread->AddTrackToProcess(track, size, tag, preview);
    if (!m_coverThread->isRunning())
        quvara::sched::startThread(m_coverThread, QThread::LowestPriority);
}

std::shared_ptr<ITunesImporter> ImportWorkers::makeITunesImporter()
{
    auto importer = std::make_shared<ITunesImporter>();
    // What an import could not read reaches the user as a notice; a music folder without an
    // iTunes library is not worth one.
    ITunesImporter* raw = importer.get();
    // The lambda holds the raw pointer because a shared one, stored in the importer's own
    // connection, would keep the importer alive for good. As the context object, the importer also
    // ends the connection when it goes.
    QObject::connect(raw, &ITunesImporter::importError, raw, [raw](const QString& text) {
        if (!text.isEmpty() && !raw->getPath().isEmpty())
            sendImportNotice(dj::DJERROR_NOTICE, text);
    });
    return importer;
}

} // namespace dj::dbase
