// The browser panel: construction, layout, wiring, stored settings and shutdown.
#include "browser/browser_view.h"

#include "browser/CategoryItem.h"
#include "browser/CategoryList.h"
#include "browser/CheckLibWidget.h"
#include "browser/RelocateWidget.h"
#include "browser/CrossfaderStrip.h"
#include "browser/ExplorerTreeView.h"
#include "browser/SidePanelTools.h"
#include "browser/TrackListView.h"
#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "dbase/AnalizeDatabaseThread.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/models/BrowserModel.h"
#include "dbase/models/TrackHeaderView.h"
#include "view/skin/GUIView.h"
#include "view/widgets/SvgButton.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>

namespace dj::view {

using namespace dj::dbase;

namespace {

const QString kTableHeaderStyle = QStringLiteral(
    "QHeaderView { background: transparent; }"
    "QHeaderView::down-arrow { image: url(:/browser/arrow_browser_down.svg); }"
    "QHeaderView::up-arrow { image: url(:/browser/arrow_browser_up.svg); }"
    "QHeaderView::section { background-color: #3f3f3f; padding-left: 4px; padding-right: 4px; "
    "border-bottom: 1px solid #000000; border-top: 0px; border-right: 1px solid #000000; "
    "margin-top: 0px; margin-bottom: 0px; color: #b3b3b3; }");

// The bar's side margins of 10px make room for the 10px add-line and sub-line areas that hold the
// arrows, so the two sizes have to change together.
const QString kHorizontalScrollStyle = QStringLiteral(
    "QScrollBar:horizontal { border-image: url(:/browser/h_scroll_bgnd.svg); height: 12px; margin: 0 10px; }"
    "QScrollBar::handle:horizontal { width: 6px; height: 12px; border-image: url(:/browser/h_scroll_thumb.svg); "
    "background-repeat: no-repeat; border-left: 1px transparent; border-right: 1px transparent; margin: 1px 0; }"
    "QScrollBar::handle:horizontal:hover { border-image: url(:/browser/h_scroll_thumb_hover.svg); }"
    "QScrollBar::add-line:horizontal { background: transparent; width: 10px; subcontrol-position: right; "
    "subcontrol-origin: margin; }"
    "QScrollBar::sub-line:horizontal { background: transparent; width: 10px; subcontrol-position: left; "
    "subcontrol-origin: margin; }"
    "QScrollBar::left-arrow:horizontal { width: 12px; height: 12px; image: url(:/browser/h_scroll_left_arrow.svg); }"
    "QScrollBar::left-arrow:horizontal:hover { image: url(:/browser/h_scroll_left_hover.svg); }"
    "QScrollBar::right-arrow:horizontal { width: 12px; height: 12px; image: url(:/browser/h_scroll_right_arrow.svg); }"
    "QScrollBar::right-arrow:horizontal:hover { image: url(:/browser/h_scroll_right_arrow_hover.svg); }"
    "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }");

// Builds the sheet for both vertical bars: the tree's is 12 pixels wide, the panel's own bar
// beside the table 16.
QString verticalScrollStyle(int width, const QString& handleMargin, const QString& arrowSize)
{
    // The first arg() call puts the width into both %1 places. The second fills %2 and %3 in a
    // single pass, so its arguments are not searched for further markers. With 12, "0 1px" and an
    // arrow size, the bar and its handle are 12px wide and the handle keeps 1px free at each side.
    return QStringLiteral(
        "QScrollBar:vertical { border-image: url(:/browser/scroll_bgnd.svg); width: %1px; margin: 10px 0; }"
        "QScrollBar::handle:vertical { height: 6px; width: %1px; border-image: url(:/browser/scroll_thumb.svg); "
        "background-position: center; background-repeat: no-repeat; border-top: 1px transparent; "
        "border-bottom: 1px transparent; margin: %2; }"
        "QScrollBar::handle:vertical:hover { border-image: url(:/browser/scroll_thumb_hover.svg); }"
        "QScrollBar::add-line:vertical { background: transparent; height: 10px; subcontrol-position: bottom; "
        "subcontrol-origin: margin; }"
        "QScrollBar::sub-line:vertical { background: transparent; height: 10px; subcontrol-position: top; "
        "subcontrol-origin: margin; }"
        "QScrollBar::up-arrow:vertical { %3 image: url(:/browser/scroll_top_arrow.svg); }"
        "QScrollBar::up-arrow:vertical:hover { image: url(:/browser/scroll_top_arrow_hover.svg); }"
        "QScrollBar::down-arrow:vertical { %3 image: url(:/browser/scroll_bottom_arrow.svg); }"
        "QScrollBar::down-arrow:vertical:hover { image: url(:/browser/scroll_bottom_arrow_hover.svg); }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(width)
        .arg(handleMargin, arrowSize);
}

// The first rule selects by object name, so it works only while the line edit is called
// "searchbar", the name the constructor gives it.
const QString kSearchBarStyle = QStringLiteral(
    "QLineEdit#searchbar{background:#191919;selection-background-color:#000000; color: #b3b3b3; "
    "selection-color: #ffffff;}QLineEdit QMenu {background:#191919;color:#ffffff;}QLineEdit "
    "QMenu::item{background:#191919;color:#ffffff;}QLineEdit QMenu::item:selected{background:#2b2b2b;}QLineEdit "
    "QMenu::item:disabled{color:#808080;}QLineEdit{width : 105}");

// Rules further down win over equally specific ones above, so the border ends up 3px wide in
// #f87d00 instead of #60b1d6. Hovering takes the later background but keeps the white text of the
// first hover rule. The pressed rule has to stay below the hover rule, because a button under the
// mouse is hovered and pressed at the same time.
const QString kSignInButtonStyle = QStringLiteral(
    "QPushButton { background: #191919; border: solid 1px; border-radius: 1px; border-color: #60b1d6; "
    "padding: 6px; color: #b3b3b3; font-family: roboto; font-weight: bold; font-size: 12px; }"
    "QPushButton:hover { background: #2b2b2b; color: #ffffff; }"
    "QPushButton:pressed { background: #141414; color: #4C4C4C; }"
    "QPushButton:disabled { border-color: #111111; color: #4C4C4C; background: rgba(38, 38, 38, 50%); }"
    "QPushButton::menu-indicator { image: none; background: transparent; }"
    "QPushButton { border-width: 3px; border-color: #f87d00; color: #f87d00; }"
    "QPushButton:hover { background: #f87d00; }"
    "QPushButton:pressed { background: #141414; }");

// The sheets are written in the dark theme's colours. One set on a widget without passing through
// here would start out dark under the light theme.
QString themed(const QString& text)
{
    return global_settings.convertStyleSheetIfLightTheme(text);
}

QColor grey(int value)
{
    return QColor(value, value, value, 255);
}

// Parses every part of a " "-joined list as a decimal int; false at the first that is not.
bool parseInts(const QString& text, QList<int>& out)
{
    out.clear();
    // split() keeps empty parts, and an empty part is not a number. "50 300 700" gives three
    // values, while an empty text, a doubled space or a trailing space makes the whole list fail.
    for (const QString& part : text.split(QLatin1Char(' '))) {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        // On failure out still holds the values read before the bad part, so callers must check
        // the result before using the list.
        if (!ok)
            return false;
        out << value;
    }
    return true;
}

// Without a parent the button belongs to nobody until it is added to a layout that sits on a
// widget. The callers here leave the parent out and place the button in a row or column
// afterwards.
SvgButton* fixedButton(const QString& image, const QString& tip, QSize size, QWidget* parent = nullptr)
{
    auto* button = new SvgButton(image, parent, false, false);
    button->setToolTip(tip);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedSize(size);
    return button;
}

// One part of the tool row, named as its style rule selects it. A minimum height of -1
// keeps the part's own size policy (the middle part sizes to its controls).
QWidget* toolRowPart(QWidget* row, const QString& name, const QString& background, int minimumHeight)
{
    auto* part = new QWidget(row);
    part->setObjectName(name);
    if (minimumHeight >= 0) {
        QSizePolicy policy = part->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Expanding);
        policy.setVerticalPolicy(QSizePolicy::Preferred);
        part->setSizePolicy(policy);
        part->setMinimumSize(0, minimumHeight);
    }
    // Selecting by object name keeps the background and border on this part alone; a plain QWidget
    // rule would also reach the controls placed inside it.
    part->setStyleSheet(themed(QStringLiteral("\n    QWidget#%1 {\n        background-color: %2;\n        border: 1px solid "
                                              "#262626;\n    }\n")
                                   .arg(name, background)));
    return part;
}

} // namespace

// Builds the whole panel in one pass whose order matters: the tree, search widgets, table and
// category strip are made first, initView() places them, and only then are stored sizes, focus,
// zoom and sort applied. The descriptor holds three fields split by semicolons: channel name, font
// as written by QFont::toString(), and bright-text colour. Work that must wait until construction
// is over belongs in init().
browser_view::browser_view(QWidget* parent, const QString& descriptor)
    : DJWidget(parent)
{
    // 1. Timers and the copies of the settings the panel follows.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setTimerType(Qt::PreciseTimer);
    m_smartMixTimer.setSingleShot(true);
    m_recursivePlaylists = global_settings.general.get().recursivePlaylists;

    // 2. The descriptor: channel, font, bright-text colour.
    const QStringList fields = descriptor.split(QLatin1Char(';'));
    // value() returns an empty string for a missing field, so a short descriptor is no error. An
    // empty font text fails to parse and leaves the widget's own font, and a negative channel id
    // becomes channel 0.
    m_channelName = fields.value(0);
    m_channel = get_channel_id_by_name(m_channelName);
    if (m_channel < 0)
        m_channel = 0;
    if (!m_panelFont.fromString(fields.value(1)))
        m_panelFont = font();
    // The colour is kept in the form of the theme in force. m_brightLight, set in step 5, records
    // which form that is, so applyThemePalette() can tell when it has to convert again.
    m_brightColour = QColor::fromString(fields.value(2));
    if (global_settings.isLightTheme())
        global_settings.convertColorToLightTheme(m_brightColour);

    // 3. Identity.
    m_panelId = QUuid::createUuid().toString();
    m_initialSize = size();

    // 5. The palette every child shares.
    m_brightLight = global_settings.isLightTheme();
    // themePalette() reads m_brightColour, so the descriptor has to be parsed and the colour
    // converted before this call.
    const QPalette palette = themePalette();
    setPalette(palette);

    // 6-7. Splitter and tree.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_tree = new ExplorerTreeView(m_panelFont, this, m_channel);
    m_tree->setFont(m_panelFont);
    m_tree->horizontalScrollBar()->setStyleSheet(themed(kHorizontalScrollStyle));
    m_tree->verticalScrollBar()->setStyleSheet(themed(verticalScrollStyle(12, QStringLiteral("0 1px"),
        QStringLiteral("width: 12px; height: 12px;"))));
    m_tree->setPalette(palette);
    connect(m_tree, &ExplorerTreeView::updateTracksTable, this, &browser_view::UpdateTracksTables);
    connect(m_tree, &ExplorerTreeView::analyzeTidal, this, &browser_view::analyzeTidal);
    connect(m_tree, &ExplorerTreeView::addFolderToPlaylists, this, &browser_view::addFolderToPlaylists);
    connect(m_tree, &ExplorerTreeView::deleteTreeItem, this, &browser_view::deleteTreeItem);
    connect(m_tree, &ExplorerTreeView::setSearchBarPlaceholder, this, &browser_view::setSearchBarPlaceholder);
    connect(m_tree, &ExplorerTreeView::enableSearchOptions, this, &browser_view::enableSearchOptions);
    connect(m_tree, &ExplorerTreeView::EditInternalSmartPlaylist, this, &browser_view::EditInternalSmartPlaylist);
    connect(m_tree, &ExplorerTreeView::refreshRb, this, &browser_view::refreshRekordbox);
    connect(m_tree, &ExplorerTreeView::refreshSeratoCrate, this, &browser_view::refreshSeratoCrates);
    connect(m_tree->browserModel(), &BrowserModel::updateBrowserPlaylist, this, &browser_view::UpdatePlaylist);
    connect(m_tree->browserModel(), &BrowserModel::dropOnFolderPlaylists, this, &browser_view::DropOnPlaylistsFolder);
    // The table is not built until step 16, so the signal cannot be connected to it directly here.
    // The lambda reads m_table when the signal arrives, which means the model must not send this
    // signal before the table exists.
    connect(m_tree->browserModel(), &BrowserModel::updateTracksTable, this, [this] { m_table->updateTableView(); });

    // 9. The playlist-management menu.
    BuildMenuPlaylistMgmt();

    // 10. Global search: on unless stored as 0; a missing or broken value is written back.
    {
        bool ok = false;
        const int stored = settings_manager::instance()->get_property(SETTINGS_BROWSER, QStringLiteral("global-search"))
                               .toInt(&ok, 10);
        // So "0" turns global search off, "1" or "7" turns it on, and an empty or non-numeric
        // value turns it on and is stored as "1" below.
        global_settings.browser.update([&](cfg_browser& b) { b.globalSearch = ok ? stored != 0 : true; });
        if (!ok)
            settings_manager::instance()->set_property(SETTINGS_BROWSER, QStringLiteral("global-search"), QStringLiteral("1"));
    }

    // 11. Button column and side panel.
    m_buttonColumn = new QWidget(this);
    m_buttonColumn->setPalette(palette);
    m_sidePanel = new QWidget(this);

    // 12. Search bar.
    m_search = new QLineEdit;
    m_search->setPalette(palette);
    m_search->setObjectName(QStringLiteral("searchbar"));
    m_search->setStyleSheet(themed(kSearchBarStyle));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_search->setFrame(false);
    m_search->setPlaceholderText(tr("Search"));
    connect(m_search, &QLineEdit::textChanged, this, &browser_view::searchTextChanged);
    connect(&m_searchTimer, &QTimer::timeout, this, &browser_view::SearchTrack);
    connect(&m_smartMixTimer, &QTimer::timeout, this, [] { FPlaylistDatabase::getInstance()->RebuildSmartMixPlan(); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // Return searches at once. Stopping the timer first keeps a timeout that is still pending
        // from running the same search again a moment later.
        m_searchTimer.stop();
        SearchTrack();
    });

    // 13-14. Clear-search and search-options buttons.
    m_clearSearchButton = fixedButton(QStringLiteral(":/browser/delete_search.svg"), tr("Clear Search"), {17, 17});
    connect(m_clearSearchButton, &SvgButton::clicked, this, &browser_view::ClearSearchText);
    m_searchOptionsButton = fixedButton(QStringLiteral(":/browser/filter_search.svg"), tr("Search Options"), {25, 17});
    m_searchOptionsButton->setMenu(BuildSearchOptionsMenu());
    connect(m_searchOptionsButton, &SvgButton::clicked, this, &browser_view::MenuSearchOptions);

    // 15. Settings reactions.
    connect(&global_settings, &app_settings::settings_changed, this, &browser_view::received_settings_changed);
    connect(&global_settings, &app_settings::mapping_mode_changed, this, &browser_view::received_mapping_mode_changed);

    // 16. The track table.
    m_table = new TrackListView(this, m_channel, false);
    // The track info travels as a database action on this panel's channel. The do_action signal is
    // tied to the hub in initConnections(), which runs after construction.
    connect(m_table, &TrackListView::updateTrackInfo, this,
        [this](const control_value& value) { emit do_action(UIActionEnum::database, m_channel, value); });

    // 17. Accent colour and table style.
    updateColors();

    // 18. The panel's own scroll bar stands in for the table's.
    m_ownScrollBar = new QScrollBar(Qt::Vertical);
    m_ownScrollBar->setStyleSheet(themed(verticalScrollStyle(16, QStringLiteral("1px"),
        QStringLiteral("width: 16px; height: 15px;"))));
    m_ownScrollBar->hide();

    // 19. Table look.
    m_table->setFont(m_panelFont);
    m_table->horizontalHeader()->setFont(m_panelFont);
    m_table->horizontalHeader()->setPalette(palette);
    m_table->horizontalHeader()->setSectionsMovable(true);
    m_table->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    m_table->horizontalScrollBar()->setStyleSheet(themed(kHorizontalScrollStyle));
    m_table->verticalScrollBar()->hide();
    // The table's bar is never shown, but it still keeps the scroll range and position.
    // connectTable() listens to both to drive the panel's own bar, so hiding it must not turn into
    // removing it.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    m_table->setPalette(palette);
    m_table->horizontalHeader()->setStyleSheet(themed(kTableHeaderStyle));

    // 20. Track menus and the table's connections.
    BuildTracksMenu();
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    // Connects the panel's own scroll bar as well as the table, so both must exist by now.
    connectTable();

    // 21. Category strip: the tree follows the chosen category first, then the panel.
    m_categoryList = new CategoryList(m_splitter, m_panelFont);
    m_categoryList->attachTree(m_tree);
    // Qt runs slots in the order they were connected, so this line has to stay below attachTree()
    // for the tree to come first.
    connect(m_categoryList, &CategoryList::CategoryChanged, this, &browser_view::ReceiveCategoryChanged);
    connect(m_categoryList, &CategoryList::DropOnPlaylists, this, &browser_view::DropOnPlaylistsCategory);

    // 22. Layout.
    initView(m_panelFont);

    // 23. Scrolling.
    m_table->horizontalHeader()->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tree->header()->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The column grows to its longest entry and is not stretched to the pane. A name wider than
    // the pane therefore brings up the horizontal scroll bar instead of being cut off.
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(false);
    m_tree->setAutoScroll(true);
    m_tree->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);

