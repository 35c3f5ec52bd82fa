/*
 * Renders an SVG into a normal and an inverted image, of which paintEvent() draws the one for the
 * current theme. An unframed widget takes the picture's size; a framed one keeps its own and
 * centres the picture at each paint.
 */
#include "view/widgets/EasyImage.h"

#include "core/global_settings.h"
#include "view/widgets/SvgButton.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

EasyImage::EasyImage(QWidget* parent)
    : QWidget(parent)
{ }

void EasyImage::load(const QString& path, bool framed)
{
    m_framed = framed;
    if (!QFile::exists(path))
        return;
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return;
    computeImage(renderer);
    show();
}

void EasyImage::computeImage(QSvgRenderer& renderer)
{
    const QRectF box = renderer.viewBoxF();
    m_image = SvgButton::getImage(QString(), box, qApp->devicePixelRatio(), renderer);
    m_inverted = m_image;
    m_inverted.invertPixels();
    const int left = int(std::lround(box.x()));
    const int top = int(std::lround(box.y()));
    // Half of what rounding took off the position goes into the size: x 10.4 and width 20.4 give
    // left 10 and 20.4 + 0.2, rounded to 21.
    m_imageRect = QRect(left, top, int(std::lround(box.width() + (box.x() - left) / 2)),
        int(std::lround(box.height() + (box.y() - top) / 2)));
    if (!m_framed)
        setFixedSize(m_imageRect.size());
}

void EasyImage::paintEvent(QPaintEvent*)
{
    const bool light = dj::global_settings.isLightTheme();
    QPainter painter(this);
    painter.setPen(light ? Qt::white : Qt::black);
    if (m_image.isNull() || m_inverted.isNull() || m_imageRect.isNull())
        return;
    const QImage& picture = light ? m_inverted : m_image;
    if (!m_framed) {
        painter.drawImage(QRectF(m_imageRect), picture);
        return;
    }
    QColor background("#171717");
    if (light)
        dj::global_settings.convertColorToLightTheme(background);
    painter.fillRect(rect(), background);
    // right() - left() is the width less one: a 100 wide picture in a 200 wide widget gives dw 99
    // and left 99 - 49 = 50.
    const int dw = m_imageRect.right() - m_imageRect.left();
    const int dh = m_imageRect.bottom() - m_imageRect.top();
    const int left = (width() - 1) / 2 - dw / 2;
    const int top = (height() - 1) / 2 - dh / 2;
    // Only the position changes, so the next paint computes from the same size.
    m_imageRect = QRect(QPoint(left, top), QPoint(left + dw, top + dh));
    painter.drawImage(QRectF(left, top, dw + 1, dh + 1), picture);
    painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));
}
