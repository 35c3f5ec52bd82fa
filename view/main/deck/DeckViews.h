#pragma once

// The deck panel's elements drawn by the skin's slider, visual, logo and song-position
// views.
#include "view/main/skin/skin_families.h"

#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace dj::view {

// The jog wheel: a rotation display that announces the pointer entering and leaving it,
// which shows and hides the pitch-bend buttons.
class wheel_deck : public skin_visuals
{
    Q_OBJECT

public:
    explicit wheel_deck(QWidget* parent);

signals:
    void showBend();
    void hideBend();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

QWidget* createAlbumArt(QWidget* parent);
QWidget* createPhraseMeter(QWidget* parent, int deck);
QWidget* createOverview(QWidget* parent);
QWidget* createPitchFader(QWidget* parent);
QWidget* createLogo(QWidget* parent, const QString& image);

} // namespace dj::view
