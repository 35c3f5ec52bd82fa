/*
 * Draws a deck's waveform with OpenGL from the data and layout that WaveformState supplies. The
 * state's frameDue signal schedules a repaint; paintGL() then uploads what is marked dirty and
 * runs drawPass() once, or twice with slip. A pass renders the waveform into one buffer and its
 * softened copy into another, reuses the first for the overlay, composites both on the screen and
 * puts marks, labels and playhead on top. Qt calls initializeGL() and resizeGL() before the first
 * paint, and the art and strips depend on both. If a shader can't be built, the same frame is
 * painted in software.
 */
#include "view/waveform/GLWaveformWidget.h"

#include "analysis/OverviewWaveform.h"
#include "analysis/WaveformReaderThread.h"
#include "core/global_settings.h"
#include "view/waveform/WaveformState.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <ctime>

namespace dj::view {

namespace {

// Shared by all widgets and read while the programs are built, so a change through
// setShaderFolder() takes effect at the next initializeGL().
QString& shaderFolder()
{
    static QString folder = QStringLiteral(":/shaders/res/shaders/");
    return folder;
}

// Common to all the programs; its two attributes are tied to locations 0 and 1, which drawQuad()
// fills.
const char* const kVertexShader = R"(
attribute highp vec4 vertex;
attribute mediump vec4 texCoord;
uniform mediump mat4 matrix;
varying highp vec4 texc;
void main()
{
    gl_Position = matrix * vertex;
    texc = texCoord;
}
)";

// Used when waveform.fsh is missing: the waveform texture itself, reddened near the diagonal.
const char* const kFallbackWaveform = R"(
uniform sampler2D texture;
varying highp vec4 texc;
void main()
{
    vec4 colour = texture2D(texture, texc.st);
    if (abs(texc.s / texc.t) < 1.0)
        colour = (colour + vec4(1.0, 0.0, 0.0, 1.0)) / 2.0;
    gl_FragColor = colour;
}
)";

bool g_messageShown = false;

