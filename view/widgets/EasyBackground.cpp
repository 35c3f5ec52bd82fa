/*
 * Fills its area with one colour, chosen for the theme at construction and replaceable later.
 */
#include "view/widgets/EasyBackground.h"

#include "core/global_settings.h"

#include <QPainter>

EasyBackground::EasyBackground(QWidget* parent)
    : QWidget(parent)
    , m_light(dj::global_settings.isLightTheme())
{
    m_color = m_light ? QColor(255, 255, 255) : QColor(0, 0, 0);
    m_color.setAlphaF(0.5f);
}

void EasyBackground::resetColor(const QColor& color)
{
    m_color = color;
    update();
}

void EasyBackground::paintEvent(QPaintEvent*)
{
    const bool light = dj::global_settings.isLightTheme();
    // Compares with the theme last seen, so the colour is converted once per change and not on
    // each repaint.
    if (light != m_light) {
        m_light = light;
        dj::global_settings.convertColorToLightTheme(m_color);
    }
    QPainter(this).fillRect(rect(), m_color);
}
