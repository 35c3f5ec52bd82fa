/*
 * Feeds a widget's mouse events to its WindowDrag, starting from the parent widget, and accepts
 * those that the drag used. It also holds the single top limit that WindowDrag::move asks for, so
 * a replaced limit is shared by all zones.
 */
#include "view/widgets/resizable_drag_zone.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace dj::view {

namespace {

resizable_drag_zone::TopLimit& limitFunction()
{
    // Created on first use and empty at first, which selects the default in topLimit.
    static resizable_drag_zone::TopLimit limit;
    return limit;
}

} // namespace

resizable_drag_zone::resizable_drag_zone(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags())
{ }

void resizable_drag_zone::setTopLimit(TopLimit limit)
{
    limitFunction() = std::move(limit);
}

int resizable_drag_zone::topLimit(QWidget* window)
{
    if (limitFunction())
        return limitFunction()(window);
    // A null window, or one without a screen, falls back to the primary screen; with no screen at
    // all the limit is 0.
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().top() : 0;
}

void resizable_drag_zone::mousePressEvent(QMouseEvent* event)
{
    if (m_drag.press(parentWidget(), event))
        event->accept();
}

void resizable_drag_zone::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drag.move(event))
        event->accept();
}

void resizable_drag_zone::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drag.release(event))
        event->accept();
}

} // namespace dj::view
