/*
 * Checks how the deck waveforms' drawing is chosen from a forced setting and a renderer
 * description, and then the probe that makes such a description from a real context. The table
 * test needs no driver, because context() makes up the descriptions it passes to chooseDrawing().
 * The probe test passes what it found to the same function when the environment asks for software
 * rendering.
 */
#include "view/waveform/WaveformDisplay.h"

#include "WaveformTestSupport.h"
#include "core/GLRenderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <gtest/gtest.h>

using dj::GLRenderer;
using dj::view::WaveformDisplay;

namespace {

// Describes a context that could be created. The minor version is fixed at 5, so major alone
// decides: 2 gives 2.5, which is enough, and 1 gives 1.5, which is under the 2.0 needed. A plain
// GLRenderer {} stands for having no context.
GLRenderer context(const char* renderer, const char* vendor, int major = 4)
{
    GLRenderer r;
    r.valid = true;
    r.version = {major, 5};
    r.renderer = QString::fromLatin1(renderer);
    r.vendor = QString::fromLatin1(vendor);
    return r;
}

TEST(WaveformDisplay, ChoosesTheCpuDrawingOnSoftwareRasterisersAndWhereForced)
{
    struct Case
    {
        const char* name;
        // 0 asks for OpenGL and 1 for the CPU. Another value, such as yes, leaves the choice to
        // the renderer, which for llvmpipe means the CPU.
        const char* forced; // QUVARA_SOFTWARE_WAVEFORM
        GLRenderer renderer;
        bool openGL;
        // A part of the reason, not all of it. The llvmpipe and Intel rows hold a longer part,
        // which checks that both renderer and vendor are named.
        const char* reasonHolds;
    };
    // The rows also fix which rule wins: 0 overrules a software rasteriser but not a missing or
    // too old context. Neither the vendor nor a stray word may decide: Mesa is the vendor of both
    // llvmpipe and virgl, and LLVM appears in the AMD name as well.
    const Case cases[] = {
        {"llvmpipe", "", context("llvmpipe (LLVM 15.0.7, 256 bits)", "Mesa"), false, "llvmpipe (LLVM 15.0.7, 256 bits) from Mesa, a software rasteriser"},
        {"softpipe", "", context("softpipe", "Mesa"), false, "software rasteriser"},
        {"classic Mesa", "", context("Software Rasterizer", "Mesa Project"), false, "software rasteriser"},
        {"SwiftShader", "", context("Google SwiftShader", "Google Inc."), false, "software rasteriser"},
        {"SwiftShader behind ANGLE", "", context("ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver-5.0.0)", "Google Inc. (Google)"), false, "software rasteriser"},
        {"Microsoft basic render driver", "", context("D3D12 (Microsoft Basic Render Driver)", "Microsoft Corporation"), false, "software rasteriser"},
        {"GDI generic", "", context("GDI Generic", "Microsoft Corporation", 2), false, "software rasteriser"},
        {"Intel", "", context("Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "Intel"), true, "with OpenGL by Mesa Intel(R) UHD Graphics 620 (KBL GT2) from Intel"},
        {"AMD", "", context("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.7, DRM 3.49)", "AMD"), true, "with OpenGL"},
        {"NVIDIA", "", context("NVIDIA GeForce RTX 3060/PCIe/SSE2", "NVIDIA Corporation"), true, "with OpenGL"},
        // A virtual machine's GPU passed through from the host is no software rasteriser.
        {"virgl", "", context("virgl (AMD Radeon RX 6600)", "Mesa"), true, "with OpenGL"},
        {"forced OpenGL on llvmpipe", "0", context("llvmpipe (LLVM 15.0.7, 256 bits)", "Mesa"), true, "as QUVARA_SOFTWARE_WAVEFORM=0 asks"},
        {"forced CPU on a GPU", "1", context("NVIDIA GeForce RTX 3060/PCIe/SSE2", "NVIDIA Corporation"), false, "QUVARA_SOFTWARE_WAVEFORM=1"},
        {"other value chooses", "yes", context("llvmpipe (LLVM 15.0.7, 256 bits)", "Mesa"), false, "software rasteriser"},
        {"no context", "", GLRenderer {}, false, "no OpenGL 2.0 context"},
        {"no context, OpenGL forced", "0", GLRenderer {}, false, "no OpenGL 2.0 context"},
        {"OpenGL 1.4", "0", context("Mesa DRI R200", "Tungsten Graphics", 1), false, "no OpenGL 2.0 context"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveformDisplay::Drawing drawing = WaveformDisplay::chooseDrawing(QString::fromLatin1(c.forced), c.renderer);
        EXPECT_EQ(drawing.openGL, c.openGL);
        EXPECT_TRUE(drawing.reason.startsWith(QLatin1String("deck waveforms drawn "))) << qPrintable(drawing.reason);
        EXPECT_TRUE(drawing.reason.contains(QLatin1String(c.reasonHolds))) << qPrintable(drawing.reason);
        EXPECT_FALSE(drawing.reason.contains(QLatin1Char('\n')));
    }
}

// The real probe under Xvfb with LIBGL_ALWAYS_SOFTWARE=1: a current context names Mesa's
// rasteriser, and whatever context was current before is current again.
TEST(GLRendererProbe, NamesTheSoftwareRasteriserAndRestoresTheCurrentContext)
{
    if (!GLRenderer::platformComposesOpenGL())
        GTEST_SKIP() << "no OpenGL on platform " << qPrintable(QGuiApplication::platformName());
    waveform_test::pinOpenGLDriver();
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext mine;
    ASSERT_TRUE(mine.create());
    // A context of the test's own must be current before the probe runs; with none current, the
    // check that it is restored would have nothing to compare.
    ASSERT_TRUE(mine.makeCurrent(&surface));

    QSurfaceFormat format;
    format.setVersion(2, 0);
    const GLRenderer found = GLRenderer::probe(format);
    EXPECT_EQ(QOpenGLContext::currentContext(), &mine);
    // The description is read after the context is released, so it must hold its own values and
    // not ask OpenGL again.
    mine.doneCurrent();
    ASSERT_TRUE(found.valid);
    std::printf("renderer %s, version %s\n", qPrintable(found.describe()), qPrintable(found.versionText));
    EXPECT_FALSE(found.renderer.isEmpty());
    EXPECT_FALSE(found.versionText.isEmpty());
    // Elsewhere the machine may have a real GPU, so these claims are made only under this
    // variable. They tie the two halves together: the name the driver really reports must be
    // recognised and must lead to the CPU drawing.
    if (qEnvironmentVariable("LIBGL_ALWAYS_SOFTWARE") == QLatin1String("1")) {
        EXPECT_TRUE(found.isSoftware());
        EXPECT_FALSE(WaveformDisplay::chooseDrawing(QString(), found).openGL);
    }
}

} // namespace
