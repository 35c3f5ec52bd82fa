// The browser panel's look and state: focus, zoom, list/cover mode, theme and accent
// colour, settings reactions, the mirrored scroll bar and the status texts.
#include "browser/browser_view.h"

#include "browser/CategoryList.h"
#include "browser/ExplorerTreeView.h"
#include "browser/AssistantTool.h"
#include "browser/SongInfoTool.h"
#include "browser/TrackListView.h"
#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/models/BrowserModel.h"
#include "view/widgets/SvgButton.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <cmath>

namespace dj::view {

using namespace dj::dbase;

namespace {

// The scale steps are single-precision constants, widened.
constexpr double kShrink = double(0.9f);
// The two steps are not inverse, as 0.9 times 1.1 is 0.99. That does no harm because scales are
// computed from the zoom level each time and not multiplied onto the last size, so one step down
// and one up ends at the same size.
constexpr double kGrow = double(1.1f);

} // namespace

// Fonts are at their base size at level 0. Level 2 gives about 1.21 and level -2 about 0.81.
double browser_view::fontScaleForZoom(int zoom)
{
    if (zoom < 0)
        return std::pow(kShrink, -zoom);
    if (zoom == 0)
        return 1.0;
    return std::pow(kGrow, zoom);
}

// Rows reach their full scale at level 4, not at 0 as fonts do. Level 0 therefore gives 0.9 to the
// fourth power, about 0.656, and level 5 gives 1.1.
double browser_view::rowScaleForZoom(int zoom)
{
    if (zoom < 4)
        return std::pow(kShrink, 4 - zoom);
    if (zoom == 4)
        return 1.0;
    return std::pow(kGrow, zoom - 4);
}

// Full scale is 36 pixels. Level 0 gives 23.6, rounded to 24, and level 6 gives 43.56, rounded to
// 44. The scale passes through float, as the icon scale in ModifyTrackListHeight does, so both
// come from the same number.
int browser_view::rowHeightForZoom(int zoom)
{
    return int(std::lround(36.0 * double(float(rowScaleForZoom(zoom)))));
}

// Records which section has the focus and announces it; a panel on another channel than 0 ignores
// the call. m_focusState steers keyPressEvent, while the two flags let received_settings_changed
// apply the same focus again.
void browser_view::FocusChanged(int state)
{
    if (m_channel != 0)
        return;
    m_focusState = state;
    m_treeFocused = false;
    m_noFocus = false;
    int first = 0;
    int second = 0;
    switch (state) {
    case BROWSER_FOCUS_TRACKS:
        m_table->setNewSheet(QStringLiteral("#282828"));
        first = 0;
        second = 2;
        break;
    case BROWSER_FOCUS_TREE:
        m_treeFocused = true;
        m_table->setNewSheet(QStringLiteral("#111111"));
        first = 1;
        second = 1;
        break;
    case BROWSER_FOCUS_CATEGORIES:
        m_noFocus = true;
        m_table->setNewSheet(QStringLiteral("#111111"));
        m_tree->clearSelection();
        first = 1;
        second = 1;
        break;
    default:
        break;
    }
    // Two actions go out for each change, in this order: 0 then 2 for the track table, 1 twice for
    // the tree and the categories. An unknown state sends 0 twice.
    for (int number : {first, second})
        emitAction(UIActionEnum::browser_folder_files, 0, control_value(CONTROL_AUTO, number));
}

// Watches the splitter for its first usable size and the tree and table for keyboard focus. It
// only looks on: every event still goes to the base class, whose answer is returned.
bool browser_view::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_splitter && event->type() == QEvent::Resize) {
        applyDefaultSplitterSizes();
        return DJWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_tree)
            FocusChanged(BROWSER_FOCUS_TREE);
        else if (watched == m_table)
            FocusChanged(BROWSER_FOCUS_TRACKS);
    }
    return DJWidget::eventFilter(watched, event);
}

void browser_view::applyDefaultSplitterSizes()
{
    // Without stored sizes the sections start at 20 : 25 : 55 of the first real width (the
    // stretch factors alone only share out what is left beyond the sections' own hints,
    // which left the tree column too narrow to read). The category strip keeps its width.
    if (!m_defaultSizesPending || m_splitter->count() != 3 || m_splitter->width() <= 0)
        return;
    // Cleared before the sizes are set, so the default applies once and later resizes leave the
    // user's layout alone. While the splitter lacks its three sections or a width, the flag stays
    // up for the next resize.
    m_defaultSizesPending = false;
    const int strip = m_categoryStrip ? m_categoryStrip->width() : 0;
    const int rest = std::max(0, m_splitter->width() - strip - 2 * m_splitter->handleWidth());
    // The table gets what the tree leaves, so rounding loses no pixel. With 790 to share, the tree
    // gets 246 and the table 544.
    m_splitter->setSizes({strip, rest * 25 / 80, rest - rest * 25 / 80});
}