    // 24-25. Splitter proportions, then the stored sizes when every one is usable.
    m_splitter->setStretchFactor(0, 20);
    // The indices are the sections initView() placed: 0 the category strip, 1 the tree column, 2
    // the pages. The strip has a fixed width, so in practice the spare width is shared between the
    // other two, in the ratio 25 to 55.
    m_splitter->setStretchFactor(1, 25);
    m_splitter->setStretchFactor(2, 55);
    m_splitter->adjustSize();
    // Runs after the stretch factors, so that stored sizes replace the default proportions rather
    // than the other way round.
    restoreSplitterSizes();
    m_splitter->updateGeometry();

    // 26. The library.
    auto* db = FPlaylistDatabase::getInstance();
    // The signal is overloaded, and qOverload names the form that carries a QString and a bool.
    connect(db, qOverload<QString, bool>(&FPlaylistDatabase::updateTracksTable), this, &browser_view::UpdateTrackList);
    // The analysis flag is cleared in every case, but the list is refreshed only when a category
    // is chosen and the search box is empty. A library update thus leaves the table alone while
    // the user is searching.
    connect(db, &FPlaylistDatabase::update_current_tracks_table, this, [this] {
        m_analysisRequested = false;
        if (m_search->text().isEmpty() && m_table->currentCategory() != CAT_NONE)
            m_table->refreshView();
    });
    connect(db, &FPlaylistDatabase::updateCoverForTrack, this, &browser_view::updateCoverForTrack);
    connect(db, &FPlaylistDatabase::get_next_track_to_analyze, this, &browser_view::receieve_analyze_track_message);
    connect(db, &FPlaylistDatabase::importing_Files_finished, this, &browser_view::LoadingFilesMessageSlot);
    connect(db, &FPlaylistDatabase::RefreshPlaylists, this, [this] { m_tree->RefreshPlaylists(QStringLiteral("#")); });

