/*
 * Paints each tree row by hand: ground, arrow, icon, elided name, row button and connecting lines,
 * from left to right and each placed by the widths before it. Images are measured in layout pixels
 * through the device pixel ratio, and colours pass through the light-theme conversion. Painting
 * also stores the button's rectangle in the row's node, so that rectangle is known only after the
 * row has been drawn.
 */
#include "browser/NoFocusDelegate.h"

#include "core/global_settings.h"
#include "dbase/models/BrowserModel.h"
#include "dbase/models/BrowserTreeItem.h"

#include <QGuiApplication>
#include <QPainter>

namespace dj::view {

using namespace dj::dbase;

namespace {

QColor themed(QColor colour)
{
    const auto& settings = dj::app_settings::instance();
    if (settings.isLightTheme())
        settings.convertColorToLightTheme(colour);
    return colour;
}

qreal pixelRatio()
{
    // Without an application object the ratio is 1, so sizes can still be computed.
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

// An image's size in layout pixels, truncated.
QSize scaledSize(const QImage& image)
{
    const qreal dpr = pixelRatio();
    return {int(image.width() / dpr), int(image.height() / dpr)};
}

QImage inverted(QImage image)
{
    // InvertRgb leaves alpha alone, so the arrow's transparent ground stays transparent.
    image.invertPixels(QImage::InvertRgb);
    return image;
}

} // namespace

// The light arrows are made from the members, not from the parameters, which have been moved from
// by then. Members are initialised in the order of their declaration, so the plain arrows must
// stay declared before the light ones.
NoFocusDelegate::NoFocusDelegate(int height, int width, QImage openArrow, QImage closedArrow, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_height(height)
    , m_width(width)
    , m_openArrow(std::move(openArrow))
    , m_closedArrow(std::move(closedArrow))
    , m_openArrowLight(inverted(m_openArrow))
    , m_closedArrowLight(inverted(m_closedArrow))
{
    m_font.fromString(QStringLiteral("Roboto,13,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"));
}

void NoFocusDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool light = dj::app_settings::instance().isLightTheme();
    const int x1 = option.rect.left();
    const int y1 = option.rect.top();
    const int x2 = option.rect.right();
    const int y2 = option.rect.bottom();
    const int deviceWidth = painter->device() ? painter->device()->width() : option.rect.width();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->save();
    // The fill runs over the full device width rather than option.rect, so it also covers the
    // indentation and the 15 pixels visualRect leaves free at the right.
    painter->fillRect(QRect(QPoint(0, y1), QPoint(deviceWidth - 1, y2)),
        themed(selected ? QColor(0x4c, 0x4c, 0x4c) : QColor(0x11, 0x11, 0x11)));

    const QAbstractItemModel* model = index.model();
    if (model && model->hasChildren(index)) {
        const bool open = option.state.testFlag(QStyle::State_Open);
        const QImage& arrow = open ? (light ? m_openArrowLight : m_openArrow) : (light ? m_closedArrowLight : m_closedArrow);
        const QSize size = scaledSize(arrow);
        // The arrow lies left of the row's rectangle, in the indentation; the tree's own
        // drawBranches is empty. A QRect's bottom is top + height - 1, hence the + 1: in a
        // 30-pixel row from 0 to 29, a 10-pixel arrow starts at (29 - 10 + 1) / 2 = 10.
        painter->drawImage(QRect(x1 - size.width(), y1 + (y2 - y1 - size.height() + 1) / 2, size.width(), size.height()),
            arrow);
    }

    const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
    // A row without an icon indents its name by the open arrow's width instead.
    int g = scaledSize(m_openArrow).width();
    if (!icon.isNull()) {
        const QSize size = scaledSize(icon);
        painter->drawImage(QRect(x1 + 2, y1 + (y2 - y1 - size.height() + 1) / 2, size.width(), size.height()), icon);
        g = size.width();
    }

    painter->setPen(themed(QColor(0xd2, 0xd2, 0xd2)));
    painter->setFont(m_font);
    const QFontMetrics metrics(m_font);
    // The width matches the text rectangle below: from x1 + g + 5 to x2 inclusive is x2 - x1 - g -
    // 4 pixels.
    const QString name = metrics.elidedText(index.data(kNodeFileNameRole).toString(), Qt::ElideRight, x2 - g - x1 - 4);
    painter->drawText(QRect(QPoint(x1 + g + 5, y1), QPoint(x2, y2)), Qt::AlignLeft | Qt::AlignVCenter, name);

    const QPen linePen(themed(QColor(0x80, 0x80, 0x80)));
    painter->setPen(linePen);
    const QImage button = index.data(kNodeButtonRole).value<QImage>();
    if (!button.isNull()) {
        const QSize size = scaledSize(button);
        const QRect place(x1 + g + 5 + metrics.horizontalAdvance(name) + 20, y1 + (y2 - y1 - size.height() + 1) / 2,
            size.width(), size.height());
        painter->drawImage(place, button);
        if (auto* browser = qobject_cast<const BrowserModel*>(model))
            if (BrowserTreeItem* node = browser->nodeOf(index))
                node->setButtonRect(place);
    }

    const QModelIndex parent = index.parent();
    // Top-level rows have no valid parent and get no connecting lines.
    if (parent.isValid() && parent.data(kNodeCategoryRole).toInt() != m_category) {
        const int m = (y2 - y1 + 1) / 2;
        painter->drawLine(x1 - 1, y1 + m, x1 + 1, y1 + m);
        painter->drawLine(x1 - 3, y1, x1 - 3, y2);
    }
    painter->restore();
}

QSize NoFocusDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
    // With a 48-pixel icon at ratio 2, c is 24 + 5 = 29; for an m_width of 300 the hint is then at
    // least 271 wide.
    const int c = icon.isNull() ? 0 : int(icon.width() / pixelRatio() + 5);
    const int b = QStyledItemDelegate::sizeHint(option, index).width() + c;
    return {std::max(b, m_width - c), m_height};
}

} // namespace dj::view
