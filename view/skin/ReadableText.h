#pragma once

// Text colours held to a readable contrast. The skin's colours were chosen for the dark
// panels, and the light theme only inverts them: a dim caption grey, the purple accent on
// black, or the inverted key green end up too close to the panels they sit on. Text zones
// pass their colour through here before drawing.
#include <QColor>

namespace dj::view {

// The least contrast ratio (relative luminance, as the accessibility guidelines define
// it) a text keeps against its panel.
inline constexpr double kReadableContrast = 4.5;

// Contrast ratio of two colours, 1 to 21; alpha is ignored.
double contrastRatio(const QColor& a, const QColor& b);

// Type of this pixel size or less has stems about a pixel wide.
inline constexpr int kSmallTypePixels = 10;

// The colour a text is drawn in on the theme's panels: unchanged when it already stands
// out from the lightest dark panel (dark theme) or the darkest light panel (light theme),
// or lies beyond that panel (meant for a lit or inverted face); otherwise the same hue and
// saturation, lightened (dark theme) or darkened (light theme) just past the bound. Small
// dark type on the light panels aims further past it. `pixelSize` 0: size unknown. Alpha
// is kept. `onPanel`: the colour is always drawn on the panels (a key's colour from the
// key wheel, bright whichever the theme), so a colour beyond the panel is moved too.
QColor readableTextColor(const QColor& text, bool lightTheme, int pixelSize = 0, bool onPanel = false);

} // namespace dj::view
