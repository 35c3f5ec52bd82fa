#pragma once

// The video mix's pictures: every frame placed on a 1920 × 1080 8-bit BGR canvas (a smaller
// frame scaled up bilinearly to touch two edges, a larger one scaled down to fit, aspect
// kept, centred on the other axis), and two canvases added with a factor, saturating.
#include <QImage>
#include <QRect>
#include <array>
#include <vector>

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

// The child's per-frame work on buffers kept from frame to frame. The window shows the mix
// of the two canvases fitted to its area; each frame is scaled bilinearly straight to where
// its canvas region lands in the window, and the mix is computed there, so no full-size
// canvas is drawn per frame. Nothing is allocated while the frame and window sizes stay the
// same.
class VideoCompositor
{
public:
    // Takes both frames (shared, not copied) for a mix by these opacities.
    void compose(const QImage& frame0, const QImage& frame1, double opacity0, double opacity1);
    // The whole mix of the last composition, VideoCanvas::mix(place(frame0), place(frame1), ...).
    QImage picture() const;
    // Lets go of a slot's frame, so that its reader can decode the next one into its buffer.
    void releaseFrame(size_t slot)
    {
        m_frame[slot] = QImage();
        m_layer[slot] = QImage();
    }

    // The mix as the window shows it: the canvas fitted to the area, aspect kept, as 32-bit
    // RGB; where each frame lands (and the black around it) exactly where Qt's fast scaling
    // of picture() puts it.
    void fitMix(QSize area, QImage& shown);
    // A picture as the window shows it: nearest pixels scaled to fit the area, aspect kept,
    // as 32-bit RGB, exactly what Qt's fast scaling of the picture gives. `shown` keeps its
    // buffer when its size does not change.
    void fit(const QImage& picture, QSize area, QImage& shown);

private:
    // The shown size, with the columns and rows for it; false when nothing is shown.
    bool mapFor(QSize from, QSize area, QImage& shown);
    // Slot's frame scaled to its region of the shown picture (m_layer), where it lies (m_at).
    void layerFor(size_t slot);

    std::array<QImage, 2> m_frame;
    std::array<QImage, 2> m_scaled; // kept buffers of the scaled frames
    std::array<QImage, 2> m_layer; // the scaled frame, or the frame itself when it fits as it is
    std::array<QRect, 2> m_at; // in shown pixels; empty when the slot shows nothing
    size_t m_base = 0; // the stronger slot; the other is added at m_factor
    double m_factor = 0;
    // Source byte offset of each shown column and source row of each shown line.
    QSize m_mapFrom;
    QSize m_mapTo;
    std::vector<int> m_columns;
    std::vector<int> m_rows;
};

} // namespace quvara::video
