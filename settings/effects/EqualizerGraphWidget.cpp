/*
 * Paints a response curve with its legend and computes the curve as late as possible. drawGraph
 * stores a finished path, while drawGraphFrom stores only a function, which refresh runs at the
 * next paint or the next read through response or centreFrequency. Painting works first in the
 * curve's own units and switches to widget pixels for the text.
 */
#include "settings/effects/EqualizerGraphWidget.h"

#include "core/global_settings.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace dj::audio {

EqualizerGraphWidget::EqualizerGraphWidget(QWidget* parent)
    : QWidget(parent)
{
    // Qt does not erase the background for this widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void EqualizerGraphWidget::drawGraph(const QPainterPath& path, float centreFrequency)
{
    // Dropping a pending source keeps refresh from replacing this path later.
    m_source = nullptr;
    m_response = path;
    m_centre = centreFrequency;
    update();
}

void EqualizerGraphWidget::drawGraphFrom(Source source)
{
    m_source = std::move(source);
    update();
}

void EqualizerGraphWidget::refresh() const
{
    if (!m_source)
        return;
    std::tie(m_response, m_centre) = m_source();
    // With the source cleared, later paints and reads reuse the stored result until a new curve is
    // set.
    m_source = nullptr;
}

const QPainterPath& EqualizerGraphWidget::response() const
{
    refresh();
    return m_response;
}

float EqualizerGraphWidget::centreFrequency() const
{
    refresh();
    return m_centre;
}

int EqualizerGraphWidget::scaleFor(double peak)
{
    // A peak of 10 dB gives 24 and one of 30 dB gives 36.
    return int(std::trunc(std::max(1.2 * peak, 24.0)));
}

QString EqualizerGraphWidget::legendFor(double peak, bool lightTheme)
{
    if (peak == 0.0)
        return QString();
    const QString head = lightTheme ? QStringLiteral("magenta line represents Fc yellow lines mean +/-")
                                    : QStringLiteral("green line represents Fc blue lines mean +/-");
    return head + QString::number(peak, 'f', 2) + QStringLiteral(" dB");
}

void EqualizerGraphWidget::paintEvent(QPaintEvent*)
{
    refresh();
    const bool light = dj::global_settings.isLightTheme();
    m_curveBrush = QBrush(light ? Qt::cyan : Qt::red);
    QPainter painter(this);
    painter.fillRect(rect(), light ? Qt::black : Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF r = m_response.boundingRect();
    double peak = 0.0;
    // A flat or empty path has no height to scale to, so the window is two units high around its
    // y; peak stays 0, which also leaves out the legend.
    if (r.height() == 0.0) {
        painter.setWindow(int(r.x()), int(r.y() - 1.0), int(r.width()), 2);
    } else {
        // The larger side counts: a curve from -3 to 8 gives 8, which keeps the zero line in the
        // middle.
        peak = std::max(std::abs(r.top()), std::abs(r.bottom()));
        const int scale = scaleFor(peak);
        painter.setWindow(int(r.x()), -scale, int(r.width()), 2 * scale);
        // Guide lines in logical coordinates, truncated as whole numbers.
        const int x0 = int(r.x());
        const int p = int(peak);
        // Width 0 makes a cosmetic pen, one pixel wide however differently x and y are scaled.
        painter.setPen(QPen(light ? Qt::yellow : Qt::blue, 0));
        painter.drawLine(x0, -p, int(r.x() + 1000.0), -p);
        painter.drawLine(x0, p, int(r.x() + 1000.0), p);
        if (m_centre > 0.0f) {
            painter.setPen(QPen(light ? Qt::magenta : Qt::green, 0));
            painter.drawLine(int(m_centre), -p, int(m_centre), p);
        }
    }
    painter.setPen(QPen(light ? Qt::white : Qt::black, 0));
    painter.drawLine(int(r.x()), 0, int(r.x() + r.width()), 0);
    QPen curvePen(m_curveBrush, 0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    curvePen.setCosmetic(true);
    painter.setPen(curvePen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(m_response);

    // Back to pixel coordinates, otherwise the legend would be placed and stretched in curve
    // units.
    painter.setWindow(rect());
    if (peak != 0.0) {
        painter.setPen(light ? Qt::white : Qt::black);
        painter.drawText(QPointF(30, 10), legendFor(peak, light));
    }
}

} // namespace dj::audio
