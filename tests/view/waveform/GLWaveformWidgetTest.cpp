#include "view/waveform/GLWaveformWidget.h"

#include "WaveformTestSupport.h"
#include "view/waveform/WaveformState.h"

#include <QApplication>

#include <dlfcn.h>
#include <QOpenGLContext>
#include <QTest>

#include <gtest/gtest.h>

using namespace waveform_test;
using dj::view::GLWaveformWidget;

namespace {

// Mesa's driver stays loaded to the end: unloaded early, what it still holds at exit reads
// as leaks of an unknown module.
const bool g_driverPinned = [] {
    dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    return true;
}();

#define REQUIRE_GL(widget)                                                                                           \
    do {                                                                                                             \
        if (!dj::view::WaveformDisplay::openGLUsable() || !(widget).context() || !(widget).context()->isValid()) {  \
            if (waveform_test::openGLMustRun())                                                 \
                FAIL() << "no OpenGL context";                                                                       \
            GTEST_SKIP() << "no OpenGL context on platform " << qPrintable(QGuiApplication::platformName());         \
        }                                                                                                            \
    } while (0)

bool whitish(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

TEST(GLWaveformWidget, RenderBeatGridLikeTheSoftwareDrawing)
{
    GLWaveformWidget widget(QFont(QStringLiteral("Open Sans"), 15), 0);
    widget.resize(960, 72);
    auto& state = widget.state();
    state.setVertical(false);
    if (dj::view::WaveformDisplay::openGLUsable()) {
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
    REQUIRE_GL(widget);
    ASSERT_FALSE(widget.isSoftware()) << "shaders did not build";
    beatGridScene(state);
    state.setCueInfo({{10.5 / kTrackSeconds, false, false, 3}}, QImage(), 15);
    const QImage frame = widget.grabFrame().convertToFormat(QImage::Format_ARGB32);
    frame.save(QStringLiteral("/tmp/wf_gl.png"));
    ASSERT_EQ(frame.width(), 960);
    const auto marks = runCentres(frame, 60, [](QRgb c) { return qGray(c) > 40 && qRed(c) == qGreen(c); });
    for (double x : {123.0, 361.0, 599.0, 837.0})
        EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [&](double m) { return std::abs(m - x) <= 1.0; }))
            << "no beat mark at " << x;
    const auto heads = runCentres(frame, 36, whitish);
    EXPECT_TRUE(std::any_of(heads.begin(), heads.end(), [](double c) { return std::abs(c - 480) <= 1.0; }));
    const auto lime = runCentres(frame, 36, [](QRgb c) { return qGreen(c) > 200 && qRed(c) > 120 && qRed(c) < 190 && qBlue(c) < 60; });
    ASSERT_FALSE(lime.empty());
    EXPECT_NEAR(lime.front(), 718, 1.0);
}

} // namespace
