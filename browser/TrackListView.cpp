/*
 * Shows a list of tracks as a table whose content UpdateView picks by a numeric category, and
 * keeps the table's columns, sorting and selection in step with the settings and the library.
 * Column state lives in three places indexed by column number: m_visible and m_widths here, and
 * the library's m_columnOrder, which holds visual positions; header changes are written back to
 * the settings. Sorting goes through sortByIndicators, which saves the selection as paths and
 * restores it afterwards. Progress, colour and drop marker changes are only recorded when they
 * arrive, and updateIfNeeded turns them into repaints, so it has to be called repeatedly.
 */
#include "browser/TrackListView.h"

#include "core/ConstantsTables.h"
#include "core/DragAndDrop.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LoadingWheel.h"
#include "dbase/models/BrowserTreeItem.h"
#include "dbase/models/TrackHeaderView.h"
#include "dbase/models/TrackItemEditor.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVariantMap>
#include <cmath>

namespace dj::view {

using namespace dj::dbase;

namespace {

constexpr int kColumns = TRACK_COLUMN_COUNT;
constexpr int kNumberColumn = ColPlaylistPosition;
constexpr const char* kMenuStyle =
    "QMenu {background:#191919;color:#ffffff;}QMenu::item{background:#191919;color:#ffffff;}"
    "QMenu::item:selected{background:#2b2b2b;}QMenu::item:disabled{background:#191919;color:#a9a9a9;}";

// Column 3 gives "SHOWCOL3". SetSettingsKeyValues looks for this prefix to decide whether the
// library must rebuild its visible columns, so the two have to change together.
QString columnKey(int column)
{
    return QStringLiteral("SHOWCOL%1").arg(column);
}

// The stored field as a 32-bit integer; anything else reads as 0.
int field(const QStringList& parts, int i)
{
    // QStringList::value returns an empty string for an index past the end, and that does not
    // parse, so a missing field reads as 0 as well.
    bool ok = false;
    const int value = parts.value(i).toInt(&ok, 10);
    return ok ? value : 0;
}

// Searches the default order table, which is indexed by position and holds column numbers, in
// reverse. A column that is not in the table gives -1, which callers must handle before using the
// result as an index.
int defaultPosition(int column)
{
    for (int p = 0; p < kColumns; ++p)
        if (trackColumnDefaultOrder[size_t(p)].column == column)
            return p;
    return -1;
}

FPlaylistDatabase* library()
{
    return FPlaylistDatabase::getInstance();
}

// A variant of another type gives an empty list, so a category that expects tracks then replaces
// the table's content with nothing.
QList<TrackPtr> trackListOf(const QVariant& value)
{
    if (value.canConvert<QList<TrackPtr>>())
        return value.value<QList<TrackPtr>>();
    return {};
}

} // namespace

// Returns a reference to a function-local static, so assigning to the result replaces the opener
// for all views. openLinkCell calls through it after checking the link.
TrackListView::UrlOpener& TrackListView::urlOpener()
{
    static UrlOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

// Replaceable in the same way as urlOpener: the reference leads to one executor shared by all
// views.
TrackListView::DragExecutor& TrackListView::dragExecutor()
{
    static DragExecutor executor = [](QWidget* source, QMimeData* payload, const QPixmap& pixmap) {
        auto* drag = new QDrag(source);
        // The drag takes ownership of the payload here, so the caller must not delete it
        // afterwards.
        drag->setMimeData(payload);
        if (!pixmap.isNull()) {
            drag->setPixmap(pixmap);
            drag->setHotSpot(QPoint(0, 0));
        }
        // exec returns once the drag has ended, which is why the drag object is queued for
        // deletion only after it.
        drag->exec(Qt::CopyAction);
        drag->deleteLater();
    };
    return executor;
}

TrackListView::TrackListView(QWidget* parent, int channel, bool style)
    : QTableView(parent)
    , m_channel(channel)
    , m_style(style)
{
    setWordWrap(false);
    setProperty("dropzone", 0);
    setEditTriggers(QAbstractItemView::DoubleClicked);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setAcceptDrops(true);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    m_header = new TrackHeaderView(this, style);
    m_header->setSectionsClickable(true);
    m_header->setSortIndicatorShown(false);
    setHorizontalHeader(m_header);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(verticalHeader()->font()).height() + 4);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_header, &QWidget::customContextMenuRequested, this, &TrackListView::OnClickHeader);
    // Remembers the theme so that OnClickHeader can restyle the menu only when the theme has
    // changed since.
    m_lightTheme = global_settings.isLightTheme();

    m_model = new SearchTableModel(this, channel);
    setModel(m_model);
    setSortingEnabled(true);
    connect(m_model, &SearchTableModel::updateTable, this, &TrackListView::updateRowsCount);
    verticalHeader()->hide();
    setDragEnabled(true);
    // Drops reach an item view through its viewport.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    makeDragCursorImages();

    // Fills m_visible, m_widths and the library's column order. applyLayout, showhideAllcolumns
    // and buildHeaderMenu below all read them, so this has to come first.
    readColumnSettings();

    m_delegate = new TrackItemDelegate(this, -1, Qt::transparent, channel, style);
    connect(m_delegate, &TrackItemDelegate::setTag, this, &TrackListView::setTag);
    connect(m_delegate, &QAbstractItemDelegate::commitData, this, &TrackListView::commitItemDelegateData);
    setItemDelegate(m_delegate);

