/*
 * Turns mouse movement on the jog wheel into scratch actions and builds the deck's other
 * skin-drawn views from descriptors. A left press emits a touch, each move adds its angle to a
 * running remainder from which whole units are sent, and the release emits the matching let-go.
 * The create functions are thin wrappers that fix the descriptor and leave the placing to the
 * caller.
 */
#include "view/main/deck/DeckViews.h"

#include "view/main/deck/phrase_meter.h"
#include "view/main/skin/element_factory.h"

#include <QMouseEvent>
#include <cmath>

namespace dj::view {

wheel_deck::wheel_deck(QWidget* parent)
    : skin_visuals(parent, QStringLiteral(";up;1;rotation;rotation;1;;;#1f1f1f"))
{
}

void wheel_deck::enterEvent(QEnterEvent* event)
{
    emit showBend();
    QWidget::enterEvent(event);
}

void wheel_deck::leaveEvent(QEvent* event)
{
    emit hideBend();
    QWidget::leaveEvent(event);
}

double wheel_deck::unitsTurned(QPointF centre, QPointF from, QPointF to)
{
    const QPointF a = from - centre;
    const QPointF b = to - centre;
    // A pointer exactly on the centre has no direction, so that step counts as no turn.
    if (a.isNull() || b.isNull())
        return 0.0;
    // Clockwise on screen (y down) is forward.
    const double angle = std::atan2(a.x() * b.y() - a.y() * b.x(), a.x() * b.x() + a.y() * b.y());
    // From (10, 0) to (0, 10) around the centre is a quarter turn clockwise: 0.25 * 32766 = 8191.5
    // units. The angle stays within half a turn either way, so a larger jump reads as the shorter
    // way round.
    return angle / (2.0 * M_PI) * kUnitsPerTurn;
}

void wheel_deck::sendTouch(bool pressed)
{
    control_value value(CONTROL_AUTO, 0.0, true);
    value.pressed = pressed;
    emit do_action(UIActionEnum::scratch, channel(), value);
}

void wheel_deck::mousePressEvent(QMouseEvent* event)
{
    skin_visuals::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || m_held)
        return;
    m_held = true;
    m_last = event->position();
    // A fraction left from the previous hold must not leak into this one.
    m_pendingUnits = 0.0;
    sendTouch(true);
}

void wheel_deck::mouseMoveEvent(QMouseEvent* event)
{
    skin_visuals::mouseMoveEvent(event);
    if (!m_held)
        return;
    const QPointF centre(width() / 2.0, height() / 2.0);
    m_pendingUnits += unitsTurned(centre, m_last, event->position());
    // Moves on even when nothing is sent below; otherwise the next move would count the same arc
    // twice.
    m_last = event->position();
    // Whole units only; the rest waits for the next move so slow turns still count.
    const double whole = std::trunc(m_pendingUnits);
    if (whole == 0.0)
        return;
    // With 2.7 pending, 2 is sent and 0.7 stays; with -2.7, 2 is sent as a decrement and -0.7
    // stays.
    m_pendingUnits -= whole;
    emit do_action(UIActionEnum::scratch, channel(),
        control_value(whole > 0.0 ? CONTROL_INCREMENT : CONTROL_DECREMENT, std::abs(whole)));
}

void wheel_deck::mouseReleaseEvent(QMouseEvent* event)
{
    skin_visuals::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_held)
        return;
    m_held = false;
    sendTouch(false);
}

QWidget* createAlbumArt(QWidget* parent)
{
    return makeVisual(parent, QStringLiteral("deck/top/cover;;1;custom;album_art;0;;;"));
}

QWidget* createPhraseMeter(QWidget* parent, int deck)
{
    return new phrase_meter(parent, deck);
}

QWidget* createOverview(QWidget* parent)
{
    return makeSongPos(parent, QStringLiteral("misc/d2_track_songpos;waveform_color;1;487;14;1000;"));
}

QWidget* createPitchFader(QWidget* parent)
{
    return makeSlider(parent, QStringLiteral("deck/pitch_slider;mixer/thumb;400;down;pitch;1;0;0;vertical;;0 temporary;reset;"));
}

QWidget* createLogo(QWidget* parent, const QString& image)
{
    return makeLogo(parent, image);
}

} // namespace dj::view
