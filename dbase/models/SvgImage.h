#pragma once

#include <QImage>
#include <QString>

class QSvgRenderer;

namespace dj::dbase {

// An SVG document rendered into a transparent premultiplied image of its view box times
// the device pixel ratio times scale, each step rounded half away from zero. The view
// box's width and height count both edges (right - left + 1). A null image when the
// document does not load.
QImage renderSvgImage(QSvgRenderer& renderer, double devicePixelRatio, double scale, double extraScale = 1.0);
QImage renderSvgImage(const QString& path, double devicePixelRatio, double scale, double extraScale = 1.0);

} // namespace dj::dbase
