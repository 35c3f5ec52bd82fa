/*
 * Turns a left press and a long enough move into a drag of the loaded track. The press arms the
 * zone, the move starts the drag, and either the release or the end of the drag disarms it.
 */
#include "view/main/deck/SongInfoDragzone.h"

#include "core/DragAndDrop.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>

SongInfoDragzone::SongInfoDragzone(int deck, QWidget* parent)
    : DJWidget(parent)
    , m_deck(deck)
{ }

SongInfoDragzone::~SongInfoDragzone() = default;

std::function<void(QDrag* drag)>& SongInfoDragzone::dragRunner()
{
    static std::function<void(QDrag*)> runner = [](QDrag* drag) { drag->exec(Qt::MoveAction); };
    return runner;
}

void SongInfoDragzone::initConnections(dj::view::GUIView*)
{ }

void SongInfoDragzone::setChannel(int deck)
{
    m_deck = deck;
}

void SongInfoDragzone::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // With no track loaded the zone never arms, so later moves do nothing.
    if (!m_trackId.isEmpty()) {
        m_armed = true;
        m_pressPosition = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void SongInfoDragzone::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_armed)
        return;
    QWidget::mouseMoveEvent(event);
    if (m_trackId.isEmpty()) {
        m_armed = false;
        return;
    }
    const QPoint offset = event->position().toPoint() - m_pressPosition;
    // Adds both axes: with a distance of 10, a move of (4, 5) waits and (5, 5) starts the drag.
    if (offset.manhattanLength() < QApplication::startDragDistance())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(dj::getMimeDataForDeck(m_deck, m_trackId));
    drag->setPixmap(dj::getDNDPixmapForTrackID(m_trackId));
    drag->setHotSpot(QPoint(0, 0));
    dragRunner()(drag);
    // The drag may swallow the release event, so the zone is disarmed here; another drag needs a
    // new press.
    m_armed = false;
}

void SongInfoDragzone::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_armed || event->button() != Qt::LeftButton)
        return;
    m_armed = false;
    QWidget::mouseReleaseEvent(event);
}
