// The browser panel's playlist commands: adding the selection to a playlist, new playlists,
// folders linked as playlist folders, drops and imports onto the playlists.
#include "browser/browser_view.h"

#include "browser/BrowserPrompts.h"
#include "browser/ExplorerTreeView.h"
#include "browser/TrackListView.h"
#include "core/DragAndDrop.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/InternalPlaylist.h"
#include "dbase/LibraryServices.h"
#include "dbase/PlaylistFiles.h"
#include "dbase/TrackFileTypes.h"
#include "tools/names/ExportFormatPopup.h"
#include "view/skin/SkinPrompt.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

namespace dj::view {

using namespace dj::dbase;

QStringList browser_view::selectedPaths() const
{
    QStringList paths;
    for (const QModelIndex& index : m_table->GetSelectedIndexes())
        paths << index.data(kPathRole).toString();
    return paths;
}

// Safe to call with paths the library already holds: they are not appended a second time, but are
// still checked for analysis. Only the paths appended here are collected for ProcessTracks.
void browser_view::addToLibrary(const QStringList& paths)
{
    auto* db = FPlaylistDatabase::getInstance();
    const InternalPlaylistPtr unanalysed = db->getPlaylistByFullPath(getAllSongsUnalyzedPath());
    QList<QString> added;
    for (const QString& path : paths) {
        // A path without a file on disk is passed over, so streaming entries in a mixed selection
        // never become library tracks here.
        if (!QFileInfo::exists(path))
            continue;
        if (!db->m_allTracksContains(path) && db->AppendTrack(path))
            added << path;
        // Looked up again after the append, so that a track added a moment ago and one known for
        // long take the same route onto the unanalysed list. A null track, or a library without
        // that list, skips the step.
        const TrackPtr track = db->m_allTracksValue(path);
        if (track && !track->CheckIsAnalyzed() && unanalysed) {
            unanalysed->AppendTrack(track->getTag(ColAbsolutePath));
            db->updatePlaylistInDbQueue(unanalysed);
        }
    }
    if (!added.isEmpty())
        db->ProcessTracks(added, false);
}

// Redraws the table only when the changed playlist is the one on show. A change to the unanalysed
// list counts as a change to All Songs, whose name is compared without regard to case.
void browser_view::UpdatePlaylist(QString fullPath)
{
    auto* db = FPlaylistDatabase::getInstance();
    const InternalPlaylistPtr record = db->getPlaylistByFullPath(fullPath);
    if (!record)
        return;
    const QString shown = db->getCurrentListName();
    if (record->getType() == PLAYLIST_TYPE_PLAYLIST && record->getFullPath() == shown)
        m_table->UpdateView(record->getFullPath(), CAT_PLAYLIST, QVariant());
    else if (record->getType() == PLAYLIST_TYPE_UNANALYZED && shown.compare(QLatin1String("All Songs"), Qt::CaseInsensitive) == 0)
        m_table->UpdateView(record->getFullPath(), CAT_ALL_SONGS, QVariant());
}

void browser_view::AddToLastPlaylist()
{
    // The Tidal entry carries no playlist path, only the service's prefix, so the playlist's name
    // has to be cut out of the entry's text. Untranslated, the label has 20 characters and the
    // comma and space 2 more: "Add to Last Playlist, Warmup" is cut at 22 and gives "Warmup".
    // Changing the wording where the entry is built breaks this.
    if (m_addToLastPlaylistAction->data().toString() == QLatin1String("TIDAL://")) {
        // The entry reads "Add to Last Playlist, <name>".
        const QString name = m_addToLastPlaylistAction->text().mid(tr("Add to Last Playlist").size() + 2);
        if (const std::shared_ptr<TidalService> tidal = LibraryServices::tidalService())
            tidal->addTracks(name, selectedPaths(), true);
        return;
    }
    auto* db = FPlaylistDatabase::getInstance();
    const InternalPlaylistPtr playlist = db->GetLastStandardPlaylist();
    if (!playlist)
        return;
    const QStringList paths = selectedPaths();
    // Beatport paths name no local files, so the library step is left out for them. The paths
    // still go onto the internal playlist below.
    if (!m_addToLastPlaylistAction->data().toString().startsWith(QLatin1String("BEATPORT://")))
        addToLibrary(paths);
    for (const QString& path : paths)
        playlist->AppendTrack(path);
    db->updatePlaylistInDbQueue(playlist);
    emit m_tree->browserModel()->updateBrowserPlaylist(playlist->getFullPath());
}

// Sorts the menu entry by its data: Beatport first, then Tidal, then internal playlists. The
// Beatport test is a prefix test because a playlist id may follow, while Tidal's data must match
// whole and the entry's text names the playlist.
void browser_view::AddToPlaylist(QAction* action)
{
    if (!action)
        return;
    const QString target = action->data().toString();
    if (target.startsWith(QLatin1String("BEATPORT://"))) {
        addToBeatportPlaylist(target.mid(int(qstrlen("BEATPORT://"))));
        return;
    }
    if (target == QLatin1String("TIDAL://")) {
        if (action->text() == tr("New Playlist"))
            CreateInternalStandardPlaylist(target);
        else if (const std::shared_ptr<TidalService> tidal = LibraryServices::tidalService())
            tidal->addTracks(action->text(), selectedPaths(), true);
        return;
    }
    auto* db = FPlaylistDatabase::getInstance();
    const InternalPlaylistPtr playlist = db->getPlaylistByFullPath(target);
    const QStringList paths = selectedPaths();
    // No record under the target means the entry asks for a new playlist, and the target then
    // serves as its parent path. The called method reads the selection itself, so the paths are
    // not appended here.
    if (!playlist) {
        CreateInternalStandardPlaylist(target);
    } else {
        for (const QString& path : paths)
            playlist->AppendTrack(path);
        // Only a plain playlist is remembered as the last one, which AddToLastPlaylist later
        // fetches with GetLastStandardPlaylist.
        if (playlist->getType() == PLAYLIST_TYPE_PLAYLIST)
            db->setLastStandardPlaylistPath(playlist->getFullPath());
        db->updatePlaylistInDbQueue(playlist);
        emit m_tree->browserModel()->updateBrowserPlaylist(playlist->getFullPath());
    }
    addToLibrary(paths);
}

// An id adds to that existing playlist, an empty id asks for a name and creates one. A name of
// nothing but spaces counts as no name.
void browser_view::addToBeatportPlaylist(const QString& playlistId)
{
    const std::shared_ptr<BeatportService> beatport = LibraryServices::beatportService();
    if (!beatport)
        return;
    QStringList trackIds;
    for (qint64 id : beatportTrackIds(selectedPaths()))
        trackIds << QString::number(id);
    if (!playlistId.isEmpty()) {
        beatport->addTracksToMyPlaylistID(playlistId, trackIds);
        return;
    }
    // "New Playlist": the account's playlists are named freely.
    const QString name = BrowserPrompts::instance().askNewName(nullptr, ExportFormatStreamingPlaylist, QString());
    if (!name.trimmed().isEmpty())
        beatport->createNewPlaylist(name.trimmed(), trackIds);
}

void browser_view::ReceiveCreateInternalStandardPlaylist()
{
    CreateInternalStandardPlaylist(m_addPlaylistAction->data().toString());
}

// Makes a playlist that already holds the current selection, or an empty one when nothing is
// selected. An empty parent path means the root.
void browser_view::CreateInternalStandardPlaylist(QString parentPath)
{
    if (parentPath.isEmpty())
        parentPath = QStringLiteral("#");
    const std::shared_ptr<TidalService> tidal = LibraryServices::tidalService();
    const bool forTidal = parentPath == QLatin1String("TIDAL://");
    // Checked before the prompt, so that nobody types a name for a service that is not there.
    if (forTidal && !tidal)
        return;
    const QString name = BrowserPrompts::instance().askNewName(this, ExportFormatPlaylist, parentPath);
    if (name.isEmpty())
        return;
    if (forTidal) {
        tidal->createPlaylist(name, selectedPaths());
        return;
    }
    auto playlist = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, parentPath, name, QString());
    for (const QString& path : selectedPaths())
        playlist->AppendTrack(path);
    FPlaylistDatabase::getInstance()->addPlaylist(parentPath, playlist, true);
    m_tree->RefreshPlaylists(parentPath);
}

