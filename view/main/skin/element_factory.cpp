#include "view/main/skin/element_factory.h"

#include <QWidget>

namespace dj::view {

namespace {
QWidget* standIn(QWidget* parent, const QString& descriptor)
{
    auto* widget = new QWidget(parent);
    widget->setProperty("descriptor", descriptor);
    return widget;
}
} // namespace

QWidget* makeSlider(QWidget* parent, const QString& descriptor)
{
    return standIn(parent, descriptor);
}

QWidget* makeVisual(QWidget* parent, const QString& descriptor)
{
    return standIn(parent, descriptor);
}

QWidget* makeLogo(QWidget* parent, const QString& descriptor)
{
    return standIn(parent, descriptor);
}

QWidget* makeSongPos(QWidget* parent, const QString& descriptor)
{
    return standIn(parent, descriptor);
}

QWidget* makeLogoImage(QWidget* parent, const QString& image)
{
    return standIn(parent, image);
}

} // namespace dj::view
