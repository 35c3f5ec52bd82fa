/*
 * Creates skin elements behind plain QWidget pointers, so that a caller needs neither the view
 * classes nor their headers; the parent given owns the result.
 */
#include "view/main/skin/element_factory.h"

#include "view/main/skin/skin_families.h"

namespace dj::view {

QWidget* makeSlider(QWidget* parent, const QString& descriptor)
{
    return new skin_sliders(parent, descriptor);
}

QWidget* makeVisual(QWidget* parent, const QString& descriptor)
{
    return new skin_visuals(parent, descriptor);
}

QWidget* makeLogo(QWidget* parent, const QString& descriptor)
{
    return new skin_logos(parent, descriptor);
}

QWidget* makeSongPos(QWidget* parent, const QString& descriptor)
{
    return new skin_song_pos(parent, descriptor);
}

QWidget* makeLogoImage(QWidget* parent, const QString& image)
{
    // The descriptor stays empty because load_logo supplies the image next.
    auto* logo = new skin_logos(parent, QString());
    logo->load_logo(image, false);
    return logo;
}

} // namespace dj::view
