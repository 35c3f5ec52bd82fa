#include "view/skin/slider_view.h"

#include "view/skin/GUIView.h"

#include <QSvgRenderer>

namespace dj::view {

slider_view::slider_view(QWidget* parent, const QString&)
    : DJWidget(parent)
{ }

slider_view::~slider_view() = default;

void slider_view::initConnections(GUIView* hub)
{
    connect(this, &slider_view::do_action, hub, &GUIView::receive_action);
}

void slider_view::setChannel(int channel)
{
    for (ActionRecord& record : m_records)
        record.channel = channel;
}

void slider_view::load(const QString&, bool) { }
void slider_view::setPrivateValue(int v) { m_privateValue = v; }
void slider_view::setValue(int v) { m_value = v; }
void slider_view::update_thumb_rect() { }
void slider_view::update_shadow_thumb_rect() { }
void slider_view::handle_audio_prop(int, bool) { }
const QImage& slider_view::trackImage(ImageLook look, bool light) const
{
    return light ? m_track.light[look] : m_track.dark[look];
}
const QImage& slider_view::thumbImage(ImageLook look, bool light) const
{
    return light ? m_thumb.light[look] : m_thumb.dark[look];
}
void slider_view::resize_received(float, float) { }
void slider_view::receive_value_changed(int) { }
void slider_view::received_audio_property_changed(AUDIOEnum, int, QVariant) { }
void slider_view::app_settings_changed(SettingsCategory_enum) { }
void slider_view::repaint_if_needed() { }
void slider_view::received_mapping_mode_changed(MappingData*) { }
bool slider_view::event(QEvent* e) { return DJWidget::event(e); }
bool slider_view::eventFilter(QObject* w, QEvent* e) { return DJWidget::eventFilter(w, e); }
void slider_view::mousePressEvent(QMouseEvent*) { }
void slider_view::mouseReleaseEvent(QMouseEvent*) { }
void slider_view::mouseDoubleClickEvent(QMouseEvent*) { }
void slider_view::mouseMoveEvent(QMouseEvent*) { }
void slider_view::wheelEvent(QWheelEvent*) { }
void slider_view::enterEvent(QEnterEvent*) { }
void slider_view::leaveEvent(QEvent*) { }
void slider_view::paintEvent(QPaintEvent*) { }
void slider_view::resizeEvent(QResizeEvent*) { }
void slider_view::handleClick(QMouseEvent*, bool) { }
void slider_view::update_value(QMouseEvent*, bool) { }

} // namespace dj::view