    // 27. The settings the panel follows.
    received_settings_changed(SETTINGS_GENERAL);
    // settings_changed reports later changes only, so the handler is called by hand once for each
    // of the two groups to pick up the values already in force.
    received_settings_changed(SETTINGS_BROWSER);

    // 28. Focus follows the panes through the event filter; the panes never take keys.
    setCursor(Qt::ArrowCursor);
    m_deckPlaying.fill(false);
    m_table->installEventFilter(this);
    m_tree->installEventFilter(this);
    m_categoryList->installEventFilter(this);
    m_splitter->installEventFilter(this);
    m_categoryList->setFocusPolicy(Qt::NoFocus);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_tree->setFocusPolicy(Qt::NoFocus);
    // A click on a pane gives it the browsing keys, also after the category strip had them.
    connect(m_table, &QAbstractItemView::clicked, this, [this](const QModelIndex&) {
        // These members describe one state and change together: the two flags, m_focusState and
        // the row colours. Changing one without the others would leave the browsing keys and the
        // look of the table disagreeing about which pane is active.
        m_treeFocused = false;
        m_noFocus = false;
        m_table->setNewSheet(QStringLiteral("#282828"));
        m_table->setAlternatingRowColors(true);
        m_focusState = BROWSER_FOCUS_TRACKS;
    });
    // The counterpart for the tree: it takes the focus state, and the table shows that by losing
    // its alternating rows.
    connect(m_tree, &QAbstractItemView::clicked, this, [this](const QModelIndex&) {
        m_treeFocused = true;
        m_noFocus = false;
        m_table->setAlternatingRowColors(false);
        m_focusState = BROWSER_FOCUS_TREE;
    });