// Vertical: the time axis runs down the widget and the strip's top edge lies on the left,
// as the software drawing shows it.
QMatrix4x4 orientation(bool vertical)
{
    if (!vertical)
        return {};
    // The values are given row by row: x' = -y and y' = -x. The start of the time axis at clip x =
    // -1 thus goes to y' = 1, the top of the widget, and the strip's top at clip y = 1 goes to x'
    // = -1, the left. It works on clip coordinates and so stands to the left of the projection.
    return QMatrix4x4(0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// Bottom and top are swapped, so y = -1 is the top edge and y grows downwards. The visible depth
// is z from -4 to -15, which is why each model matrix moves its quad by -10: the vertices have z =
// 1 and end at -9.
QMatrix4x4 overlayProjection()
{
    QMatrix4x4 m;
    m.ortho(-1, 1, 1, -1, 4, 15);
    return m;
}

// The quad laid over box, in device pixels of a widget of widthPx × heightPx (y down).
QMatrix4x4 boxMatrix(const QRectF& box, double widthPx, double heightPx)
{
    // The quad is 2 units wide, as is clip space, so the scale is simply the box's share of the
    // widget. For a box from 50 to 100 in a width of 200, the centre 75 gives 75 / 200 * 2 - 1 =
    // -0.25 and the scale is 0.25, so the quad spans -0.5 to 0.
    QMatrix4x4 m = overlayProjection();
    m.translate(float(box.center().x() / widthPx * 2.0 - 1.0), float(box.center().y() / heightPx * 2.0 - 1.0), -10);
    m.scale(float(box.width() / widthPx), float(box.height() / heightPx));
    return m;
}

} // namespace

namespace {
// Borrowed from the caller of setStepProfile(), who must keep it alive or pass null before
// destroying it. All widgets add to the same profile.
GLWaveformWidget::StepProfile* g_profile = nullptr;

// Counts the processor time of all threads in the process, so time spent sleeping or waiting is
// left out.
double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
} // namespace

void GLWaveformWidget::setStepProfile(StepProfile* profile)
{
    g_profile = profile;
}

// Adds the time since the previous call to the given step; -1 only restarts the clock. Without a
// profile it returns before glFinish(), so normal frames don't pay for the stall.
void GLWaveformWidget::profileStep(int step)
{
    if (!g_profile)
        return;
    // The GPU's share of the step is in the CPU time too: llvmpipe rasterises on our process.
    glFinish();
    const double now = processCpuSeconds();
    if (step >= 0 && g_profile->last > 0.0)
        g_profile->seconds[size_t(step)] += now - g_profile->last;
    g_profile->last = now;
}

void GLWaveformWidget::setShaderFolder(const QString& folder)
{
    shaderFolder() = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The state object is a child of the widget and so lives as long as it. Cost pacing is off while
// the GPU draws; fail() turns it on when painting moves to the CPU.
GLWaveformWidget::GLWaveformWidget(const QFont& font, int deck, QWidget* parent)
    : QOpenGLWidget(parent)
    , m_state(new WaveformState(font, deck, this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_state, &WaveformState::frameDue, this, qOverload<>(&QWidget::update));
    connect(this, &GLWaveformWidget::updateCueTexture, m_state, &WaveformState::updateCueTexture);
    m_state->setCostPaced(false);
}

GLWaveformWidget::~GLWaveformWidget()
{
    // Disconnected first, because the base class destroys the context after this destructor has
    // run, and the handler would then call into members that no longer exist.
    disconnect(m_contextGone);
    if (m_glReady && context()) {
        // GL objects can only be deleted with their context current.
        makeCurrent();
        freeGL();
        doneCurrent();
    }
}

// Sends all later frames down the software path of paintGL(). The caller still has to return
// false, since initializeGL() sets m_failed again from that result.
void GLWaveformWidget::fail(const QString& message)
{
    qCritical() << message;
    m_failed = true;
    m_state->setCostPaced(true);
    // Shown once per process, after set-up has returned, and without a nested event loop.
    if (!g_messageShown && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Set before the box is queued, so several widgets failing in a row still give one
        // message. The queued call lets initializeGL() finish first.
        g_messageShown = true;
        QMetaObject::invokeMethod(
            qApp,
            [message] {
                auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Could not link shader"), message);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->open();
            },
            Qt::QueuedConnection);
    }
}

// Stops at the first program that fails and leaves the rest unbuilt. Uniforms that don't change
// between frames are set here once, as a program keeps its values; each has to be bound while they
// are set.
bool GLWaveformWidget::buildPrograms()
{
    // Leaves the pointer null on failure, so a half-built program is never kept. Compile errors
    // are logged here, and link errors are reported through the caller's fail().
    auto make = [&](std::unique_ptr<QOpenGLShaderProgram>& program, const QString& source) {
        program = std::make_unique<QOpenGLShaderProgram>();
        if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader)
            || !program->addShaderFromSourceCode(QOpenGLShader::Fragment, source)) {
            qCritical() << "shader does not compile:" << program->log();
            program.reset();
            return false;
        }
        // Locations take effect at link time, so they must be bound before link(). With the same
        // two in each program, one vertex layout serves them all.
        program->bindAttributeLocation("vertex", 0);
        program->bindAttributeLocation("texCoord", 1);
        if (!program->link()) {
            program.reset();
            return false;
        }
        return true;
    };
    auto file = [](const QString& name) {
        QFile f(shaderFolder() + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };

    const QString waveSource = file(QStringLiteral("waveform.fsh"));
    if (!make(m_waveform, waveSource.isEmpty() ? QString::fromLatin1(kFallbackWaveform) : waveSource)) {
        fail(QStringLiteral("Waveform shader could not be linked"));
        return false;
    }
    m_waveform->bind();
    // The position in this list is the texture unit. Units 0 to 9 must follow the order in which
    // uploadChunk() fills m_data: the mix's waveform and bands, then waveform and bands for each
    // of the four stems. Unit 10 is the overview.
    static const char* const samplers[11] = {"texture", "textureFFT", "textureVocals", "fftVocals", "textureOthers",
        "fftOthers", "textureBass", "fftBass", "textureDrums", "fftDrums", "textureBlur"};
    for (int i = 0; i < 11; ++i)
        m_waveform->setUniformValue(samplers[i], i);
    // Must equal the side of the textures allocated in uploadChunk().
    m_waveform->setUniformValue("textureSize", 512.0f);
    m_waveform->setUniformValue("red2blue", 0.33f);
    m_waveform->setUniformValue("green2blue", 0.66f);

    struct Step
    {
        std::unique_ptr<QOpenGLShaderProgram>* program;
        const char* file;
        const char* message;
    };
    const Step steps[] = {
        {&m_grid, "beatgrid.fsh", "Beat grid shader could not be linked"},
        {&m_cueLabel, "cue.fsh", "Cue label shader could not be linked"},
        {&m_playhead, "gui.fsh", "Cue arrow shader could not be linked"},
        {&m_texture, "texture.fsh", "Cue arrow shader could not be linked"},
        {&m_sliceNumber, "cue_number.fsh", "Slicer number shader could not be linked"},
        {&m_composite, "default.fsh", "Default shader could not be linked"},
    };
    // The second file is tried only when the first doesn't build, so a driver that rejects
    // blur.fsh still gets the GPU path if blur_compat.fsh works.
    if (!make(m_blur, file(QStringLiteral("blur.fsh"))) && !make(m_blur, file(QStringLiteral("blur_compat.fsh")))) {
        fail(QStringLiteral("Blur shader could not be linked"));
        return false;
    }
    m_blur->bind();
    m_blur->setUniformValue("texture", 0);
    for (const Step& step : steps) {
        if (!make(*step.program, file(QLatin1String(step.file)))) {
            fail(QLatin1String(step.message));
            return false;
        }
    }
    m_grid->bind();
    m_grid->setUniformValue("cueTexture", 0);
    m_grid->setUniformValue("guiTexture", 1);
    m_grid->setUniformValue("textureSize", 512.0f);
    m_cueLabel->bind();
    m_cueLabel->setUniformValue("texture", 0);
    // These three sample unit 1, while the cue label samples unit 0. drawPass() must activate the
    // matching unit before binding their textures.
    for (auto* p : {m_playhead.get(), m_texture.get(), m_sliceNumber.get()}) {
        p->bind();
        p->setUniformValue("texture", 1);
    }
    m_composite->bind();
    m_composite->setUniformValue("texture", 0);
    m_composite->setUniformValue("textureGrid", 1);
    m_composite->release();
    return true;
}

// Can run more than once in the widget's life, each time with a new context. It therefore replaces
// the old context connection and marks all uploads as due.
void GLWaveformWidget::initializeGL()
{
    initializeOpenGLFunctions();
    disconnect(m_contextGone);
    // A lost context (or a move to another window) frees our objects; the next
    // initializeGL builds them again.
    m_contextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        freeGL();
        doneCurrent();
    });
    // Four corners of five floats each: x, y, z, s, t. The corners at y = -1 have t = 1, and y =
    // -1 is the top of the screen under these projections, so t = 1 is shown at the top.
    static const GLfloat quad[] = {1, -1, 1, 1, 1, -1, -1, 1, 0, 1, -1, 1, 1, 0, 0, 1, 1, 1, 1, 0};
    m_quad.create();
    m_quad.bind();
    m_quad.allocate(quad, sizeof(quad));
    m_quad.release();
    m_failed = !buildPrograms();
    // Set even when the programs failed, so that freeGL() still releases the buffer and the
    // programs that were built.
    m_glReady = true;
    m_state->chunkDirty = m_state->labelsDirty = m_state->overviewDirty = true;
    // A ratio of zero never equals a real one, so the next resizeGL() rebuilds the art for this
    // context; it also marks that build as the first.
    m_ratio = 0.0;
}