    applyLayout();
    showhideAllcolumns();
    sortByIndicators(m_model->getCurrentSortedIndicators(), false);
    buildHeaderMenu();

    // Connected only after the layout is restored: applyLayout swaps and resizes sections, and
    // with these slots attached each of those steps would write a half-restored layout back to the
    // settings.
    connect(m_header, &QHeaderView::sectionMoved, this, &TrackListView::OnHeaderSectionMoved);
    connect(m_header, &QHeaderView::sectionResized, this, &TrackListView::OnHeaderSectionResized);
    m_currentCategory = 0;

    m_wheel = new LoadingWheel(this);
    m_wheel->hide();
    m_wheelLock = false;

    connect(verticalHeader(), &QHeaderView::sectionResized, this, &TrackListView::rowHeightChanged);
    connect(verticalHeader(), &QHeaderView::sectionCountChanged, this, &TrackListView::sectionCountChanged);
    connect(m_header, &QHeaderView::sectionResized, this, &TrackListView::rowWidthChanged);
    connect(m_header, &QHeaderView::sectionClicked, this, &TrackListView::sortByColumn);
}

TrackListView::~TrackListView()
{
    // A custom drag still under way owns both the payload and an override cursor. The pointer is
    // cleared as it is handed to delete, and the cursor is restored only if one is set, since the
    // application's cursor stack outlives this view.
    if (m_pendingMime) {
        delete std::exchange(m_pendingMime, nullptr);
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    // The model's rows point into the delegate's painters; the view goes first.
    setModel(nullptr);
    // The model goes before the delegate because its rows point into it. Both are children of this
    // view, and deleting a child removes it from its parent's list, so QObject does not delete it
    // a second time.
    delete m_model;
    delete m_delegate;
    // The menu was created without a parent, so nothing else frees it.
    delete m_headerMenu;
}

// ---- settings ----

QString TrackListView::GetSettingsKeyValue(const QString& key, bool withDefaults)
{
    // With withDefaults set, one empty value makes SetDefaultSettings rewrite all the keys it
    // knows, not just the one asked for. readColumnSettings passes false for that reason: it fills
    // in single missing columns and keeps the stored ones.
    auto* settings = settings_manager::instance();
    QString value = settings->get_property(SETTINGS_BROWSER, key);
    if (value.isEmpty() && withDefaults) {
        SetDefaultSettings();
        value = settings->get_property(SETTINGS_BROWSER, key);
        library()->UpdateVisibleColumnList();
    }
    return value;
}

void TrackListView::SetSettingsKeyValues(const QString& key, const QString& value)
{
    settings_manager::instance()->set_property(SETTINGS_BROWSER, key, value);
    // Each column write refreshes the library's visible column list, so a loop over the columns
    // triggers one refresh per column.
    if (key.contains(QLatin1String("SHOWCOL")))
        library()->UpdateVisibleColumnList();
}

// Writes each column as "visible position width": a column shown by default at position 4 with
// width 120 becomes "1 4 120". Among the search keys the first is switched on and the rest off.
void TrackListView::SetDefaultSettings()
{
    for (int n = 0; n < kColumns; ++n) {
        const int p = defaultPosition(n);
        // A column absent from the default order has position -1; clamping it to 0 keeps the table
        // index valid and gives it the position and width of the first entry.
        const int row = std::max(p, 0);
        const QString place = QStringLiteral("%1 %2").arg(row).arg(trackColumnDefaultOrder[size_t(row)].width);
        SetSettingsKeyValues(columnKey(n), (trackColumnDefaultVisible(n) ? QStringLiteral("1 %1") : QStringLiteral("0 %1")).arg(place));
    }
    SetSettingsKeyValues(QString::fromLatin1(searchByKeys[0]), QStringLiteral("1"));
    for (int k = 1; k < SEARCH_KEY_COUNT; ++k)
        SetSettingsKeyValues(QString::fromLatin1(searchByKeys[size_t(k)]), QStringLiteral("0"));
    SetSettingsKeyValues(QStringLiteral("FADE_LENGTH"), QStringLiteral("16s"));
    SetSettingsKeyValues(QStringLiteral("REPEAT"), QStringLiteral("0"));
}

// Rebuilds the column state from the stored strings, accepting shorter forms. Columns without a
// setting are placed at their default position, the stored ones before them in column number are
// moved aside, and only then are the settings completed.
void TrackListView::readColumnSettings()
{
    QList<int> positions(kColumns, 0);
    m_visible = QList<int>(kColumns, 0);
    m_widths = QList<int>(kColumns, 100);
    QList<QStringList> stored(kColumns);
    QList<std::pair<int, int>> missing; // (default position, column)
    for (int n = 0; n < kColumns; ++n) {
        const QStringList parts = GetSettingsKeyValue(columnKey(n), false).split(u' ', Qt::SkipEmptyParts);
        stored[n] = parts;
        if (parts.size() >= 3) {
            positions[n] = field(parts, 1);
            const int width = field(parts, 2);
            // The width counts only when there are exactly three fields and it is not 0; otherwise
            // 100 is used. "1 4 0" therefore gives position 4 and width 100.
            m_widths[n] = parts.size() == 3 && width != 0 ? width : 100;
        } else if (parts.size() == 2) {
            positions[n] = field(parts, 1);
        } else if (parts.size() == 1) {
            // A lone visibility field says nothing about order, so the column takes its own number
            // as its position.
            positions[n] = n;
        } else {
            positions[n] = defaultPosition(n);
            missing.append({positions[n], n});
        }
        // A column without a setting shows by its default at once, so a first start never
        // opens on a table without columns.
        m_visible[n] = parts.isEmpty() ? (trackColumnDefaultVisible(n) ? 1 : 0) : field(parts, 0);
    }

    // Ascending default positions matter: each insertion below shifts columns that a later, higher
    // insertion then compares in their new places.
    std::sort(missing.begin(), missing.end());
    QSet<int> missingColumns;
    for (const auto& m : missing)
        missingColumns.insert(m.second);
    // Makes room for each missing column c at position k by moving stored columns with a lower
    // number one place right if they stand at k or beyond. If column 5 is missing with default
    // position 2, stored column 1 at position 3 moves to 4, while stored column 0 at position 1
    // stays.
    for (const auto& [k, c] : missing)
        for (int j = 0; j < c; ++j)
            if (!missingColumns.contains(j) && positions[j] >= k)
                ++positions[j];

    // The order is published before the refresh, and before the writes below, because each of
    // those triggers a refresh too.
    library()->m_columnOrder = positions;
    library()->UpdateVisibleColumnList();

    // With a setting present for every column nothing was shifted, so the settings are left
    // untouched.
    if (missing.isEmpty())
        return;
    // A shift can have changed any stored position, so all columns are rewritten in the
    // three-field form. Visibility and a stored width are carried over as text; a missing width
    // comes from the default order entry at the column's new position, or is 100 when that
    // position is out of range.
    for (int n = 0; n < kColumns; ++n) {
        const QStringList& parts = stored[n];
        QString value = parts.isEmpty() ? QString::fromLatin1(trackColumnDefaultVisible(n) ? "1 " : "0 ") : parts[0];
        const int p = positions[n];
        QString width;
        if (parts.size() >= 3)
            width = parts[2];
        else
            width = QString::number(p >= 0 && p < kColumns ? trackColumnDefaultOrder[size_t(p)].width : 100);
        value += QLatin1Char(' ') + QString::number(p) + QLatin1Char(' ') + width;
        SetSettingsKeyValues(columnKey(n), value);
    }
}

// Applies the saved order and widths to the header, then the fixed and resizable modes. It relies
// on the header already having its sections, since positions at or beyond the section count are
// skipped.
void TrackListView::applyLayout()
{
    const QList<int>& positions = library()->m_columnOrder;
    for (int n = 0; n < kColumns && n < positions.size(); ++n) {
        const int p = positions[n];
        if (p < 0 || p >= m_header->count())
            continue;
        // Column n changes places with whatever stands at p. As long as the positions are
        // distinct, a column placed earlier is not moved again, because neither end of the swap is
        // its place.
        m_header->swapSections(m_header->visualIndex(n), p);
        // resizeSection takes a column number, not a visual place, so p serves here as a column:
        // section p gets its own m_widths[p]. With distinct positions the loop reaches each column
        // once, though not in column order.
        if (p < m_widths.size())
            m_header->resizeSection(p, m_widths[p]);
    }
    for (int n = 0; n < positions.size() && n < kColumns; ++n) {
        const TrackColumnSizing& sizing = trackColumnSizing[size_t(n)];
        if (sizing.fixed) {
            // Fixed columns get their minimum width whatever the loop above gave them from the
            // settings.
            m_header->resizeSection(n, sizing.minimumWidth);
            m_header->setSectionResizeMode(n, QHeaderView::Fixed);
        } else {
            m_header->setSectionResizeMode(n, QHeaderView::Interactive);
        }
    }
    m_header->fitSectionsToText();
}

// Brings the table in line with m_visible, touching only columns whose hidden state differs. While
// the library's column order is empty the loop does nothing.
void TrackListView::showhideAllcolumns()
{
    // The number column follows the kind of list shown, not a user choice, so its mark is
    // recomputed on each call and any earlier value is lost.
    m_visible[kNumberColumn] = library()->isCurrentPlaylist() ? 1 : 0;
    const int count = std::min<int>(int(library()->m_columnOrder.size()), kColumns);
    for (int n = 0; n < count; ++n) {
        if (m_visible[n] == 1 && isColumnHidden(n)) {
            showColumn(n);
            // A column can come back with width 0, which would leave it unseen although it is
            // shown; the width read from the settings replaces it.
            if (columnWidth(n) == 0)
                setColumnWidth(n, m_widths[n]);
        } else if (m_visible[n] != 1 && !isColumnHidden(n)) {
            hideColumn(n);
        }
    }
    m_header->fitSectionsToText();
    clearSpans();
}

// Must run after m_visible is filled, since the check marks are taken from it. The number column
// and the columns from ColIsNew on get no entry, so the user cannot toggle them here.
void TrackListView::buildHeaderMenu()
{
    m_headerMenu = new QMenu();
    m_renumberAction = new QAction(tr("Renumber track order"), m_headerMenu);
    m_renumberAction->setVisible(false);
    connect(m_renumberAction, &QAction::triggered, this, [] { library()->UpdateCurrentPlaylist(); });
    m_headerMenu->addAction(m_renumberAction);
    m_headerMenu->addSeparator();
    for (int c = 0; c < kColumns; ++c) {
        if (c == kNumberColumn || c >= ColIsNew)
            continue;
        QAction* action = m_headerMenu->addAction(QCoreApplication::translate("ActionString", trackColumnTitles[size_t(c)]));
        action->setCheckable(true);
        // showhidecolumn reads the column number back from here, as the slot itself is told only
        // whether the action is checked.
        action->setData(c);
        action->setChecked(m_visible[c] != 0);
        connect(action, &QAction::triggered, this, &TrackListView::showhidecolumn);
    }
    m_headerMenu->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kMenuStyle)));
}