// Links a folder on disk: its path goes into the record as the last argument, which
// CreatePlaylistFolder leaves empty for a folder that exists only in the library. The playlist
// folder takes the last part of the path as its name, so /music/House becomes House.
void browser_view::addFolderToPlaylists(QString parentPath, QString folder)
{
    const QString name = QDir(folder).dirName();
    auto record = InternalPlaylistPtr::create(PLAYLIST_TYPE_FOLDER, parentPath, name, toUniversalSeparators(folder));
    FPlaylistDatabase::getInstance()->addPlaylist(parentPath, record, true);
    m_tree->RefreshPlaylists(parentPath);
    m_table->UpdateView(record->getFullPath(), CAT_PLAYLIST_FOLDER, QVariant());
}

void browser_view::DropOnPlaylistsCategory(QList<QUrl> urls)
{
    DropOnPlaylistsFolder(QStringLiteral("#"), urls);
}

// Folders among the dropped items are linked one by one, and all other items go together into one
// new playlist with a single name prompt. Dropping one folder and two supported files gives one
// linked folder and one playlist of two tracks.
void browser_view::DropOnPlaylistsFolder(QString parentPath, QList<QUrl> urls)
{
    // A lone m3u file is replaced by its entries and then handled like a drop of those files.
    // Dropped together with other items it is not unpacked.
    if (urls.size() == 1 && QFileInfo(urls.first().toLocalFile()).suffix().compare(QLatin1String("m3u"), Qt::CaseInsensitive) == 0) {
        // The file's entries, read and resolved against its folder (a list made from a file
        // holds no track records of its own).
        M3UPlaylist list(QFileInfo(urls.first().toLocalFile()));
        urls.clear();
        for (const QString& path : list.GetTracksPaths())
            urls << QUrl::fromLocalFile(path);
    }
    // Both loops below use this, so that an item is judged by the same path each time. A URL that
    // leads to no existing local file is turned into text by getGoodURLString instead.
    auto resolved = [](const QUrl& url) {
        const QString local = url.toLocalFile();
        return QFileInfo::exists(local) ? local : getGoodURLString(url);
    };
    bool files = false;
    for (const QUrl& url : std::as_const(urls)) {
        const QString path = resolved(url);
        if (QFileInfo(path).isDir())
            addFolderToPlaylists(parentPath, path);
        else
            files = true;
    }
    if (files) {
        const QString name = BrowserPrompts::instance().askNewName(this, ExportFormatPlaylist, parentPath);
        if (!name.isEmpty()) {
            auto playlist = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, parentPath, name, QString());
            for (const QUrl& url : std::as_const(urls)) {
                const QString path = resolved(url);
                // Folders were linked in the first loop and must not come in again as tracks.
                // Files with an unsupported extension are left out without a message.
                if (!path.isEmpty() && !QFileInfo(path).isDir() && isSupportedExtension(QFileInfo(path).suffix()))
                    playlist->AppendTrack(toUniversalSeparators(path));
            }
            FPlaylistDatabase::getInstance()->addPlaylist(parentPath, playlist, true);
        }
    }
    m_tree->RefreshPlaylists(parentPath);
}

