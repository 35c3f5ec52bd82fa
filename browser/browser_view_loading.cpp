// The browser panel's track loading: rows to decks, pre-listen, automatic cues, the table
// refill for a tree node, the debounced search, and the engine's reports that drive them.
#include "browser/browser_view.h"
#include "browser/MappingEditor.h"
#include "browser/AssistantTool.h"
#include "browser/SongInfoTool.h"

#include "browser/ExplorerTreeView.h"
#include "browser/TrackListView.h"
#include "core/AudioRecords.h"
#include "core/ConstantsTables.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/models/BrowserModel.h"
#include "dbase/models/TrackHeaderView.h"
#include "view/widgets/SvgButton.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>

namespace dj::view {

using namespace dj::dbase;

// Turns table rows, buttons and incoming actions into load, pre-listen, search and side panel
// changes, and reports the results through do_action and send_error. Actions sent through
// emitAction are handed to the learn code while learn mode 1 is on and then are not emitted; code
// that emits do_action directly skips that rule. A tree node refills the table through
// UpdateTracksTables, which also drops any waiting search. The side panel holds one of three tools
// at a time, and opening one releases the buttons of the others.
void browser_view::emitAction(UIActionEnum action, int channel, const control_value& value)
{
    if (global_settings.isLearnMode(1)) {
        global_settings.learn_control(action, channel, value);
        return;
    }
    emit do_action(action, channel, value);
}

// learnRule picks the route: true goes through emitAction, so learn mode takes the message instead
// of the listeners; false emits it in learn mode too.
void browser_view::sendBrowserError(const QString& text, bool learnRule)
{
    control_value value(CONTROL_AUTO);
    value.text = text;
    if (learnRule)
        emitAction(UIActionEnum::browser_error, 0, value);
    else
        emit do_action(UIActionEnum::browser_error, 0, value);
}

void browser_view::sendPanelError(const QString& text)
{
    const UIDJError error(DJERROR_NOTICE, text, 95, m_channel);
    emit send_error(DJERROR_NOTICE, m_channel, QVariant::fromValue(error));
}

void browser_view::LoadFile(const QModelIndex& index)
{
    // loadNext and loadPrevious rely on this check: stepping past the first or last row gives an
    // invalid index, and the load ends here without a message.
    if (!index.isValid() || !index.model())
        return;
    const QString path = index.data(kPathRole).toString();
    // Online tracks have no file to look for, so only the other paths are tested on disk.
    if (!isTrackOnline(path) && (path.isEmpty() || !QFile::exists(path))) {
        sendBrowserError(tr("File %1 does not exist. Please relocate.").arg(path), true);
        return;
    }
    // The lock refuses a load only when all decks play; a single stopped deck lets it through,
    // whichever deck this panel serves.
    const bool allPlaying = std::all_of(m_deckPlaying.begin(), m_deckPlaying.end(), [](bool on) { return on; });
    if (allPlaying && global_settings.deck.get().lockPlayingDeck) {
        sendPanelError(tr("All decks are playing. Stop one deck to load a new Track!"));
        return;
    }
    control_value value(CONTROL_AUTO);
    value.text = path;
    // Names the sending panel; the loads from the prep playlist and from suggestions do not set
    // this.
    value.extra = m_panelId;
    emitAction(UIActionEnum::load, m_channel, value);
}

QModelIndex browser_view::getPrepareFileIndex() const
{
    // Compares by path, so the first visible row wins if a track is listed twice. The result is
    // invalid when the deck's track is filtered out or not in this list.
    for (const QModelIndex& index : m_table->GetVisibleIndexes())
        if (index.data(kPathRole).toString() == m_deck1Path)
            return index;
    return {};
}

void browser_view::loadNext()
{
    // Steps from the row of the track in m_deck1Path, not from the selection. On the last row, row
    // + 1 has no sibling and LoadFile returns at once.
    const QModelIndex index = getPrepareFileIndex();
    if (index.isValid())
        LoadFile(index.sibling(index.row() + 1, index.column()));
}

void browser_view::loadPrevious()
{
    const QModelIndex index = getPrepareFileIndex();
    // On row 0 the sibling would be row -1, which is invalid, so nothing is loaded.
    if (index.isValid())
        LoadFile(index.sibling(index.row() - 1, index.column()));
}

void browser_view::loadPrepPlaylistSong(QString path)
{
    if (path.isEmpty())
        return;
    // Emitted directly, without LoadFile's checks for the file and for playing decks and without
    // the learn mode detour.
    control_value value(CONTROL_AUTO);
    value.text = path;
    emit do_action(UIActionEnum::load, m_channel, value);
}

void browser_view::PreListenTrack()
{
    const TrackPtr track = currentTrack();
    if (!track)
        return;
    control_value value(CONTROL_AUTO);
    value.text = track->getTag(ColAbsolutePath);
    if (value.text.isEmpty())
        return;
    emitAction(UIActionEnum::file_prelisten, m_channel, value);
}

QModelIndexList browser_view::chosenVisibleRows() const
{
    const QModelIndexList visible = m_table->GetVisibleIndexes();
    QModelIndexList rows = m_table->GetSelectedIndexes();
    // No selection means all visible rows. A selection whose rows are all hidden gives an empty
    // list instead, not this fallback.
    if (rows.isEmpty())
        return visible;
    // Matching goes by row number: with rows 2, 4 and 7 selected and 4 filtered out, rows 2 and 7
    // are returned.
    QSet<int> shown;
    for (const QModelIndex& index : visible)
        shown.insert(index.row());
    QModelIndexList out;
    for (const QModelIndex& index : rows)
        if (shown.contains(index.row()))
            out << index;
    return out;
}

void browser_view::AutoCueTrack()
{
    // The rows are collected once before the loop, and each path then goes through the overload
    // below with its own checks and messages.
    for (const QModelIndex& index : chosenVisibleRows())
        AutoCueTrack(index.data(kPathRole).toString(), true);
}

void browser_view::AutoCueTrack(QString path, bool announce)
{
    trackUsageEvent(dj::TrackingEvents::auto_hotcue, 0, 0, QString(), QString());
    reportUsageEvent(dj::TrackingEvents::auto_hotcue, QStringLiteral("auto_hotcue"));
    // Streaming paths are exempt from the disk test, as they name no local file.
    if (!QFile::exists(path) && !FPlaylistDatabase::isStreamingPath(path)) {
        sendBrowserError(tr("File %1 does not exist. Please relocate.").arg(path), false);
        return;
    }
    auto* db = FPlaylistDatabase::getInstance();
    // A non-zero result ends the work here; only zero leads on to the analysis request.
    if (db->AutoCueTrack(path, announce) != 0)
        return;
    sendBrowserError(tr("No CUE found. We start the analyze."), false);
    db->GetMediaInfo(path, true, -1, ANALYZE_PRIORITY_HIGH, allAnalysisKinds());
    // The path is kept once, so asking again for the same track while it waits adds no second
    // entry.
    if (!m_autoCueWaiting.contains(path))
        m_autoCueWaiting << path;
}

void browser_view::UpdateTracksTables(QString path, int category, QVariant value)
{
    // Clear first, stop second: a search still waiting was typed for the previous node, and a
    // timer started by clearing the box is cancelled too.
    m_search->setText(QString());
    m_searchTimer.stop();
    // The refilled table starts without a sort arrow left over from the previous list.
    if (m_table->horizontalHeader()->isSortIndicatorShown())
        m_table->horizontalHeader()->setSortIndicatorShown(false);
    if (m_automixButton)
        m_automixButton->hide();
    m_table->UpdateView(path, CATEGORY(category), value);
    // Unlike emitAction, learn mode does not replace the work here: the table is refilled first
    // and the action is recorded in addition.
    if (global_settings.isLearnMode(1)) {
        control_value learn(CONTROL_AUTO, category);
        learn.text = path;
        learn.extra = value;
        global_settings.learn_control(UIActionEnum::update_all_tracks_tables, m_channel, learn);
    }
    control_value summary(CONTROL_AUTO);
    // Read after UpdateView, so that the total is asked of the refilled model.
    summary.text = m_table->model()->GetTotalTimeString();
    emit do_action(UIActionEnum::browser_displayTracks_number_duration, m_channel, summary);
}

QList<QAction*> browser_view::searchActions() const
{
    return m_searchGroup ? m_searchGroup->actions() : QList<QAction*>();
}

// Bit k stands for the action at position k, so the order of the group matters: with actions 0 and
// 2 checked the mask is 1 + 4 = 5.
int browser_view::searchMask()
{
    const QList<QAction*> actions = searchActions();
    int mask = 0;
    for (int k = 0; k < actions.size(); ++k)
        if (actions[k]->isChecked())
            mask |= 1 << k;
    // At least one option stays on: if none is checked, the first is switched on, which also
    // changes the menu. Without any actions the mask is 0.
    if (mask == 0 && !actions.isEmpty()) {
        actions.first()->setChecked(true);
        mask = 1;
    }
    return mask;
}

void browser_view::SearchTrack()
{
    m_table->SearchTrack(m_search->text(), searchMask());
}

void browser_view::searchTextChanged(QString)
{
    // start on a running timer begins the delay anew, so the search waits for a pause in typing.
    // The text argument is not needed, because SearchTrack reads the box itself.
    m_searchTimer.start(kSearchDelayMs);
}

void browser_view::ClearSearchText()
{
    m_search->clear();
}

void browser_view::setSearchBarPlaceholder(QString text)
{
    m_search->setPlaceholderText(text);
}

void browser_view::enableSearchOptions(bool enable)
{
    m_searchOptionsButton->setEnabled(enable);
}

void browser_view::global_search_option_changed(bool on)
{
    // The choice is written to both the browser settings and the key-value store; changing one
    // alone would leave them disagreeing.
    global_settings.browser.update([&](cfg_browser& b) { b.globalSearch = on; });
    TrackListView::SetSettingsKeyValues(QStringLiteral("global-search"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool browser_view::isOnSampler() const
{
    const int category = treeCategory();
    return category == CAT_ALL_SAMPLES || category == CAT_LOOP_SAMPLES || category == CAT_SAMPLE_PACKS
        || category == CAT_SAMPLER;
}

bool browser_view::isOnBeatPort() const
{
    const int category = treeCategory();
    // A range test on the enum: it depends on the order of the values, and a category inserted
    // between these two would count as well.
    return category >= CAT_BEATPORT && category <= CAT_BEATPORT_SEARCH;
}

int browser_view::treeCategory() const
{
    const QModelIndex current = m_tree->currentIndex();
    // 0 stands for no current node, so callers can compare the result without checking the index.
    return current.isValid() ? current.data(kNodeCategoryRole).toInt() : 0;
}

TrackPtr browser_view::currentTrack() const
{
    const QModelIndex index = m_table->currentIndex();
    if (!index.isValid() || !index.model())
        return {};
    return index.data(kTrackRole).value<TrackPtr>();
}

QList<TrackPtr> browser_view::selectedTracks() const
{
    QList<TrackPtr> tracks;
    // Rows without a track are skipped, so the list can be shorter than the selection.
    for (const QModelIndex& index : m_table->GetSelectedIndexes())
        if (const TrackPtr track = index.data(kTrackRole).value<TrackPtr>())
            tracks << track;
    return tracks;
}

void browser_view::openSidePanel(QWidget* tool)
{
    // The tools can be null, hence the test. The one to be shown is left alone, so it does not
    // flicker when already open.
    for (QWidget* other : {m_assistant, m_songInfo, m_prepPlaylist})
        if (other && other != tool)
            other->hide();
    if (tool)
        tool->show();
    if (!m_sidePanel->isVisible())
        m_sidePanel->show();
    // With a splitter 1200 wide and a panel 1205 wide: 1200 - 5 - (1205 + 195) / 2 = 495.
    setRightPartWidth(m_splitter->width() - 5 - (width() + 195) / 2);
}

void browser_view::showHideSongInfo(bool show)
{
    if (!show) {
        closeSidePanel();
        return;
    }
    // The Assistant needs its own hide path, since that also resets the energy target; the prep
    // playlist only has its button released. The side panel hidden by that call is shown again by
    // openSidePanel below.
    if (m_assistantButton->isChecked()) {
        m_assistantButton->setChecked(false, false);
        ShowHideMatchSong(false);
    } else if (m_prepButton->isChecked()) {
        m_prepButton->setChecked(false, false);
    }
    if (m_songInfoTool) {
        // The first selected track is shown; with nothing selected the tool keeps the track it
        // had.
        const QList<TrackPtr> tracks = selectedTracks();
        if (!tracks.isEmpty())
            m_songInfoTool->setCurrentTrack(tracks.first());
    }
    openSidePanel(m_songInfo);
}

void browser_view::ShowHideMatchSong(bool show)
{
    emit do_action(UIActionEnum::show_assistant, 0, control_value(CONTROL_AUTO, show ? 1.0 : 0.0));
    if (show) {
        // Refresh and usage report happen only when the Assistant goes from hidden to shown, not
        // when it is already open.
        if (m_assistant && !m_assistant->isVisible()) {
            if (m_assistantTool)
                m_assistantTool->refreshList();
            reportUsageEvent(dj::TrackingEvents::IMA, QStringLiteral("IMA"));
        }
        if (m_songInfoButton->isChecked())
            m_songInfoButton->setChecked(false, false);
        else if (m_prepButton->isChecked())
            m_prepButton->setChecked(false, false);
        openSidePanel(m_assistant);
        return;
    }
    // The closing width takes the side panel into account. For a splitter of 1200, a panel of 1205
    // and a side panel of 300: 1195 - (1205 - 600 + 193) / 2 = 1195 - 399 = 796.
    setRightPartWidth(m_splitter->width() - 5 - (width() - 2 * m_sidePanel->width() + 193) / 2);
    m_sidePanel->hide();
    // Closing resets the target in the database and also sends an energy of 0, so both the library
    // and the listeners drop the Assistant's value.
    FPlaylistDatabase::getInstance()->setTargetedEnergyLevel(-1);
    emit do_action(UIActionEnum::send_energy, 0, control_value(CONTROL_AUTO, 0.0));
}

void browser_view::showHidePrepPlaylist(bool show)
{
    emit do_action(UIActionEnum::show_prep_playlist, 0, control_value(CONTROL_AUTO, show ? 1.0 : 0.0));
    if (!show) {
        closeSidePanel();
        if (m_prepButton->isChecked())
            m_prepButton->setChecked(false, false);
        return;
    }
    // The Assistant closes through its own hide path first.
    if (m_assistantButton->isChecked())
        m_assistantButton->setChecked(false, true);
    if (m_songInfoButton->isChecked())
        m_songInfoButton->setChecked(false, false);
    // The saved state is restored on the first showing only; the flag lives in the tool, so
    // reopening keeps what the user has done since.
    if (m_prepTool && !m_prepTool->getIsRestoredState()) {
        m_prepTool->restoreState();
        m_prepTool->setIsRestoredState(true);
    }
    openSidePanel(m_prepPlaylist);
}

void browser_view::loadMatchSong(QString path)
{
    loadSuggestion(path, m_channel);
}

void browser_view::loadSuggestion(const QString& path, int deck)
{
    if (path.isEmpty())
        return;
    // Unchecking the button closes the Assistant through its hide path. The hide that follows also
    // covers the case where the button was not checked.
    if (m_assistantButton->isChecked())
        m_assistantButton->setChecked(false, true);
    m_sidePanel->hide();
    control_value value(CONTROL_AUTO);
    value.text = path;
    emit do_action(UIActionEnum::load, deck, value);
}

void browser_view::closeSidePanel()
{
    setRightPartWidth(m_splitter->width() - 5 - (width() - 2 * m_sidePanel->width() + 193) / 2);
    m_sidePanel->hide();
    if (m_songInfoButton && m_songInfoButton->isChecked())
        m_songInfoButton->setChecked(false, false);
}

void browser_view::refreshSongInfo(const QString& path)
{
    // Updates the tables only if the reported path is the one on display; reports about other
    // tracks are ignored.
    if (m_songInfoTool && !path.isEmpty() && m_songInfoTool->getCurrentTrackPath() == path)
        m_songInfoTool->updateTables();
}

void browser_view::updateCoverForTrack(QString path, QSize, QVariant)
{
    refreshSongInfo(path);
}

void browser_view::resize_received(float sx, float sy)
{
    // Scales from the initial size, not the current one, so factors do not add up: from 800 wide,
    // 1.5 gives 1200 and a later 2 gives 1600. Fractions are cut off.
    setGeometry(0, 0, int(float(m_initialSize.width()) * sx), int(float(m_initialSize.height()) * sy));
}

void browser_view::setCrossfaderVisible(bool visible)
{
    m_crossfaderVisible = visible;
    m_crossfaderLeft->setVisible(visible);
    m_crossfaderMid->setVisible(visible);
    m_toolRowLayout->setAlignment(visible ? Qt::AlignCenter : Qt::AlignRight);
}

void browser_view::received_ui_action(UIActionEnum action, int channel, control_value value)
{
    switch (action) {
    case UIActionEnum::browser_updateview:
    case UIActionEnum::browser_additem:
    case UIActionEnum::browser_deleteitem:
    case UIActionEnum::browser_renameitem:
        // Other panels' edits, named by the sending panel's id; a panel ignores its own.
        if (!value.text.isEmpty() && value.text != m_panelId)
            mirrorPanelEdit(action, value);
        return;
    case UIActionEnum::double_bpm:
    case UIActionEnum::divide_bpm:
    case UIActionEnum::modify_bpm:
        // These three are taken only with a string value, whose text is passed on; edit_bpm enters
        // below without that test.
        if (value.kind != CONTROL_STRING)
            return;
        [[fallthrough]];
    case UIActionEnum::edit_bpm:
        m_table->SmartAdvise(value.text, channel);
        m_table->UpdateData(false);
        return;
    case UIActionEnum::update_all_tracks_tables:
        // Refills the table alone: the search box, its timer and the sort arrow stay as they are,
        // unlike in UpdateTracksTables.
        m_table->UpdateView(value.text, CATEGORY(int(value.number)), value.extra);
        return;
    case UIActionEnum::set_deck_mode:
        m_table->UpdateData(false);
        return;
    default:
        return;
    }
}

void browser_view::mirrorPanelEdit(UIActionEnum action, const control_value& value)
{
    // The sending panel already wrote the library; this one only shows the change. Items
    // travel by path (an index would point into the sender's own tree model).
    const QString path = value.extra.toStringList().value(0, value.extra.toString());
    // For add, delete and rename, the temporary flag tells playlists from favourite folders: set,
    // the playlists are refreshed; clear, the favourite node is edited by path.
    switch (action) {
    case UIActionEnum::browser_updateview:
        if (value.extra.toString().isEmpty() && m_repeatAction) {
            // Signals are blocked while the check mark is copied, so the mirrored change does not
            // set off the action's own handlers.
            const QSignalBlocker block(m_repeatAction);
            m_repeatAction->setChecked(value.valid);
        }
        return;
    case UIActionEnum::browser_additem:
        if (value.temporary)
            m_tree->RefreshPlaylists(path);
        else if (!path.isEmpty())
            m_tree->browserModel()->AppendFavoriteFolder(path);
        return;
    case UIActionEnum::browser_deleteitem:
        if (value.temporary)
            m_tree->RefreshPlaylists(QStringLiteral("#"));
        else if (!path.isEmpty())
            m_tree->removeFavoriteNode(path);
        return;
    case UIActionEnum::browser_renameitem:
        // A favourite rename carries a list: the first entry finds the node and the second is the
        // new name, empty if the list has only one.
        if (value.temporary)
            m_tree->RefreshPlaylists(QStringLiteral("#"));
        else if (!path.isEmpty())
            m_tree->renameFavoriteNode(path, value.extra.toStringList().value(1));
        return;
    default:
        return;
    }
}

void browser_view::received_learn_mode_update()
{
    // Starts from the parent where there is one, so widgets beside this panel are repainted too.
    QWidget* top = parentWidget() ? parentWidget() : this;
    for (QWidget* widget : top->findChildren<QWidget*>())
        widget->update();
}

void browser_view::received_mapping_mode_changed(dj::MappingData* data)
{
    // The editor is created and connected once; later calls go straight to startMapping with the
    // new data. A maker that returns null leaves the member empty, so the next call tries again.
    if (!m_mappingEditor) {
        if (!MappingEditor::maker())
            return; // no editor in this build: mapping mode shows nothing here
        m_mappingEditor = MappingEditor::maker()(this);
        if (!m_mappingEditor)
            return;
        connect(m_mappingEditor, &MappingEditor::learnUpdate, this, &browser_view::received_learn_mode_update);
        connect(m_mappingEditor, &MappingEditor::mappingUpdate, this, &browser_view::received_mapping_mode_update);
        connect(m_mappingEditor, &MappingEditor::mappingFinished, this, &browser_view::received_mapping_mode_finished);
    }
    m_mappingEditor->startMapping(data);
}

void browser_view::received_mapping_mode_update()
{
    // Passed on through the shared settings object, so listeners need no link to this panel or its
    // editor.
    emit global_settings.mapping_mode_update();
}

void browser_view::received_mapping_mode_finished(bool complete)
{
    // Only an editor this panel opened ends mapping mode.
    if (!m_mappingEditor)
        return;
    // Learn mode is switched off before the repaint is requested and the end is announced, so
    // widgets and listeners that read it find it already cleared.
    global_settings.learnMode.store(0);
    received_learn_mode_update();
    emit global_settings.mapping_mode_finished(complete);
}

} // namespace dj::view
