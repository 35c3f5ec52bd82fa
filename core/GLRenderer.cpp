#include "core/GLRenderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>

namespace dj {

namespace {

constexpr unsigned int kGlVendor = 0x1F00;
constexpr unsigned int kGlRenderer = 0x1F01;
constexpr unsigned int kGlVersion = 0x1F02;
constexpr unsigned int kGlMaxSamples = 0x8D57;

QString text(QOpenGLFunctions* functions, unsigned int name)
{
    const auto* value = functions->glGetString(name);
    return value ? QString::fromLatin1(reinterpret_cast<const char*>(value)).trimmed() : QString();
}

} // namespace

QString GLRenderer::describe() const
{
    if (renderer.isEmpty() && vendor.isEmpty())
        return QStringLiteral("an unnamed renderer");
    return vendor.isEmpty() ? renderer : renderer + QStringLiteral(" from ") + vendor;
}

bool GLRenderer::isSoftwareRasteriser(const QString& renderer, const QString& vendor)
{
    static const char* const kRenderers[] = {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader",
        "Microsoft Basic Render Driver", "GDI Generic"};
    for (const char* name : kRenderers)
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    // SwiftShader's own OpenGL names its maker only in the vendor text.
    return vendor.contains(QLatin1String("SwiftShader"), Qt::CaseInsensitive);
}

bool GLRenderer::platformComposesOpenGL()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

GLRenderer GLRenderer::probe(const QSurfaceFormat& format)
{
    GLRenderer result;
    QOpenGLContext* before = QOpenGLContext::currentContext();
    QSurface* beforeSurface = before ? before->surface() : nullptr;
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    QOpenGLContext context;
    context.setFormat(format);
    if (surface.isValid() && context.create() && context.makeCurrent(&surface)) {
        if (QOpenGLFunctions* functions = context.functions()) {
            result.valid = true;
            result.version = context.format().version();
            result.versionText = text(functions, kGlVersion);
            result.renderer = text(functions, kGlRenderer);
            result.vendor = text(functions, kGlVendor);
            GLint samples = 0;
            functions->glGetIntegerv(kGlMaxSamples, &samples);
            // A driver without the query leaves an error and the value untouched.
            for (int i = 0; i < 8 && functions->glGetError() != GL_NO_ERROR; ++i) {
            }
            result.maxSamples = std::max(0, int(samples));
        }
        context.doneCurrent();
    }
    surface.destroy();
    if (before && beforeSurface)
        before->makeCurrent(beforeSurface);
    return result;
}

} // namespace dj
