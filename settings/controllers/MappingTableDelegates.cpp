/*
 * Paints the table cells in two layers: first the style's own row background with the text taken
 * out, then the delegate's text or picture on top. The table row is used as an index into lists
 * that the page sets beforehand, and a row beyond the end of a list gets its background only.
 * Colours are worked out anew at each paint, so a theme change shows with the next repaint. Each
 * paint saves and restores the painter, because pen and font are changed on the way.
 */
#include "settings/controllers/MappingTableDelegates.h"

#include "core/TextContrast.h"
#include "core/global_settings.h"
#include "midi/MidiController.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

namespace dj {

namespace {

QColor textColor()
{
    return global_settings.isLightTheme() ? QColor(Qt::black) : QColor(Qt::white);
}

// The row's background as the style draws it, without its text; a selected cell gets the
// pages' selection grey, and the name column its separator line.
// cell comes from the delegate's initStyleOption.
void paintCellBackground(QPainter* painter, QStyleOptionViewItem cell, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    // With text and icon left in, the style would draw them too, beneath what the delegate paints.
    cell.text.clear();
    cell.icon = QIcon();
    // The selected flag is remembered and then removed, so that the style does not draw its own
    // highlight; the grey below takes its place.
    const bool selected = cell.state & QStyle::State_Selected;
    cell.state &= ~QStyle::State_Selected;
    const QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
    const bool light = global_settings.isLightTheme();
    if (selected)
        painter->fillRect(option.rect, light ? QColor(0xbd, 0xbd, 0xbd) : QColor(0x42, 0x42, 0x42));
    // Drawn after the selection fill, which would otherwise cover the line.
    if (index.column() == 0) {
        painter->setPen(light ? QColor(Qt::white) : QColor(Qt::black));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    }
}

} // namespace

namespace {

// The contrast a text keeps against its row: the guidelines' 4.5 for body text, with a margin
// that the rounding of the moved colour to 8 bits cannot take away.
constexpr double kTextContrast = 4.8;

// The colour moved, as little as it needs, until it reads on both of the tables' alternating
// rows: measured on the row nearer its lightness (#262626, or its light-theme form).
QColor readableOnRows(const QColor& colour)
{
    const bool light = global_settings.isLightTheme();
    // The theme conversion changes the colour in place, so the dark row colour is the starting
    // value in both themes.
    QColor nearer(0x26, 0x26, 0x26);
    if (light)
        global_settings.convertColorToLightTheme(nearer);
    return colourWithContrast(colour, nearer, kTextContrast, !light);
}

} // namespace

QColor mappingAccentColor()
{
    return readableOnRows(global_settings.isLightTheme() ? QColor(0xb6, 0x61, 0x4a) : QColor(0x49, 0x9e, 0xb5));
}

QColor mappingPathColor()
{
    return readableOnRows(global_settings.isLightTheme() ? QColor(0x8f, 0x8f, 0x8f) : QColor(0x70, 0x70, 0x70));
}

void mapping_page_cell_delegate::paintBackground(QPainter* painter, const QStyleOptionViewItem& option,
    const QModelIndex& index) const
{
    QStyleOptionViewItem cell = option;
    // initStyleOption is a protected member of the delegate, so the copy is filled here and then
    // passed to the free function. The view's option stays as it was and supplies the cell's
    // rectangle.
    initStyleOption(&cell, index);
    paintCellBackground(painter, cell, option, index);
}

void device_table_item_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
    const QModelIndex& index) const
{
    painter->save();
    paintBackground(painter, option, index);
    const int row = index.row();
    if (index.column() == 1) {
        if (row < m_pictures.size() && !m_pictures.at(row).isNull()) {
            const QImage& picture = m_pictures.at(row);
            // Centres the picture: one 60 wide in a cell 70 wide starts (70 - 60 - 1) / 2 = 4
            // pixels from the left.
            const int x = option.rect.left() + (option.rect.width() - picture.width() - 1) / 2;
            painter->drawImage(QPoint(x, option.rect.top() + 1), picture);
        }
    } else if (row < m_consoles.size()) {
        const console_id& id = m_consoles.at(row);
        const QString text = id.portNames.value(0) + (id.hid ? QStringLiteral(" (HID)") : QStringLiteral(" (MIDI)"));
        // Asked at paint time and not kept, so a change of the active controller needs a repaint
        // to show.
        const bool active = midi::MidiController::getInstance()->getIsActive(id);
        painter->setPen(active ? mappingAccentColor() : textColor());
        painter->setFont(option.font);
        // The first line sits a little above the middle and wrapped lines run on downwards. In a
        // cell with top 0 and height 60 and a font 16 high, the centre is 29, so the area starts
        // at 29 - 4 - 8 = 17 and is 59 - 29 + 4 + 8 = 42 high, ending at 58.
        const QRect area(option.rect.left() + 5, option.rect.center().y() - 4 - option.fontMetrics.height() / 2,
            option.rect.width() - 9, option.rect.bottom() - option.rect.center().y() + 4 + option.fontMetrics.height() / 2);
        painter->drawText(area, Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop, text);
    }
    painter->restore();
}

