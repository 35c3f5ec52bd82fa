#pragma once

// The waveform frame drawn on the CPU with the shader reference and QPainter: the software
// widget's drawing and the OpenGL widget's fallback when its shaders do not build. It
// draws the same steps as the GPU: waveform, softening, overlay, composite, beat marks,
// flags, arrows, labels, slice numbers, playhead, counter and the slip halves.
#include "view/waveform/KeptLayer.h"
#include "view/waveform/WaveformArt.h"
#include "view/waveform/WaveformState.h"

#include <QFont>
#include <QImage>
#include <QSize>

class QPainter;

#include <vector>

namespace dj::view {

class WaveformPainter
{
public:
    // One frame of a widget of logical size at ratio, in device pixels.
    QImage render(WaveformState& state, QSize size, double ratio);

    // Columns of the waveform layer the last frame drew afresh.
    int columnsDrawn() const { return m_columnsDrawn; }

    // The bar.beat counter and the slip half's dimming over a frame of logical size at
    // ratio. The counter's box is drawn into an image once per change of its text (or of
    // what it is drawn with) and reused in the frames between.
    void paintCounterAndSlip(QPainter& painter, const WaveformState& state, QSizeF size, bool vertical, double ratio);

private:
    void takeImages(WaveformState& state);
    // One pass in the strip's frame (time along x); returns what it placed.
    WaveformState::Pass drawPass(WaveformState& state, QImage& frame, int pass, double ratio, QSize size);
    // Vertical: the pass's cue labels and slice digits, upright, over the turned frame.
    void drawUpright(QPainter& painter, const WaveformState& state, const WaveformState::Pass& plan, int pass,
        double ratio, QSize size, QSize framePx);
    // Row of the cue-label image, null when it lies outside the image.
    QImage labelRow(int row, int rowHeight, bool light) const;

    WaveformArt m_art;
    QFont m_artFont;
    std::vector<unsigned char> m_wave;
    std::vector<unsigned char> m_band;
    std::array<std::vector<unsigned char>, 4> m_stemWave;
    std::array<std::vector<unsigned char>, 4> m_stemBand;
    bool m_haveStems = false;
    QImage m_overview;
    QImage m_labels;
    // The waveform layer and its softened copy (along × band, row by row), kept between
    // frames while only the position moves.
    KeptLayer m_kept;
    // What the counter image shows, compared field by field: formatting it as a text key on
    // every frame cost more than the comparison.
    struct CounterShown
    {
        QString text;
        QString colour;
        QFont font;
        bool light = false;
        bool vertical = false;
        double width = 0.0;
        double ratio = 0.0;
        bool operator==(const CounterShown&) const = default;
    };
    CounterShown m_counterShown;
    QImage m_counter;
    QPointF m_counterAt;
    int m_columnsDrawn = 0;
    std::vector<shading::Rgba> m_layer;
    std::vector<shading::Rgba> m_soft;
    // The last frame drawn; drawn into again in place while no one else holds it.
    QImage m_frame;
};

} // namespace dj::view