    // 29. Playlists is the strip's first choice.
    {
        const int row = m_categoryList->SelectCategory(CAT_PLAYLISTS);
        // A row outside the list, such as -1 for a category that was not found, falls back to row
        // 2. The CategoryChanged connection is already made, so this choice can reach the panel.
        m_categoryList->setCurrentRow(row >= 0 && row < m_categoryList->count() ? row : 2);
    }

    // 30. The tree starts focused.
    FocusChanged(BROWSER_FOCUS_TREE);

    // 31. Zoom.
    {
        bool ok = false;
        const int stored = settings_manager::instance()->get_property(SETTINGS_BROWSER, QStringLiteral("browser-zoom"))
                               .toInt(&ok, 10);
        // A missing, non-numeric or out-of-range value gives the default zoom, so m_zoom always
        // leaves this block between kMinZoom and kMaxZoom if the default lies there too.
        m_zoom = ok && stored >= kMinZoom && stored <= kMaxZoom ? stored : kDefaultZoom;
    }
    // Recorded before ModifyTrackListHeight() runs, so the two bases hold the fonts as set earlier
    // in the constructor, not the result of a zoom step.
    m_tableBaseFontSize = float(m_table->font().pointSizeF());
    m_treeBaseFontSize = float(m_tree->font().pointSizeF());
    ModifyTrackListHeight();

    // 32. Cover mode.
    if (global_settings.browser.get().listCoverMode) {
        // Comes after the zoom call so that, at start-up in cover mode, the 100-pixel row height
        // is the one set last.
        m_table->verticalHeader()->setDefaultSectionSize(100);
        m_table->setColumnWidth(10, 110);
    }

    // 33. The streaming nodes' sign-in and the services as they register, then the user's
    // sort of the last session.
    connect(m_tree, &ExplorerTreeView::updateSoundcloud, this, &browser_view::updateSoundcloudLoginPage);
    connect(m_tree, &ExplorerTreeView::updateTidal, this, &browser_view::updateTidalLoginPage);
    connectStreamingServices();
    restoreSort();
}

// Applies the stored sizes as a whole or not at all. "50 300 700" is used; an empty value, "50 x
// 700" or "50 0 700" leaves the stretch proportions in place and m_defaultSizesPending untouched,
// because a 0 would bring a section back collapsed.
void browser_view::restoreSplitterSizes()
{
    const QString stored = settings_manager::instance()->get_property(SETTINGS_BROWSER, QStringLiteral("browser-sizes"));
    if (stored.isEmpty())
        return;
    QList<int> sizes;
    if (!parseInts(stored, sizes) || sizes.contains(0))
        return;
    m_splitter->setSizes(sizes);
    m_defaultSizesPending = false;
}

// Reads the pair of settings the destructor writes from the table's sort indicators. When they
// give no indicators, the table keeps the order it already has.
void browser_view::restoreSort()
{
    auto* settings = settings_manager::instance();
    const SortIndicators indicators
        = sortIndicatorsFromSettings(settings->get_property(SETTINGS_BROWSER, QStringLiteral("sorted_column")),
            settings->get_property(SETTINGS_BROWSER, QStringLiteral("sort_order")));
    if (!indicators.isEmpty())
        m_table->sortByIndicators(indicators, false);
}

// Ties the table to the panel and links two scroll bars in both directions: the visible bar calls
// tableVertSliderChanged(), the table's hidden bar calls tableVertScrollChanged() and, when its
// range changes, setTableVertScrollVisible(). A QScrollBar sends valueChanged only when its value
// differs from before, so an echo that sets the same value stops there.
void browser_view::connectTable()
{
    connect(m_table, &TrackListView::finishEdit, this, &browser_view::refreshSongInfo);
    connect(m_table, &QWidget::customContextMenuRequested, this, &browser_view::MenuTracklist);
    connect(m_table, &QAbstractItemView::pressed, this, &browser_view::TracklistItemSelected);
    // Dragging the slider sends sliderMoved and, with tracking on, valueChanged too. The slot can
    // therefore run twice for one movement and has to give the same result both times.
    connect(m_ownScrollBar, &QScrollBar::sliderMoved, this, &browser_view::tableVertSliderChanged);
    connect(m_ownScrollBar, &QScrollBar::valueChanged, this, &browser_view::tableVertSliderChanged);
    connect(m_table->verticalScrollBar(), &QScrollBar::rangeChanged, this, &browser_view::setTableVertScrollVisible);
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, &browser_view::tableVertScrollChanged);
    connect(m_table, &TrackListView::updateTotalTime, this, &browser_view::updateTotalTime);
    connect(m_table, &TrackListView::send_error, this, &browser_view::send_error);
    // This connects the model the table has at this moment. If the table were given another model,
    // the connection would have to be made again.
    connect(m_table->model(), &SearchTableModel::sendLoadingMessage, this, &browser_view::LoadingFilesMessageSlot);
}

