#include "view/widgets/resizable_drag_zone.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace dj::view {

namespace {

resizable_drag_zone::TopLimit& limitFunction()
{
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
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().top() : 0;
}

void resizable_drag_zone::mousePressEvent(QMouseEvent* event)
{
    m_window = nullptr;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        m_window = up;
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_lastPosition = event->globalPosition().toPoint();
    event->accept();
}

void resizable_drag_zone::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_window)
        return;
    // A window filling the primary screen stays where it is.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        if (area.topLeft() == QPoint(0, 0) && m_window->size() == area.size() && m_window->pos() == QPoint(0, 0))
            return;
    }
    if (!m_dragging)
        return;
    const QPoint global = event->globalPosition().toPoint();
    QPoint target = m_window->pos() + (global - m_lastPosition);
    const int top = topLimit(m_window);
    if (target.y() < top)
        target.setY(top);
    m_window->move(target);
    m_lastPosition = global;
    event->accept();
}

void resizable_drag_zone::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    event->accept();
}

} // namespace dj::view
