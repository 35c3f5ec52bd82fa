/*
 * Draws GLWaveformWidget through a real OpenGL context and checks chosen pixels and columns of the
 * grabbed frame. Each test sizes the widget, shows it, fills its state with a scene from the
 * shared support code and then grabs. The shader test also changes the shader folder, a setting of
 * the class rather than of one widget, and has to restore it.
 */
#include "view/waveform/GLWaveformWidget.h"

#include "WaveformTestSupport.h"
#include "support/Gallery.h"
#include "view/waveform/WaveformState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QOpenGLContext>
#include <QTest>

#include <gtest/gtest.h>

using namespace waveform_test;
using dj::view::GLWaveformWidget;

namespace {

TEST(GLWaveformWidget, RenderBeatGridLikeTheSoftwareDrawing)
{
    GLWaveformWidget widget(QFont(QStringLiteral("Open Sans"), 15), 0);
    widget.resize(960, 72);
    auto& state = widget.state();
    state.setVertical(false);
    pinOpenGLDriver();
    ASSERT_TRUE(showIfOpenGL(widget));
    REQUIRE_GL(widget);
    // The CPU drawing shows the same grid, so the pixel checks below could pass without any shader
    // at work; this check rules that out first.
    ASSERT_FALSE(widget.isSoftware()) << "shaders did not build";
    beatGridScene(state);
    // Cue positions are fractions of the track, hence 10.5 s divided by its length.
    state.setCueInfo({{10.5 / kTrackSeconds, false, false, 3}}, QImage(), 15);
    const QImage frame = widget.grabFrame().convertToFormat(QImage::Format_ARGB32);
    quvara::test::saveToGallery(frame, QStringLiteral("waveform_deck_dark_opengl"));
    ASSERT_EQ(frame.width(), 960);
    EXPECT_EQ(expectedMarksMissing(frame), std::vector<double> {});
    EXPECT_TRUE(runNear(runCentres(frame, 36, whitish), 480));
    // The playhead stands at 10 s in column 480 and one second takes about 476 px, so 10.5 s falls
    // at 480 + 238 = 718.
    EXPECT_TRUE(limeFlagAt(frame, 36, 718));
    expectCounterBoxEndsLeftOfThePlayhead(frame);
}

// The overlay pass is left out while nothing of it is in view: an intro ending inside the
// view still tints the columns before it, and only those.
TEST(GLWaveformWidget, RenderIntroTintEndingInView)
{
    GLWaveformWidget widget(QFont(QStringLiteral("Open Sans"), 15), 0);
    widget.resize(960, 72);
    widget.state().setVertical(false);
    pinOpenGLDriver();
    ASSERT_TRUE(showIfOpenGL(widget));
    REQUIRE_GL(widget);
    beatGridScene(widget.state());
    // Taken before the intro is set, as the baseline: the tint is the one thing changed between
    // the two frames.
    const QImage plain = widget.grabFrame().convertToFormat(QImage::Format_ARGB32);
    widget.state().setIntroOutro(10.5 / kTrackSeconds, 1.0);
    const QImage tinted = widget.grabFrame().convertToFormat(QImage::Format_ARGB32);
    // The intro ends at x = 718: pink before it, untouched after it.
    EXPECT_GT(qRed(tinted.pixel(690, 20)), qRed(plain.pixel(690, 20)) + 60);
    // Column 690 lies 28 px before the intro's end and column 760 lies 42 px after it, so both
    // keep clear of the edge itself. The second comparison is exact, since nothing may change
    // there.
    EXPECT_EQ(tinted.pixel(760, 20), plain.pixel(760, 20));
    EXPECT_LT(qRed(plain.pixel(690, 20)), 30);
}

TEST(GLWaveformWidget, RenderVerticalCueLabelsStandUpright)
{
    GLWaveformWidget widget(QFont(QStringLiteral("Open Sans"), 15), 0);
    widget.resize(48, 960);
    pinOpenGLDriver();
    ASSERT_TRUE(showIfOpenGL(widget));
    REQUIRE_GL(widget);
    uprightLabelScene(widget.state());
    const QImage frame = widget.grabFrame().convertToFormat(QImage::Format_ARGB32);
    quvara::test::saveToGallery(frame, QStringLiteral("waveform_deck_vertical_opengl"));
    ASSERT_EQ(frame.size(), QSize(48, 960));
    expectUprightLabel(frame);
}

// A shader folder holding copies of ours, one file left out or replaced.
QString shaderCopy(const QString& leaveOut, const QByteArray& replacement = {})
{
    // Static, so the files outlast this call and are still there when a widget loads them. Each
    // case gets a subfolder named after its file, which keeps the copies apart.
    static QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/') + leaveOut;
    QDir().mkpath(folder);
    for (const QString& name : QDir(QStringLiteral(":/shaders/res/shaders")).entryList(QDir::Files)) {
        QFile out(folder + QLatin1Char('/') + name);
        if (!out.open(QIODevice::WriteOnly))
            continue;
        if (name == leaveOut) {
            // An empty replacement means a missing file, not an empty one. Opening it for writing
            // has already created it, so it has to be removed again.
            if (replacement.isEmpty())
                out.remove();
            else
                out.write(replacement);
            continue;
        }
        QFile in(QStringLiteral(":/shaders/res/shaders/") + name);
        if (in.open(QIODevice::ReadOnly))
            out.write(in.readAll());
    }
    return folder;
}

TEST(GLWaveformWidget, MissingWaveformShaderUsesTheBuiltInOneAndABrokenShaderDrawsInSoftware)
{
    struct Case
    {
        const char* file;
        QByteArray replacement;
        bool software;
    };
    const Case cases[] = {{"waveform.fsh", {}, false}, {"beatgrid.fsh", "this is not GLSL", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Set before the widget is built, so that its shaders come from the copy.
        GLWaveformWidget::setShaderFolder(shaderCopy(QLatin1String(c.file), c.replacement));
        GLWaveformWidget widget(QFont(QStringLiteral("Open Sans"), 15), 0);
        widget.resize(960, 72);
        widget.state().setVertical(false);
        if (dj::view::WaveformDisplay::openGLUsable()) {
            widget.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        }
        REQUIRE_GL(widget);
        EXPECT_EQ(widget.isSoftware(), c.software);
        beatGridScene(widget.state());
        const QImage frame = widget.grabFrame().convertToFormat(QImage::Format_ARGB32);
        if (c.software) {
            // Drawn on the CPU, the deck still shows its grid.
            EXPECT_EQ(expectedMarksMissing(frame), std::vector<double> {});
        } else {
            // The built-in shader's red wash shows in the band.
            EXPECT_GT(qRed(frame.pixel(100, 36)), 60);
        }
    }
    // The setting outlives the widgets: left alone, later tests would load the last copy, the one
    // with the broken beat grid shader.
    GLWaveformWidget::setShaderFolder(QStringLiteral(":/shaders/res/shaders/"));
}

} // namespace