// Places the widgets the constructor has made and builds the rest: strip, tree column, pages, tool
// row, sign-in bar, side tools and button column. It must run once, after the tree, table,
// category list, search widgets and own scroll bar exist, since it adds them to layouts without
// checking them for null.
void browser_view::initView(QFont font)
{
    // 1. The tree's menus.
    BuildFavoriteMenu();
    BuildDbManagementMenu();
    BuildPlaylistMenu();

    // 2-3. Zoom and automix buttons (the main window's automix button starts the mix, so
    // this one stays unplaced and hidden).
    m_zoomInButton = fixedButton(QStringLiteral(":/browser/cell_zoomin_library.svg"), tr("Change browser appearance"), {19, 19});
    m_zoomOutButton = fixedButton(QStringLiteral(":/browser/cell_zoomout_library.svg"), tr("Change browser appearance"), {19, 19});
    connect(m_zoomInButton, &SvgButton::clicked, this, &browser_view::IncreaseTrackListFont);
    connect(m_zoomOutButton, &SvgButton::clicked, this, &browser_view::DecreaseTrackListFont);
    // With neither a parent nor a layout, this button has no owner, so the destructor deletes it
    // by hand.
    m_automixButton = new SvgButton(QString(), nullptr, false, false);
    m_automixButton->hide();
    connect(m_automixButton, &SvgButton::clicked, this, &browser_view::StartAutomix);

    // 4. Category strip and tree container.
    auto* stripLayout = new QVBoxLayout;
    stripLayout->setSpacing(0);
    stripLayout->setContentsMargins(0, 3, 0, 0);
    m_treeContainer = new QWidget;
    auto* treeBox = new QHBoxLayout(m_treeContainer);
    treeBox->setSpacing(0);
    treeBox->setContentsMargins(0, 0, 0, 0);
    // The container's layout takes over the tree, which moves from the panel into the container.
    treeBox->addWidget(m_tree);
    m_treeContainer->setStyleSheet(themed(QStringLiteral("QWidget{border-top: 1px solid #000000; background:#111111;}")));
    m_categoryStrip = new QWidget(m_splitter);
    m_categoryStrip->setObjectName(QStringLiteral("browser_category_strip"));
    m_categoryStrip->setLayout(stripLayout);
    m_categoryStrip->setFixedWidth(50);
    m_categoryStrip->setStyleSheet(themed(QStringLiteral("QWidget{background:#1F1F1D;} ")));

    // 5. Letter-spaced font of the headers.
    QFont spaced = font;
    spaced.setLetterSpacing(QFont::PercentageSpacing, 125);

    // 6. Browser settings button at the top of the strip (the category list follows it).
    m_settingsButton = new SvgButton;
    m_settingsButton->load(QStringLiteral(":/browser/browser_settings.svg"), false, false, 25.0f / 13.0f, true, false, false);
    m_settingsButton->setToolTip(tr("Browser settings"));
    m_settingsButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_settingsButton->setFixedSize(25, 25);
    connect(m_settingsButton, &SvgButton::clicked, this, &browser_view::showBrowserSettings);
    auto* settingsRow = new QWidget(m_categoryStrip);
    // The bottom margin takes 6 of the 37 pixels and leaves 31 for the 25-pixel button. The
    // stretches on both sides centre it in the 50-pixel strip.
    settingsRow->setFixedHeight(37);
    auto* settingsRowLayout = new QHBoxLayout(settingsRow);
    settingsRowLayout->setSpacing(0);
    settingsRowLayout->setContentsMargins(0, 0, 0, 6);
    settingsRowLayout->addStretch();
    settingsRowLayout->addWidget(m_settingsButton);
    settingsRowLayout->addStretch();
    stripLayout->addWidget(settingsRow);
    // The list was created as a child of the splitter. Adding it to this layout moves it into the
    // strip, so it does not count as a splitter section of its own and the indices 0 to 2 stay
    // right.
    stripLayout->addWidget(m_categoryList);

    // 7. Playlist header item above the tree.
    m_headerItem = new CategoryItem(nullptr, CAT_NONE);
    m_headerItem->setFixedHeight(39);
    m_headerItem->setFont(spaced);
    m_headerItem->setTextStylesheet(
        themed(QStringLiteral("QLabel{color:#D2D2D2;font-size:16px;margin-left:4px;margin-bottom:4px;}")));
    m_headerItem->showLogo(false);
    m_headerItem->setButtonImage(QStringLiteral(":/browser/create_playlist.svg"));
    connect(m_headerItem, &CategoryItem::buttonClicked, this, &browser_view::ReceiveShowPlaylistMenu);

    // 8. Tree column.
    m_treeColumn = new QWidget(m_splitter);
    auto* treeColumnLayout = new QVBoxLayout(m_treeColumn);
    treeColumnLayout->setSpacing(0);
    treeColumnLayout->setContentsMargins(0, 1, 0, 0);
    treeColumnLayout->addWidget(m_headerItem);
    treeColumnLayout->addWidget(m_treeContainer);
    m_treeColumn->setStyleSheet(themed(QStringLiteral("QWidget{background:#1F1F1D;} ")));

    // 9. Pages: the track page first; the check and relocation panels join later.
    m_stacked = new QStackedWidget(m_splitter);
    m_trackPage = new QWidget;
    auto* pageLayout = new QVBoxLayout(m_trackPage);
    pageLayout->setSpacing(0);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_trackPage->setStyleSheet(themed(QStringLiteral("QWidget{background:#1F1F1D;} ")));

    // 10-11. Tool row and the search row on its right part.
    addCrossfader();
    // Needs addCrossfader() to have run: it creates m_crossfaderRight, whose layout this row
    // becomes. That call also puts the tool row into the page first, which is why it appears above
    // the line and the table.
    m_searchRow = new QHBoxLayout(m_crossfaderRight);
    m_searchRow->setAlignment(Qt::AlignRight);
    m_searchRow->setSpacing(20);
    m_searchRow->setContentsMargins(0, 2, 2, 3);

    // 12-13. Table row under a one-pixel line.
    m_tableRow = new QHBoxLayout;
    m_tableRow->setSpacing(0);
    m_tableRow->setContentsMargins(0, 0, 0, 0);
    auto* separator = new QWidget(m_trackPage);
    separator->setFixedHeight(1);
    separator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    separator->setStyleSheet(themed(QStringLiteral("background-color: #000000;")));
    pageLayout->addWidget(separator);
    // The table row is the only item with a stretch factor, so it receives the spare height while
    // the tool row and the line keep theirs.
    pageLayout->addLayout(m_tableRow, 1);

    // 14-15. Splitter handles and the panel grid.
    m_splitter->setHandleWidth(1);
    m_splitter->setStyleSheet(themed(QStringLiteral("QSplitter::handle {background: #000000;}")));
    // Plan of the grid: column 0 holds the splitter with the sign-in bar below it, column 1 the
    // side panel, column 2 the button column. The last two span both rows, so they keep the full
    // height when the sign-in bar appears.
    m_grid = new QGridLayout(this);
    m_grid->setHorizontalSpacing(1);
    m_grid->setVerticalSpacing(0);
    m_grid->setContentsMargins(0, 0, 0, 0);

    // 16. Table and its scroll bar.
    m_tableRow->addWidget(m_table, 1);
    m_tableRow->addWidget(m_ownScrollBar);

    // 17. Mode row: list/cover, zoom out, zoom in.
    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(2);
    const bool cover = global_settings.browser.get().listCoverMode;
    // The button carries the icon of the other mode: in cover mode it offers the list, in list
    // mode the covers.
    m_listCoverButton = fixedButton(cover ? QStringLiteral(":/browser/cell_list_library.svg")
                                          : QStringLiteral(":/browser/cell_cover_library.svg"),
        tr("List/Cover Mode"), {40, 19});
    connect(m_listCoverButton, &SvgButton::clicked, this, &browser_view::toggleCoverMode);
    modeRow->addWidget(m_listCoverButton);
    modeRow->addSpacerItem(new QSpacerItem(15, 1, QSizePolicy::Minimum, QSizePolicy::Fixed));
    modeRow->addWidget(m_zoomOutButton);
    modeRow->addWidget(m_zoomInButton);
    m_searchRow->addLayout(modeRow);

    // 18-19. Button column layout; the search box.
    auto* columnLayout = new QVBoxLayout(m_buttonColumn);
    columnLayout->setSpacing(10);
    columnLayout->setContentsMargins(5, 26, 5, 5);
    m_searchBox = new QWidget;
    m_searchBox->setObjectName(QStringLiteral("searchOptionsDeckWidget"));
    // The rule names the box itself, so the line edit and the two buttons inside do not each get a
    // border.
    m_searchBox->setStyleSheet(
        themed(QStringLiteral("QWidget#searchOptionsDeckWidget{border:1px solid #000000;background:#191919}")));
    auto* searchBoxLayout = new QHBoxLayout(m_searchBox);
    searchBoxLayout->setContentsMargins(2, 2, 2, 2);
    searchBoxLayout->setSpacing(0);
    m_search->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_search->setFixedSize(208, 17);
    searchBoxLayout->addWidget(m_searchOptionsButton);
    searchBoxLayout->addWidget(m_search);
    searchBoxLayout->addWidget(m_clearSearchButton);
    m_searchRow->addWidget(m_searchBox);

    // 20-21. Panel buttons. A tool that is not registered leaves its button disabled.
    m_songInfoButton = fixedButton(QStringLiteral(":/browser/info_song.svg"), tr("Song Info"), {28, 28});
    m_assistantButton = fixedButton(QStringLiteral(":/browser/match_song.svg"), tr("Assistant"), {28, 28});
    const SidePanelTools& tools = SidePanelTools::registry();
    // Stays null when no factory is registered or the factory returns nothing. A plain button then
    // takes its place, and the drop connections further down are skipped.
    PrepDropButton* dropButton = tools.prepButton ? tools.prepButton(nullptr) : nullptr;
    if (dropButton) {
        dropButton->setToolTip(tr("Prep. Playlist"));
        dropButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        dropButton->setFixedSize(28, 28);
        m_prepButton = dropButton;
    } else {
        m_prepButton = fixedButton(QStringLiteral(":/browser/prep_song.svg"), tr("Prep. Playlist"), {28, 28});
    }
    // Pairs each button with whether its tool has a factory. The drop button and the playlist tool
    // are separate entries, so a registered drop button is still disabled when there is no
    // playlist tool to receive the tracks.
    const std::array<std::pair<SvgButton*, bool>, 3> available {{{m_songInfoButton, bool(tools.songInfo)},
        {m_assistantButton, bool(tools.assistant)}, {m_prepButton, bool(tools.prepPlaylist)}}};
    for (const auto& [button, registered] : available) {
        button->setCheckable(true);
        if (!registered) {
            button->setEnabled(false);
            button->setToolTip(tr("Not available in this version"));
        }
    }
    connect(m_songInfoButton, &SvgButton::toggled, this, &browser_view::showHideSongInfo);
    connect(m_assistantButton, &SvgButton::toggled, this, &browser_view::ShowHideMatchSong);
    connect(m_prepButton, &SvgButton::toggled, this, &browser_view::showHidePrepPlaylist);
    columnLayout->addWidget(m_assistantButton);
    columnLayout->addWidget(m_songInfoButton);
    columnLayout->addWidget(m_prepButton);
    // The expanding spacer pushes the theme button, added after it, to the bottom of the column.
    columnLayout->addSpacerItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The icon stands for the theme a click leads to: a moon while the light theme is on, a sun
    // while the dark one is.
    m_themeButton = fixedButton(global_settings.isLightTheme() ? QStringLiteral(":/browser/moonIcon.svg")
                                                               : QStringLiteral(":/browser/sunIcon.svg"),
        tr("Dark/Light Mode"), {28, 28});
    m_themeButton->setObjectName(QStringLiteral("_darkLightButton"));
    connect(m_themeButton, &SvgButton::clicked, this, &browser_view::toggleLightTheme);
    columnLayout->addWidget(m_themeButton);
    m_buttonColumn->setStyleSheet(themed(QStringLiteral("QWidget{background:#1F1F1D;margin-right:2px;}")));
    m_buttonColumn->setFixedWidth(40);

    // 22. Splitter sections: strip, tree column, pages.
    m_stacked->addWidget(m_trackPage);
    // addWidget() moves a widget that is already in the splitter to the end, so these three calls
    // fix the order whatever order the sections were created in. The stretch factors, the stored
    // sizes and the handle below all count on strip, tree column, pages.
    m_splitter->addWidget(m_categoryStrip);
    m_splitter->addWidget(m_treeColumn);
    m_splitter->addWidget(m_stacked);
    m_splitter->setCollapsible(0, false);
    // Handle 1 lies between sections 0 and 1. The strip beside it has a fixed width, so the handle
    // is switched off and shows the normal arrow instead of a resize cursor.
    if (QSplitterHandle* handle = m_splitter->handle(1)) {
        handle->setEnabled(false);
        handle->setCursor(Qt::ArrowCursor);
    }

    // 23-24. Side panel; the splitter at (0, 0).
    m_sidePanel->setStyleSheet(themed(QStringLiteral("QWidget{background:#1F1F1D;}")));
    m_sidePanel->setFixedWidth(300);
    m_grid->addWidget(m_splitter, 0, 0);

    // 25-26. The SoundCloud sign-in bar (shown only for a registered service).
    m_signInBar = new QWidget(this);
    m_signInBar->setStyleSheet(themed(QStringLiteral("QWidget { background: #1F1F1D; }")));
    m_signInBar->setFixedHeight(40);
    auto* signInLayout = new QVBoxLayout(m_signInBar);
    signInLayout->setAlignment(Qt::AlignRight);
    signInLayout->setSpacing(0);
    signInLayout->setContentsMargins(5, 5, 5, 5);
    m_signInButton = new QPushButton(tr("Sign in to SoundCloud Go+"), m_signInBar);
    QString signInStyle = themed(kSignInButtonStyle);
    global_settings.convertStyleSheetPalette(signInStyle);
    m_signInButton->setStyleSheet(signInStyle);
    m_signInButton->setFixedSize(180, 30);
    connect(m_signInButton, &QPushButton::released, this, [this] { emit showGo(true); });
    signInLayout->addWidget(m_signInButton);
    m_grid->addWidget(m_signInBar, 1, 0);
    m_signInBar->hide();
    // Shares its cell with the sign-in bar and has no size, so the row takes no height while the
    // bar is hidden.
    auto* filler = new QWidget(this);
    filler->setFixedSize(0, 0);
    m_grid->addWidget(filler, 1, 0);

    // 27-28. Side panel at (0, 1), hidden; the button column at (0, 2).
    auto* sideLayout = new QVBoxLayout(m_sidePanel);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    if (tools.assistant) {
        m_assistantTool = tools.assistant(this, spaced);
        // Two pointers to one object: m_assistantTool is used to connect the tool's own signals,
        // m_assistant lets the loop below treat the three tools alike. The other two tools follow
        // the same pattern.
        m_assistant = m_assistantTool;
    }
    if (tools.prepPlaylist) {
        m_prepTool = tools.prepPlaylist(this, spaced);
        m_prepPlaylist = m_prepTool;
    }
    // Testing the pointer instead of the factory also covers a factory that returned null.
    if (m_assistantTool) {
        connect(m_assistantTool, &AssistantTool::loadTrack, this, &browser_view::loadMatchSong);
        connect(m_assistantTool, &AssistantTool::do_action, this, &browser_view::do_action);
        // A direct connection runs the slot inside the emit, so the tool has handled the tick by
        // the time the emit returns instead of some events later.
        connect(this, &browser_view::vsyncUpdate, m_assistantTool, &AssistantTool::vsyncUpdate, Qt::DirectConnection);
    }
    if (m_prepTool) {
        connect(m_prepTool, &PrepPlaylistTool::loadTrack, this, &browser_view::loadPrepPlaylistSong);
        connect(this, &browser_view::vsyncUpdate, m_prepTool, &PrepPlaylistTool::vsyncUpdate, Qt::DirectConnection);
        if (dropButton) {
            connect(dropButton, &PrepDropButton::tracksDropped, m_prepTool, &PrepPlaylistTool::onAddTracksToPrep);
            connect(dropButton, &PrepDropButton::playlistDropped, m_prepTool, &PrepPlaylistTool::onAddPlaylistToPrep);
        }
    }
    if (tools.songInfo) {
        m_songInfoTool = tools.songInfo(this, font);
        m_songInfo = m_songInfoTool;
    }
    if (m_songInfoTool) {
        // The values of an applied edit go out as a database action on this panel's channel, the
        // same kind of action the table's updateTrackInfo sends. Cancelling only closes the side
        // panel.
        connect(m_songInfoTool, &SongInfoTool::applyChanges, this, [this](const control_value& value) {
            closeSidePanel();
            emitAction(UIActionEnum::database, m_channel, value);
        });
        connect(m_songInfoTool, &SongInfoTool::cancelChanges, this, &browser_view::closeSidePanel);
    }
    // Tools that were not created are skipped. The others share one layout and start hidden, so
    // opening the side panel shows nothing until one of them is made visible.
    for (QWidget* tool : {m_assistant, m_prepPlaylist, m_songInfo}) {
        if (!tool)
            continue;
        sideLayout->addWidget(tool);
        tool->hide();
    }
    m_grid->addWidget(m_sidePanel, 0, 1, 2, 1);
    m_sidePanel->hide();
    m_grid->addWidget(m_buttonColumn, 0, 2, 2, 1);
}

