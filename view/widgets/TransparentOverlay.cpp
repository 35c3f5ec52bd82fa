/*
 * Keeps a tinted widget stretched over a set of layouts and paints a message on it. An event
 * filter on the parent and the covered widgets notices changes and queues one geometry update,
 * which runs after the current event has been handled. Adding a cover or changing margins updates
 * the geometry at once.
 */
#include "view/widgets/TransparentOverlay.h"

#include "core/global_settings.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>

TransparentOverlay::TransparentOverlay(QWidget* parent)
    : QWidget(parent)
    , m_lightTheme(dj::global_settings.isLightTheme())
{
    // An alpha of 50 out of 255 is about one fifth opaque, so the covered widgets remain visible.
    QColor tint(255, 255, 255, 50);
    if (m_lightTheme)
        dj::global_settings.convertColorToLightTheme(tint);
    m_brush = QBrush(tint);
    m_font = QFont(QStringLiteral("Roboto"), 11, QFont::Bold, false);
    if (parent)
        parent->installEventFilter(this);
    followCovers();
}

void TransparentOverlay::addCover(const QLayout* layout)
{
    if (!layout)
        return;
    // The layout is stored as a plain pointer and not owned, so it must outlive its use here.
    m_covers.append(layout);
    watchLayout(layout);
    followCovers();
}

void TransparentOverlay::setMargins(const QMargins& margins)
{
    m_margins = margins;
    followCovers();
}

void TransparentOverlay::setMargin(int margin)
{
    // Negative values become 0 here, while setMargins takes its values as given.
    const int m = margin < 0 ? 0 : margin;
    setMargins(QMargins(m, m, m, m));
}

// Walks nested layouts and skips spacers. Only widgets present at the time of the call are
// watched; ones added to the layout later are not.
void TransparentOverlay::watchLayout(const QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            widget->installEventFilter(this);
        else if (const QLayout* inner = item->layout())
            watchLayout(inner);
    }
}

QRect TransparentOverlay::coverGeometry() const
{
    // Starting from a null rectangle makes the first union the first layout itself. Areas (10, 10,
    // 100x50) and (10, 70, 100x30) unite to (10, 10, 100x90), and margins of 5 give (5, 5,
    // 110x100).
    QRect area;
    for (const QLayout* layout : m_covers)
        area = area.united(layout->geometry());
    return area.adjusted(-m_margins.left(), -m_margins.top(), m_margins.right(), m_margins.bottom());
}

void TransparentOverlay::followCovers()
{
    // Cleared before the geometry changes, so events caused by the change can queue another
    // update.
    m_followPending = false;
    const QRect area = coverGeometry();
    if (geometry() != area)
        setGeometry(area);
}

void TransparentOverlay::scheduleFollow()
{
    // One resize can bring an event from every watched widget; the flag folds them into a single
    // queued call.
    if (m_followPending)
        return;
    m_followPending = true;
    // The parent's layout places the covered widgets after this event: follow them then.
    QMetaObject::invokeMethod(this, &TransparentOverlay::followCovers, Qt::QueuedConnection);
}

bool TransparentOverlay::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
    case QEvent::Show:
        if (watched != this)
            scheduleFollow();
        break;
    default:
        break;
    }
    // The filter only observes: the base class returns false, so the watched widget still receives
    // its event.
    return QWidget::eventFilter(watched, event);
}

void TransparentOverlay::paintEvent(QPaintEvent*)
{
    const bool light = dj::global_settings.isLightTheme();
    // The tint is converted only when the theme differs from the last paint, so repeated paints do
    // not convert it again.
    if (light != m_lightTheme) {
        m_lightTheme = light;
        QColor colour = m_brush.color();
        dj::global_settings.convertColorToLightTheme(colour);
        m_brush.setColor(colour);
    }
    QPainter painter(this);
    painter.fillRect(rect(), m_brush);
    if (!m_text.isEmpty()) {
        painter.setFont(m_font);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_text);
    }
}
