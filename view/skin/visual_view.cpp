#include "view/skin/visual_view.h"

#include "view/skin/GUIView.h"

#include <QSvgRenderer>

namespace dj::view {

namespace {

visual_view::CoverSource& coverSource()
{
    static visual_view::CoverSource source;
    return source;
}

} // namespace

void visual_view::setCoverSource(CoverSource source)
{
    coverSource() = std::move(source);
}

visual_view::visual_view(QWidget* parent, const QString&)
    : DJWidget(parent)
{ }

visual_view::~visual_view() = default;

void visual_view::initConnections(GUIView* hub)
{
    connect(this, &visual_view::do_action, hub, &GUIView::receive_action);
}

void visual_view::setChannel(int channel) { m_channel = channel; }
void visual_view::setKind(VisualKindEnum kind) { m_kind = kind; }
void visual_view::setKind(const QString& name) { setKind(visualKindByName(name)); }
QRect visual_view::calculateClipRect(double) const { return {}; }
void visual_view::repaint_if_new_level() { }
void visual_view::resize_received(float, float) { }
void visual_view::received_audio_property_changed(AUDIOEnum, int, QVariant) { }
void visual_view::received_audio_position_changed(AUDIOEnum, int, QVariant) { }
void visual_view::received_audio_visual_changed(AUDIOEnum, int, QVariant) { }
void visual_view::app_settings_changed(SettingsCategory_enum) { }
void visual_view::updateCoverForTrack(QString, QSize, QVariant) { }
void visual_view::received_download_progress(int, int) { }
bool visual_view::event(QEvent* e) { return DJWidget::event(e); }
void visual_view::mousePressEvent(QMouseEvent*) { }
void visual_view::mouseReleaseEvent(QMouseEvent*) { }
void visual_view::mouseDoubleClickEvent(QMouseEvent*) { }
void visual_view::mouseMoveEvent(QMouseEvent*) { }
void visual_view::paintEvent(QPaintEvent*) { }
void visual_view::resizeEvent(QResizeEvent*) { }

} // namespace dj::view