// Builds the row above the table from three parts: headphones on the left, crossfader in the
// middle, and on the right an empty part that initView() fills with the search row. It is called
// from initView() once the track page has its layout.
void browser_view::addCrossfader()
{
    // 1. Tool row.
    m_toolRow = new QWidget(m_trackPage);
    m_toolRowLayout = new QHBoxLayout(m_toolRow);
    m_toolRowLayout->setSpacing(4);
    m_toolRowLayout->setContentsMargins(0, 0, 0, 0);
    m_toolRow->setStyleSheet(themed(QStringLiteral("QWidget{background:#1F1F1D;} ")));

    // 2-3. Left part: the headphone controls' place. The parts carry the object names their
    // rules select, so the colours and borders show.
    m_crossfaderLeft = toolRowPart(m_toolRow, QStringLiteral("_crossfaderLeft"), QStringLiteral("#111111"), 33);
    auto* leftLayout = new QHBoxLayout(m_crossfaderLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    // The expanding spacer takes the free width of the left part and pushes the headphone controls
    // against the middle part.
    leftLayout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* headphones = new QWidget(m_crossfaderLeft);
    headphones->setObjectName(QStringLiteral("hHeadphoneControls"));
    auto* headphoneGrid = new QGridLayout(headphones);
    headphoneGrid->setVerticalSpacing(0);
    headphoneGrid->setContentsMargins(22, 0, 22, 0);
    headphoneGrid->addItem(new QSpacerItem(0, 14, QSizePolicy::Minimum, QSizePolicy::Fixed), 0, 0);
    leftLayout->addWidget(headphones);

    // 4. Middle part: the crossfader and the deck switches' place.
    m_crossfaderMid = toolRowPart(m_toolRow, QStringLiteral("_crossfaderMid"), QStringLiteral("#232323"), -1);
    auto* midLayout = new QHBoxLayout(m_crossfaderMid);
    midLayout->setSpacing(4);
    midLayout->setContentsMargins(1, 2, 2, 2);

    // 5. Right part: the search row.
    m_crossfaderRight = toolRowPart(m_toolRow, QStringLiteral("_crossfaderRight"), QStringLiteral("#111111"), 40);

    // 6.
    m_toolRowLayout->addWidget(m_crossfaderLeft);
    m_toolRowLayout->addWidget(m_crossfaderMid);
    m_toolRowLayout->addWidget(m_crossfaderRight);
    // The cast is not checked at run time. It holds because initView() gives the page a
    // QVBoxLayout before calling this method; with another kind of layout, or none, the call would
    // be undefined.
    static_cast<QVBoxLayout*>(m_trackPage->layout())->addWidget(m_toolRow);
    // Comes last, when the headphone widget and the middle part both have the layouts their
    // controls go into.
    populateCrossfaderStrip(headphones, m_crossfaderMid);
}

// Derives the panel's colours from the theme in force. The light greys are the dark ones inverted:
// 255 - 179 = 76 for text and 255 - 17 = 238 for the window, and the highlight swaps the same
// pair. m_brightColour is used as it stands, so it must already be in the form of the current
// theme.
QPalette browser_view::themePalette() const
{
    const bool light = global_settings.isLightTheme();
    // Starts from the palette the panel has, so roles not set below keep their colours. The same
    // values go into all three groups, which keeps the look unchanged when the window loses focus
    // or a widget is disabled.
    QPalette palette = this->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, grey(light ? 76 : 179));
        palette.setColor(group, QPalette::Text, grey(light ? 76 : 179));
        palette.setColor(group, QPalette::Window, grey(light ? 238 : 17));
        palette.setColor(group, QPalette::Highlight, grey(light ? 179 : 76));
        palette.setColor(group, QPalette::BrightText, m_brightColour);
        palette.setColor(group, QPalette::Midlight, Qt::transparent);
        palette.setColor(group, QPalette::Dark, Qt::transparent);
        palette.setColor(group, QPalette::Mid, Qt::transparent);
        palette.setColor(group, QPalette::HighlightedText, light ? Qt::black : Qt::white);
    }
    return palette;
}

