/*
 * Runs reportHover() on each event, then hands it to QWidget.
 */
#include "view/widgets/HoverWidget.h"

HoverWidget::HoverWidget(QWidget* parent)
    : QWidget(parent)
{
}

bool HoverWidget::event(QEvent* event)
{
    reportHover(this, event);
    return QWidget::event(event);
}
