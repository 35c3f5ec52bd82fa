/*
 * Decides whether the deck waveforms are drawn with OpenGL or by the CPU, and builds the matching
 * widget. create asks openGLUsable, which returns the override when one is set and otherwise a
 * choice made on the first such call and kept for the process. That first call reads the
 * environment variable, probes a context only where the variable and the platform leave the
 * question open, and lets chooseDrawing judge from its arguments alone.
 */
#include "view/waveform/WaveformDisplay.h"

#include "view/waveform/GLWaveformWidget.h"
#include "view/waveform/SoftwareWaveformWidget.h"

#include "core/GLRenderer.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSurfaceFormat>

namespace dj::view {

Q_LOGGING_CATEGORY(lcWaveformDisplay, "quvara.waveform")

namespace {

// Below zero there is no override; 1 means usable and other values from 0 up mean not.
int g_override = -1;

} // namespace

WaveformDisplay::Drawing WaveformDisplay::chooseDrawing(const QString& forced, const dj::GLRenderer& renderer)
{
    if (forced == QLatin1String("1"))
        return {false, QStringLiteral("deck waveforms drawn by the CPU: QUVARA_SOFTWARE_WAVEFORM=1")};
    // OpenGL 2.0 or OpenGL ES 2.0 at least: both hold what the shaders need.
    if (!renderer.valid || renderer.version.first < 2)
        return {false, QStringLiteral("deck waveforms drawn by the CPU: no OpenGL 2.0 context")};
    // A hardware renderer is taken whatever forced holds here; "0" matters only for the software
    // rasterisers left after this line.
    if (!renderer.isSoftware())
        return {true, QStringLiteral("deck waveforms drawn with OpenGL by ") + renderer.describe()};
    // A software rasteriser spends several cores on what the CPU drawing does with a fraction
    // of one, for the same picture.
    if (forced == QLatin1String("0"))
        return {true, QStringLiteral("deck waveforms drawn with OpenGL by ") + renderer.describe()
                + QStringLiteral(", a software rasteriser, as QUVARA_SOFTWARE_WAVEFORM=0 asks")};
    return {false, QStringLiteral("deck waveforms drawn by the CPU: OpenGL here is ") + renderer.describe()
            + QStringLiteral(", a software rasteriser (QUVARA_SOFTWARE_WAVEFORM=0 draws with it)")};
}

bool WaveformDisplay::openGLUsable()
{
    if (g_override >= 0)
        return g_override == 1;
    // Static, so the probe and its log line happen at most once; an override leaves this value
    // alone, and -1 returns to it.
    static const bool usable = [] {
        const QString forced = qEnvironmentVariable("QUVARA_SOFTWARE_WAVEFORM");
        Drawing drawing;
        if (forced == QLatin1String("1")) {
            // An empty renderer will do: "1" is settled before chooseDrawing looks at it, so no
            // context is created.
            drawing = chooseDrawing(forced, {});
        } else if (!dj::GLRenderer::platformComposesOpenGL()) {
            drawing = {false, QStringLiteral("deck waveforms drawn by the CPU: the %1 platform composes no OpenGL")
                                  .arg(QGuiApplication::platformName())};
        } else {
            QSurfaceFormat format = QSurfaceFormat::defaultFormat();
            format.setDepthBufferSize(16);
            format.setSwapInterval(0);
            drawing = chooseDrawing(forced, dj::GLRenderer::probe(format));
        }
        qCInfo(lcWaveformDisplay).noquote() << drawing.reason;
        return drawing.openGL;
    }();
    return usable;
}

void WaveformDisplay::overrideOpenGLUsable(int usable)
{
    g_override = usable;
}

WaveformDisplay* WaveformDisplay::create(const QFont& font, int deck, QWidget* parent)
{
    if (openGLUsable())
        return new GLWaveformWidget(font, deck, parent);
    return new SoftwareWaveformWidget(font, deck, parent);
}

} // namespace dj::view
