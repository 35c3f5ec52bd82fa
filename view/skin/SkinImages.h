#pragma once

// Image helpers shared by the skin elements: light-theme copies, the pixel ratio images
// are rendered at, the accent colour in force.
#include <QImage>
#include <QString>

class QSvgRenderer;

namespace dj::view {

// A premultiplied copy with red, green and blue inverted and alpha kept (null stays null).
QImage invertedCopy(const QImage& image);
// The application's device pixel ratio (1 without a GUI application).
qreal skinPixelRatio();
// The element (the whole document when empty) rendered stretched over a transparent
// premultiplied image of the given pixel size.
QImage renderSvgElement(QSvgRenderer& renderer, const QString& element, const QSize& pixels);
// "#5632ed" under the alternate palette, else "#00a4ff".
QString accentInForce();

} // namespace dj::view