void TrackListView::OnClickHeader(const QPoint&)
{
    // Whether the list is the current playlist can change between clicks, so the entry is shown or
    // hidden each time the menu opens.
    m_renumberAction->setVisible(library()->isCurrentPlaylist());
    if (global_settings.isLightTheme() != m_lightTheme) {
        m_lightTheme = global_settings.isLightTheme();
        m_headerMenu->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kMenuStyle)));
    }
    m_headerMenu->exec(QCursor::pos() - QPoint(10, 100));
}

// Stores the same "visible position width" form that readColumnSettings parses. The position comes
// from the library's order, so that list must be up to date before the call; a column beyond its
// end is stored at position 0.
void TrackListView::storeColumn(int column, int visibility, int width)
{
    const QList<int>& positions = library()->m_columnOrder;
    SetSettingsKeyValues(columnKey(column),
        QStringLiteral("%1 %2 %3").arg(visibility).arg(positions.value(column)).arg(width));
}

// Works only as a slot of a menu action: sender() names the action, and without one the method
// returns.
void TrackListView::showhidecolumn()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const int c = action->data().toInt();
    if (c < 0 || c >= kColumns)
        return;
    int marks = 0;
    for (int v : std::as_const(m_visible))
        marks += v;
    // The last visible column cannot be hidden. The click has already cleared the check mark, so
    // it is set again to match the column that stays.
    if (marks <= 1 && m_visible[c] == 1) {
        action->setChecked(true);
        return;
    }
    // The mark changes before the column does: hiding or showing resizes the section, and
    // OnHeaderSectionResized then stores m_visible together with the new width.
    m_visible[c] = m_visible[c] == 0 ? 1 : 0;
    storeColumn(c, m_visible[c], columnWidth(c));
    if (m_visible[c] != 1) {
        hideColumn(c);
    } else {
        showColumn(c);
        if (columnWidth(c) == 0)
            setColumnWidth(c, m_widths[c]);
    }
    clearSpans();
}

