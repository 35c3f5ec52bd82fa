/*
 * Fills a list widget with one CategoryItem per strip category and announces the selected row as a
 * category number. The rows store no category themselves: lookups go through the row's widget and
 * ask it. Row visibility comes from the stored browser settings, except that Demos also depends on
 * the prepare flag. Once attachTree() has run, selections travel to the tree, and the tree's
 * updateSettings signal comes back to work out the visibility again.
 */
#include "browser/CategoryList.h"

#include "browser/CategoryItem.h"
#include "browser/ExplorerTreeView.h"
#include "core/global_settings.h"

#include <QScrollBar>

namespace dj::view {

using namespace dj::dbase;

namespace {

// The 10px margins above and below the bar leave room for the two 10px arrow buttons, which are
// positioned against the margin area.
const char* const kScrollBarSheet
    = "QScrollBar:vertical{border-image:url(:/browser/scroll_bgnd.svg);width:12px;margin:10px 0px 10px 0px;}"
      "QScrollBar::handle:vertical{border-image:url(:/browser/scroll_thumb.svg);min-height:6px;}"
      "QScrollBar::handle:vertical:hover{border-image:url(:/browser/scroll_thumb_hover.svg);}"
      "QScrollBar::sub-line:vertical{border-image:url(:/browser/scroll_top_arrow.svg);height:10px;"
      "subcontrol-position:top;subcontrol-origin:margin;}"
      "QScrollBar::sub-line:vertical:hover{border-image:url(:/browser/scroll_top_arrow_hover.svg);}"
      "QScrollBar::add-line:vertical{border-image:url(:/browser/scroll_bottom_arrow.svg);height:10px;"
      "subcontrol-position:bottom;subcontrol-origin:margin;}"
      "QScrollBar::add-line:vertical:hover{border-image:url(:/browser/scroll_bottom_arrow_hover.svg);}"
      "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}";

const char* const kListSheet = "QListWidget {border-top: 1px solid #000000; background: #1F1F1D;}QListWidget::item,"
                               "QListWidget::item:hover {background: #1F1F1D;}QListWidget::item:selected {background: "
                               "#4c4c4c; }";

// The stored visibility of a strip row; Favorites and unknown rows have none.
std::optional<bool> shownBySettings(int category, const dj::cfg_browser& b)
{
    switch (category) {
    case CAT_DEMOS: return b.showDemos;
    case CAT_PLAYLISTS: return b.showPlaylists;
    case CAT_FINDER: return b.showExplorer;
    case CAT_SAMPLER: return b.showSampler;
    case CAT_ITUNES: return b.showItunes;
    case CAT_BEATPORT: return b.showBeatport;
    case CAT_SOUNDCLOUD: return b.showSoundcloud;
    case CAT_TIDAL: return b.showTidal;
    case CAT_REKORDBOX: return b.showRb;
    case CAT_SERATO: return b.showSeratocrate;
    case CAT_RECORDINGS: return b.showRecordings;
    case CAT_HISTORY: return b.showHistory;
    // No value means "leave the row alone", not "hide it": updateSettings() skips such a row.
    default: return std::nullopt;
    }
}

} // namespace

// Gives an empty list without rows, style or selection handling; the other constructor does that
// setup.
CategoryList::CategoryList()
    : QListWidget(nullptr)
{ }

CategoryList::CategoryList(QWidget* parent, const QFont& font)
    : QListWidget(parent)
{
    const auto& settings = dj::app_settings::instance();
    verticalScrollBar()->setStyleSheet(settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kScrollBarSheet)));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kListSheet)));
    // Must come before init(), because each new row copies the list's font at that moment.
    setFont(font);
    init();
    connect(this, &QListWidget::itemSelectionChanged, this, &CategoryList::ItemSelected);
    m_prepare = false;
}

// Rows start out visible; the stored settings take effect only when updateSettings() runs.
void CategoryList::init()
{
    for (const CATEGORY category : CategoryItem::stripCategories())
        addItemWithCategory(category);
}

void CategoryList::addItemWithCategory(CATEGORY category)
{
    // Giving the list as parent appends the row at once, which setItemWidget() below relies on.
    // The explicit size hint sets the row height, as the embedded widget does not do so by itself.
    auto* row = new QListWidgetItem(this);
    row->setSizeHint(QSize(38, 36));
    auto* item = new CategoryItem(this, category);
    item->setFont(font());
    item->setIconOnly(1.75f);
    setItemWidget(row, item);
    // Signal to signal, so listeners connect to the list once and not to each row.
    connect(item, &CategoryItem::DropOnPlaylists, this, &CategoryList::DropOnPlaylists);
}

void CategoryList::attachTree(ExplorerTreeView* tree)
{
    connect(this, &CategoryList::CategoryChanged, tree, &ExplorerTreeView::ReceiveCategoryChanged);
    connect(tree, &ExplorerTreeView::updateSettings, this, &CategoryList::updateSettings);
}

CategoryItem* CategoryList::categoryItem(int row) const
{
    return qobject_cast<CategoryItem*>(itemWidget(item(row)));
}

int CategoryList::getCurrentCategory() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return 0;
    auto* widget = qobject_cast<CategoryItem*>(itemWidget(selected.first()));
    return widget ? widget->itemCategory() : 0;
}

void CategoryList::ItemSelected()
{
    // Clearing the selection also lands here. Returning early keeps listeners on the last category
    // instead of sending them the 0 that stands for no selection.
    if (selectedItems().isEmpty())
        return;
    emit CategoryChanged(getCurrentCategory());
}

// Selecting goes through setCurrentRow(), so a changed selection also emits CategoryChanged. An
// unknown category falls back to row 0, and the returned 0 then looks the same as a match in the
// first row.
int CategoryList::SelectCategory(CATEGORY category)
{
    for (int r = 0; r < count(); ++r) {
        if (CategoryItem* widget = categoryItem(r); widget && widget->itemCategory() == category) {
            setCurrentRow(r);
            return r;
        }
    }
    setCurrentRow(0);
    return 0;
}

void CategoryList::setPrepare(bool prepare)
{
    // Stored first, because updateSettings() uses the flag later. Only the Demos row depends on
    // it, so the other rows are not touched.
    m_prepare = prepare;
    const bool demos = dj::app_settings::instance().browser.get().showDemos;
    for (int r = 0; r < count(); ++r)
        if (CategoryItem* widget = categoryItem(r); widget && widget->itemCategory() == CAT_DEMOS)
            item(r)->setHidden(!(m_prepare && demos));
}

void CategoryList::updateSettings()
{
    // One copy is taken, so all rows are judged by the same settings.
    const dj::cfg_browser browser = dj::app_settings::instance().browser.get();
    for (int r = 0; r < count(); ++r) {
        CategoryItem* widget = categoryItem(r);
        if (!widget)
            continue;
        const std::optional<bool> shown = shownBySettings(widget->itemCategory(), browser);
        if (!shown)
            continue;
        // Same rule as in setPrepare(): with showDemos on but m_prepare false, the row stays
        // hidden. Keep the two conditions in step.
        const bool visible = widget->itemCategory() == CAT_DEMOS ? (*shown && m_prepare) : *shown;
        item(r)->setHidden(!visible);
    }
}

} // namespace dj::view
