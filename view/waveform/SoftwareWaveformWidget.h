/*
 * Couples the shared waveform state to a CPU painter behind the same display interface the OpenGL
 * widget implements, so callers can use either. Painting and frame grabs go through the one
 * painter and replace the same stored frame.
 */
#pragma once

// The waveform drawn with QPainter from the shader reference: the substitute for machines
// without usable OpenGL.
#include "view/waveform/WaveformDisplay.h"
#include "view/waveform/WaveformPainter.h"

#include <QWidget>

namespace dj::view {

class SoftwareWaveformWidget : public QWidget, public WaveformDisplay
{
    Q_OBJECT

public:
    SoftwareWaveformWidget(const QFont& font, int deck, QWidget* parent = nullptr);
    ~SoftwareWaveformWidget() override;

    QWidget* widget() override { return this; }
    WaveformState& state() override { return *m_state; }
    bool isSoftware() const override { return true; }
    QImage grabFrame() override;
    int waveformColumnsDrawn() const override { return m_painter.columnsDrawn(); }

    QSize sizeHint() const override { return {200, 200}; }
    QSize minimumSizeHint() const override { return {50, 50}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WaveformState* m_state;
    WaveformPainter m_painter;
    // The last rendered frame. It may share pixels with the painter, so it is emptied before each
    // render.
    QImage m_frame;
};

} // namespace dj::view