void browser_view::ImportPlaylist()
{
    const QString file = SkinPrompt::instance().getOpenFileName(this, QStringLiteral("Import Playlist"),
        get_user_directory(), QStringLiteral("Playlist files (*.m3u *json);;M3U files (*.m3u);;JSON files (*.json)"));
    if (file.isEmpty())
        return;
    const QString parentPath = m_importPlaylistAction->data().toString().isEmpty()
        ? QStringLiteral("#")
        : m_importPlaylistAction->data().toString();
    const QString suffix = QFileInfo(file).suffix();
    // An m3u takes the same way as a dropped file, including the name prompt. The path is made
    // absolute because a file URL needs a full path.
    if (suffix.compare(QLatin1String("m3u"), Qt::CaseInsensitive) == 0)
        DropOnPlaylistsFolder(parentPath, {QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())});
    else if (suffix.compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
        FPlaylistDatabase::getInstance()->ImportPlaylist(parentPath, file);
}

void browser_view::CreatePlaylistFolder()
{
    QString parentPath = m_addFolderAction->data().toString();
    if (parentPath.isEmpty())
        parentPath = QStringLiteral("#");
    const QString name = BrowserPrompts::instance().askNewName(this, ExportFormatFolder, parentPath);
    if (name.isEmpty())
        return;
    FPlaylistDatabase::getInstance()->addPlaylist(
        parentPath, InternalPlaylistPtr::create(PLAYLIST_TYPE_FOLDER, parentPath, name, QString()), true);
    m_tree->RefreshPlaylists(parentPath);
}

void browser_view::RenamePlaylistFolder()
{
    auto* db = FPlaylistDatabase::getInstance();
    const InternalPlaylistPtr record = db->getPlaylistByFullPath(m_renameFolderAction->data().toString());
    if (!record)
        return;
    const QString name = BrowserPrompts::instance().askRename(record, tr("Rename Folder"));
    if (name.isEmpty())
        return;
    // The favourite is stored under the full path, so it has to go while the record still returns
    // the old one. It is not added again under the new name.
    m_tree->removeFavoriteNode(record->getFullPath());
    db->RemoveFavoriteFolder(record->getFullPath());
    record->setName(name);
    db->updatePlaylistInDbQueue(record);
    // Runs after setName, when the record can give both its old and its new full path. The
    // folder's contents are moved from the one to the other.
    db->UpdatePlaylistFolderContentAfterRename(record->getOldFullPath(), record->getFullPath());
    m_tree->RefreshPlaylists(record->getPath());
}

void browser_view::DeletePlaylistFolder()
{
    const QString fullPath = m_deleteFolderAction->data().toString();
    if (!BrowserPrompts::instance().confirm(
            tr("Are you sure?"), tr("Are you sure you want to delete the selected folder? All its content will be deleted.")))
        return;
    auto* db = FPlaylistDatabase::getInstance();
    const InternalPlaylistPtr record = db->getPlaylistByFullPath(fullPath);
    if (!record)
        return;
    // Read before the deletion, because the tree is refreshed at the parent once the folder itself
    // is gone.
    const QString parentPath = record->getPath();
    m_tree->removeFavoriteNode(fullPath);
    db->RemoveFavoriteFolder(fullPath);
    db->DeleteInternalPlaylist(fullPath);
    m_tree->RefreshPlaylists(parentPath);
}

} // namespace dj::view