void browser_view::applyThemePalette()
{
    // The style sheets are inverted with the window; the palettes set here are the panel's
    // own and follow the theme in force.
    if (m_brightLight != global_settings.isLightTheme()) {
        // One and the same conversion is used for both directions of a theme change, so it may run
        // just once per change. The flag is updated along with the colour; calling this method
        // again under the same theme leaves the colour alone.
        m_brightLight = global_settings.isLightTheme();
        global_settings.convertColorToLightTheme(m_brightColour);
    }
    const QPalette palette = themePalette();
    setPalette(palette);
    // The list matches the widgets that got the palette in the constructor. Another widget given
    // that palette there needs an entry here too, or it would keep the old theme's colours. The
    // header is reached through the table, hence the null test inside the list.
    for (QWidget* widget : {static_cast<QWidget*>(m_tree), m_buttonColumn, static_cast<QWidget*>(m_search),
             static_cast<QWidget*>(m_table), static_cast<QWidget*>(m_table ? m_table->horizontalHeader() : nullptr)})
        if (widget)
            widget->setPalette(palette);
}

// Joins the panel and the hub in both directions: theme, property and tick signals come in,
// actions and errors go out. A null hub leaves the panel unconnected. A second call with the same
// hub would double the connections, and each action would then be delivered twice.
void browser_view::initConnections(GUIView* hub)
{
    if (!hub)
        return;
    connect(hub, &GUIView::updateColors, this, &browser_view::updateColors);
    connect(hub, &GUIView::updateTheme, this, &browser_view::updateMode);
    connect(hub, &GUIView::updateBrowserTheme, this, &browser_view::updateBrowserMode);
    connect(this, &browser_view::do_action, hub, &GUIView::receive_action);
    connect(hub, &GUIView::send_audio_property_changed, this, &browser_view::received_audio_property_changed);
    connect(hub, &GUIView::send_ui_action, this, &browser_view::received_ui_action);
    connect(this, &browser_view::send_error, hub, &GUIView::received_error);
    // On each tick the panel's buttons get their chance to repaint, then the panel sends its own
    // vsyncUpdate, which drives the assistant and playlist tools. The direct connection keeps all
    // of this inside the hub's emit. A new SvgButton in the panel has to join this list to be
    // repainted with the others.
    connect(hub, &GUIView::vsyncUpdate, this, [this] {
        for (SvgButton* button : {m_zoomInButton, m_zoomOutButton, m_assistantButton, m_songInfoButton, m_prepButton,
                 m_themeButton, m_listCoverButton, m_clearSearchButton, m_searchOptionsButton, m_settingsButton})
            if (button)
                button->repaint_if_needed();
        emit vsyncUpdate();
    }, Qt::DirectConnection);
    connect(m_tree, &ExplorerTreeView::CreatePlaylist, this, &browser_view::createPlaylist);
    connect(m_tree, &ExplorerTreeView::ShowPlaylistMenu, this, &browser_view::ShowFavPlaylistMenu);
    connect(m_tree, &ExplorerTreeView::ManageLibraries, this, &browser_view::ManageLibraries);
    connect(hub, &GUIView::vsyncUpdate, this, [this] {
        // The header's button is looked up again on every tick instead of being remembered, so a
        // replaced icon is no problem. qobject_cast gives null when there is no icon or when it is
        // not an SvgButton.
        if (auto* button = m_headerItem ? qobject_cast<SvgButton*>(m_headerItem->GetButtonIcon()) : nullptr)
            button->repaint_if_needed();
    }, Qt::DirectConnection);
    connect(hub, &GUIView::vsyncUpdate, m_table, &TrackListView::updateIfNeeded, Qt::DirectConnection);
}

