#pragma once

// Shared by the waveform tests: the beat-grid scene (a 100 s track, position 10 s, a
// 120 BPM grid from 0.25 s, zoom 0.002100655 s per column) and pixel helpers.
#include "view/waveform/WaveformDisplay.h"
#include "view/waveform/WaveformState.h"
#include "support/OpenGLTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace waveform_test {

inline constexpr double kTrackSeconds = 100.0;
inline constexpr double kZoom = 0.002100655;

// The chunk a reader at the default zoom reports from the track start: 262,144 columns.
inline double chunkEnd()
{
    return dj::view::WaveformState::kColumns * kZoom / kTrackSeconds;
}

inline void beatGridScene(dj::view::WaveformState& state)
{
    state.textureUpdated(0.0, chunkEnd());
    state.setBeatInfo(0.25 / kTrackSeconds, 0.5 / kTrackSeconds);
    state.setPositionForTrack(10.0 / kTrackSeconds, 10.0, 10.0 / kTrackSeconds);
}

using quvara_test::openGLMustRun;
using quvara_test::pinOpenGLDriver;

// Skips (or, where OpenGL must run, fails) a test whose OpenGL widget got no context.
#define REQUIRE_GL(widget)                                                                                           \
    do {                                                                                                             \
        if (!dj::view::WaveformDisplay::openGLUsable() || !(widget).context() || !(widget).context()->isValid()) {  \
            if (waveform_test::openGLMustRun())                                                                      \
                FAIL() << "no OpenGL context";                                                                       \
            GTEST_SKIP() << "no OpenGL context on platform " << qPrintable(QGuiApplication::platformName());         \
        }                                                                                                            \
    } while (0)

inline bool whitish(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

// Shows an OpenGL widget where it can get a context and waits for it to be exposed.
inline bool showIfOpenGL(QWidget& widget)
{
    if (!dj::view::WaveformDisplay::openGLUsable())
        return true;
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

// Centres of the runs of columns in row y whose pixel passes the test.
template<typename Pred> std::vector<double> runCentres(const QImage& image, int y, Pred match)
{
    std::vector<double> centres;
    int start = -1;
    for (int x = 0; x <= image.width(); ++x) {
        const bool hit = x < image.width() && match(image.pixel(x, y));
        if (hit && start < 0)
            start = x;
        if (!hit && start >= 0) {
            centres.push_back((start + x - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

// Does some run of the row centre within 1 px of x?
inline bool runNear(const std::vector<double>& runs, double x)
{
    return std::any_of(runs.begin(), runs.end(), [&](double c) { return std::abs(c - x) <= 1.0; });
}

// The beat marks of beatGridScene in a 960 px frame: grey marks at their columns.
inline std::vector<double> expectedMarksMissing(const QImage& frame)
{
    const auto marks = runCentres(frame, 60, [](QRgb c) { return qGray(c) > 40 && qRed(c) == qGreen(c); });
    std::vector<double> missing;
    for (double x : {123.0, 361.0, 599.0, 837.0})
        if (!runNear(marks, x))
            missing.push_back(x);
    return missing;
}

// A vertical strip 48 px wide of the beat-grid scene with hot cue 3 at 10.5 s, whose label
// is a red bar across the top of its cell: upright, the bar lies across the top of the box.
inline void uprightLabelScene(dj::view::WaveformState& state)
{
    state.setVertical(true);
    beatGridScene(state);
    QImage labels(15, 1024, QImage::Format_ARGB32_Premultiplied);
    labels.fill(Qt::transparent);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 15; ++x)
            labels.setPixel(x, y, qRgb(255, 0, 0));
    state.setCueInfo({{10.5 / kTrackSeconds, false, false, 3}}, labels, 15);
}

// The label's box: its top on the cue line (y = 718), its left edge 4.25 half labels in.
inline void expectUprightLabel(const QImage& frame)
{
    const QRectF box = dj::view::WaveformState::uprightLabelBox(718, 48, QSizeF(15, 15));
    EXPECT_NEAR(box.left(), 31.875, 1e-9);
    auto red = [&](double x, double y) {
        const QRgb c = frame.pixel(int(x), int(y));
        return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
    };
    // Upright: red along the top at both ends, nothing red down the left side.
    EXPECT_TRUE(red(box.left() + 2, box.top() + 1));
    EXPECT_TRUE(red(box.right() - 2, box.top() + 1));
    EXPECT_FALSE(red(box.left() + 1, box.bottom() - 3));
}

// The counter's dark box over the black top rows of a 960 px frame ends 10 px left of the
// playhead at 480.
inline void expectCounterBoxEndsLeftOfThePlayhead(const QImage& frame)
{
    auto boxGrey = [&](int x) { return qGray(frame.pixel(x, 2)) >= 12 && qGray(frame.pixel(x, 2)) <= 30; };
    EXPECT_TRUE(boxGrey(468));
    EXPECT_TRUE(boxGrey(469));
    EXPECT_FALSE(boxGrey(471));
}

inline bool limeFlagAt(const QImage& frame, int y, double x)
{
    return runNear(runCentres(frame, y, [](QRgb c) { return qGreen(c) > 200 && qRed(c) > 120 && qRed(c) < 190 && qBlue(c) < 60; }), x);
}

} // namespace waveform_test
