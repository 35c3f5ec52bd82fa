#pragma once

// The video mix's pictures: every frame placed on a 1920 × 1080 8-bit BGR canvas (a smaller
// frame scaled up bilinearly to touch two edges, a larger one scaled down to fit, aspect
// kept, centred on the other axis), and two canvases added with a factor, saturating.
#include <QImage>

namespace quvara::video {

class VideoCanvas
{
public:
    static constexpr int kWidth = 1920;
    static constexpr int kHeight = 1080;

    // The frame on a black canvas; a null frame gives a black canvas.
    static QImage place(const QImage& frame);
    // base + factor × added per channel, saturating at 0 and 255; both of the canvas size.
    static QImage addWeighted(const QImage& base, const QImage& added, double factor);
    // The two slots by their opacities: the weaker slot is added at twice its opacity to the
    // stronger one, so the middle shows both at full strength.
    static QImage mix(const QImage& canvas0, const QImage& canvas1, double opacity0, double opacity1);
};

} // namespace quvara::video
