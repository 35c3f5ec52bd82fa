#include "view/skin/ReadableText.h"

#include "core/TextContrast.h"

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

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    return dj::contrastRatio(a, b);
}

QColor readableTextColor(const QColor& text, bool lightTheme, int pixelSize, bool onPanel)
{
    const QColor& panel = lightTheme ? kLightPanel : kDarkPanel;
    const bool smallOnLight = lightTheme && pixelSize > 0 && pixelSize <= kSmallTypePixels;
    const double aimed = smallOnLight ? kAimedSmallOnLight : kAimedContrast;
    // A colour on the far side of the panel (black on a lit button in the dark theme, white
    // on a dark button in the light one) was chosen for another face: left as it is.
    const bool facesPanel = onPanel
        || (lightTheme ? relativeLuminance(text) < relativeLuminance(panel)
                       : relativeLuminance(text) > relativeLuminance(panel));
    if (!text.isValid() || !facesPanel || contrastRatio(text, panel) >= aimed)
        return text;
    return colourWithContrast(text, panel, aimed, !lightTheme);
}

} // namespace dj::view