// With the focus on the categories neither section is called, and the key is not passed to the
// base class either.
void browser_view::keyPressEvent(QKeyEvent* event)
{
    // Handed over as a call, not sent as an event: a key the tree leaves unused goes on to
    // the tree's parents, which is this view, and would be handed over again without end.
    if (m_focusState == BROWSER_FOCUS_TREE)
        m_tree->sendKeyPressedEvent(event);
    else if (m_focusState == BROWSER_FOCUS_TRACKS)
        m_table->sendKeyPressedEvent(event);
}

void browser_view::sendKeyPressedEvent(QKeyEvent* event)
{
    keyPressEvent(event);
}

void browser_view::resizeEvent(QResizeEvent* event)
{
    DJWidget::resizeEvent(event);
    // A resize can arrive before the child widgets exist, and resizeCrossfader uses the splitter
    // without a check of its own.
    if (m_crossfaderRight && m_splitter && m_crossfaderMid)
        resizeCrossfader(width());
}

void browser_view::setRightPartWidth(int width)
{
    if (m_crossfaderRight)
        m_crossfaderRight->setFixedWidth(std::max(0, width));
}

// With panel and splitter both 1200 wide this gives 1195 - 697 = 498. A narrow panel can bring the
// result below zero, which setRightPartWidth raises to 0.
void browser_view::resizeCrossfader(int width)
{
    setRightPartWidth((m_splitter->width() - 5) - ((width + 195) / 2));
}

void browser_view::SetPreviousWidgetSize()
{
    m_recordedSizes.clear();
    // A collapsed section reports 0 and is noted as 20, so no recorded size is ever zero.
    for (int size : m_splitter->sizes())
        m_recordedSizes << (size == 0 ? 20 : size);
}

// Applies the current zoom level to the table, its headers and the tree. Font sizes start from the
// stored base sizes, so calling it again at the same level does not make the text grow.
void browser_view::ModifyTrackListHeight()
{
    const double fontScale = fontScaleForZoom(m_zoom);
    const float rowScale = float(rowScaleForZoom(m_zoom));
    const int height = rowHeightForZoom(m_zoom);
    QHeaderView* header = m_table->horizontalHeader();
    // Measured before the header gets its new font. Further down, the difference to the new width
    // tells how far the columns must follow.
    const double oldWidth = QFontMetricsF(header->font()).averageCharWidth();

    QFont tableFont = m_table->font();
    tableFont.setPointSizeF(double(m_tableBaseFontSize) * fontScale);
    m_table->setFont(tableFont);
    // Setting the same sheet again makes Qt style the header afresh. The font comes after it, so
    // that the zoomed size is the last one applied.
    header->setStyleSheet(header->styleSheet());
    header->setFont(tableFont);
    m_table->verticalHeader()->setStyleSheet(m_table->verticalHeader()->styleSheet());
    m_table->verticalHeader()->setFont(tableFont);

    // A minimum above the rows' size resizes them one by one, each step recomputing the
    // positions below it: a growing height goes to the default size first, in one pass.
    QHeaderView* rows = m_table->verticalHeader();
    const bool listMode = !global_settings.browser.get().listCoverMode;
    if (listMode && height > rows->minimumSectionSize())
        rows->setDefaultSectionSize(height);
    rows->setMinimumSectionSize(height);
    // A shrinking height is set here, after the minimum has come down, so the default is not below
    // the minimum at any point. In cover mode the default is left alone, as toggleCoverMode gives
    // those rows 100 pixels.
    if (listMode)
        rows->setDefaultSectionSize(height);
    header->setFixedHeight(height);
    m_table->model()->setIconScale(rowScale);

    const double newWidth = QFontMetricsF(header->font()).averageCharWidth();
    if (newWidth != oldWidth) {
        // Each column changes by the growth of an average character times the length of its sample
        // text. If a character grows from 7 to 8 pixels, a 10-character sample widens a 100 pixel
        // column to 110. Starting from the present width keeps the user's own adjustments, and the
        // minimum width stops the shrinking. Column 10 is left out because toggleCoverMode sets
        // its width.
        for (int column = 0; column < TRACK_COLUMN_COUNT; ++column) {
            const TrackColumnSizing& sizing = trackColumnSizing[size_t(column)];
            if (column == 10 || sizing.fixed)
                continue;
            const int length = int(qstrlen(sizing.sample));
            const int width = m_table->columnWidth(column) + int((newWidth - oldWidth) * length);
            m_table->setColumnWidth(column, std::max(width, sizing.minimumWidth));
        }
    }

    QFont treeFont = m_tree->font();
    treeFont.setPointSizeF(double(m_treeBaseFontSize) * fontScale);
    m_tree->setFont(treeFont);
    m_tree->modifyRowHeight(height);
    m_tree->modifyIconSize(rowScale);
}