// Needs the context current. The ready flag makes a second call do nothing, so the context handler
// and the destructor can both call it.
void GLWaveformWidget::freeGL()
{
    if (!m_glReady)
        return;
    m_waveform.reset();
    m_blur.reset();
    m_grid.reset();
    m_composite.reset();
    m_cueLabel.reset();
    m_playhead.reset();
    m_texture.reset();
    m_sliceNumber.reset();
    m_quad.destroy();
    m_flagStrip.destroy();
    m_markStrip.destroy();
    m_waveFbo.reset();
    m_blurFbo.reset();
    m_blurSpare.reset();
    // The kept columns lived in the buffers just released, so the next frame has to be drawn in
    // full.
    m_layer.invalidate();
    glDeleteTextures(GLsizei(m_data.size()), m_data.data());
    // Zero ids tell uploadChunk() to create the textures again and fill them completely.
    m_data.fill(0);
    m_stemsUploaded = false;
    dropTexture(m_overview);
    dropTexture(m_labels);
    dropTexture(m_atlas);
    dropTexture(m_arrow);
    dropTexture(m_noOverlay);
    for (auto& t : m_flags)
        dropTexture(t);
    for (auto& t : m_marks)
        dropTexture(t);
    m_glReady = false;
}

// Returns id 0 for a null image, and the drawing code tests the id before using the texture. The
// caller owns the result and releases it with dropTexture(). It binds on whichever unit is active,
// so that unit's binding is lost.
GLWaveformWidget::Texture GLWaveformWidget::imageTexture(const QImage& image)
{
    Texture texture;
    if (image.isNull())
        return texture;
    // Mirrored, so that t = 1 is the image's top row.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888).mirrored();
    glGenTextures(1, &texture.id);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba.width(), rgba.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.constBits());
    texture.size = image.size();
    return texture;
}

void GLWaveformWidget::dropTexture(Texture& texture)
{
    if (texture.id)
        glDeleteTextures(1, &texture.id);
    // Clearing the id as well makes a repeated drop harmless.
    texture = {};
}

// Renders the images for the current m_ratio and replaces their textures. It needs the programs to
// exist, which resizeGL() ensures by returning early after a failure.
void GLWaveformWidget::buildArt()
{
    m_art.build(WaveformArt::scaledFont(m_state->font(), m_ratio), m_ratio);
    dropTexture(m_atlas);
    dropTexture(m_arrow);
    m_atlas = imageTexture(m_art.atlas);
    m_arrow = imageTexture(m_art.arrow);
    for (size_t i = 0; i < m_flags.size(); ++i) {
        dropTexture(m_flags[i]);
        m_flags[i] = imageTexture(m_art.flags[i]);
    }
    for (size_t i = 0; i < m_marks.size(); ++i) {
        dropTexture(m_marks[i]);
        m_marks[i] = imageTexture(m_art.marks[i]);
    }
    if (m_art.cellWidth > 0) {
        // One atlas cell as a share of the atlas width: a 16 px cell in a 256 px atlas gives
        // 0.0625. The "start" uniforms in drawPass() are multiples of the same value.
        const float cell = float(m_art.cellWidth) / float(m_art.atlas.width());
        for (auto* p : {m_playhead.get(), m_sliceNumber.get()}) {
            p->bind();
            p->setUniformValue("size", cell);
        }
    }
}

