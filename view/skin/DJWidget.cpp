/*
 * Hands the parent to QWidget and makes no connections yet.
 */
#include "view/skin/DJWidget.h"

namespace dj::view {

DJWidget::DJWidget(QWidget* parent)
    : QWidget(parent)
{ }

} // namespace dj::view