void TrackListView::OnHeaderSectionMoved(int, int, int)
{
    // This is a reference to the library's own list. One move also shifts the columns in between,
    // so all positions are read again, and the list is finished before the second loop because
    // storeColumn reads from it.
    QList<int>& positions = library()->m_columnOrder;
    for (int n = 0; n < positions.size(); ++n)
        positions[n] = m_header->visualIndex(n);
    for (int n = 0; n < positions.size() && n < kColumns; ++n)
        storeColumn(n, m_visible[n], columnWidth(n));
}

// Saves the new width in the settings but leaves m_widths as it was. Fixed columns are skipped
// because applyLayout sets their width from the sizing table.
void TrackListView::OnHeaderSectionResized(int column, int, int newWidth)
{
    if (column < 0 || column >= kColumns || trackColumnSizing[size_t(column)].fixed)
        return;
    storeColumn(column, m_visible[column], newWidth);
}

// ---- sorting ----

bool TrackListView::IsSortingByListOrder(const SortIndicators& indicators)
{
    // List order means the number column is the single sort key; with a second key added the
    // answer is false.
    return indicators.size() == 1 && indicators.first().first == kNumberColumn;
}

bool TrackListView::IsSortingByListOrderDescending(const SortIndicators& indicators)
{
    return IsSortingByListOrder(indicators) && indicators.first().second == Qt::DescendingOrder;
}

// A plain click sorts by this column alone; with Ctrl held the column is added to the existing
// keys, provided an indicator is shown and there is at least one key to add to.
void TrackListView::sortByColumn(int column)
{
    const bool add = m_header->isSortIndicatorShown() && !m_header->getSortIndicators().isEmpty()
        && (QApplication::keyboardModifiers() & Qt::ControlModifier);
    m_header->setSortIndicator(column, add);
    sortByIndicators(m_header->getSortIndicators(), false);
}

// Paths identify the tracks across a sort, where row numbers would point at other tracks.
QStringList TrackListView::selectedPaths() const
{
    QStringList paths;
    for (const QModelIndex& index : GetSelectedIndexes())
        paths << index.data(kPathRole).toString();
    return paths;
}

