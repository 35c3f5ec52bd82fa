/*
 * Shows an animated busy wheel in a small translucent window of its own, kept over the parent
 * widget. updateTime() sizes and places that window and asks for a repaint; paintEvent() draws the
 * spokes from m_step and then advances it, so the wheel turns by one spoke per paint. No timer
 * runs here: until the first effective updateTime() the wheel has zero size.
 */
#include "dbase/LoadingWheel.h"

#include "core/global_settings.h"

#include <QDateTime>
#include <QPainter>

LoadingWheel::LoadingWheel(QWidget* parent)
    : QWidget(parent)
    , m_lastUpdate(QDateTime::currentMSecsSinceEpoch())
{
    setFixedSize(0, 0);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

LoadingWheel::~LoadingWheel() = default;

void LoadingWheel::updateTime()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastUpdate <= 20)
        return;
    QWidget* owner = parentWidget();
    if (!owner)
        return;
    const QRect area = owner->geometry();
    const int before = width();
    const int beforeHeight = height();
    const int size = std::min(area.width(), area.height() - 50);
    // A parent less than 50 pixels high gives a negative size and leaves the wheel's size alone;
    // one of 400 by 120 gives min(400, 70) = 70.
    if (size >= 0) {
        const int side = std::min(size, 100);
        if (width() != side || height() != side)
            setFixedSize(side, side);
    }
    QPoint centre((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2);
    if (!owner->isWindow())
        centre = owner->mapToGlobal(centre);
    const QRect placed(
        centre.x() - (before - 1) / 2, centre.y() - (beforeHeight - 1) / 2 - 25, before, beforeHeight);
    if (placed != geometry())
        setGeometry(placed);
    m_lastUpdate = now;
    if (owner->isVisible())
        update();
}

void LoadingWheel::paintEvent(QPaintEvent*)
{
    const dj::app_settings& settings = dj::global_settings;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor clear(Qt::transparent);
    if (settings.isLightTheme())
        settings.convertColorToLightTheme(clear);
    // Source mode overwrites the old pixels, alpha included; a transparent colour drawn over them
    // would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), clear);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // At 100 pixels: w 99, outer 49, inner 18, length 31, thickness 7.
    const int w = width() - 1;
    const int h = height() - 1;
    const int outer = int(w * 0.5);
    const int inner = int(outer * 0.38);
    const int length = outer - inner;
    const int thickness = int(0.23 * length);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        QColor colour(settings.isAlternatePalette() ? QStringLiteral("#5632ed") : QStringLiteral("#00a4ff"));
        // The spoke where the sum is a multiple of 12 is opaque, the faintest has 1/12; each step
        // moves the bright one 30 degrees clockwise.
        colour.setAlphaF(float(1.0 - double((m_step + i) % 12) / 12.0));
        painter.setBrush(colour);
        painter.save();
        painter.translate(int(w / 2), int(h / 2));
        painter.rotate(-30.0 * i);
        painter.drawRoundedRect(QRectF(int(-thickness * 0.5), -outer, thickness, length), int(thickness / 2),
            int(thickness / 2), Qt::AbsoluteSize);
        painter.restore();
    }
    ++m_step;
}
