#pragma once

// The browser tree's style: the drop indicator in the program's accent colour, a full-width
// line between rows and a tinted row when dropping onto one.
#include <QProxyStyle>

namespace dj::view {

class TreeViewStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit TreeViewStyle(QStyle* base);

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;
};

} // namespace dj::view