// Selects the rows whose path is in the list. If a path occurs in several rows, all of them are
// selected, and if none matches the present selection stays.
void TrackListView::restoreSelection(const QStringList& paths, bool blockScrollBar)
{
    if (paths.isEmpty())
        return;
    const QSet<QString> wanted(paths.begin(), paths.end());
    bool first = true;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (!wanted.contains(index.data(kPathRole).toString()))
            continue;
        // Selecting can make the view scroll to the current cell; blocking the bar's signals keeps
        // the table from moving sideways. With a null pointer the blocker does nothing.
        QSignalBlocker blocker(blockScrollBar ? horizontalScrollBar() : nullptr);
        if (first) {
            // The first match clears the old selection and becomes the current row; later matches
            // are added, since selectRow would drop the earlier ones.
            selectRow(row);
            selectionModel()->select(index,
                QItemSelectionModel::Select | QItemSelectionModel::Current | QItemSelectionModel::Rows);
            first = false;
        } else {
            selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
}

// Sorts at once in both modes. Deferred does not delay the sort: it leaves m_storedIndicators
// alone and makes the next UpdateView go back to them, so a temporary order does not replace the
// user's.
void TrackListView::sortByIndicators(SortIndicators indicators, bool deferred)
{
    const QStringList paths = selectedPaths();
    m_header->setSortIndicatorShown(true);
    m_header->setSortIndicators(indicators);
    if (deferred)
        m_sortPending = true;
    else
        m_storedIndicators = indicators;
    if (!library()->m_columnOrder.isEmpty())
        m_model->sortTable(indicators);
    m_header->viewport()->update();
    restoreSelection(paths, true);
}

// ---- selection ----

QList<int> TrackListView::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : GetSelectedIndexes())
        rows << index.row();
    return rows;
}

QModelIndexList TrackListView::GetSelectedIndexes() const
{
    // Asks for column 0 so that each selected row gives one index. Without a selection model the
    // list is empty.
    return selectionModel() ? selectionModel()->selectedRows(0) : QModelIndexList();
}

// Hides the non-virtual currentIndex of the base class, so the fallback to the first selected row
// applies only to calls made through this class.
QModelIndex TrackListView::currentIndex() const
{
    const QModelIndex current = QTableView::currentIndex();
    if (current.isValid())
        return current;
    const QModelIndexList selected = GetSelectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first();
}

// Reduces the selection to its topmost row and deletes no track: with rows 4, 7 and 9 selected,
// only row 4 stays selected and becomes current.
void TrackListView::removeSelection()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    int row = *std::min_element(rows.begin(), rows.end());
    row = std::max(0, std::min(row, m_model->rowCount() - 1));
    const QModelIndex index = m_model->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// ---- keys, wheel, font ----

