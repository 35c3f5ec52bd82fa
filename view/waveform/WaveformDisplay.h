#pragma once

// What the deck waveform element holds: the OpenGL widget, or the software widget where
// OpenGL is missing, too old or only a software rasteriser. Both draw the same frame from
// one WaveformState.
#include <QFont>
#include <QImage>
#include <QString>

class QWidget;

namespace dj::view {

} // namespace dj::view

namespace dj {
struct GLRenderer;
}

namespace dj::view {

class WaveformState;

class WaveformDisplay
{
public:
    virtual ~WaveformDisplay() = default;
    virtual QWidget* widget() = 0;
    virtual WaveformState& state() = 0;
    // True while the frame is drawn on the CPU (software widget, or shaders that failed).
    virtual bool isSoftware() const = 0;
    // The frame as last drawn, in device pixels.
    virtual QImage grabFrame() = 0;
    // Columns of the waveform layer the last frame drew afresh (the whole width unless the
    // kept layer was shifted; see KeptLayer).
    virtual int waveformColumnsDrawn() const = 0;

    // How the deck waveforms draw, and why (the line logged at start).
    struct Drawing
    {
        bool openGL = false;
        QString reason;
    };
    // The choice for a QUVARA_SOFTWARE_WAVEFORM value ("1" the CPU, "0" OpenGL even on a
    // software rasteriser, anything else chooses) and what renders an OpenGL 2.0 context.
    static Drawing chooseDrawing(const QString& forced, const dj::GLRenderer& renderer);
    // Chooses once per process, probing an OpenGL 2.0 / OpenGL ES 2.0 context unless
    // QUVARA_SOFTWARE_WAVEFORM=1 is set, and logs the reason.
    static bool openGLUsable();
    // Tests replace the probe: 1 usable, 0 not, -1 probe again.
    static void overrideOpenGLUsable(int usable);
    // The widget for deck index (0-based) under parent.
    static WaveformDisplay* create(const QFont& font, int deck, QWidget* parent);
};

} // namespace dj::view
