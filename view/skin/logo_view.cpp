/*
 * Shows a fixed-size vector image by rendering an SVG document to raster copies for the dark and
 * the light theme before any painting happens. The descriptor constructor and load_logo both lead
 * to setLogo, which recolours the document, works out its pixel size, fixes the widget's size and
 * stores the images. It also keeps its arguments, so that a palette or icon ratio change can run
 * it again. paintEvent then merely picks a stored image by theme and alternate flag.
 */
#include "view/skin/logo_view.h"

#include "core/global_settings.h"
#include "view/skin/SkinImages.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace dj::view {

namespace {

QByteArray logoFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

logo_view::logo_view(QWidget* parent, const QString& descriptor)
    : QWidget(parent)
{
    if (descriptor.isEmpty())
        return;
    // The fields are the name, the alternate flag and the palette flag, as in "name;1;0". The
    // palette flag has to be stored before load_logo runs, because setLogo reads it when it
    // chooses the accent.
    const QStringList fields = descriptor.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    m_hasAlternate = fields.size() > 1 && fields[1] == QLatin1String("1");
    m_paletteAllowed = fields.size() > 2 && fields[2] == QLatin1String("1");
    load_logo(fields[0], m_hasAlternate);
}

logo_view::logo_view(QWidget* parent)
    : QWidget(parent)
{ }

logo_view::~logo_view() = default;

void logo_view::load_logo(const QString& name, bool alternate, const QString& alternateName)
{
    const QString root = QString::fromLatin1(kSvgRoot);
    setLogo(root + name + QStringLiteral(".svg"), alternate,
        alternateName.isEmpty() ? QString() : root + alternateName + QStringLiteral(".svg"), 1.0);
}

bool logo_view::setLogo(const QString& path, bool alternate, const QString& alternatePath, double sizeRatio)
{
    // Leaving before anything is stored keeps the previous images and arguments. It also makes
    // updateProColors do nothing while m_path is still empty.
    if (!QFile::exists(path))
        return false;
    m_sizeRatio = sizeRatio;
    m_path = path;
    m_alternatePath = alternatePath;
    m_hasAlternate = alternate;

    QByteArray dark = logoFileBytes(path);
    if (dark.isEmpty())
        return false;
    const QByteArray accent
        = m_paletteAllowed && global_settings.isAlternatePalette() ? QByteArray("#5632ed") : QByteArray("#00a4ff");
    // The byte replacement is case-sensitive, hence one pass for each spelling of the colour.
    dark.replace("#60b1d6", accent);
    dark.replace("#60B1D6", accent);
    QSvgRenderer darkRenderer(dark);

    QByteArray light;
    // Without a light document the light look is derived from the recoloured dark bytes, so it
    // carries the chosen accent too. A separate light document keeps its own colours.
    if (alternatePath.isEmpty()) {
        light = dark;
        global_settings.convertHexColorsToLightTheme(light);
    } else if (QFile::exists(alternatePath)) {
        light = logoFileBytes(alternatePath);
    } else {
        light = dark;
    }
    QSvgRenderer lightRenderer(light);

    const qreal r = skinPixelRatio();
    const QRect box = darkRenderer.viewBox();
    // Rounds after each factor, starting with whole device pixels: an extent of 25 at density 1.5
    // gives 38, an icon ratio of 0.5 makes it 19, and the logical size becomes 13.
    const auto scaled = [&](int extent) {
        return int(std::round(std::round(std::round(extent * r) * double(m_iconSizeRatio)) * sizeRatio));
    };
    const QSize pixels(scaled(box.width()), scaled(box.height()));
    const QSize logical(int(std::round(pixels.width() / r)), int(std::round(pixels.height() / r)));
    setMinimumSize(logical);
    setMaximumSize(logical);

    if (alternate) {
        m_normal = renderSvgElement(darkRenderer, QStringLiteral("normal"), pixels);
        m_lightNormal = renderSvgElement(lightRenderer, QStringLiteral("normal"), pixels);
        m_alternate = std::make_unique<QImage>(renderSvgElement(darkRenderer, QStringLiteral("alternate"), pixels));
        m_lightAlternate
            = std::make_unique<QImage>(renderSvgElement(lightRenderer, QStringLiteral("alternate"), pixels));
    } else {
        m_normal = renderSvgElement(darkRenderer, QString(), pixels);
        m_lightNormal = renderSvgElement(lightRenderer, QString(), pixels);
    }
    ++m_renders;
    update();
    return true;
}

void logo_view::updateProColors()
{
    setLogo(m_path, m_hasAlternate, m_alternatePath, m_sizeRatio);
}

void logo_view::ModifiIconSizeRatio(float ratio)
{
    m_iconSizeRatio = ratio;
    updateProColors();
}

void logo_view::setUseAlternateLogo(bool on)
{
    m_useAlternate = on;
    update();
}

QImage logo_view::alternateImage(bool light) const
{
    const auto& image = light ? m_lightAlternate : m_alternate;
    return image ? *image : QImage();
}

void logo_view::paintEvent(QPaintEvent*)
{
    if (m_normal.isNull())
        return;
    const bool light = global_settings.isLightTheme();
    const QImage* image = light ? &m_lightNormal : &m_normal;
    if (m_useAlternate && m_alternate)
        image = light ? m_lightAlternate.get() : m_alternate.get();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), *image);
}

} // namespace dj::view
