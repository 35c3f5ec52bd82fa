/*
 * Turns an SVG into an image by sizing a canvas from the view box and letting QSvgRenderer fill
 * it; the path overload only loads the document first.
 */
#include "dbase/models/SvgImage.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace dj::dbase {

QImage renderSvgImage(QSvgRenderer& renderer, double devicePixelRatio, double scale, double extraScale)
{
    if (!renderer.isValid())
        return {};
    const QRect box = renderer.viewBox();
    // A box 15 wide has right - left = 14. At ratio 1.5 and scale 1.5 it goes 22.5 to 23, then
    // 34.5 to 35; rounding once would give 34.
    const auto side = [&](int length) {
        const long base = std::lround(double(length + 1) * devicePixelRatio);
        const long scaled = std::lround(double(base) * scale);
        return int(std::lround(double(scaled) * extraScale));
    };
    const int width = side(box.right() - box.left());
    const int height = side(box.bottom() - box.top());
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, width, height));
    return image;
}

QImage renderSvgImage(const QString& path, double devicePixelRatio, double scale, double extraScale)
{
    QSvgRenderer renderer;
    if (!renderer.load(path))
        return {};
    return renderSvgImage(renderer, devicePixelRatio, scale, extraScale);
}

} // namespace dj::dbase