void TrackListView::keyPressEvent(QKeyEvent* event)
{
    m_controlPressed = event->key() == Qt::Key_Control;
    if (event->matches(QKeySequence::Delete)) {
        removeSelection();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // Swallowed so that the base class does not treat Return as activating the current item.
    if (event->key() == Qt::Key_Return) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TrackListView::enableWheel()
{
    // A second connection would run the slots twice per signal, and the first run would use up the
    // lock that the second then ignores.
    if (m_wheelConnected)
        return;
    m_wheelConnected = true;
    connect(m_model, &SearchTableModel::showWheel, this, [this] {
        // The lock suppresses a single showing: it is cleared here, so the next showWheel displays
        // the wheel again.
        if (m_wheelLock) {
            m_wheelLock = false;
            return;
        }
        m_wheel->setVisible(isVisible());
    }, Qt::DirectConnection);
    connect(m_model, &SearchTableModel::hideWheel, m_wheel, &QWidget::hide, Qt::DirectConnection);
}

void TrackListView::wheelEvent(QWheelEvent* event)
{
    QTableView::wheelEvent(event);
}

void TrackListView::setFont(const QFont& font)
{
    m_delegate->setFont(font);
    QTableView::setFont(font);
}

int TrackListView::sizeHintForRow(int) const
{
    return font().pointSize() + 2;
}

void TrackListView::setAlternatingRowColors(bool on)
{
    if (m_delegate->alternatingRows() == on)
        return;
    m_delegate->setAlternatingRows(on);
    m_dirty = true;
}

void TrackListView::rowWidthChanged(int section, int, int newSize)
{
    if (section == ColPreview)
        m_model->SectionResized(ColPreview, newSize, 0);
}

void TrackListView::rowHeightChanged(int section, int, int newSize)
{
    if (section == ColPreview)
        m_model->SectionResized(ColPreview, 0, newSize);
}

// Waits for the first rows, because a row height is known only then. Once a height above 0 has
// been read the slot disconnects itself; until then it tries again at each change of the row
// count.
void TrackListView::sectionCountChanged(int, int newCount)
{
    if (newCount <= 0)
        return;
    const int height = rowHeight(0);
    if (height > 0)
        disconnect(verticalHeader(), &QHeaderView::sectionCountChanged, this, &TrackListView::sectionCountChanged);
    m_model->SectionResized(ColPreview, m_widths[ColPreview], height);
}

void TrackListView::updateRowsCount()
{
    m_wheel->hide();
    emit updateTotalTime();
}

// ---- content ----

void TrackListView::filterThenSort()
{
    // Visibility comes first, as loading a list may change whether it is the current playlist and
    // so whether the number column is shown.
    showhideAllcolumns();
    sortByIndicators(m_model->getCurrentSortedIndicators(), false);
}

void TrackListView::updateTableView()
{
    m_model->updateTableView();
    filterThenSort();
}

void TrackListView::ReplaceTracks(QList<TrackPtr>& tracks, bool process)
{
    m_model->ReplaceTracks(tracks, process);
    filterThenSort();
}

void TrackListView::UpdateData(bool updateAll)
{
    m_model->UpdateData({}, updateAll);
    showhideAllcolumns();
}

// Categories 71 to 74 show both columns and others hide them. The marks are set without writing
// the settings, and the table is updated only when one of them changed.
bool TrackListView::showDemoColumns(CATEGORY category)
{
    const int mark = category >= 71 && category <= 74 ? 1 : 0;
    const bool changed = m_visible[ColIsNew] != mark || m_visible[ColStores] != mark;
    m_visible[ColIsNew] = mark;
    m_visible[ColStores] = mark;
    if (changed)
        showhideAllcolumns();
    return m_visible[ColIsNew] == 1;
}

bool TrackListView::showSoundcloudColumns(CATEGORY category)
{
    const int mark = category >= 77 && category <= 95 ? 1 : 0;
    const bool changed = m_visible[ColStores] != mark;
    m_visible[ColStores] = mark;
    if (changed)
        showhideAllcolumns();
    return m_visible[ColStores] == 1;
}

void TrackListView::UpdateView(const QString& text, CATEGORY category, const QVariant& value)
{
    m_requestText = text;
    m_requestCategory = category;
    m_requestValue = value;
    // While the wheel lock is set, a repeated request for the same category leaves the table as it
    // is, but the request above has already been remembered.
    if (m_wheelLock && int(category) == m_currentCategory)
        return;
    m_model->clear();
    library()->setCurrentListName(QString());
    scrollToTop();
    const bool demo = showDemoColumns(category);
    const bool soundcloud = showSoundcloudColumns(category);
    // Both helpers set the ColStores mark, so the second can undo the first. For category 72 the
    // demo call sets it to 1 and the other call resets it to 0, since 72 is outside 77 to 95;
    // calling the demo helper again brings it back.
    if (demo && !soundcloud)
        showDemoColumns(category);
    m_currentCategory = category;
    // Ends the temporary order of a deferred sort. The flag is cleared first, and the stored
    // indicators may be empty.
    if (m_sortPending) {
        m_sortPending = false;
        sortByIndicators(m_storedIndicators, false);
    }

    const int c = category;
    switch (c) {
    case 1: case 2: case 10: case 11: case 13: case 24: case 49:
        m_model->filterDir(text);
        filterThenSort();
        break;
    case 3: case 4: case 7: case 14: case 18: case 19: case 23: case 177: case 181:
        library()->setCurrentListName(QString());
        m_model->clearPlaylist();
        break;
    case 5: {
        QList<TrackPtr> tracks = trackListOf(value);
        ReplaceTracks(tracks, true);
        break;
    }
    case 6: case 46: case 75:
        m_model->LoadPlaylist(text, c);
        showhideAllcolumns();
        // Without a stored sort, a playlist opens in its own order. That sort is deferred, so
        // m_storedIndicators stays empty and the next category does not inherit the playlist
        // order.
        if (!m_storedIndicators.isEmpty())
            sortByIndicators(m_model->getCurrentSortedIndicators(), false);
        else
            sortByIndicators({{kNumberColumn, Qt::AscendingOrder}}, true);
        break;
    case 8: m_model->filterMostPlayed(); filterThenSort(); break;
    case 9: m_model->filterRecentlyAdded(); filterThenSort(); break;
    case 15: m_model->filterGenres(text); filterThenSort(); break;
    case 16: case 52: case 53: m_model->filterHistory(text, c); filterThenSort(); break;
    case 20: m_model->filterAllSongs(); filterThenSort(); break;
    case 21: m_model->filterAllSamples(); filterThenSort(); break;
    case 22: m_model->filterArtists(text); filterThenSort(); break;
    case 25: m_model->filterRecordings(); filterThenSort(); break;
    case 26: m_model->filterLoopSamples(); filterThenSort(); break;
    case 28: m_model->filterTopRated(); filterThenSort(); break;
    case 30: m_model->filterDemoSongs(dj::dbase::demoSongsFolder()); filterThenSort(); break;
    case 31: m_model->filterSamplesPacks(); filterThenSort(); break;
    case 51: m_model->filterDemoPacks(text); filterThenSort(); break;
    case 72: case 73: case 74: m_model->filterDemos(text, c); filterThenSort(); break;
    case 59: case 60: case 63: case 66: case 68: case 69: m_model->filterBeatport(c, value); break;
    case 79: m_model->getSCPlaylist(QStringLiteral("SoundCloud Tracks")); break;
    case 81: m_model->getSCPlaylist(QStringLiteral("SoundCloud Liked Tracks")); break;
    case 82: library()->setCurrentListName(QStringLiteral("SoundCloud Search")); break;
    case 83: m_model->getSCPlaylist(QStringLiteral("soundcloud:playlists:962904907")); break;
    case 84: m_model->getSCPlaylist(QStringLiteral("soundcloud:playlists:961442758")); break;
    case 85: m_model->getSCPlaylist(QStringLiteral("soundcloud:playlists:961512502")); break;
    case 86: m_model->getSCPlaylist(QStringLiteral("soundcloud:playlists:961513921")); break;
    case 87: case 88: case 94: m_model->getSCPlaylist(value.toString()); break;
    case 90: m_model->getSCPlaylist(QStringLiteral("SoundCloud Trending Audio")); break;
    case 91: m_model->getSCPlaylist(QStringLiteral("SoundCloud Trending Music")); break;
    case 95: m_model->getSCPlaylist(QStringLiteral("SoundCloud Stream Tracks")); break;
    case 97: library()->setCurrentListName(QStringLiteral("Tidal Search")); break;
    case 99: case 164: m_model->checkTidalMixes(); break;
    case 100: case 165: m_model->getTidalPlaylist(value.toString(), 1); break;
    case 102: case 121: case 147: case 169: case 170: m_model->getTidalPlaylist(value.toString(), 2); break;
    case 108: case 123: case 161: case 172: m_model->getTidalPlaylist(value.toString(), 3); break;
    // Categories 114 to 117 become the values 4 to 7.
    case 114: case 115: case 116: case 117: m_model->getTidalPlaylist(QString(), c - 110); break;
    case 124: m_model->getTidalPlaylist(value.toString(), 8); break;
    case 162: m_model->getTidalPlaylist(QString(), 9); break;
    case 173: m_model->getTidalPlaylist(QString(), 10); break;
    case 175: m_model->getTidalPlaylist(value.toString(), 11); break;
    case 176: m_model->getTidalPlaylist(QString(), 14); break;
    case 178: case 179: case 182: {
        QList<TrackPtr> tracks = trackListOf(value);
        ReplaceTracks(tracks, false);
        break;
    }
    case 183: {
        QList<TrackPtr> tracks = trackListOf(value);
        ReplaceTracks(tracks, false);
        // Numbers follow the list as it stands after ReplaceTracks, not the sorted rows. A null
        // entry is skipped but still uses its number: if the second of three is null, the others
        // get 1 and 3.
        for (qsizetype i = 0; i < tracks.size(); ++i)
            if (tracks[i])
                tracks[i]->setTag(ColPlaylistPosition, QString::number(i + 1));
        break;
    }
    default:
        break;
    }

    // Overrides the number column for these categories without touching m_visible. It has to
    // follow the switch, because showhideAllcolumns, run by several cases, would set the column
    // again; any later call of it does so too.
    if ((c >= 57 && c <= 69) || (c >= 96 && c <= 175))
        hideColumn(kNumberColumn);
    else if (c == 183)
        showColumn(kNumberColumn);
}

void TrackListView::SmartAdvise(const QString& path, int deck)
{
    // The selection is saved and restored around the call by path, this time without blocking the
    // horizontal scroll bar.
    const QStringList paths = selectedPaths();
    m_model->SmartAdvise(path, deck);
    restoreSelection(paths, false);
}

QModelIndex TrackListView::GetSongToMixIndex(int deck, bool best) const
{
    // Uses the selection model's own current index, so the fallback in currentIndex() to the first
    // selected row does not apply.
    if (!best)
        return selectionModel()->currentIndex();
    const int row = m_model->getBestTrackForMix(deck);
    return row < 0 ? QModelIndex() : m_model->index(row, 0);
}

QModelIndexList TrackListView::GetVisibleIndexes() const
{
    QModelIndexList indexes;
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (!isRowHidden(row))
            indexes << m_model->index(row, 0);
    return indexes;
}

// Finds the neighbour among the rows that are not hidden and stays put at either end. With rows 2,
// 5 and 9 visible, 5 leads to 9 or back to 2, and 9 has itself as its next.
QModelIndex TrackListView::GetTargetIndex(int row, bool previous) const
{
    const QModelIndex own = m_model->index(row, 0);
    const QModelIndexList visible = GetVisibleIndexes();
    const qsizetype k = visible.indexOf(own);
    if (previous)
        return k > 0 ? visible[k - 1] : own;
    // A hidden row is not found, so k is -1 and the next row is the first visible one. The k >= 0
    // test matters when no row is visible: the size minus 1 is then -1 too, and the result must be
    // an invalid index.
    if (k >= visible.size() - 1 && k >= 0)
        return own;
    return visible.value(k + 1);
}

// ---- edits and links ----

void TrackListView::setTag(QModelIndex index, QString text)
{
    const TrackPtr track = library()->m_allTracksValue(index.data(kPathRole).toString());
    if (!track)
        return;
    const int column = index.column();
    // The signal carries the track's path, not the new text, and goes out before the tag is
    // stored, so a directly connected slot that reads the track still finds the old value.
    if (column == ColTitle || column == ColArtist || column == ColBpm || column == ColGenre || column == ColAlbum) {
        control_value value(CONTROL_AUTO);
        value.text = track->getTag(ColAbsolutePath);
        value.extra = 1;
        emit updateTrackInfo(value);
    }
    // Energy is not stored as text but converted through the track. "7" sets level 7, and text
    // that is not a whole number counts as 0.
    if (column == ColEnergy) {
        bool ok = false;
        const int level = text.toInt(&ok);
        track->setDanceabilityFromEnergy(ok ? level : 0);
    } else {
        track->setTag(Column(column), text);
    }
    library()->UpdateTracksToSave(track);
    emit finishEdit(track->getTag(ColAbsolutePath));
}

void TrackListView::commitItemDelegateData(QWidget* editor)
{
    // Handles the star editor only; for other editors the cast gives null and nothing is done
    // here, as text edits arrive through setTag.
    auto* stars = qobject_cast<TrackItemEditor*>(editor);
    if (!stars)
        return;
    const TrackPtr track = library()->m_allTracksValue(stars->modelIndex().data(kPathRole).toString());
    if (!track)
        return;
    track->setTag(ColRating, QString::number(stars->trackItemPainter().starCount()));
    library()->UpdateTracksToSave(track);
}

namespace {
// Links come from tags and remote catalogues: only web addresses open.
bool isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
} // namespace

void TrackListView::openLinkCell(const QModelIndex& index)
{
    const auto open = [](const QString& link) {
        const QUrl url(link);
        if (isWebLink(url))
            urlOpener()(url);
    };
    if (index.column() == ColYouTube) {
        const QString link = index.data(kYouTubeRole).toString();
        if (!link.isEmpty())
            open(link);
        return;
    }
    if (index.column() != ColStores)
        return;
    const QVariantMap stores = index.data(kStoresRole).toMap();
    // A single store is acted on at once, without a menu.
    if (stores.size() == 1) {
        const QString key = stores.firstKey();
        if (key == QLatin1String("Quvara")) {
            const TrackPtr track = library()->m_allTracksValue(index.data(kPathRole).toString());
            m_model->processDemo(QUrl(stores.first().toString()), index.data(kPathRole + 1).toString(),
                track ? track->getTag(ColTitle) : QString());
        } else if (key == QLatin1String("SoundCloud Store")) {
            open(stores.first().toString());
        }
        return;
    }
    QMenu menu(this);
    menu.setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kMenuStyle)));
    for (auto it = stores.cbegin(); it != stores.cend(); ++it)
        menu.addAction(it.key())->setData(it.value());
    // The menu opens 30 pixels in from the column's left edge and one default row height below the
    // top of the row. Both values are viewport coordinates, so they are mapped from the viewport
    // and not from the view.
    const QPoint at(columnViewportPosition(ColStores) + 30,
        rowViewportPosition(index.row()) + verticalHeader()->defaultSectionSize());
    if (QAction* chosen = menu.exec(viewport()->mapToGlobal(at)))
        open(chosen->data().toString());
}

void TrackListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPosition = event->position().toPoint();
    QTableView::mousePressEvent(event);
}

void TrackListView::mouseMoveEvent(QMouseEvent* event)
{
    // While a drag is pending, moves go to it alone; passing them to the base class could also
    // extend the selection.
    if (m_pendingMime) {
        steerCustomDrag(event);
        return;
    }
    if (startCustomDrag(event))
        return;
    QTableView::mouseMoveEvent(event);
}

void TrackListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pendingMime)
        releaseCustomDrag(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton)
        openLinkCell(index);
    QTableView::mouseReleaseEvent(event);
}

// ---- progress and refresh ----

void TrackListView::refreshRow(int row)
{
    // Out-of-range rows are ignored, so callers may pass the -1 of an unset marker or a row that
    // has gone since it was queued.
    if (row >= 0 && row < m_model->rowCount())
        m_model->updateRow(row);
}

void TrackListView::updateProgress(const QString& path, float percentage, ProgressStyle_enum style)
{
    // Exactly 100 ends the progress and removes the entry; 99.9 is still kept and drawn.
    if (percentage == 100.0f)
        m_progress.remove(path);
    else
        m_progress.insert(path, {int(style), percentage});
    // A set, so many reports for one row between two refreshes lead to a single update.
    m_rowsToRefresh.insert(library()->getTrackIndexFromTrackID(path));
}

