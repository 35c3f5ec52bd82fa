#include "view/skin/ReadableText.h"

#include <algorithm>
#include <cmath>

namespace dj::view {

namespace {

// The panels text sits on: the lightest of the dark theme's and, inverted, the darkest of
// the light theme's.
const QColor kDarkPanel(0x2d, 0x2d, 0x2d);
const QColor kLightPanel(0xd2, 0xd2, 0xd2);
// Antialiased small type rarely reaches its pen colour even in a stem's core, so the pen
// aims a little above the bound.
constexpr double kAimedContrast = kReadableContrast + 0.5;
// Text is blended with gamma correction, which thins dark glyphs on a light face: a stem a
// pixel wide shows its core well short of the pen, so small dark type aims further.
constexpr double kAimedSmallOnLight = kReadableContrast + 1.5;

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextColor(const QColor& text, bool lightTheme, int pixelSize, bool onPanel)
{
    const QColor& panel = lightTheme ? kLightPanel : kDarkPanel;
    const bool smallOnLight = lightTheme && pixelSize > 0 && pixelSize <= kSmallTypePixels;
    const double aimed = smallOnLight ? kAimedSmallOnLight : kAimedContrast;
    // A colour on the far side of the panel (black on a lit button in the dark theme, white
    // on a dark button in the light one) was chosen for another face: left as it is.
    const bool facesPanel
        = onPanel || (lightTheme ? luminance(text) < luminance(panel) : luminance(text) > luminance(panel));
    if (!text.isValid() || !facesPanel || contrastRatio(text, panel) >= aimed)
        return text;
    // Lightness moves one way only, so contrast grows with each step: halve the interval
    // between the colour's own lightness and white (or black) until the step is below one
    // level.
    const QColor hsl = text.toHsl();
    const float hue = std::max(0.0f, hsl.hslHueF()); // greys have no hue (-1)
    const float saturation = hsl.hslSaturationF();
    float done = hsl.lightnessF();
    float far = lightTheme ? 0.0f : 1.0f;
    for (int i = 0; i < 12; ++i) {
        const float middle = (done + far) / 2.0f;
        if (contrastRatio(QColor::fromHslF(hue, saturation, middle), panel) >= aimed)
            far = middle;
        else
            done = middle;
    }
    QColor readable = QColor::fromHslF(hue, saturation, far).toRgb();
    readable.setAlphaF(text.alphaF());
    return readable;
}

} // namespace dj::view