void GLWaveformWidget::buildStrips()
{
    auto build = [&](QOpenGLBuffer& buffer, const Texture& reference) {
        buffer.destroy();
        // The buffer then stays uncreated, which drawPass() tests before drawing with it.
        if (reference.size.isEmpty())
            return;
        const bool vertical = m_state->isVertical();
        const double across = (vertical ? width() : height()) * m_ratio;
        // The strip has three parts: the image's upper half, its middle row stretched, and its
        // lower half, so the ends keep their size at any widget height. With 200 px across and a
        // 20 px image, c is 10; drawPass() scales by 20 / 200, which puts the ends at -1 and 1 and
        // makes each cap 10 px high.
        const float c = float(across / reference.size.height());
        const GLfloat v[] = {-1, -c, 1, 0, 1, 1, -c, 1, 1, 1, -1, 1 - c, 1, 0, 0.5f, 1, 1 - c, 1, 1, 0.5f, -1, c - 1,
            1, 0, 0.5f, 1, c - 1, 1, 1, 0.5f, -1, c, 1, 0, 0, 1, c, 1, 1, 0};
        buffer.create();
        buffer.bind();
        buffer.allocate(v, sizeof(v));
        buffer.release();
    };
    // One strip serves all flags and another all marks, each sized from a single image. The others
    // in a set reach the widget's edges exactly only if they share that height.
    build(m_flagStrip, m_flags[0]);
    build(m_markStrip, m_marks[WaveformArt::Measure]);
}

// Also called from paintGL() when the pixel ratio changed without a resize. The art has to be
// rebuilt before the strips, whose shape depends on the image heights. A plain change of size
// leaves the art alone.
void GLWaveformWidget::resizeGL(int, int)
{
    if (m_failed || !m_glReady)
        return;
    const double ratio = devicePixelRatioF();
    if (ratio != m_ratio) {
        const bool first = m_ratio == 0.0;
        m_ratio = ratio;
        buildArt();
        // Left out on the first build, because initializeGL() has already marked the labels as
        // dirty.
        if (!first)
            emit updateCueTexture();
    }
    buildStrips();
}

