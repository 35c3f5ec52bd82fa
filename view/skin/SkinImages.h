#pragma once

// Image helpers shared by the skin elements: light-theme copies, the pixel ratio images
// are rendered at, the accent colour in force.
#include <QImage>
#include <QPixmap>
#include <QString>
#include <functional>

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

// A widget's last drawing and what it showed: drawn again only when the key changes.
struct DrawingCache
{
    QString key;
    QPixmap bitmap;

    const QPixmap& get(const QString& shows, const QSize& size, qreal ratio, const std::function<void(QPainter&)>& draw)
    {
        if (shows != key || bitmap.isNull()) {
            bitmap = drawnBitmap(size, ratio, draw);
            key = shows;
        }
        return bitmap;
    }
};

// "#5632ed" under the alternate palette, else "#00a4ff".
QString accentInForce();

} // namespace dj::view
