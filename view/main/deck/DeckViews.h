#pragma once

// The deck panel's elements drawn by the skin's slider, visual, logo and song-position
// views, made in one place.
#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace dj::view {

QWidget* createAlbumArt(QWidget* parent);
QWidget* createPhraseMeter(QWidget* parent, int deck);
QWidget* createOverview(QWidget* parent);
QWidget* createJogWheel(QWidget* parent);
// Calls show(true) when the pointer enters the jog wheel and show(false) when it leaves.
void connectBend(QWidget* wheel, QObject* context, std::function<void(bool)> show);
QWidget* createPitchFader(QWidget* parent);
QWidget* createLogo(QWidget* parent, const QString& image);

} // namespace dj::view
