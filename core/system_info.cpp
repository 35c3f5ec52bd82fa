#include "core/system_info.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>
#include <QVersionNumber>
#include <QWidget>

namespace dj {
QString get_user_agent()
{
    const QVersionNumber version = QVersionNumber::fromString(QSysInfo::productVersion());
    QString agent = QStringLiteral("Quvara/6.8.1 (Other OS");
    agent += QStringLiteral("; %1 %2.%3")
                 .arg(QSysInfo::productType())
                 .arg(version.majorVersion())
                 .arg(version.minorVersion());
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->availableSize() : QSize();
    agent += QStringLiteral("; %1x%2").arg(size.width()).arg(size.height());
    agent += QStringLiteral("; %1").arg(QLocale::system().name());
    agent += QStringLiteral(" )");
    return agent;
}

double getDpiYRatio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->logicalDotsPerInchY() <= 0)
        return 1.0;
    return 72.0 / screen->logicalDotsPerInchY();
}

void askAudioInputPermissions()
{ }

bool checkHasAudioInputPermission()
{
    return true; // nothing can withhold it on this platform
}

} // namespace dj

void setLevel(QWidget* widget, long level)
{
    if (!widget)
        return;
    QWidget* window = widget->window();
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, level > 0);
    if (visible)
        window->show(); // changing the flags hides a window
}
