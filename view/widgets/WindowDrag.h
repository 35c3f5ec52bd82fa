#pragma once

// Moves a top-level window while the left button is held: the arithmetic shared by the
// plain drag zone and the settings window. The window's top never rises above the limit
// (by default the top of its screen's available area), and a window filling the primary
// screen stays where it is.
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QMouseEvent;

namespace dj::view {

class WindowDrag
{
public:
    // Starts a drag of the top-level window above origin; false for other buttons.
    bool press(QWidget* origin, QMouseEvent* event);
    // True when the window was moved.
    bool move(QMouseEvent* event);
    bool release(QMouseEvent* event);

    bool isDragging() const { return m_dragging; }

private:
    bool m_dragging = false;
    QPoint m_lastPosition;
    QPointer<QWidget> m_window;
};

} // namespace dj::view
