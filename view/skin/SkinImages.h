#pragma once

// Image helpers shared by the skin elements: light-theme copies, the pixel ratio images
// are rendered at, the accent colour in force.
#include <QImage>
#include <QPixmap>
#include <QString>
#include <functional>
#include <tuple>

class QPainter;
class QSvgRenderer;

namespace dj::view {

// A premultiplied copy with red, green and blue inverted and alpha kept (null stays null).
QImage invertedCopy(const QImage& image);
// The application's device pixel ratio (1 without a GUI application).
qreal skinPixelRatio();
// The element (the whole document when empty) rendered stretched over a transparent
// premultiplied image of the given pixel size.
QImage renderSvgElement(QSvgRenderer& renderer, const QString& element, const QSize& pixels);
// A drawing onto a transparent bitmap of the logical size at the pixel ratio.
QPixmap drawnBitmap(const QSize& size, qreal ratio, const std::function<void(QPainter&)>& draw);

// A widget's last drawing and what it showed: drawn again only when the key changes. The
// key is a plain value compared field by field (a tuple or a struct), since formatting the
// fields as text cost more than blitting the drawing.
template <typename Key>
struct DrawingCache
{
    Key key {};
    QPixmap bitmap;

    const QPixmap& get(const Key& shows, const QSize& size, qreal ratio, const std::function<void(QPainter&)>& draw)
    {
        if (bitmap.isNull() || !(shows == key)) {
            bitmap = drawnBitmap(size, ratio, draw);
            key = shows;
        }
        return bitmap;
    }
};

// "#5632ed" under the alternate palette, else "#00a4ff".
QString accentInForce();

} // namespace dj::view
