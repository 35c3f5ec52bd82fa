/*
 * Takes over one primitive, the drop indicator of item views, and hands the rest to the base
 * style. The indicator's height picks the look: zero means a gap between rows, anything else a row
 * that receives the drop.
 */
#include "browser/TreeViewStyle.h"

#include "core/global_settings.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

namespace dj::view {

TreeViewStyle::TreeViewStyle(QStyle* base)
    : QProxyStyle(base)
{ }

void TreeViewStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // isNull() needs width and height both 0, so a between-rows line with height 0 still passes.
    if (element != PE_IndicatorItemViewItemDrop || !option || option->rect.isNull()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const auto& settings = dj::app_settings::instance();
    QColor line(0x60, 0xb1, 0xd6);
    QColor fill(0x60, 0xb1, 0xd6, 200);
    if (settings.isLightTheme()) {
        settings.convertColorToLightTheme(line);
        settings.convertColorToLightTheme(fill);
    }
    QStyleOption copy(*option);
    const QPen previous = painter->pen();
    painter->setPen(line);
    if (copy.rect.height() == 0) {
        copy.rect.setLeft(0);
        if (widget)
            copy.rect.setRight(widget->width());
    } else {
        painter->fillRect(copy.rect, fill);
    }
    // The base style draws the line or the frame with the painter's pen.
    QProxyStyle::drawPrimitive(element, &copy, painter, widget);
    // The view goes on using this painter.
    painter->setPen(previous);
}

} // namespace dj::view
