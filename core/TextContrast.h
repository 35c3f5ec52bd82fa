#pragma once

// Contrast of text against what it is drawn on, as the accessibility guidelines measure it
// (relative luminance), and the one way this program moves a text colour until it reads.
#include <QColor>

namespace dj {

// Relative luminance, 0 (black) to 1 (white); alpha is ignored.
double relativeLuminance(const QColor& colour);

// Contrast ratio of two colours, 1 to 21; alpha is ignored.
double contrastRatio(const QColor& a, const QColor& b);

// The colour with its hue and saturation kept and its lightness moved towards white
// (lighter) or black, just far enough to reach `aimed` against `background`; the colour
// itself when it reaches it already. Alpha is kept.
QColor colourWithContrast(const QColor& text, const QColor& background, double aimed, bool lighter);

// Black or white, whichever reads better on the background.
QColor blackOrWhiteOn(const QColor& background);

} // namespace dj
