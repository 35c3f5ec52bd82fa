/*
 * Passes the library's requests straight to the manager as plain calls on the caller's thread, and
 * brings the manager's signals back through the event queue. Lists can therefore reach the library
 * in two ways: as the return value of an update call, or later as a relayed signal. Apart from a
 * range test on downloads, the methods hold no logic, so the rules on session state and valid ids
 * are found in the manager.
 */
#include "services/beatport/BeatportLibraryService.h"

#include "services/beatport/BeatportManager.h"

namespace dj::beatport {

using dj::dbase::BPPlaylistList;
using dj::dbase::BPTrackInfoList;

// The manager is stored but not owned. It must not be null and must outlive this object, because
// the forwarding methods dereference it without a test.
BeatportLibraryService::BeatportLibraryService(BeatportManager* manager)
    : m_manager(manager)
{
    // The manager emits on its client's thread: everything reaches the library queued.
    connect(manager, &BeatportManager::connected, this, &BeatportService::connected, Qt::QueuedConnection);
    // loggedOut carries no arguments while connected takes a flag and a text, so a lambda supplies
    // them. With this as context, the lambda runs on this object's thread and the connection ends
    // with the object.
    connect(manager, &BeatportManager::loggedOut, this, [this] { emit connected(false, QString()); },
        Qt::QueuedConnection);
    // Queued delivery copies the list into an event, which needs a registered type; the manager's
    // constructor does that registration.
    connect(manager, &BeatportManager::sendTrackList, this, &BeatportService::sendTrackList, Qt::QueuedConnection);
    connect(manager, &BeatportManager::sendPlaylistList, this, &BeatportService::sendPlaylistList,
        Qt::QueuedConnection);
    connect(manager, &BeatportManager::sendRefresh, this, &BeatportService::sendRefresh, Qt::QueuedConnection);
    connect(manager, &BeatportManager::trackProgress, this, &BeatportService::trackProgress, Qt::QueuedConnection);
    connect(manager, &BeatportManager::analyzeTrack, this, &BeatportService::analyzeTrack, Qt::QueuedConnection);
}

QString BeatportLibraryService::getPrefix() const
{
    return m_manager->getPrefix();
}

void BeatportLibraryService::releaseTrack(int trackId)
{
    m_manager->releaseTrack(trackId);
}

bool BeatportLibraryService::isConnected() const
{
    // Reads the client's state at the moment of the call, so the answer can be ahead of a
    // connected signal that is still queued.
    return m_manager->isConnected();
}

void BeatportLibraryService::login()
{
    m_manager->login();
}

void BeatportLibraryService::logout()
{
    m_manager->logout();
}

BPPlaylistList BeatportLibraryService::updateMyPlaylists()
{
    return m_manager->updateMyPlaylists();
}

BPPlaylistList BeatportLibraryService::updateGenres()
{
    return m_manager->updateGenres();
}

BPPlaylistList BeatportLibraryService::updateCuratedPlaylistsForGenre(int genreId)
{
    return m_manager->updateCuratedPlaylistsForGenre(genreId);
}

BPTrackInfoList BeatportLibraryService::searchBeatportCatalog(const QString& text)
{
    return m_manager->searchBeatportCatalog(text);
}

BPTrackInfoList BeatportLibraryService::updateTracksForMyPlaylistID(int playlistId)
{
    return m_manager->updateTracksForMyPlaylistID(playlistId);
}

BPTrackInfoList BeatportLibraryService::updateTop100ForGenre(qint64 genreId)
{
    return m_manager->updateTop100ForGenre(genreId);
}

BPTrackInfoList BeatportLibraryService::updateCuratedTracksWithPlaylistID(qint64 playlistId)
{
    return m_manager->updateCuratedTracksWithPlaylistID(playlistId);
}

BPTrackInfoList BeatportLibraryService::updateAvailableTracksWithGenreID(qint64 genreId)
{
    return m_manager->updateAvailableTracksWithGenreID(genreId);
}

void BeatportLibraryService::updateOfflineTracks()
{
    // The locker folder is read during this call, but its list arrives later through the queued
    // sendTrackList.
    m_manager->updateOfflineTracks();
}

void BeatportLibraryService::downloadTrack(qint64 trackId)
{
    // The manager takes an int. Without the upper bound, 4294967297 would typically narrow to 1
    // and ask for a different track. Ids outside 1 to 2147483647 are dropped silently.
    if (trackId > 0 && trackId <= INT_MAX)
        m_manager->downloadTrack(int(trackId));
}

void BeatportLibraryService::removeTracksfromMyPlaylistID(const QString& playlist,
    const QList<QPair<int, int>>& tracksAndRows)
{
    m_manager->removeTracksfromMyPlaylistID(playlist, tracksAndRows);
}

void BeatportLibraryService::addTracksToMyPlaylistID(const QString& playlist, const QStringList& trackIds)
{
    m_manager->addTracksToMyPlaylistID(playlist, trackIds);
}

void BeatportLibraryService::createNewPlaylist(const QString& name, const QStringList& trackIds)
{
    m_manager->createNewPlaylist(name, trackIds);
}

void BeatportLibraryService::renameMyPlaylist(int playlistId, const QString& name)
{
    m_manager->renameMyPlaylist(playlistId, name);
}

void BeatportLibraryService::clearMyPlaylist(int playlistId)
{
    m_manager->clearMyPlaylist(playlistId);
}

void BeatportLibraryService::deletePlaylist(int playlistId)
{
    m_manager->deletePlaylist(playlistId);
}

void BeatportLibraryService::ClearMyPlaylistsCache()
{
    m_manager->ClearMyPlaylistsCache();
}

void BeatportLibraryService::addTrackToDefaultCart(long long trackId)
{
    m_manager->addTrackToDefaultCart(trackId);
}

void BeatportLibraryService::removeTrackfromDefaultCart(long long trackId)
{
    // Takes effect only for a track in the cart the manager last read, since the deletion needs
    // that cart entry's own id.
    m_manager->removeTrackfromDefaultCart(trackId);
}

void BeatportLibraryService::addFileToLocker(int trackId)
{
    m_manager->addFileToLocker(trackId);
}

void BeatportLibraryService::removeFileFromLocker(int trackId)
{
    m_manager->removeFileFromLocker(trackId);
}

dj::dbase::BPTrackInfo BeatportLibraryService::getTrackInfoForTrackID(qint64 id) const
{
    // Looks in the manager's cache only and sends no request; an unknown id gives a
    // default-constructed record.
    return m_manager->getTrackInfoForTrackID(int(id));
}

} // namespace dj::beatport