// At the highest level the call ends before anything is laid out again; DecreaseTrackListFont does
// the same at the lowest.
void browser_view::IncreaseTrackListFont()
{
    if (m_zoom >= kMaxZoom)
        return;
    ++m_zoom;
    ModifyTrackListHeight();
}

void browser_view::DecreaseTrackListFont()
{
    if (m_zoom <= kMinZoom)
        return;
    --m_zoom;
    ModifyTrackListHeight();
}

void browser_view::toggleCoverMode()
{
    bool cover = false;
    // The value is flipped inside the update and carried out through cover, so the stored setting
    // and the layout below work from the same new state.
    global_settings.browser.update([&](cfg_browser& b) {
        b.listCoverMode = !b.listCoverMode;
        cover = b.listCoverMode;
    });
    settings_manager::instance()->set_property(
        SETTINGS_BROWSER, QStringLiteral("list_cover_mode"), cover ? QStringLiteral("1") : QStringLiteral("0"));
    // Going back to the list restores the height that belongs to the current zoom level, which may
    // have changed while covers were shown.
    m_table->verticalHeader()->setDefaultSectionSize(cover ? 100 : rowHeightForZoom(m_zoom));
    m_table->setColumnWidth(10, cover ? 110 : 100);
    emit browserModeClicked();
}

void browser_view::updateBrowserMode()
{
    if (!m_listCoverButton)
        return;
    const bool cover = global_settings.browser.get().listCoverMode;
    // The button shows the mode a click leads to: the list icon while covers are on, the cover
    // icon while the list is on.
    m_listCoverButton->load(cover ? QStringLiteral(":/browser/cell_list_library.svg")
                                  : QStringLiteral(":/browser/cell_cover_library.svg"),
        false, false, 1.0f, true, false, false);
}

void browser_view::toggleLightTheme()
{
    const bool light = !global_settings.isLightTheme();
    global_settings.lightTheme = light;
    settings_manager::instance()->set_property(
        SETTINGS_GENERAL, QStringLiteral("light-color-theme"), light ? QStringLiteral("1") : QStringLiteral("0"));
    emit modeClicked();
}

// Meant to run once for each change of theme, because the menu conversion below turns colours over
// and does not set fixed ones. The theme button shows the theme a click leads to, the moon while
// the light one is on.
void browser_view::updateMode()
{
    applyThemePalette();
    // Each theme change inverts the colours of the two tree menus once.
    if (m_playlistMenu)
        global_settings.convertWidgetToLightTheme(m_playlistMenu);
    if (m_dbMenu)
        global_settings.convertWidgetToLightTheme(m_dbMenu);
    if (m_assistantTool)
        m_assistantTool->updateMode(global_settings.isLightTheme());
    if (m_themeButton)
        m_themeButton->load(global_settings.isLightTheme() ? QStringLiteral(":/browser/moonIcon.svg")
                                                           : QStringLiteral(":/browser/sunIcon.svg"),
            false, false, 1.0f, true, false, false);
}

void browser_view::updateColors()
{
    const QString accent = global_settings.isAlternatePalette() ? QStringLiteral("#5632ed") : QStringLiteral("#00a4ff");
    global_settings.browser.update([&](cfg_browser& b) { b.selectionColor = accent; });
    // A new sheet replaces the table's previous one as a whole, so the background has to be given
    // again next to the accent colour.
    m_table->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(
        QStringLiteral("QTableView {background: #111111;} QTableView::item:selected{background:") + accent
        + QStringLiteral(";}")));
}

void browser_view::received_settings_changed(SettingsCategory_enum category)
{
    switch (category) {
    case SETTINGS_MIDI:
        refreshSoundcloud();
        refreshTidal();
        return;
    case SETTINGS_GENERAL:
    case SETTINGS_DECK:
        // The song information follows a change of key notation or BPM precision.
        if (m_songInfoTool)
            m_songInfoTool->updateTables();
        // The panel keeps its own copy of the setting to notice a change. Other general or deck
        // settings therefore do not reload the table.
        if (m_recursivePlaylists != global_settings.general.get().recursivePlaylists) {
            m_recursivePlaylists = !m_recursivePlaylists;
            m_table->refreshView();
        }
        return;
    case SETTINGS_BROWSER: {
        const QString file = global_settings.browser.get().databasePath;
        if (!file.isEmpty() && m_channel == 0) {
            auto* db = FPlaylistDatabase::getInstance();
            // Tracks and favourites are read again only when the database reports a successful
            // load. The old favourite nodes are cleared first, otherwise they would stay beside
            // the new ones.
            if (db->LoadDatabase(toUniversalSeparators(file))) {
                db->LoadTracksFromDb(nullptr, nullptr);
                m_tree->ClearFavoriteFolders();
                for (const FavoriteFolderStruct& folder : db->GetFavoriteFolders(true, false))
                    m_tree->browserModel()->AppendFavoriteFolder(folder.path);
            }
        }
        if (m_channel == 0 && m_categoryList)
            m_categoryList->updateSettings();
        // Applies the present focus once more, which renews the table's background and sends the
        // focus actions again. m_noFocus is asked first because it marks the categories; with
        // neither flag set the tracks have the focus.
        FocusChanged(m_noFocus ? BROWSER_FOCUS_CATEGORIES
                               : (m_treeFocused ? BROWSER_FOCUS_TREE : BROWSER_FOCUS_TRACKS));
        return;
    }
    default:
        return;
    }
}

