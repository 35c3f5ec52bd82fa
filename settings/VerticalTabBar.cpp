/*
 * Draws the settings tabs by hand and handles wheel and hover itself. A change of the current tab
 * reaches the static index through currentChanged, and painting and wheel steps read that index
 * rather than the bar's own currentIndex(). The row height used for painting is shared between the
 * bars too.
 */
#include "settings/VerticalTabBar.h"

#include "core/global_settings.h"

#include <QCursor>
#include <QHoverEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionTab>
#include <QWheelEvent>

namespace dj {

int VerticalTabBar::index = 0;

namespace {

// Computed at the first paint of any bar and kept, so every bar lays its rows out alike.
int g_halfHeight = -1;

// Gives the colour for the theme in force at the time of the call, so it is looked up again at
// each paint.
QColor themed(const char* colour)
{
    QColor result = QColor::fromString(QLatin1String(colour));
    if (global_settings.isLightTheme())
        global_settings.convertColorToLightTheme(result);
    return result;
}

} // namespace

// The accent is picked once here; a later palette change reaches the bar only through setColor().
VerticalTabBar::VerticalTabBar(QWidget* parent)
    : QTabBar(parent)
    , m_colour(global_settings.isAlternatePalette() ? QStringLiteral("#5632ed") : QStringLiteral("#00a4ff"))
{
    setObjectName(QStringLiteral("settingsTabBar"));
    setAttribute(Qt::WA_Hover);
    connect(this, &QTabBar::currentChanged, this, &VerticalTabBar::setTabBarClicked);
}

void VerticalTabBar::setTabBarClicked(int row)
{
    // Being static, this cannot repaint other bars; they show the new row at their next paint.
    index = row;
}

void VerticalTabBar::setColor(const QString& colour)
{
    m_colour = colour;
    update();
}

bool VerticalTabBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel: {
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (dy > 0 && index != 0) {
            // setCurrentIndex() emits currentChanged, which updates index before the immediate
            // repaint reads it.
            setCurrentIndex(index - 1);
            repaint();
        } else if (dy < 0 && index + 1 < count()) {
            setCurrentIndex(index + 1);
            repaint();
        }
        // QTabBar would step once more on the same notch.
        event->accept();
        return true;
    }
    case QEvent::HoverLeave:
        m_hoverRow = -1;
        update();
        break;
    case QEvent::HoverMove: {
        const QRect first = tabRect(0);
        // Without tabs the rectangle is null; a one-pixel row would make the divisor below zero.
        if (first.isNull() || first.bottom() == first.top())
            break;
        // The height of the first tab stands for all rows, so this relies on equally tall tabs.
        const int row = mapFromGlobal(QCursor::pos()).y() / (first.bottom() - first.top());
        if (row != m_hoverRow) {
            m_hoverRow = row;
            update();
        }
        break;
    }
    default:
        break;
    }
    return QTabBar::event(event);
}

void VerticalTabBar::paintEvent(QPaintEvent*)
{
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        // For a tab 41px high, bottom() - top() is 40 and the half height is 20.
        if (g_halfHeight < 0)
            g_halfHeight = (r.bottom() - r.top()) / 2;
        QFont font;
        {
            // The inner scope ends this painter before the next one starts, as a widget can have
            // only one active painter at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            QStyleOptionTab option;
            initStyleOption(&option, i);
            // With the text cleared the style draws just the tab itself; the title is drawn
            // horizontally below.
            option.text.clear();
            style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
            font = painter.font();
        }
        QPainter painter(this);
        const int mid = r.top() + g_halfHeight;
        if (i == index) {
            const QColor accent = QColor::fromString(m_colour);
            QPainterPath arrow;
            arrow.moveTo(r.right() - 44, mid - 3);
            arrow.lineTo(r.right() - 40, mid);
            arrow.lineTo(r.right() - 44, mid + 3);
            arrow.closeSubpath();
            painter.setPen(accent);
            painter.fillPath(arrow, QBrush(accent, Qt::SolidPattern));
        } else if (i == m_hoverRow) {
            painter.setPen(themed("#ffffff"));
        } else {
            painter.setPen(themed("#b3b3b3"));
        }
        font.setWeight(QFont::Weight(900));
        font.setFamily(QStringLiteral("roboto"));
        font.setPixelSize(14);
        font.setLetterSpacing(QFont::PercentageSpacing, 125);
        painter.setFont(font);
        // QRect corners are inclusive, hence the -1: a half height of 20 gives a text area 40px
        // high, centred on the arrow.
        const QRect textRect(QPoint(r.left() + 25, r.top()), QPoint(r.right(), r.top() + 2 * g_halfHeight - 1));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, tabText(i).toUpper());
    }
}

VerticalTabWidget::VerticalTabWidget(QWidget* parent)
    : QTabWidget(parent)
    , m_bar(new VerticalTabBar(this))
{
    // The bar has to be installed before any tab is added.
    setTabBar(m_bar);
}

void VerticalTabWidget::setColor(const QString& colour)
{
    m_bar->setColor(colour);
}

} // namespace dj
