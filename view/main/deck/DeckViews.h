#pragma once

// The deck panel's elements drawn by the skin's slider, visual, logo and song-position
// views.
#include "view/main/skin/skin_families.h"

#include <QPointF>
#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace dj::view {

// The jog wheel: a rotation display that announces the pointer entering and leaving it,
// which shows and hides the pitch-bend buttons. Held with the left button it is the
// platter under the hand: the press touches it, turning it around its centre scratches
// (or nudges, outside scratch mode) by the angle turned, the release lets go.
class wheel_deck : public skin_visuals
{
    Q_OBJECT

public:
    explicit wheel_deck(QWidget* parent);

    // Jog units of one full turn: one turn of a record at 33 rpm.
    static constexpr double kUnitsPerTurn = 32766.0;
    // The signed jog units between two pointer positions, turning around `centre`.
    static double unitsTurned(QPointF centre, QPointF from, QPointF to);

signals:
    void showBend();
    void hideBend();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void sendTouch(bool pressed);

    bool m_held = false;
    QPointF m_last;
    double m_pendingUnits = 0.0;
};

QWidget* createAlbumArt(QWidget* parent);
QWidget* createPhraseMeter(QWidget* parent, int deck);
QWidget* createOverview(QWidget* parent);
QWidget* createPitchFader(QWidget* parent);
QWidget* createLogo(QWidget* parent, const QString& image);

} // namespace dj::view
