/*
 * Remembers the current row in place of a platform drag, repaints while the pointer moves, and
 * passes that row to released on mouse release; leaving the view forgets it.
 */
#include "settings/vjing/SelectionView.h"

#include <QMouseEvent>

SelectionView::SelectionView(QWidget* parent)
    : QListView(parent)
{ }

SelectionView::~SelectionView() = default;

void SelectionView::startDrag(Qt::DropActions)
{
    setCursor(Qt::DragMoveCursor);
    m_drag = currentIndex();
}

void SelectionView::mouseMoveEvent(QMouseEvent* event)
{
    m_pos = event->position().toPoint();
    if (m_drag.isValid())
        viewport()->update();
    QListView::mouseMoveEvent(event);
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    // Copied first because m_drag is cleared before the emit; a plain click sends an invalid
    // index.
    const QModelIndex dragged = m_drag;
    setCursor(Qt::ArrowCursor);
    m_drag = QPersistentModelIndex();
    viewport()->update();
    emit released(dragged);
    QListView::mouseReleaseEvent(event);
}

void SelectionView::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    m_drag = QPersistentModelIndex();
    QListView::leaveEvent(event);
}
