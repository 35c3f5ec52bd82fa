#pragma once

// What renders OpenGL here, read from a current context: the renderer, vendor and version
// texts. A software rasteriser (no graphics driver: virtual machines, remote desktops, a
// fresh install) is OpenGL in name only: it draws on the CPU, on threads of our process.
#include <QPair>
#include <QString>
#include <QSurfaceFormat>

namespace dj {

struct GLRenderer
{
    bool valid = false; // a context of the asked format was made current
    QPair<int, int> version {0, 0}; // of the context made
    QString versionText; // GL_VERSION
    QString renderer; // GL_RENDERER
    QString vendor; // GL_VENDOR
    int maxSamples = 0; // GL_MAX_SAMPLES, 0 when unknown

    bool isSoftware() const { return isSoftwareRasteriser(renderer, vendor); }
    // "renderer from vendor" for log lines.
    QString describe() const;

    // Mesa's llvmpipe, softpipe and classic software rasteriser, SwiftShader (also behind
    // ANGLE), Microsoft's basic render driver and its GDI generic OpenGL.
    static bool isSoftwareRasteriser(const QString& renderer, const QString& vendor);
    // Whether this platform composes OpenGL widgets into windows: the offscreen and minimal
    // platforms hand out contexts (through a display) but cannot.
    static bool platformComposesOpenGL();
    // Makes a context of format current on an offscreen surface and reads it; needs a GUI
    // application. The context current before, if any, is current again afterwards.
    static GLRenderer probe(const QSurfaceFormat& format);
};

} // namespace dj
