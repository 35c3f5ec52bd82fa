#pragma once

// The deck's scrolling waveform drawn with OpenGL: the detailed waveform of the chunk the
// reader computed, softened and composited with the overlay layer (loop, slicer, intro and
// outro tint, end-of-track blink), then beat marks, cue flags, main-cue arrows, labels,
// slice numbers, the playhead and the bar.beat counter. When a shader does not build, the
// same frame is drawn on the CPU.
#include "view/waveform/KeptLayer.h"
#include "view/waveform/WaveformArt.h"
#include "view/waveform/WaveformDisplay.h"
#include "view/waveform/WaveformPainter.h"

#include <QMatrix4x4>
#include <QMetaObject>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include <array>
#include <memory>

class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;

namespace dj::view {

class GLWaveformWidget : public QOpenGLWidget, protected QOpenGLFunctions, public WaveformDisplay
{
    Q_OBJECT

public:
    GLWaveformWidget(const QFont& font, int deck, QWidget* parent = nullptr);
    ~GLWaveformWidget() override;

    QWidget* widget() override { return this; }
    WaveformState& state() override { return *m_state; }
    bool isSoftware() const override { return m_failed; }
    QImage grabFrame() override { return grabFramebuffer(); }
    int waveformColumnsDrawn() const override { return m_columnsDrawn; }

    QSize sizeHint() const override { return {200, 200}; }
    QSize minimumSizeHint() const override { return {50, 50}; }

    // CPU time per drawing step, summed over frames, for the benchmarks; null turns it off.
    // Each step waits for the GPU (glFinish), so profiled frames cost more than others.
    enum Step { WaveformPass, BlurPass, OverlayPass, CompositePass, MarksAndLabels, CounterText, StepCount };
    struct StepProfile
    {
        std::array<double, StepCount> seconds {};
        double last = 0.0;
    };
    static void setStepProfile(StepProfile* profile);

    // Where the fragment shaders are read from (tests point it at broken ones).
    static void setShaderFolder(const QString& folder);


signals:
    void updateCueTexture();

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    struct Texture
    {
        GLuint id = 0;
        QSize size;
    };
    bool buildPrograms();
    void fail(const QString& message);
    void freeGL();
    Texture imageTexture(const QImage& image);
    void dropTexture(Texture& texture);
    void buildArt();
    void buildStrips();
    void uploadChunk();
    void drawQuad(QOpenGLBuffer& buffer, GLenum mode, int count);
    void drawPass(int pass);
    // The waveform and blur passes of one frame; partial when the kept layer allows it.
    void drawWaveformLayer(double pos, QSize offscreen, double acrossPx, bool light);
    void profileStep(int step);

    WaveformState* m_state;
    WaveformPainter m_software;
    bool m_failed = false;
    bool m_glReady = false;
    double m_ratio = 0.0;
    QMetaObject::Connection m_contextGone;

    std::unique_ptr<QOpenGLShaderProgram> m_waveform, m_blur, m_grid, m_composite, m_cueLabel, m_playhead, m_texture,
        m_sliceNumber;
    QOpenGLBuffer m_quad {QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_flagStrip {QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_markStrip {QOpenGLBuffer::VertexBuffer};
    std::unique_ptr<QOpenGLFramebufferObject> m_waveFbo, m_blurFbo, m_blurSpare;
    KeptLayer m_layer;
    int m_columnsDrawn = 0;
    std::array<GLuint, 10> m_data {}; // waveform, bands, then per stem waveform and bands
    bool m_stemsUploaded = false;
    Texture m_overview, m_labels, m_atlas, m_arrow, m_noOverlay;
    std::array<Texture, 9> m_flags;
    std::array<Texture, WaveformArt::MarkCount> m_marks;
    WaveformArt m_art;
};

} // namespace dj::view
