// The browser panel's reactions to the engine: decks opening and playing tracks, analysis
// progress, played marks, and the controller's browsing through tree and table.
#include "browser/browser_view.h"

#include "browser/AssistantTool.h"
#include "browser/ExplorerTreeView.h"
#include "browser/TrackListView.h"
#include "core/AudioRecords.h"
#include "core/ValueHelpers.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/models/BrowserModel.h"
#include "view/widgets/SvgButton.h"

#include <QAction>
#include <QItemSelectionModel>

#include <cmath>

namespace dj::view {

using namespace dj::dbase;

namespace {

// The steps of a browse report: the engine relays the action's value as it came (an
// encoder's or arrow key's increment or decrement, or a set number); plain numbers are steps.
int browseSteps(const QVariant& value)
{
    if (value.typeId() != qMetaTypeId<dj::control_value>())
        return value.toInt();
    const dj::control_value v = value.value<dj::control_value>();
    // The kind alone gives the direction and the sign of the number is dropped: a decrement of 2
    // and one of -2 both give -2. Only a set number keeps its own sign.
    if (v.kind == dj::CONTROL_DECREMENT)
        return -wholeNumber(std::abs(v.number));
    if (v.kind == dj::CONTROL_INCREMENT)
        return wholeNumber(std::abs(v.number));
    return wholeNumber(v.number);
}

// A state not listed here clears the deck's entry in m_deckPlaying, so a new playing state has to
// be added to this test.
bool isPlayingState(int state)
{
    return state == AUDIO_PLAY_STATE_PLAYING || state == AUDIO_PLAY_STATE_PLAYING_HELD || state == 4 || state == 5;
}

// Lists the properties that steer browsing. A panel whose m_channel is not 0 ignores them, so one
// turn of a controller does not move several panels. A new browsing property must be added here as
// well as to the switch.
bool isBrowsingProperty(AUDIOEnum property)
{
    switch (property) {
    case AUDIO_PROPERTY_71:
    case AUDIO_PROPERTY_72:
    case AUDIO_PROPERTY_73:
    case AUDIO_PROPERTY_108:
    case AUDIO_PROPERTY_109:
    case AUDIO_PROPERTY_110:
    case AUDIO_PROPERTY_116:
        return true;
    default:
        return false;
    }
}

} // namespace

// Entry point for the engine's reports. Most cases hand over to one method and then reach the
// repeat update at the end; those that return early skip it.
void browser_view::received_audio_property_changed(AUDIOEnum property, int deck, QVariant value)
{
    if (isBrowsingProperty(property) && m_channel != 0)
        return;
    // Decks count from 1 in the reports but from 0 in m_deckPlaying and in the Assistant, hence
    // the deck - 1 below. Without this check, deck 0 would turn into a huge index after the cast
    // to size_t.
    const bool validDeck = deck >= 1 && deck <= 4;
    switch (property) {
    case AUDIO_PROPERTY_8:
        if (deck > 999)
            return;
        trackOpened(value.toString(), deck);
        break;
    case AUDIO_MASTER_DECK:
        // The Assistant is told only about a real change, so repeated reports of the same master
        // deck cost nothing.
        if (m_assistantTool && m_assistantTool->getMasterDeck() != deck - 1)
            m_assistantTool->setMasterDeck(deck - 1);
        break;
    case AUDIO_PLAY_STATE:
        if (validDeck)
            m_deckPlaying[size_t(deck - 1)] = isPlayingState(value.toInt());
        break;
    case AUDIO_DECK_CLOSED:
        if (validDeck)
            m_deckPlaying[size_t(deck - 1)] = false;
        break;
    case AUDIO_BPM_RESULTS:
        if (value.canConvert<AUDIOBPMResults>())
            m_table->SmartAdvise(value.value<AUDIOBPMResults>().path, deck);
        break;
    case AUDIO_ANALYZE_MESSAGE: {
        // A value of another type gives an empty message, and the empty path then keeps the
        // progress update from running.
        const AudioAnalyzeData message = value.canConvert<AudioAnalyzeData>() ? value.value<AudioAnalyzeData>() : AudioAnalyzeData();
        const bool finished = message.kind == 2;
        if (!message.path.isEmpty())
            m_table->updateProgress(message.path, finished ? 100.0f : message.progress, PROGRESS_STYLE_NONE);
        if (finished && m_assistantTool)
            m_assistantTool->analyzeDone(message.path);
        if (finished)
            refreshSongInfo(message.path);
        // The finished analysis of a track that waits for its automatic cues.
        if (finished && m_autoCueWaiting.removeAll(message.path) > 0)
            AutoCueTrack(message.path, false);
        break;
    }
    case AUDIO_PROPERTY_84: {
        const QString path = value.toString();
        if (!path.isEmpty()) {
            // The mark is stored first and the table updated after it, so the redraw can show the
            // new state.
            FPlaylistDatabase::getInstance()->UpdatePlayedTrack(path, true);
            m_table->UpdateData(false);
        }
        break;
    }
    case AUDIO_PROPERTY_71:
        browseUpDown(browseSteps(value));
        break;
    case AUDIO_PROPERTY_72:
        foldersOrFiles(value.toInt());
        break;
    case AUDIO_PROPERTY_73:
        loadSelectedOnDeck(deck);
        break;
    case AUDIO_PROPERTY_108:
        if (!loadOrExpand(deck))
            return;
        break;
    case AUDIO_PROPERTY_109:
        if (!toggleFoldersOrFiles())
            return;
        break;
    case AUDIO_PROPERTY_110:
        mainFolders();
        break;
    case AUDIO_PROPERTY_116:
        PreListenTrack();
        break;
    case AUDIO_PROPERTY_56:
        automixStateChanged(value.toInt() != 0);
        break;
    case AUDIO_PROPERTY_125:
        // Reports 125 and 126 pick the row in the same way. 125 mixes it on the panel's m_channel,
        // while 126 only loads it, on the reported deck.
        MixSong(m_table->GetSongToMixIndex(deck, true), m_channel, true);
        break;
    case AUDIO_PROPERTY_126:
        MixSong(m_table->GetSongToMixIndex(deck, true), deck, false);
        break;
    case AUDIO_PROPERTY_149:
        energyTargetChanged(value.toInt());
        break;
    case AUDIO_PROPERTY_118:
        if (treeCategory() == CAT_MIX_RECORDINGS)
            m_table->model()->filterRecordings();
        break;
    default:
        break;
    }
    // Copies the state of the repeat entry to the database after each report that gets this far,
    // including reports the switch does not know.
    if (m_repeatAction)
        FPlaylistDatabase::getInstance()->SetAutomixRepeat(m_repeatAction->isChecked());
}

void browser_view::trackOpened(const QString& path, int deck)
{
    if (path.isEmpty())
        return;
    // Only the path of deck 1 is kept.
    if (deck == 1)
        m_deck1Path = path;
    // A newly opened track counts as stopped until an AUDIO_PLAY_STATE report says otherwise; the
    // flag of the previous track must not carry over.
    if (deck >= 1 && deck <= 4)
        m_deckPlaying[size_t(deck - 1)] = false;
    auto* db = FPlaylistDatabase::getInstance();
    // A path outside the library gives a null pointer and is handled like a known track whose tags
    // have not been read: both go to ProcessTracks. A track with its tags read is not processed
    // again.
    const TrackPtr known = db->m_allTracksContains(path) ? db->m_allTracksValue(path) : TrackPtr();
    if (!known || !known->m_tagsRead)
        db->ProcessTracks({path}, false);
    m_table->SmartAdvise(path, deck);
    if (m_assistantTool)
        m_assistantTool->setLoadedTrack(path, deck - 1);
    m_table->UpdateData(false);
}

void browser_view::loadSelectedOnDeck(int deck)
{
    const QModelIndexList selected = m_table->GetSelectedIndexes();
    if (selected.isEmpty())
        return;
    const QModelIndex index = selected.first();
    if (index.row() < 0 || index.row() >= m_table->model()->rowCount())
        return;
    const int channel = m_channel;
    // LoadFile gets no deck, so the target is passed through m_channel for the length of this
    // call. The old value must come back on each way out: with 2 left in it,
    // received_audio_property_changed would ignore all later browsing reports. Do not add a return
    // between the two assignments.
    m_channel = deck;
    LoadFile(index);
    m_channel = channel;
}

// Moves the focus to the table and selects a row there: the last one used if it still fits, else
// the first. The focus moves even when no row can be selected.
void browser_view::enterTable(bool onlyWithVisibleRows)
{
    FocusChanged(BROWSER_FOCUS_TRACKS);
    if (onlyWithVisibleRows && m_table->GetVisibleIndexes().isEmpty())
        return;
    auto* model = m_table->model();
    QModelIndex index = m_lastTableIndex.isValid() ? QModelIndex(m_lastTableIndex)
                                                   : (model->rowCount() > 0 ? model->index(0, 0) : QModelIndex());
    // The list may have become shorter since the row was remembered: row 12 in a list of 5 falls
    // back to row 0, in the same column.
    if (index.isValid() && (index.row() < 0 || index.row() >= model->rowCount()))
        index = model->index(0, index.column());
    if (!index.isValid())
        return;
    m_table->setCurrentIndex(index);
    m_table->selectRow(index.row());
    TracklistItemSelected(index);
}

// An open Assistant takes the movement first, then the tree or the table, whichever has the focus.
// In the Assistant only the sign counts: -3 moves up once.
void browser_view::browseUpDown(int steps)
{
    if (m_assistantTool && m_assistantTool->isVisible()) {
        if (steps < 0)
            m_assistantTool->navigateUp();
        else
            m_assistantTool->navigateDown();
        return;
    }
    // The category strip has its own browsing once it is part of the panel.
    if (m_noFocus)
        return;
    if (m_treeFocused)
        browseTreeUpDown(steps);
    else
        browseTableUpDown(steps);
}

// With a selection, moves it by the given steps and stops at the ends of the list. Without one,
// enters the list from the edge that the movement comes from. The current row is reported at the
// end even if it did not change.
void browser_view::browseTableUpDown(int steps)
{
    auto* model = m_table->model();
    const int rows = model->rowCount();
    if (rows == 0)
        return;
    const QModelIndexList selected = m_table->GetSelectedIndexes();
    if (!selected.isEmpty()) {
        const QModelIndexList visible = m_table->GetVisibleIndexes();
        const QModelIndex first = selected.first();
        const bool firstVisible = !m_table->isRowHidden(first.row());
        // Movement starts from the first selected row, or from the first visible row if a filter
        // has hidden the selected one. If the selected row is not among the visible indexes, the
        // step lands on start itself rather than beyond it.
        const QModelIndex start = firstVisible || visible.isEmpty() ? first : visible.first();
        const int r = start.row();
        QModelIndex target;
        if (steps < 0 && r > 0) {
            // The clamp keeps the row within the list. From row 2, steps of -5 become -2 and row 1
            // is passed on, one short of the aim; GetTargetIndex picks the final row from there.
            const int s = std::max(steps, -r);
            target = visible.contains(first) ? m_table->GetTargetIndex(r + s + 1, true) : start;
        } else if (steps > 0 && r < rows - 1) {
            // The same clamp downwards: with 10 rows and start row 8, steps of 5 become 2 and row
            // 9 is passed on, the last one.
            const int s = std::min(steps, rows - r);
            target = visible.contains(first) ? m_table->GetTargetIndex(r + s - 1, false) : start;
        }
        // At either end no target was set, and the selection stays where it is.
        if (target.isValid()) {
            m_table->setCurrentIndex(target);
            m_lastTableIndex = target;
            m_table->selectRow(target.row());
        }
    } else {
        int f = 0;
        if (steps > 0) {
            // rowAt gives -1 where there is no row, which becomes row 0. Going down starts at the
            // top row on screen, going up at the bottom one, or at the last row when the list does
            // not fill the view.
            f = std::max(0, m_table->rowAt(0));
        } else if (steps < 0) {
            const int bottom = m_table->rowAt(m_table->viewport()->height() - 1);
            f = bottom >= 0 ? bottom : rows - 1;
        }
        m_table->selectRow(f);
        const QModelIndexList now = m_table->GetSelectedIndexes();
        if (!now.isEmpty())
            m_table->setCurrentIndex(now.first());
    }
    TracklistItemSelected(m_table->currentIndex());
}

// Walks the tree as it is shown, so expanded folders are entered and left on the way. The order of
// the tests matters: expanded folders come before the plain move to a sibling, which would
// otherwise jump over their children.
void browser_view::browseTreeUpDown(int steps)
{
    const QModelIndex c = m_tree->currentIndex();
    if (!c.isValid() || steps == 0)
        return;
    QAbstractItemModel* model = m_tree->model();
    const QModelIndex p = c.parent();
    const int t = c.row() + steps;
    const QModelIndex sibling = t >= 0 && t < model->rowCount(p) ? model->index(t, 0, p) : QModelIndex();
    // Going up onto an expanded folder means entering it from below, so the last child is taken
    // and not the folder itself.
    if (sibling.isValid() && m_tree->isExpanded(sibling) && steps < 0) {
        const int last = model->rowCount(sibling) - 1;
        if (last >= 0)
            m_tree->setCurrentIndex(model->index(last, 0, sibling));
        return;
    }
    // Going down from an expanded folder leads to its first child, whatever the number of steps.
    if (m_tree->isExpanded(c) && steps > 0) {
        if (model->rowCount(c) > 0)
            m_tree->setCurrentIndex(model->index(0, 0, c));
        return;
    }
    if (sibling.isValid()) {
        m_tree->setCurrentIndex(sibling);
        return;
    }
    // The move leaves the children of p: to p itself going up, to p's next sibling going down.
    if (!p.isValid())
        return;
    // From the first child the row above is the parent itself, not the parent's previous sibling.
    if (c.row() == 0 && steps < 0) {
        m_tree->setCurrentIndex(p);
        return;
    }
    // For a top-level p this index is invalid, which the model reads as the root, so the row
    // counts below work there too.
    const QModelIndex grand = p.parent();
    const int next = p.row() + (steps > 0 ? 1 : -1);
    if (steps > 0 && next < model->rowCount(grand)) {
        int row = next;
        // Hidden rows are passed over: if p is row 1, row 2 is hidden and row 3 is shown, row 3
        // becomes current. If only hidden rows follow, the current row stays.
        while (row < model->rowCount(grand) && m_tree->isRowHidden(row, grand))
            ++row;
        if (row < model->rowCount(grand))
            m_tree->setCurrentIndex(model->index(row, 0, grand));
    }
}

void browser_view::toggleExpansion(const QModelIndex& index)
{
    if (!index.isValid() || m_tree->model()->rowCount(index) == 0)
        return;
    m_tree->setExpanded(index, !m_tree->isExpanded(index));
}

// 1 goes to the table, 0 to the tree; other values are ignored. For 0, the current folder is also
// opened or closed in the same call, even when the focus has only just arrived.
void browser_view::foldersOrFiles(int value)
{
    if (value == 1) {
        enterTable(true);
        return;
    }
    if (value != 0)
        return;
    if (!m_treeFocused) {
        FocusChanged(BROWSER_FOCUS_TREE);
        // Clearing the selection matters for loadOrExpand, which enters the table from the tree
        // only when nothing is selected there.
        m_table->clearSelection();
    }
    toggleExpansion(m_tree->currentIndex());
}

// One button, with its meaning set by the focus: load the Assistant's suggestion, move to the
// tree, open or close a folder, enter the track list, or load the selected track.
bool browser_view::loadOrExpand(int deck)
{
    if (m_assistantTool && m_assistantTool->isVisible()) {
        loadSuggestion(m_assistantTool->selectedItemPath(), deck);
        return true;
    }
    if (m_noFocus) {
        m_tree->setCurrentIndex(m_tree->model()->index(0, 0));
        FocusChanged(BROWSER_FOCUS_TREE);
        return true;
    }
    if (m_treeFocused) {
        const QModelIndex current = m_tree->currentIndex();
        if (current.isValid() && m_tree->model()->rowCount(current) > 0) {
            // A folder with children is only opened or closed. An entry without children leads
            // into its list, at the first visible row, and nothing is loaded yet; that takes
            // another press with the table focused.
            toggleExpansion(current);
        } else if (m_table->GetSelectedIndexes().isEmpty() && !m_table->GetVisibleIndexes().isEmpty()) {
            FocusChanged(BROWSER_FOCUS_TRACKS);
            const QModelIndex first = m_table->GetVisibleIndexes().first();
            m_table->setCurrentIndex(first);
            m_table->selectRow(first.row());
            TracklistItemSelected(first);
        }
        return true;
    }
    loadSelectedOnDeck(deck);
    return true;
}

bool browser_view::toggleFoldersOrFiles()
{
    // Refuses while the Assistant's button is checked, and the caller then skips its remaining
    // work.
    if (m_assistantButton && m_assistantButton->isChecked())
        return false;
    if (m_noFocus) {
        m_tree->setCurrentIndex(m_tree->model()->index(0, 0));
        FocusChanged(BROWSER_FOCUS_TREE);
    } else if (m_treeFocused) {
        // With no visible row the focus stays in the tree, since there would be nothing to browse
        // in the table.
        if (!m_table->GetVisibleIndexes().isEmpty())
            enterTable(false);
    } else {
        FocusChanged(BROWSER_FOCUS_TREE);
        m_table->clearSelection();
    }
    return true;
}

// With m_noFocus set, goes to the first top-level entry of the tree. Otherwise goes to the
// categories and clears both selections, so that no row in tree or table still looks chosen.
void browser_view::mainFolders()
{
    if (m_noFocus) {
        m_tree->setCurrentIndex(m_tree->model()->index(0, 0));
        FocusChanged(BROWSER_FOCUS_TREE);
        return;
    }
    FocusChanged(BROWSER_FOCUS_CATEGORIES);
    m_tree->clearSelection();
    m_table->clearSelection();
}

} // namespace dj::view
