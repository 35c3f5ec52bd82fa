/*
 * Draws the waveform on the CPU: the painter renders the state into an image, which paintEvent
 * then copies to the widget. The state's frameDue signal only schedules a repaint, while grabFrame
 * renders at once, outside the paint cycle.
 */
#include "view/waveform/SoftwareWaveformWidget.h"

#include "view/waveform/WaveformState.h"

#include <QPainter>

namespace dj::view {

SoftwareWaveformWidget::SoftwareWaveformWidget(const QFont& font, int deck, QWidget* parent)
    : QWidget(parent)
    , m_state(new WaveformState(font, deck, this))
{
    // Qt no longer clears the background before a paint, so the frame has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_state, &WaveformState::frameDue, this, qOverload<>(&QWidget::update));
}

SoftwareWaveformWidget::~SoftwareWaveformWidget() = default;

QImage SoftwareWaveformWidget::grabFrame()
{
    m_frame = QImage(); // the painter then draws into its own pixels without copying them first
    m_frame = m_painter.render(*m_state, size(), devicePixelRatioF());
    return m_frame;
}

void SoftwareWaveformWidget::paintEvent(QPaintEvent*)
{
    const WaveformState::FrameScope frameScope(m_state);
    m_frame = QImage();
    m_frame = m_painter.render(*m_state, size(), devicePixelRatioF());
    // Tagged with the ratio, the image is laid out in logical units; untagged, it would appear
    // magnified on a scaled display.
    m_frame.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_frame);
}

} // namespace dj::view
