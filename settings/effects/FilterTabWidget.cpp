/*
 * Sets up a closable, movable tab widget that passes on its tab bar's moves, and a style that pins
 * the right corner widget in place.
 */
#include "settings/effects/FilterTabWidget.h"

#include <QStyleFactory>
#include <QTabBar>

FilterTabWidget::FilterTabWidget(QWidget* parent)
    : QTabWidget(parent)
{
    setObjectName(QStringLiteral("tabWidget"));
    setElideMode(Qt::ElideNone);
    setTabsClosable(true);
    setMovable(true);
    connect(tabBar(), &QTabBar::tabMoved, this, &FilterTabWidget::tabMoved);
}

ProxyStyle::ProxyStyle(const QString&)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("windows")))
{ }

namespace dj::audio {

AlwaysShowCornerWidgetStyle::AlwaysShowCornerWidgetStyle(const QString& styleName)
    : ProxyStyle(styleName)
{ }

QRect AlwaysShowCornerWidgetStyle::subElementRect(
    SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    const QRect rect = ProxyStyle::subElementRect(element, option, widget);
    // Measured from the widget's width alone, so the number of tabs does not matter: a width of
    // 400 puts the corner at x 378. Without a widget there is no width to use, and the wrapped
    // style's rectangle stands.
    if (element == SE_TabWidgetRightCorner && widget)
        return QRect(widget->width() - 22, 0, 24, 24);
    return rect;
}

} // namespace dj::audio
