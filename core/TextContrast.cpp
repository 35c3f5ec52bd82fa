#include "core/TextContrast.h"

#include <algorithm>
#include <cmath>

namespace dj {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const QColor& c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor colourWithContrast(const QColor& text, const QColor& background, double aimed, bool lighter)
{
    if (!text.isValid() || contrastRatio(text, background) >= aimed)
        return text;
    // Lightness moves one way only, so contrast grows with each step: halve the interval
    // between the colour's own lightness and white (or black) until the step is below one
    // level.
    const QColor hsl = text.toHsl();
    const float hue = std::max(0.0f, hsl.hslHueF()); // greys have no hue (-1)
    const float saturation = hsl.hslSaturationF();
    float done = hsl.lightnessF();
    float far = lighter ? 1.0f : 0.0f;
    for (int i = 0; i < 12; ++i) {
        const float middle = (done + far) / 2.0f;
        if (contrastRatio(QColor::fromHslF(hue, saturation, middle), background) >= aimed)
            far = middle;
        else
            done = middle;
    }
    QColor readable = QColor::fromHslF(hue, saturation, far).toRgb();
    readable.setAlphaF(text.alphaF());
    return readable;
}

QColor blackOrWhiteOn(const QColor& background)
{
    return contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                         : QColor(Qt::white);
}

} // namespace dj