QSize device_table_item_delegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Fixes the width of the picture column; the height stays the one the base class gives.
    if (index.column() == 1)
        size.setWidth(70);
    return size;
}

void mapping_table_item_delegate::setMappings(const QList<ConsoleMapping>& mappings, const QList<bool>& writable,
    int currentIndex)
{
    // The flags and the current index are positions in this list of mappings, so the three have to
    // come from the same listing. A row without a flag counts as not writable. Nothing is
    // repainted from here.
    m_mappings = mappings;
    m_writable = writable;
    m_currentIndex = currentIndex;
}

void mapping_table_item_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
    const QModelIndex& index) const
{
    painter->save();
    paintBackground(painter, option, index);
    const int row = index.row();
    if (row < m_mappings.size()) {
        const ConsoleMapping& mapping = m_mappings.at(row);
        const QRect inset = option.rect.adjusted(10, 0, -10, 0);
        painter->setFont(option.font);
        painter->setPen(row == m_currentIndex ? mappingAccentColor() : textColor());
        if (index.column() == 0) {
            painter->drawText(inset, Qt::TextWrapAnywhere | Qt::AlignCenter, mapping.mapName);
        } else {
            const QString description = mapping.description.isEmpty()
                ? tr("Midi mapping for current device")
                : mapping.description;
            if (!writable(row)) {
                painter->drawText(inset, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(description, Qt::ElideRight, inset.width()));
            } else {
                // The description over the file's path, so a user copy is told from another.
                QFont small = option.font;
                // Three points smaller, so 9 becomes 6. Qt refuses a point size of zero or less,
                // hence the floor of 1.
                small.setPointSizeF(std::max(1.0, small.pointSizeF() - 3));
                const QFontMetrics smallMetrics(small);
                const int top = option.rect.top() + 13;
                const QRect first(inset.left(), top, inset.width(), option.fontMetrics.height());
                painter->drawText(first, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(description, Qt::ElideRight, inset.width()));
                painter->setFont(small);
                painter->setPen(mappingPathColor());
                // QRect's bottom is the last pixel row inside it, so adding 2 leaves one row free:
                // with top 13 and height 16 the first line ends at 28 and the path starts at 30.
                const QRect second(inset.left(), first.bottom() + 2, inset.width(), smallMetrics.height());
                // Shortened in the middle, so that the start of the path and the file name stay
                // readable.
                painter->drawText(second, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    smallMetrics.elidedText(mapping.filePath, Qt::ElideMiddle, inset.width()));
            }
        }
    }
    painter->restore();
}

QSize mapping_table_item_delegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // One line of text: the description is never wrapped.
    QStyleOptionViewItem line = option;
    // With wrapping on, the height would grow with the length of the description. The 40 added
    // pixels make room for the upper margin and the path line.
    line.features &= ~QStyleOptionViewItem::WrapText;
    return QStyledItemDelegate::sizeHint(line, index) + QSize(0, 40);
}

QWidget* mapping_table_item_delegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
    const QModelIndex& index) const
{
    // Without an editor the view leaves the cell as it is, so a file that is not writable cannot
    // be edited in place.
    if (!writable(index.row()))
        return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
}

} // namespace dj
