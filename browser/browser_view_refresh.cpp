// The browser panel keeps its table in step with the library: refreshes, tag reloads,
// played marks, download progress rows and the category strip's choice.
#include "browser/browser_view.h"

#include "browser/ExplorerTreeView.h"
#include "browser/CategoryItem.h"
#include "browser/TrackListView.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/import/ITunesImporter.h"

#include <QThreadPool>

namespace dj::view {

using namespace dj::dbase;

void browser_view::UpdateTrackList(QString, bool tagsRead)
{
    // A run of tag reading ended: the records it made are in the library now, and All Songs,
    // when it shows, lists them (an import's files join the library only as they are read).
    if (tagsRead && m_search->text().isEmpty()
        && FPlaylistDatabase::getInstance()->getCurrentListName() == QLatin1String("All Songs"))
        m_table->refreshView(true);
    m_table->UpdateData(tagsRead);
    if (!tagsRead || FPlaylistDatabase::getInstance()->getChannelTracks(0).isEmpty())
        return;
    m_table->model()->updateTotalSeconds();
    control_value value(CONTROL_AUTO);
    value.text = m_table->model()->GetTotalTimeString();
    emit do_action(UIActionEnum::browser_displayTracks_number_duration, m_channel, value);
}

void browser_view::ReloadTags()
{
    TrackList tracks;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows(0))
        if (const TrackPtr track = index.data(kTrackRole).value<TrackPtr>())
            tracks << track;
    if (!tracks.isEmpty())
        FPlaylistDatabase::getInstance()->updateAllTracks(tracks, true);
}

void browser_view::ReloadPlaylistTags()
{
    TrackList tracks;
    auto* model = m_table->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (const TrackPtr track = model->index(row, 0).data(kTrackRole).value<TrackPtr>())
            tracks << track;
    if (!tracks.isEmpty())
        FPlaylistDatabase::getInstance()->updateAllTracks(tracks, true);
}

void browser_view::ClearPlayedTracks()
{
    // Clearing every mark of a large library takes a while; the library signals the
    // table's refresh when it is done.
    QThreadPool::globalInstance()->start([] { FPlaylistDatabase::getInstance()->ClearPlayedTracks(); });
}

void browser_view::ReceiveCategoryChanged(int category)
{
    if (!m_noFocus)
        FocusChanged(BROWSER_FOCUS_CATEGORIES);
    m_lastCategory = category;
    if (category != CAT_SOUNDCLOUD && m_signInBar->isVisible())
        m_signInBar->hide();
    // The header's button makes a playlist: it is there only over the playlists.
    if (m_headerItem) {
        m_headerItem->showButton(category == CAT_PLAYLISTS);
        m_headerItem->setText(CategoryItem::getStringForCategory(CATEGORY(category)).toUpper());
    }
    m_tree->setAcceptDrops(category == CAT_FAVORITES || category == CAT_PLAYLISTS);
    if (category == CAT_PLAYLISTS)
        m_tree->RefreshPlaylists(QString());
    resizeCrossfader(width());
    if (category == CAT_BEATPORT) {
        // The store's lists need a signed-in account; without the service its node says so.
        const std::shared_ptr<BeatportService> beatport = LibraryServices::beatportService();
        if (beatport && !beatport->isConnected())
            sendPanelError(tr("Log in your web browser. You may hide streaming services in the browser settings."));
    }
    if (category >= CAT_SOUNDCLOUD && category <= CAT_SC_STREAM_TRACKS) {
        // Without the service set up its lists stay empty: the node says why.
        const std::shared_ptr<SoundCloudService> soundCloud = LibraryServices::soundCloudService();
        if (const QString reason = soundCloud ? soundCloud->notSetUpReason() : QString(); !reason.isEmpty())
            sendPanelError(reason);
    }
    if (category == CAT_ITUNES) {
        // The music folder's library is read at the start, before the window can tell what it
        // skipped: its node says it. A folder without a library is not worth a word.
        const ITunesImporter* importer = FPlaylistDatabase::getInstance()->getITunesImporter();
        if (const QStringList notices = importer && !importer->getPath().isEmpty() ? importer->lastNotices() : QStringList();
            !notices.isEmpty())
            sendPanelError(notices.join(QStringLiteral("; ")));
    }
    updateAssistantMode();
    m_table->model()->setIsOnItunes(category == CAT_ITUNES);
    m_tree->clearSelection();
    m_tree->setCurrentIndex(QModelIndex());
}

void browser_view::receive_beatport_download_progress(int trackId, float progress)
{
    m_table->updateProgress(QStringLiteral("BEATPORT://%1").arg(trackId), progress * 100.0f, PROGRESS_STYLE_DOWNLOAD);
}

void browser_view::analyzeTidal()
{
    m_analysisQueue.clear();
    m_analysisPosition = 0;
    QStringList paths;
    for (const QModelIndex& index : m_table->GetVisibleIndexes()) {
        const QString path = index.data(kPathRole).toString();
        if (path.startsWith(QLatin1String("TIDAL://")))
            paths << path;
    }
    if (paths.isEmpty())
        return;
    FPlaylistDatabase::getInstance()->setBatch(paths);
    for (const QString& path : std::as_const(paths))
        emit getTidalMedia(path, 4, true);
}

void browser_view::rbUpdated(QList<TrackPtr> tracks)
{
    m_table->UpdateView(QString(), CATEGORY(178), QVariant::fromValue(tracks));
}

void browser_view::seratocrateUpdated(QList<TrackPtr> tracks)
{
    m_table->UpdateView(QString(), CATEGORY(182), QVariant::fromValue(tracks));
}

} // namespace dj::view
