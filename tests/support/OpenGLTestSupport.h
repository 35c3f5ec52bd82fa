#pragma once

// Shared by the OpenGL test suites, which run under Xvfb with Mesa's software rasteriser
// (their *_gl CTest entries) and skip on the offscreen platform.
#include <QGuiApplication>
#include <QString>

#include <dlfcn.h>

namespace quvara_test {

// Under Xvfb in CI a missing context fails the OpenGL tests instead of skipping them.
inline bool openGLMustRun()
{
    return qEnvironmentVariable("CI") == QLatin1String("true")
        && QGuiApplication::platformName() != QLatin1String("offscreen");
}

// Mesa's driver stays loaded to the end: unloaded early, what it still holds at exit reads
// as leaks of an unknown module. Called by the OpenGL tests before they make a context.
inline void pinOpenGLDriver()
{
    static const bool pinned = [] {
        dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
        return true;
    }();
    (void)pinned;
}

} // namespace quvara_test
