// The browser panel's file commands: rename, remove from the library, delete to the Trash,
// relocate, move, copy and reveal in the file manager.
#include "browser/browser_view.h"

#include "browser/BrowserPrompts.h"
#include "browser/ExplorerTreeView.h"
#include "browser/LibraryPanelStyle.h"
#include "browser/RelocateWidget.h"
#include "browser/TrackListView.h"
#include "core/FileUtils.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/models/BrowserModel.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QStackedWidget>

namespace dj::view {

using namespace dj::dbase;

namespace {

// Carries out the panel's file commands on the current or selected table rows, then brings the
// library and the table back in step with what happened. Removing, deleting and moving share one
// path: fetch the track list of channel 0, take the affected tracks out of that copy, and hand the
// shorter list to showChannelList. When the tree stands on a playlist category, renaming, removing
// and deleting update the current playlist as well. Deleting works per file, except for sample
// packs, where the whole folder around a selected description goes.
bool isPlaylistCategory(int category)
{
    return category == CAT_PLAYLIST || category == CAT_SMART_PLAYLIST;
}

} // namespace

void browser_view::showChannelList(QList<TrackPtr> list)
{
    // The table lists the library's channel list: storing a shorter one goes through the
    // model, so rows and selection follow.
    m_table->ReplaceTracks(list, false);
}

void browser_view::RenameFile()
{
    const TrackPtr track = currentTrack();
    if (!track)
        return;
    // Read before the prompt runs: after a rename the same tag is read again for the new path, and
    // the sample message needs both.
    const QString oldPath = track->getTag(ColAbsolutePath);
    const bool renamed = BrowserPrompts::instance().renameTrack(track);
    auto* db = FPlaylistDatabase::getInstance();
    if (isPlaylistCategory(treeCategory()))
        db->UpdateCurrentPlaylist();
    if (renamed)
        m_table->UpdateData(false);
    // Only samples are announced. The value carries the new path as its text and the pair old
    // path, new path as its extra.
    if (renamed && track->getIsSample()) {
        control_value value(CONTROL_STRING);
        value.text = track->getTag(ColAbsolutePath);
        value.extra = QStringList {oldPath, value.text};
        emit do_action(UIActionEnum::sample_renamed, m_channel, value);
    }
}

void browser_view::RemoveFile()
{
    auto* db = FPlaylistDatabase::getInstance();
    // This copy is shortened in the loop alongside the library and becomes the table's new
    // content. selectedTracks also returns its own list, so removing tracks does not disturb the
    // iteration.
    QList<TrackPtr> list = db->getChannelTracks(0);
    for (const TrackPtr& track : selectedTracks()) {
        db->RemoveTrack(track);
        list.removeOne(track);
    }
    showChannelList(list);
    if (isPlaylistCategory(treeCategory()))
        db->UpdateCurrentPlaylist();
}

// Returns true only for an existing .djs file in a folder below the pack library, and writes
// packFolder only then. With the library at /packs, /packs/House/a.djs yields /packs/House, while
// /packs/a.djs is refused.
bool browser_view::isPathInsidePackFolder(const QString& path, QString* packFolder) const
{
    // A pack is the folder of its description, strictly below the pack library: a
    // description lying in the library's own root would name the whole library.
    const QString root = QFileInfo(get_sample_pack_directory()).canonicalFilePath();
    const QFileInfo description(path);
    // canonicalFilePath is empty for a missing directory. Without the root check the prefix tested
    // below would be a bare slash, which fits any absolute Unix path. compare returns 0 on a
    // match, so a non-zero result means another suffix.
    if (root.isEmpty() || !description.exists() || description.suffix().compare(QLatin1String("djs"), Qt::CaseInsensitive))
        return false;
    // Both sides are canonical, so symbolic links and ".." are resolved before the comparison and
    // a linked folder counts by its real place.
    const QString folder = QFileInfo(description.absolutePath()).canonicalFilePath();
    // The added slash keeps a sibling such as /packs2/House from passing as part of /packs.
    if (folder.isEmpty() || folder == root || !folder.startsWith(root + QLatin1Char('/')))
        return false;
    if (packFolder)
        *packFolder = folder;
    return true;
}

void browser_view::DeleteFromDisk()
{
    deleteFromDisk(treeCategory());
}

void browser_view::deleteFromDisk(int category)
{
    QList<TrackPtr> tracks;
    QStringList paths;
    // Starts with the paths of all collected tracks. Each file found gone is taken out later, so
    // what remains names the files that survived.
    QSet<QString> rows;
    for (const QModelIndex& index : m_table->GetSelectedIndexes()) {
        const TrackPtr track = index.data(kTrackRole).value<TrackPtr>();
        if (!track)
            continue;
        const QString path = track->getTag(ColAbsolutePath);
        tracks << track;
        paths << path;
        rows.insert(path);
    }
    if (paths.isEmpty())
        return;
    auto* db = FPlaylistDatabase::getInstance();
    if (category == CAT_SAMPLE_PACKS) {
        QStringList folders;
        QList<QStringList> folderFiles;
        bool failed = false;
        for (const QString& path : paths) {
            QString folder;
            if (!isPathInsidePackFolder(path, &folder)) {
                failed = true;
                continue;
            }
            // Two descriptions selected in the same folder lead to one deletion of that folder.
            if (folders.contains(folder))
                continue;
            folders << folder;
            // The files must be listed before the deletion; afterwards the folder can no longer
            // tell which library entries belonged to it.
            folderFiles << FileUtils::getFiles(folder, true);
        }
        if (!folders.isEmpty()) {
            if (FileUtils::deleteFiles(folders)) {
                // An entry leaves the library only if its file is really gone and the library
                // knows it, so other files in the pack are passed over.
                for (const QStringList& files : folderFiles)
                    for (const QString& file : files)
                        if (!QFileInfo::exists(file) && db->m_allTracksContainsKey(file))
                            db->RemoveTrack(db->m_allTracksValue(file));
            } else {
                failed = true;
            }
        }
        // The pack view is refilled on success and on failure alike, and one message covers all
        // failures.
        m_table->UpdateView(QString(), CAT_SAMPLE_PACKS, 0);
        if (failed)
            sendPanelError(tr("Error deleting file"));
        return;
    }

    if (!FileUtils::deleteFiles(paths))
        return;
    QList<TrackPtr> list = db->getChannelTracks(0);
    for (const TrackPtr& track : tracks) {
        const QString path = track->getTag(ColAbsolutePath);
        // The disk decides, not the return value alone: a track whose file is still there keeps
        // its library entry and its place in the list.
        if (QFileInfo::exists(path))
            continue;
        rows.remove(path);
        list.removeOne(track);
        db->RemoveTrack(track);
    }
    // Files still on disk stay listed and are deselected, so a playlist removal that
    // follows leaves them in the playlist.
    // By path: the library's updates may have refilled the rows since they were collected.
    for (const QModelIndex& index : m_table->GetSelectedIndexes())
        if (rows.contains(index.data(kPathRole).toString()))
            m_table->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    // RemoveItem works from the table's selection, so the deselection above has to come first.
    if (isPlaylistCategory(category)) {
        m_table->RemoveItem();
        db->UpdateCurrentPlaylist();
        m_table->UpdateData(false);
    } else {
        showChannelList(list);
    }
}

void browser_view::RelocateTrack()
{
    // Built on first use and kept. The connections sit inside this block because repeating them on
    // each call would run the slots several times per signal.
    if (!m_relocateWidget) {
        m_relocateWidget = new RelocateWidget();
        m_relocateWidget->setStyleSheet(themedSheet(QStringLiteral("background-color: #000000;")));
        connect(m_relocateWidget, &RelocateWidget::back, this, &browser_view::CloseCheckLibPanel);
        connect(this, &browser_view::vsyncUpdate, m_relocateWidget, &RelocateWidget::update);
        m_stacked->addWidget(m_relocateWidget);
    }
    // The page is shown before the checks, so each early return below has to call
    // CloseCheckLibPanel.
    m_stacked->setCurrentWidget(m_relocateWidget);
    const QList<TrackPtr> tracks = selectedTracks();
    // One missing file is enough to go on; the whole selection is then passed to relocate,
    // including tracks whose files exist.
    const bool missing = std::any_of(tracks.cbegin(), tracks.cend(), [](const TrackPtr& track) {
        return track && !QFileInfo::exists(dj::toUniversalSeparators(track->getTag(ColAbsolutePath)));
    });
    if (!missing) {
        sendBrowserError(tr("No missing track to relocate. Relocating aborted."), true);
        CloseCheckLibPanel();
        return;
    }
    const QString folder = BrowserPrompts::instance().chooseFolder(QString(), FileUtils::getMusicDir());
    if (folder.isEmpty()) {
        CloseCheckLibPanel();
        return;
    }
    m_relocateWidget->relocate(folder, tracks);
}

void browser_view::MoveToFile()
{
    moveOrCopyFiles(true);
}

void browser_view::CopyToFile()
{
    moveOrCopyFiles(false);
}

void browser_view::moveOrCopyFiles(bool move)
{
    const QModelIndexList selected = m_table->selectionModel()->selectedRows(0);
    QList<TrackPtr> tracks;
    // With no row or a single row selected, the current track is used instead of the selection.
    if (selected.size() < 2) {
        if (const TrackPtr track = currentTrack())
            tracks << track;
    } else {
        for (const QModelIndex& index : selected)
            if (const TrackPtr track = index.data(kTrackRole).value<TrackPtr>())
                tracks << track;
    }
    if (tracks.isEmpty())
        return;
    const QString caption = move ? QStringLiteral("Move to") : tr("Copy to");
    const QString start = QFileInfo(tracks.first()->getTag(ColAbsolutePath)).absolutePath();
    const QString chosen = BrowserPrompts::instance().chooseFolder(caption, start);
    if (chosen.isEmpty())
        return;
    // One separator between folder and name, whatever the chosen folder ends with.
    QString folder = toUniversalSeparators(chosen);
    // "/music/sets//" becomes "/music/sets"; the size check keeps a plain "/" from being cut to
    // nothing.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);

    auto* db = FPlaylistDatabase::getInstance();
    // Only a move changes the channel's list, so a copy does not fetch it.
    QList<TrackPtr> list = move ? db->getChannelTracks(0) : QList<TrackPtr>();
    QStringList failed;
    bool listChanged = false;
    // File by file, so the library follows every file that did move or copy even when
    // another one could not (an existing different file at the target is never replaced).
    for (const TrackPtr& track : tracks) {
        const QString source = track->getTag(ColAbsolutePath);
        const QString target = toUniversalSeparators(folder + QLatin1Char('/') + QFileInfo(source).fileName());
        const bool done = move ? FileUtils::moveFile(source, target) : FileUtils::copyFile(source, target);
        // A failed file is noted by name and skipped, leaving its track and library entry
        // untouched.
        if (!done) {
            failed << QFileInfo(source).fileName();
            continue;
        }
        if (move) {
            // The track gets its new file name before the library is told of the move. The source
            // path was read earlier, while the tag still held the old place.
            track->setFilename(QFileInfo(target));
            list.removeOne(track);
            listChanged = true;
            db->MovedTrack(track, target);
        } else if (target != source) {
            // Copying into the file's own folder gives a target equal to the source, which adds no
            // new library entry.
            db->AppendTrack(target);
        }
    }
    if (move) {
        // The selection is dropped even if no file moved; the list is stored again only when at
        // least one track left it.
        m_table->clearSelection();
        if (listChanged)
            showChannelList(list);
        else
            m_table->UpdateData(false);
    }
    if (!failed.isEmpty())
        sendPanelError((move ? tr("Could not move %1") : tr("Could not copy %1")).arg(failed.join(QStringLiteral(", "))));
}

void browser_view::OpenInExplorer()
{
    const TrackPtr track = currentTrack();
    if (!track) {
        sendPanelError(tr("File not found"));
        return;
    }
    const QString path = track->getTag(ColAbsolutePath);
    // The path is tested first, so the file manager is not asked to reveal a missing file.
    if (!QFileInfo::exists(path)) {
        sendPanelError(tr("File %1 does not exist. Please relocate.").arg(path));
        return;
    }
    BrowserPrompts::instance().reveal(path);
}

} // namespace dj::view