// Copies the reader's images into ten 512 x 512 textures. The mix is updated by rows, the stems as
// whole images. Without a reader nothing is created, and m_data[0] stays 0, which
// drawWaveformLayer() checks.
void GLWaveformWidget::uploadChunk()
{
    WaveformReaderThread* reader = m_state->reader();
    if (!reader)
        return;
    const bool stems = m_state->stemsInPlay();
    // Freshly made textures take everything; afterwards only the rows written since.
    const bool fresh = !m_data[0];
    if (fresh) {
        glGenTextures(GLsizei(m_data.size()), m_data.data());
        for (GLuint id : m_data) {
            glBindTexture(GL_TEXTURE_2D, id);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // A null pointer allocates storage with undefined contents, so a fresh set must be
            // filled completely below.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Rows first to last, both included, of 512 pixels at 4 bytes. Rows 100 to 149 are 50 rows
    // starting at byte 100 * 512 * 4 = 204,800.
    auto upload = [&](GLuint id, const unsigned char* bytes, int first, int last) {
        glBindTexture(GL_TEXTURE_2D, id);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, 512, last - first + 1, GL_RGBA, GL_UNSIGNED_BYTE,
            bytes + size_t(first) * 512 * 4);
    };
    // Under the reader's image lock: the worker waits at most for this upload.
    reader->withAllImages([&](const WaveformReaderThread::Images& images) {
        const int first = fresh ? 0 : images.firstRow;
        const int last = fresh ? 511 : images.lastRow;
        // A first row beyond the last means nothing was written since the previous upload.
        if (first <= last) {
            upload(m_data[0], images.waveform, first, last);
            upload(m_data[1], images.bands, first, last);
        }
        // m_stemsUploaded still holds the previous state here, so the stems are copied once more
        // after they go out of play and the textures end with the reader's latest contents. After
        // that, the eight copies of 1 MiB each are saved.
        if (stems || m_stemsUploaded || fresh) {
            for (size_t k = 0; k < 4; ++k) {
                upload(m_data[2 + 2 * k], images.stemWaveforms[k], 0, 511);
                upload(m_data[3 + 2 * k], images.stemBands[k], 0, 511);
            }
        }
    });
    m_stemsUploaded = stems;
}

// The caller binds program, matrix and textures beforehand. A stride of 20 bytes is five floats,
// and the texture coordinates start after the first three, at byte 12.
void GLWaveformWidget::drawQuad(QOpenGLBuffer& buffer, GLenum mode, int count)
{
    buffer.bind();
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    glDrawArrays(mode, 0, count);
    buffer.release();
}

void GLWaveformWidget::paintGL()
{
    // Declared first so that it spans the whole function, including the early returns.
    const WaveformState::FrameScope frameScope(m_state);
    const QColor background = m_state->isLight() ? QColor(Qt::white) : QColor(Qt::black);
    if (m_failed || !m_glReady) {
        // The shaders did not build: the same frame, drawn on the CPU.
        QPainter painter(this);
        QImage frame = m_software.render(*m_state, size(), devicePixelRatioF());
        frame.setDevicePixelRatio(devicePixelRatioF());
        painter.drawImage(QPointF(0, 0), frame);
        return;
    }
    if (!m_state->hasChunk()) {
        m_state->replaceStalledReader();
        glClearColor(background.redF(), background.greenF(), background.blueF(), 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // Catches a change of pixel ratio that came without a resize, such as a move to another
    // screen; the art and strips would otherwise keep the old scale.
    if (m_ratio != devicePixelRatioF())
        resizeGL(width(), height());
    if (m_state->chunkDirty) {
        uploadChunk();
        m_state->chunkDirty = false;
        // The kept columns show the old data. Labels are not part of that layer, so a label change
        // below doesn't invalidate it, while the overview is sampled by the waveform shader and
        // does.
        m_layer.invalidate();
    }
    if (m_state->labelsDirty) {
        dropTexture(m_labels);
        m_labels = imageTexture(m_state->cueLabels());
        m_state->labelsDirty = false;
    }
    if (m_state->overviewDirty) {
        dropTexture(m_overview);
        const bool vertical = m_state->isVertical();
        m_overview = imageTexture(dj::audio::getWaveformImageFromData(
            m_state->overviewBytes(), std::max(1, vertical ? width() : height()), QMatrix4x4(), 1, false));
        m_state->overviewDirty = false;
        m_layer.invalidate();
    }

    QPainter painter(this);
    // Raw GL calls on a device with an active QPainter must stand between this and
    // endNativePainting().
    painter.beginNativePainting();
    const int passes = m_state->slip() ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass)
        drawPass(pass);
    // drawPass() leaves blending on and, with slip, the scissor too; both are reset before
    // QPainter takes over again.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    painter.endNativePainting();

    profileStep(-1);
    m_software.paintCounterAndSlip(painter, *m_state, size(), m_state->isVertical(), m_ratio);
    painter.end();
    profileStep(CounterText);
}

// Leaves the softened waveform for pos in m_blurFbo, the buffer that is kept between frames. When
// the view merely moved along, the kept picture is shifted and the newly exposed columns are
// drawn. m_waveFbo is only a work buffer, since drawPass() may overwrite it with the overlay.
void GLWaveformWidget::drawWaveformLayer(double pos, QSize offscreen, double acrossPx, bool light)
{
    const double length = m_state->chunkEnd() - m_state->chunkStart();
    const double stretch = m_state->stretch();
    const int columns = offscreen.width();
    const bool fading = m_state->advanceStemsFade();
    const shading::WaveformUniforms wu = m_state->waveformUniforms();
    // The key has to contain each input other than the position that alters the picture. A new
    // uniform that changes the look but is missing here would leave old columns standing beside
    // new ones.
    const KeptLayer::Key key {m_state->chunkStart(), m_state->chunkEnd(), stretch, acrossPx, wu.stemsModes, wu.gain,
        light, wu.colorMatrix, offscreen};
    const double alongPx = (m_state->isVertical() ? height() : width()) * m_ratio;
    // Reuse is offered only without slip, whose two passes share this one layer at different
    // positions, and without a fade, which changes the colours in each frame. The width must also
    // be whole: 801 px at ratio 1.25 is 1001.25 against 1001 columns, which can't be shifted
    // column by column.
    const KeptLayer::Plan plan = m_layer.plan(key, pos, !m_state->slip() && !fading && alongPx == double(columns));
    const bool partial = plan.partial;
    const long long shift = plan.shift;
    const double centre = plan.centre;
    m_columnsDrawn = plan.columnsDrawn();
    // The view hasn't moved by a full column, so the kept layer is used as it is. Both steps are
    // still reported, so their times stay in sequence.
    if (partial && shift == 0) {
        profileStep(WaveformPass);
        profileStep(BlurPass);
        return;
    }
    auto scissorTo = [&](const KeptLayer::Span& part) {
        if (!partial)
            return;
        glEnable(GL_SCISSOR_TEST);
        glScissor(part.from, 0, part.to - part.from, offscreen.height());
    };

    const QColor clear = m_state->clearColour();
    const QColor inverted = light ? QColor::fromRgbF(1 - clear.redF(), 1 - clear.greenF(), 1 - clear.blueF(), clear.alphaF()) : clear;
    // The chunk is drawn as a quad 2 units wide, and span is the part of it in view. When alongPx
    // is a quarter of kColumns * stretch, span is 0.5.
    const double span = 2.0 * alongPx / WaveformState::kColumns / stretch;
    m_waveFbo->bind();
    glViewport(0, 0, offscreen.width(), offscreen.height());
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(inverted.redF(), inverted.greenF(), inverted.blueF(), inverted.alphaF());
    QMatrix4x4 P;
    P.ortho(-1, float(span - 1), 1, -1, 4, 15);
    // A point at fraction f of the chunk lies at 2f - 1. Adding span / 2 - 2 * centre brings f =
    // centre to span / 2 - 1, the middle of the projected range, so the centre is drawn mid-view.
    P.translate(float(span / 2 - 2 * centre), 0, -10);
    m_waveform->bind();
    m_waveform->setUniformValue("stemsModes", QVector4D(wu.stemsModes[0], wu.stemsModes[1], wu.stemsModes[2], wu.stemsModes[3]));
    m_waveform->setUniformValue("matrix", P);
    m_waveform->setUniformValue("light", light);
    m_waveform->setUniformValue("pixelSize", float((1.0 / stretch) / WaveformState::kColumns));
    m_waveform->setUniformValue("gain", wu.gain);
    m_waveform->setUniformValue("colorMatrix", wu.colorMatrix);
    m_waveform->setUniformValue("chunkStart", float(m_state->chunkStart()));
    m_waveform->setUniformValue("chunkLength", float(length));
    m_waveform->setUniformValue("resolution", QVector2D(float(alongPx), float(acrossPx)));
    if (m_data[0]) {
        // The unit numbers must agree with the sampler list in buildPrograms().
        for (int unit = 0; unit < 10; ++unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, m_data[size_t(unit)]);
        }
        glActiveTexture(GL_TEXTURE10);
        glBindTexture(GL_TEXTURE_2D, m_overview.id);
    }
    for (const KeptLayer::Span& part : plan.wave) {
        if (part.from >= part.to)
            continue;
        scissorTo(part);
        // glClear() obeys the scissor, so on a partial frame it wipes this span alone. The full
        // quad is then drawn again for each span and cut to it.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (m_data[0])
            drawQuad(m_quad, GL_TRIANGLE_FAN, 4);
    }
    glDisable(GL_SCISSOR_TEST);
    profileStep(WaveformPass);

    if (partial) {
        // The kept softened layer moves by the shift into the spare buffer, which then
        // takes the fresh columns and becomes the layer.
        if (!m_blurSpare || m_blurSpare->size() != offscreen)
            m_blurSpare = std::make_unique<QOpenGLFramebufferObject>(offscreen, QOpenGLFramebufferObject::CombinedDepthStencil);
        // A texture can't be read while it is the render target, hence the second buffer. Clip
        // space is 2 units wide, so a shift of 5 in 1000 columns is a move by -0.01, exactly 5
        // columns to the left.
        m_blurSpare->bind();
        glViewport(0, 0, offscreen.width(), offscreen.height());
        QMatrix4x4 moved = overlayProjection();
        moved.translate(float(-2.0 * double(shift) / columns), 0, -10);
        m_texture->bind();
        m_texture->setUniformValue("matrix", moved);
        m_texture->setUniformValue("light", false);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, m_blurFbo->texture());
        drawQuad(m_quad, GL_TRIANGLE_FAN, 4);
        // The old layer becomes the next spare, so the buffers alternate without new allocations.
        // The columns the move left uncovered are filled by the blur spans below.
        std::swap(m_blurFbo, m_blurSpare);
    }
    m_blurFbo->bind();
    glViewport(0, 0, offscreen.width(), offscreen.height());
    // A partial frame must not be cleared, as that would wipe the columns just moved.
    if (!partial)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    QMatrix4x4 Q = overlayProjection();
    Q.translate(0, 0, -10);
    m_blur->bind();
    m_blur->setUniformValue("matrix", Q);
    m_blur->setUniformValue("resolution", QVector2D(float(alongPx), float(offscreen.height())));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_waveFbo->texture());
    for (const KeptLayer::Span& part : plan.soft) {
        if (part.from >= part.to)
            continue;
        scissorTo(part);
        drawQuad(m_quad, GL_TRIANGLE_FAN, 4);
    }
    glDisable(GL_SCISSOR_TEST);
    profileStep(BlurPass);
}

