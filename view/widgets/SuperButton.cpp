/*
 * Switches the cursor on enter and leave, then calls QWidget's handler directly, passing over
 * QPushButton's own.
 */
#include "view/widgets/SuperButton.h"

SuperButton::SuperButton(QWidget* parent)
    : QPushButton(parent)
{ }

void SuperButton::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    QWidget::enterEvent(event);
}

void SuperButton::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}
