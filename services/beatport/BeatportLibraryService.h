/*
 * Fits the manager to the abstract service interface the library works with, so the library needs
 * no knowledge of the manager's own type. Calls go down through the overrides, and results that
 * come later go up through signals inherited from the base class. The session, the cart and the
 * cached records stay in the manager, so this class has no state of its own to keep in step.
 */
#pragma once

// The library's Beatport seam on the GUI thread: each request goes to the manager, and the
// manager's lists, refreshes and session changes are relayed (queued) to the library, its
// models and the browser.
#include "dbase/LibraryServices.h"

// Declared outside the namespace because the manager is a global class; inside dj::beatport this
// would name a different type.
class BeatportManager;

namespace dj::beatport {

class BeatportLibraryService : public dj::dbase::BeatportService
{
    Q_OBJECT

public:
    explicit BeatportLibraryService(BeatportManager* manager);

    QString getPrefix() const override;
    void releaseTrack(int trackId) override;
    bool isConnected() const override;
    void login() override;
    void logout() override;

    dj::dbase::BPPlaylistList updateMyPlaylists() override;
    dj::dbase::BPPlaylistList updateGenres() override;
    dj::dbase::BPPlaylistList updateCuratedPlaylistsForGenre(int genreId) override;
    dj::dbase::BPTrackInfoList searchBeatportCatalog(const QString& text) override;
    dj::dbase::BPTrackInfoList updateTracksForMyPlaylistID(int playlistId) override;
    dj::dbase::BPTrackInfoList updateTop100ForGenre(qint64 genreId) override;
    dj::dbase::BPTrackInfoList updateCuratedTracksWithPlaylistID(qint64 playlistId) override;
    dj::dbase::BPTrackInfoList updateAvailableTracksWithGenreID(qint64 genreId) override;
    void updateOfflineTracks() override;

    // The id is 64 bits wide here and an int in the manager, so the implementation tests the range
    // before narrowing.
    void downloadTrack(qint64 trackId) override;
    void removeTracksfromMyPlaylistID(const QString& playlist, const QList<QPair<int, int>>& tracksAndRows) override;
    void addTracksToMyPlaylistID(const QString& playlist, const QStringList& trackIds) override;
    void createNewPlaylist(const QString& name, const QStringList& trackIds) override;
    void renameMyPlaylist(int playlistId, const QString& name) override;
    void clearMyPlaylist(int playlistId) override;
    void deletePlaylist(int playlistId) override;
    void ClearMyPlaylistsCache() override;
    void addTrackToDefaultCart(long long trackId) override;
    void removeTrackfromDefaultCart(long long trackId) override;
    void addFileToLocker(int trackId) override;
    void removeFileFromLocker(int trackId) override;
    dj::dbase::BPTrackInfo getTrackInfoForTrackID(qint64 id) const override;

private:
    // Borrowed, set once in the constructor and never deleted here.
    BeatportManager* m_manager;
};

} // namespace dj::beatport
