#pragma once

#include <QProxyStyle>
#include <QTabWidget>

// The filter chain as tabs: closable, movable, every move of the tab bar repeated as
// `tabMoved`.
class FilterTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit FilterTabWidget(QWidget* parent = nullptr);

signals:
    void tabMoved(int from, int to);
};

// Forwards every style operation to a "windows" style it owns (the name given is not used).
class ProxyStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit ProxyStyle(const QString& styleName);
};

namespace dj::audio {

// Keeps the tab widget's right corner (the "+" button) at the top right, with or without
// tabs; the tab bar keeps the wrapped style's place.
class AlwaysShowCornerWidgetStyle : public ProxyStyle
{
    Q_OBJECT
public:
    explicit AlwaysShowCornerWidgetStyle(const QString& styleName);

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
};

} // namespace dj::audio
