#include "view/skin/songpos_view.h"

#include "view/skin/GUIView.h"

namespace dj::view {

songpos_view::songpos_view(QWidget* parent, const QString&)
    : DJWidget(parent)
{ }

songpos_view::~songpos_view() = default;

void songpos_view::initConnections(GUIView* hub)
{
    connect(this, &songpos_view::do_action, hub, &GUIView::receive_action);
}

void songpos_view::setChannel(int channel) { m_channel = channel; }
void songpos_view::setPrepare() { m_prepare = true; }
double songpos_view::currentPosition() const { return -1.0; }
void songpos_view::received_audio_property_changed(AUDIOEnum, int, QVariant) { }
void songpos_view::received_audio_position_changed(AUDIOEnum, int, QVariant) { }
void songpos_view::app_settings_changed(SettingsCategory_enum) { }
void songpos_view::song_end_alert_time_timedout() { }
void songpos_view::song_end_duration_timedout() { }
void songpos_view::repaint_if_needed() { update(); }
void songpos_view::updateColors() { }
bool songpos_view::event(QEvent* e) { return DJWidget::event(e); }
void songpos_view::mousePressEvent(QMouseEvent*) { }
void songpos_view::mouseReleaseEvent(QMouseEvent*) { }
void songpos_view::mouseMoveEvent(QMouseEvent*) { }
void songpos_view::leaveEvent(QEvent*) { }
void songpos_view::paintEvent(QPaintEvent*) { }
void songpos_view::resizeEvent(QResizeEvent*) { }
void songpos_view::contextMenuEvent(QContextMenuEvent*) { }

} // namespace dj::view
