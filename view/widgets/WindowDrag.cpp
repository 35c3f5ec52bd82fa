/*
 * Turns mouse events into moves of a top-level window. press picks the window and stores the
 * cursor's global position, move shifts the window by the cursor's travel since the last call, and
 * release ends the drag. move does nothing until press has found a window and started a drag.
 */
#include "view/widgets/WindowDrag.h"

#include "view/widgets/resizable_drag_zone.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace dj::view {

bool WindowDrag::press(QWidget* origin, QMouseEvent* event)
{
    m_window = nullptr;
    for (QWidget* up = origin; up; up = up->parentWidget())
        m_window = up;
    if (event->button() != Qt::LeftButton)
        return false;
    m_dragging = true;
    m_lastPosition = event->globalPosition().toPoint();
    return true;
}

bool WindowDrag::move(QMouseEvent* event)
{
    // The QPointer turns null if the window was destroyed during the drag.
    if (!m_window)
        return false;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        if (area.topLeft() == QPoint(0, 0) && m_window->size() == area.size() && m_window->pos() == QPoint(0, 0))
            return false;
    }
    if (!m_dragging)
        return false;
    const QPoint global = event->globalPosition().toPoint();
    // From (100, 5), a cursor step of (10, -8) aims at (110, -3); with a limit of 0 the window
    // goes to (110, 0).
    QPoint target = m_window->pos() + (global - m_lastPosition);
    const int top = resizable_drag_zone::topLimit(m_window);
    if (target.y() < top)
        target.setY(top);
    m_window->move(target);
    m_lastPosition = global;
    return true;
}

bool WindowDrag::release(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    m_dragging = false;
    return true;
}

} // namespace dj::view
