/*
 * Renders the SVG once, in the constructor, and keeps a normal and an inverted copy, so painting
 * only picks one by the current theme. A missing or invalid file leaves both null, and nothing is
 * drawn.
 */
#include "view/widgets/Banner.h"

#include "core/global_settings.h"
#include "view/widgets/SvgButton.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

Banner::Banner(QWidget* parent, int, const QString& svgPath)
    : QWidget(parent)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (!QFile::exists(svgPath))
        return;
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid())
        return;
    m_image = SvgButton::getImage(QString(), renderer.viewBoxF(), ratio, renderer);
    m_inverted = m_image;
    m_inverted.invertPixels(QImage::InvertRgb);
    // Dividing by the ratio turns image pixels into widget units: 801 pixels at ratio 2 give
    // 400.5, rounded to 401.
    m_target = QRect(0, 0, int(std::lround(m_image.width() / ratio)), int(std::lround(m_image.height() / ratio)));
}

void Banner::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    const QImage& shown = dj::global_settings.isLightTheme() ? m_inverted : m_image;
    painter.drawImage(m_target, shown, QRect(0, 0, shown.width(), shown.height()));
}