// Creates nothing itself: it stores the clicked path in the menu actions and opens the menu. The
// commands later read their parent or target from that data, so it must be set before the menu
// shows.
void browser_view::createPlaylist(QString path, bool inFavorites)
{
    for (QAction* action : {m_addPlaylistAction, m_addSmartPlaylistAction, m_addFolderAction, m_importPlaylistAction})
        if (action)
            action->setData(path);
    // Renaming and deleting need an existing record, so both are disabled for a path the database
    // does not know.
    const bool known = !FPlaylistDatabase::getInstance()->getPlaylistByFullPath(path).isNull();
    for (QAction* action : {m_renameFolderAction, m_deleteFolderAction}) {
        if (!action)
            continue;
        action->setEnabled(known);
        action->setData(path);
    }
    if (path == QLatin1String("#"))
        ShowPlaylistMenu();
    else
        ShowFavPlaylistMenu(inFavorites);
}

void browser_view::TracklistItemSelected(QModelIndex index)
{
    if (!m_songInfoTool)
        return;
    // A row without a track leaves the song information on the last track shown.
    if (const TrackPtr track = index.data(kTrackRole).value<TrackPtr>())
        m_songInfoTool->setCurrentTrack(track);
}

void browser_view::tableVertScrollChanged(int value)
{
    m_ownScrollBar->setSliderPosition(value);
}

void browser_view::tableVertSliderChanged(int value)
{
    // Qt reports no change when a bar is set to the value it already has, so two bars that follow
    // each other come to rest.
    m_table->verticalScrollBar()->setValue(value);
}

// Equal limits mean there is nothing to scroll, and the bar is hidden. A minimum above the maximum
// changes nothing.
void browser_view::setTableVertScrollVisible(int minimum, int maximum)
{
    if (minimum < maximum) {
        m_ownScrollBar->setRange(minimum, maximum);
        m_ownScrollBar->show();
    } else if (minimum == maximum) {
        m_ownScrollBar->hide();
    }
}

void browser_view::updateTotalTime()
{
    control_value value(CONTROL_AUTO);
    value.text = m_table->model()->GetTotalTimeString();
    emit do_action(UIActionEnum::browser_displayTracks_number_duration, m_channel, value);
    // A new total means the list on show has changed, which does not matter to an assistant that
    // draws on the whole library.
    refreshAssistantIfShown(true);
}

// Does nothing while the assistant is hidden. With onlyCurrentList set, it also skips an assistant
// that uses the whole library.
void browser_view::refreshAssistantIfShown(bool onlyCurrentList)
{
    if (m_assistantTool && m_assistantTool->isVisible() && !(onlyCurrentList && m_assistantTool->isAllLibraryUsed()))
        m_assistantTool->refreshList();
}

void browser_view::LoadingFilesMessageSlot(QString message)
{
    if (m_channel != 0)
        return;
    control_value value(CONTROL_AUTO);
    value.text = message;
    emit do_action(UIActionEnum::loading_files, 0, value);
}

void browser_view::restorePositions()
{
    // The tree is asked to restore only after the panel is initialised. If it cannot, the first
    // row becomes current.
    if (m_initialised && !m_tree->restorePositions())
        m_tree->setCurrentIndex(m_tree->model()->index(0, 0));
}

void browser_view::setPrepare(bool prepare)
{
    m_prepare = prepare;
    m_categoryList->setPrepare(prepare);
}

void browser_view::enableWheel()
{
    m_wheelEnabled = true;
    m_table->enableWheel();
}

void browser_view::showBrowserSettings()
{
    // The window is opened first and then turned to the browser page.
    settings_manager::instance()->show_settings_window(true);
    settings_manager::instance()->show_settings_panel(SETTINGS_BROWSER);
}

} // namespace dj::view
