/*
 * Produces skin bitmaps from existing images, SVG elements or a painter callback. Both drawing
 * functions clear to transparent first, because a new QImage holds uninitialised pixels.
 */
#include "view/skin/SkinImages.h"

#include "core/global_settings.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace dj::view {

QImage invertedCopy(const QImage& image)
{
    if (image.isNull())
        return image;
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    copy.invertPixels(QImage::InvertRgb);
    return copy;
}

qreal skinPixelRatio()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? app->devicePixelRatio() : 1.0;
}

QImage renderSvgElement(QSvgRenderer& renderer, const QString& element, const QSize& pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRectF whole(QPointF(0, 0), QSizeF(pixels));
    if (element.isEmpty())
        renderer.render(&painter, whole);
    else if (renderer.elementExists(element))
        renderer.render(&painter, element, whole);
    return image;
}

QPixmap drawnBitmap(const QSize& size, qreal ratio, const std::function<void(QPainter&)>& draw)
{
    // The buffer is counted in device pixels while draw paints in logical units: 100x40 at ratio 2
    // allocates 200x80.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image it paints on is moved away.
        QPainter painter(&image);
        draw(painter);
    }
    return QPixmap::fromImage(std::move(image));
}

QString accentInForce()
{
    return QString::fromLatin1(global_settings.isAlternatePalette() ? "#5632ed" : "#00a4ff");
}

} // namespace dj::view
