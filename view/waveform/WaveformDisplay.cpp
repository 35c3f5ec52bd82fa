#include "view/waveform/WaveformDisplay.h"

#include "view/waveform/GLWaveformWidget.h"
#include "view/waveform/SoftwareWaveformWidget.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace dj::view {

namespace {

int g_override = -1;

bool probe()
{
    // The offscreen and minimal platforms can hand out contexts (through a display) but
    // cannot compose an OpenGL widget into a window.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(16);
    format.setSwapInterval(0);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    if (!surface.isValid())
        return false;
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create() || !context.isValid())
        return false;
    const QSurfaceFormat got = context.format();
    // OpenGL 2.0 or OpenGL ES 2.0 at least: both hold what the shaders need.
    return got.majorVersion() >= 2;
}

} // namespace

bool WaveformDisplay::openGLUsable()
{
    if (g_override >= 0)
        return g_override == 1;
    if (qEnvironmentVariable("QUVARA_SOFTWARE_WAVEFORM") == QLatin1String("1"))
        return false;
    static const bool usable = probe();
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