// Draws one complete scene; with slip the scissor cuts it to this pass's half. The buffers are
// laid out with time along x even in a vertical widget, and the turn happens only when something
// is drawn on the screen.
void GLWaveformWidget::drawPass(int pass)
{
    const bool vertical = m_state->isVertical();
    const bool light = m_state->isLight();
    const double r = m_ratio;
    const int along = vertical ? height() : width();
    const int across = vertical ? width() : height();
    const int band = int(across * WaveformState::kBandRatio);
    // At least one pixel each way, since a framebuffer can't be empty; a widget still without a
    // size would otherwise ask for 0 x 0.
    const QSize offscreen(std::max(1, int(along * r)), std::max(1, int(band * r)));
    const double alongPx = along * r;
    const double acrossPx = across * r;
    const WaveformState::Pass plan = m_state->planPass(pass, alongPx, m_marks[WaveformArt::Measure].size.width());
    const double pos = plan.position;
    const double length = m_state->chunkEnd() - m_state->chunkStart();
    const double stretch = m_state->stretch();
    const QColor clear = m_state->clearColour();

    if (!m_waveFbo || m_waveFbo->size() != offscreen) {
        m_waveFbo = std::make_unique<QOpenGLFramebufferObject>(offscreen, QOpenGLFramebufferObject::CombinedDepthStencil);
        m_blurFbo = std::make_unique<QOpenGLFramebufferObject>(offscreen, QOpenGLFramebufferObject::CombinedDepthStencil);
        m_blurSpare.reset();
        // New buffers hold no columns to shift, so the next plan has to be a full one.
        m_layer.invalidate();
    }
    const int W = int(width() * r);
    const int H = int(height() * r);
    // With slip each pass owns half of the widget: main the upper (right) half.
    QRect scissor;
    // These rectangles follow GL, with the origin at the bottom left. Subtracting the half keeps
    // odd sizes covered: a height of 101 gives 50 rows to the slip pass and 51 to the main pass.
    if (vertical)
        scissor = pass == 0 ? QRect(W / 2, 0, W - W / 2, H) : QRect(0, 0, W / 2, H);
    else
        scissor = pass == 0 ? QRect(0, H / 2, W, H - H / 2) : QRect(0, 0, W, H / 2);

    // 1-2. The waveform and its softened copy.
    profileStep(-1);
    drawWaveformLayer(pos, offscreen, acrossPx, light);
    const double span = 2.0 * alongPx / WaveformState::kColumns / stretch;
    QMatrix4x4 P;
    P.ortho(-1, float(span - 1), 1, -1, 4, 15);
    P.translate(float(span / 2 - 2 * (pos - m_state->chunkStart()) / length), 0, -10);
    QMatrix4x4 Q = overlayProjection();
    Q.translate(0, 0, -10);

    // 3. The overlay layer into the waveform buffer, unless it would be empty across the
    // whole view (no loop, slicer or blink, the view inside the chunk and between intro and
    // outro): the composite then takes a transparent texel in its place.
    const QFontMetricsF metrics(WaveformArt::scaledFont(m_state->font(), r));
    // The digit height is 0.6 of the font's ascent relative to the band: an ascent of 20 px in a
    // band of 200 px gives 0.06.
    const shading::OverlayUniforms ou = m_state->overlayUniforms(pos, metrics.ascent() / (band * r) * 0.6);
    const double viewCentre = (pos - m_state->chunkStart()) / length;
    // Half the visible width as a fraction of the chunk, the same unit as viewCentre, so the two
    // bounds passed on can be compared with chunk positions.
    const double halfView = alongPx / 2.0 / (stretch * WaveformState::kColumns);
    const bool overlayEmpty = shading::overlayClear(ou, viewCentre - halfView, viewCentre + halfView);
    if (overlayEmpty && !m_noOverlay.id) {
        QImage transparent(1, 1, QImage::Format_ARGB32_Premultiplied);
        transparent.fill(Qt::transparent);
        // Made once and kept until freeGL(), as the texel doesn't depend on size or theme.
        m_noOverlay = imageTexture(transparent);
    }
    if (!overlayEmpty) {
        // The waveform in this buffer has already been softened into m_blurFbo, so the buffer is
        // free to take the overlay.
        m_waveFbo->bind();
        glViewport(0, 0, offscreen.width(), offscreen.height());
        glClearColor(clear.redF(), clear.greenF(), clear.blueF(), clear.alphaF());
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_grid->bind();
        m_grid->setUniformValue("matrix", P);
        m_grid->setUniformValue("loopColor", QVector4D(ou.loopColor.r, ou.loopColor.g, ou.loopColor.b, ou.loopColor.a));
        m_grid->setUniformValue("sliceNumberSize", ou.sliceNumberSize);
        m_grid->setUniformValue("loopStart", ou.loopStart);
        m_grid->setUniformValue("loopLength", ou.loopLength);
        m_grid->setUniformValue("slicerStart", ou.slicerStart);
        m_grid->setUniformValue("slicerLength", ou.slicerLength);
        m_grid->setUniformValue("blink", ou.blink);
        m_grid->setUniformValue("introPos", ou.introPos);
        m_grid->setUniformValue("outroPos", ou.outroPos);
        m_grid->setUniformValue("stretch", float(stretch));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_labels.id);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, m_atlas.id);
        drawQuad(m_quad, GL_TRIANGLE_FAN, 4);
        m_waveFbo->release();
    }

    profileStep(OverlayPass);
    // 4. The composite on the screen, the band across the middle 26/33.
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    glViewport(0, 0, W, H);
    // Set before the clear, so that the second pass doesn't erase the first. It stays on for the
    // marks and labels, and paintGL() turns it off.
    if (m_state->slip()) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor.x(), scissor.y(), scissor.width(), scissor.height());
    }
    glClearColor(clear.redF(), clear.greenF(), clear.blueF(), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const QMatrix4x4 V = orientation(vertical);
    QMatrix4x4 C = V * Q;
    C.scale(1, float(WaveformState::kBandRatio));
    m_composite->bind();
    m_composite->setUniformValue("matrix", C);
    m_composite->setUniformValue("light", false);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_blurFbo->texture());
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, overlayEmpty ? m_noOverlay.id : m_waveFbo->texture());
    drawQuad(m_quad, GL_TRIANGLE_FAN, 4);

    profileStep(CompositePass);
    // 5. Marks, flags, arrows, labels, slice numbers and the playhead.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!m_flagStrip.isCreated() || !m_markStrip.isCreated())
        buildStrips();
    // Turns device pixels along the time axis into clip units: 250 of 1000 gives -0.5.
    auto clipX = [&](double x) { return float(x / alongPx * 2.0 - 1.0); };
    auto element = [&](double x) {
        QMatrix4x4 m = V * overlayProjection();
        m.translate(clipX(x), 0, -10);
        return m;
    };
    m_texture->bind();
    m_texture->setUniformValue("light", false);
    glActiveTexture(GL_TEXTURE1);
    for (const auto& mark : plan.beats) {
        const Texture& t = m_marks[size_t(WaveformArt::markFor(int(mark.kind), light))];
        if (!t.id || !m_markStrip.isCreated())
            continue;
        QMatrix4x4 m = element(mark.x);
        m.scale(float(t.size.width() / alongPx), float(t.size.height() / acrossPx));
        m_texture->setUniformValue("matrix", m);
        glBindTexture(GL_TEXTURE_2D, t.id);
        drawQuad(m_markStrip, GL_TRIANGLE_STRIP, 8);
    }
    for (const auto& [x, colour] : plan.flags) {
        const Texture& t = m_flags[size_t(colour)];
        if (!t.id || !m_flagStrip.isCreated())
            continue;
        QMatrix4x4 m = element(x);
        m.scale(float(t.size.width() / alongPx), float(t.size.height() / acrossPx));
        m_texture->setUniformValue("matrix", m);
        glBindTexture(GL_TEXTURE_2D, t.id);
        drawQuad(m_flagStrip, GL_TRIANGLE_STRIP, 8);
    }
    if (m_arrow.id) {
        glBindTexture(GL_TEXTURE_2D, m_arrow.id);
        for (double x : plan.arrows) {
            QMatrix4x4 m = V * overlayProjection();
            // Read from the last step back: the quad is moved up until its lower edge is at 0,
            // scaled, then set on y = 1. The arrow therefore stands on the strip's bottom edge,
            // centred on its cue.
            m.translate(clipX(x), 1, -10);
            m.scale(float(m_arrow.size.width() / alongPx), float(m_arrow.size.height() / acrossPx));
            m.translate(0, -1);
            m_texture->setUniformValue("matrix", m);
            drawQuad(m_quad, GL_TRIANGLE_FAN, 4);
        }
    }
    const double rowHeight = m_state->labelRowHeight();
    if (m_labels.id && rowHeight > 0 && !m_labels.size.isEmpty()) {
        const float fraction = float(rowHeight / m_labels.size.height());
        m_cueLabel->bind();
        m_cueLabel->setUniformValue("size", fraction);
        m_cueLabel->setUniformValue("light", light);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_labels.id);
        for (const auto& [x, row] : plan.labels) {
            if ((row + 1) * rowHeight > m_labels.size.height())
                continue; // more cues than label rows: the flag alone
            QMatrix4x4 m;
            if (vertical) {
                // Upright: the label's top edge on the cue line.
                m = boxMatrix(WaveformState::uprightLabelBox(x, width(), QSizeF(m_labels.size.width(), rowHeight)),
                    acrossPx, alongPx);
            } else {
                m = overlayProjection();
                m.translate(clipX(x), -1, -10);
                m.scale(float(m_labels.size.width() / alongPx), float(rowHeight / acrossPx));
                // Shifts the quad to run from 0 to 2, so after scaling its left edge lies on the
                // cue and its top edge on the top of the strip.
                m.translate(1, 1);
            }
            m_cueLabel->setUniformValue("matrix", m);
            // Gives the lower edge of the row in texture coordinates, where t = 1 is the top of
            // the image. With eight rows the fraction is 0.125, and row 0 starts at 1 - 0.125 =
            // 0.875.
            m_cueLabel->setUniformValue("index", 1.0f - float(row + 1) * fraction);
            drawQuad(m_quad, GL_TRIANGLE_FAN, 4);
        }
    }
    // Zero without art, which avoids dividing by an empty atlas and skips both the slice numbers
    // and the playhead.
    const float cell = m_art.cellWidth > 0 ? float(m_art.cellWidth) / float(m_art.atlas.width()) : 0.0f;
    if (m_atlas.id && cell > 0 && m_state->sliceLength() > 0.0) {
        m_sliceNumber->bind();
        m_sliceNumber->setUniformValue("light", light);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, m_atlas.id);
        for (int i = 0; i < plan.sliceNumbers.size(); ++i) {
            QMatrix4x4 m;
            if (vertical) {
                // Upright digits near the left edge.
                m = boxMatrix(WaveformState::uprightDigitBox(plan.sliceNumbers[i], width(), r,
                                  QSizeF(m_art.cellWidth, m_art.atlas.height() / 10.0)),
                    acrossPx, alongPx);
            } else {
                m = overlayProjection();
                m.translate(clipX(plan.sliceNumbers[i]), 1, -10);
                m.scale(float(m_art.cellWidth / alongPx), float(m_art.atlas.height() / acrossPx / 10.0));
                m.translate(0, -0.5f);
            }
            m_sliceNumber->setUniformValue("matrix", m);
            // Slice digits start at atlas cell 5; cells 3 and 4 are the two playheads used below.
            m_sliceNumber->setUniformValue("start", float(i + 5) * cell);
            drawQuad(m_quad, GL_TRIANGLE_FAN, 4);
        }
    }
    if (m_atlas.id && cell > 0) {
        // Drawn last, so the playhead covers marks, flags and labels at its position. Its quad is
        // shifted to start at 0, which hangs it from the top edge of the strip.
        m_playhead->bind();
        m_playhead->setUniformValue("light", light);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, m_atlas.id);
        QMatrix4x4 m = V * overlayProjection();
        m.translate(clipX(plan.playheadX), -1, -10);
        m.scale(float(m_art.cellWidth / alongPx), float(m_art.atlas.height() / acrossPx));
        m.translate(0, 1);
        m_playhead->setUniformValue("matrix", m);
        m_playhead->setUniformValue("start", float(m_state->redPlayhead() ? 4 : 3) * cell);
        drawQuad(m_quad, GL_TRIANGLE_FAN, 4);
    }
    profileStep(MarksAndLabels);
}

} // namespace dj::view