// Second stage of the start, for work that needs the finished panel: the chosen category is
// applied, the tree position restored and the streaming accounts set up. The flag is set first, so
// whatever ItemSelected() triggers already finds the panel initialised.
void browser_view::init()
{
    m_initialised = true;
    m_categoryList->ItemSelected();
    // Runs after the category has been applied. If no position can be restored, the tree starts on
    // its first row.
    if (!m_tree->restorePositions())
        m_tree->setCurrentIndex(m_tree->model()->index(0, 0));
    initStreamingAccounts();
}

// The order is what matters here. The state is saved first, while the splitter, table and menus it
// is read from are still alive; then the connections into the panel are cut; last come the helpers
// and the objects that no parent would delete.
browser_view::~browser_view()
{
    auto* settings = settings_manager::instance();
    // 1. Zoom.
    settings->set_property(SETTINGS_BROWSER, QStringLiteral("browser-zoom"), QString::number(m_zoom));
    // 2. Sizes; a collapsed section keeps the size it had before it collapsed (20 when none
    // was recorded), so the next start does not throw every size away.
    QStringList sizes;
    const QList<int> current = m_splitter->sizes();
    for (int i = 0; i < current.size(); ++i) {
        int size = current[i];
        // With current sizes 50, 0, 700 and a recorded 300 for the middle section, "50 300 700" is
        // stored; without a record it is "50 20 700". The index check covers a record that is
        // shorter than the list of sections.
        if (size == 0)
            size = i < m_recordedSizes.size() && m_recordedSizes[i] != 0 ? m_recordedSizes[i] : 20;
        sizes << QString::number(size);
    }
    // The single space is the separator parseInts() splits at when the sizes are read back, so the
    // two must agree.
    settings->set_property(SETTINGS_BROWSER, QStringLiteral("browser-sizes"), sizes.join(' '));
    // 3. Sort.
    const auto [columns, orders] = sortIndicatorsToSettings(m_table->model()->getCurrentSortedIndicators());
    // Columns and orders come from the same list of indicators and are read back as a pair by
    // restoreSort(), so they should be written together.
    settings->set_property(SETTINGS_BROWSER, QStringLiteral("sorted_column"), columns);
    settings->set_property(SETTINGS_BROWSER, QStringLiteral("sort_order"), orders);
    // 6. Menus' check states.
    SaveSearchOptions();
    SavePlaylistMgmtMenuOptions();
    // The children go after this body: nothing they emit on the way (scroll ranges,
    // selections) may reach the half-destroyed panel.
    for (QObject* sender : std::initializer_list<QObject*> {m_table, m_table->model(), m_table->verticalScrollBar(),
             m_table->selectionModel(), m_ownScrollBar, m_tree, m_tree->browserModel(), m_search})
        if (sender)
            sender->disconnect(this);
    // QObject would drop these connections as well, but only in its own destructor, when the
    // members of this class are already gone. A signal arriving in between would reach a slot that
    // uses them.
    for (QObject* service : {m_beatportService.data(), m_soundCloudService.data(), m_tidalService.data()})
        if (service)
            service->disconnect(this);
    // The wait for a profile may never have begun; disconnecting an empty connection handle does
    // nothing but return false.
    disconnect(m_soundCloudProfileWait);
    disconnect(m_tidalProfileWait);
    // 4. The library job stops before the panel goes.
    delete m_checkLibWidget;
    // Cleared right after the delete, so the calls further down cannot reach the deleted widget
    // through the member.
    m_checkLibWidget = nullptr;
    delete m_relocateWidget;
    m_relocateWidget = nullptr;
    stopRekordboxReader();
    QObject::disconnect(m_rekordboxDelivery);
    QObject::disconnect(m_seratoDelivery);
    // 7. Children without a parent of their own.
    m_searchTimer.stop();
    m_smartMixTimer.stop();
    delete m_automixButton;
    delete m_dbMenu;
    delete m_playlistMenu;
    // initView() puts the bar into the track page's layout, which makes the page its parent and
    // owner. Deleting it here is meant only for a bar that was never placed.
    if (!m_ownScrollBar->parent())
        delete m_ownScrollBar;
}

// Fills the places no child covers, such as the one-pixel gaps between the grid's columns. The
// dark value #111111 is the grey 17 that themePalette() uses for the window. The colour is worked
// out on each paint, so a theme change needs no more than a repaint.
void browser_view::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor back("#111111");
    if (global_settings.isLightTheme())
        global_settings.convertColorToLightTheme(back);
    painter.fillRect(rect(), back);
}

// Qt sends this event each time the panel is shown again, but the list is refreshed on the first
// one only. The flag is set even if no category was chosen at that time, so a later show does not
// make up for it.
void browser_view::showEvent(QShowEvent* event)
{
    DJWidget::showEvent(event);
    // The library may have finished loading after the first list was asked for.
    if (!m_shownOnce && m_table->currentCategory() != CAT_NONE)
        m_table->refreshView();
    m_shownOnce = true;
}

} // namespace dj::view
