/*
 * Runs reportHover() on each event before the button handles it itself.
 */
#include "view/widgets/HoverPushButton.h"

#include "view/widgets/HoverWidget.h"

HoverPushButton::HoverPushButton(QWidget* parent)
    : QPushButton(parent)
{
}

bool HoverPushButton::event(QEvent* event)
{
    reportHover(this, event);
    return QPushButton::event(event);
}