void TrackListView::setNewSheet(const QString& colour)
{
    if (colour == m_requestedColour)
        return;
    // Only noted here; updateIfNeeded compares it with m_appliedColour, so several changes in
    // between cost one repaint.
    m_requestedColour = colour;
    m_dirty = true;
}

// Applies what was recorded since the last call. Progress, queued rows and a left-over drop marker
// are handled each time; the marker move and the colour only when m_dirty is set.
void TrackListView::updateIfNeeded()
{
    if (m_wheel->isVisible())
        m_wheel->updateTime();
    m_delegate->updateProgressRows(&m_progress, m_header->length());
    for (int row : std::as_const(m_rowsToRefresh))
        refreshRow(row);
    m_rowsToRefresh.clear();
    // With the left button up no drag can be hovering, so the marker is removed even if no event
    // reported the end. Both marker rows become -1, which makes the comparison below find nothing
    // to do.
    if (m_dropMarkerRow != -1 && !(QApplication::mouseButtons() & Qt::LeftButton)) {
        m_dropMarkerRow = -1;
        refreshRow(m_lastMarkerRow);
        m_lastMarkerRow = -1;
    }
    if (!m_dirty)
        return;
    m_dirty = false;
    // Two rows change when the marker moves: from 4 to 6, row 6 is updated to show it and row 4 to
    // lose it.
    if (m_dropMarkerRow != m_lastMarkerRow) {
        refreshRow(m_dropMarkerRow);
        refreshRow(m_lastMarkerRow);
        m_lastMarkerRow = m_dropMarkerRow;
    }
    if (m_requestedColour != m_appliedColour) {
        // The delegate paints the colour: repainting the rows in view is enough (a row-by-row
        // change notice cost a third of a second on a 100,000-track list).
        m_delegate->setAlternatingRowColor(m_requestedColour);
        viewport()->update();
        m_appliedColour = m_requestedColour;
    }
}

} // namespace dj::view
