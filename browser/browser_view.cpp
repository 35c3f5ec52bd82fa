#include "browser/browser_view.h"

#include "core/global_settings.h"

#include <QPainter>
#include <QPalette>

namespace dj::view {

browser_view::browser_view(QWidget* parent, const QString& descriptor)
    : QWidget(parent)
{
    const QStringList fields = descriptor.split(QLatin1Char(';'));
    m_channelName = fields.value(0);
    if (!m_tableFont.fromString(fields.value(1)))
        m_tableFont = font();
    QColor bright(fields.value(2));
    if (bright.isValid()) {
        if (global_settings.isLightTheme())
            global_settings.convertColorToLightTheme(bright);
        QPalette palette = this->palette();
        palette.setColor(QPalette::BrightText, bright);
        setPalette(palette);
    }
}

browser_view::~browser_view() = default;

void browser_view::init()
{
    m_initialised = true;
}

void browser_view::enableWheel()
{
    m_wheelEnabled = true;
}

void browser_view::setCrossfaderVisible(bool visible)
{
    m_crossfaderVisible = visible;
}

void browser_view::setPrepare(bool prepare)
{
    m_prepare = prepare;
}

void browser_view::ReAnalyzeBPM(QSet<dj::AnalyzeType>) { }

void browser_view::sendKeyPressedEvent(QKeyEvent*) { }

void browser_view::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor back("#121212");
    QColor frame("#262626");
    if (global_settings.isLightTheme()) {
        global_settings.convertColorToLightTheme(back);
        global_settings.convertColorToLightTheme(frame);
    }
    painter.fillRect(rect(), frame);
    painter.fillRect(rect().adjusted(1, 1, -1, -1), back);
}

} // namespace dj::view
