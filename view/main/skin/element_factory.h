#pragma once

// Elements drawn by the skin's slider, visual, logo and song-position views, made from
// their descriptors in one place.
#include <QString>

class QWidget;

namespace dj::view {

QWidget* makeSlider(QWidget* parent, const QString& descriptor);
QWidget* makeVisual(QWidget* parent, const QString& descriptor);
QWidget* makeLogo(QWidget* parent, const QString& descriptor);
QWidget* makeSongPos(QWidget* parent, const QString& descriptor);
// A logo view showing one image (no alternate, no light-theme image).
QWidget* makeLogoImage(QWidget* parent, const QString& image);

} // namespace dj::view
