/*
 * Draws a flat button of fixed size whose arrow, if it has one, is chosen by its text. The
 * constructor renders the arrow once in normal and inverted colours, and paintEvent picks between
 * them by theme, so a theme change needs just a repaint.
 */
#include "view/widgets/ArrowButton.h"

#include "core/global_settings.h"
#include "view/widgets/SvgButton.h"

#include <QApplication>
#include <QFile>
#include <QPainter>

ArrowButton::ArrowButton(const QString& text, QWidget* parent)
    : QPushButton(parent)
    , m_label(text)
{
    const qreal ratio = qApp->devicePixelRatio();
    setFixedSize(text == tr("Click to test") ? QSize(190, 30) : QSize(80, 30));
    auto loadArrow = [&](const char* path, QRect rect) {
        // If the resource is absent or cannot be parsed, m_arrow stays null and paintEvent draws
        // the label alone.
        if (!QFile::exists(path) || !m_renderer.load(QString(path)))
            return;
        m_arrowRect = rect;
        m_arrow = SvgButton::getImage(QString(), m_renderer.viewBoxF(), ratio, m_renderer);
        m_arrowInverted = m_arrow;
        m_arrowInverted.invertPixels();
    };
    // The text is compared in translated form. A QRect made from two points includes both corners,
    // so this one is 7 by 8 pixels.
    if (text == tr("Back"))
        loadArrow(":/help/res/help/arrow_back_help.svg", QRect(QPoint(10, 11), QPoint(16, 18)));
    else if (text == tr("Next"))
        loadArrow(":/help/res/help/arrow_next_help.svg", QRect(QPoint(63, 11), QPoint(69, 18)));
    QFont font("Roboto");
    font.setPixelSize(11);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
}

void ArrowButton::paintEvent(QPaintEvent*)
{
    const bool light = dj::global_settings.isLightTheme();
    QPainter painter(this);
    const QRect r(0, 0, width(), height());
    painter.fillRect(r, light ? Qt::white : Qt::black);
    QColor inner("#191919");
    if (light)
        dj::global_settings.convertColorToLightTheme(inner);
    // Leaves one pixel of the first fill visible as a border.
    painter.fillRect(r.adjusted(1, 1, -1, -1), inner);
    if (hasArrow() && !m_arrow.isNull())
        painter.drawImage(m_arrowRect, light ? m_arrowInverted : m_arrow);
    QColor pen("#B3B3B3");
    if (light)
        dj::global_settings.convertColorToLightTheme(pen);
    painter.setPen(pen);
    painter.setFont(font());
    painter.drawText(r, Qt::AlignCenter, m_label);
}
