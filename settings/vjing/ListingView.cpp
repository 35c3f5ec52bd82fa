/*
 * Emits the position before the base class handles the release, so directly connected receivers
 * have it first.
 */
#include "settings/vjing/ListingView.h"

#include <QMouseEvent>

ListingView::ListingView(QWidget* parent)
    : QListView(parent)
{ }

ListingView::~ListingView() = default;

void ListingView::mouseReleaseEvent(QMouseEvent* event)
{
    emit released(event->position());
    QListView::mouseReleaseEvent(event);
}
