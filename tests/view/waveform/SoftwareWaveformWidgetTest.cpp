#include "view/waveform/SoftwareWaveformWidget.h"

#include "WaveformTestSupport.h"
#include "core/global_settings.h"
#include "support/Gallery.h"
#include "view/waveform/WaveformState.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace waveform_test;
using dj::view::SoftwareWaveformWidget;

namespace {

TEST(SoftwareWaveformWidget, RenderBeatGridMarksPlayheadAndFlags)
{
    SoftwareWaveformWidget widget(QFont(QStringLiteral("Open Sans"), 15), 0);
    widget.resize(960, 72);
    auto& state = widget.state();
    state.setVertical(false);
    beatGridScene(state);
    // Hot cue 3, lime, at 10.5 s and the main cue at 9.0 s.
    state.setCueInfo({{10.5 / kTrackSeconds, false, false, 3}, {9.0 / kTrackSeconds, false, true, 4}}, QImage(), 15);
    const QImage frame = widget.grabFrame().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(frame.width(), 960);

    // Marks run the full height: row 60 is clear of heads and flags; beat 20 is a bar mark,
    // brighter than the half marks around it.
    EXPECT_EQ(expectedMarksMissing(frame), std::vector<double> {});
    EXPECT_GT(qGray(frame.pixel(599, 60)), qGray(frame.pixel(361, 60)) + 20);
    // The white playhead at the centre (the state alone has no play state: white) and the
    // lime flag at 10.5 s.
    EXPECT_TRUE(runNear(runCentres(frame, 36, whitish), 480));
    EXPECT_TRUE(limeFlagAt(frame, 36, 718));
    expectCounterBoxEndsLeftOfThePlayhead(frame);
    // The orange arrow against the bottom edge at 9 s (x = 480 - 476).
    const auto orange = runCentres(frame, 71, [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 100 && qGreen(c) < 160 && qBlue(c) < 60; });
    ASSERT_FALSE(orange.empty());
    EXPECT_NEAR(orange.front(), 480 - 1.0 / kZoom, 1.5);
}

// The widget draws its frame over pixels it does not repaint, so a translucent pixel let an
// overlay that had closed over the waveform show through: the frame is opaque everywhere,
// also over the tinted band before the track's start.
TEST(SoftwareWaveformWidget, FrameIsOpaqueAlsoBeforeTheTrackStart)
{
    SoftwareWaveformWidget widget(QFont(QStringLiteral("Open Sans"), 15), 0);
    widget.resize(960, 72);
    auto& state = widget.state();
    state.setVertical(false);
    beatGridScene(state);
    state.setPositionForTrack(0.0, 0.0, 0.0);
    const QImage frame = widget.grabFrame().convertToFormat(QImage::Format_ARGB32);
    int translucent = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            translucent += qAlpha(frame.pixel(x, y)) != 255;
    std::printf("translucent pixels: %d (bound 0)\n", translucent);
    EXPECT_EQ(translucent, 0);
}

TEST(SoftwareWaveformWidget, RenderVerticalCueLabelsStandUpright)
{
    SoftwareWaveformWidget widget(QFont(QStringLiteral("Open Sans"), 15), 0);
    widget.resize(48, 960);
    uprightLabelScene(widget.state());
    const QImage frame = widget.grabFrame().convertToFormat(QImage::Format_ARGB32);
    quvara::test::saveToGallery(frame, QStringLiteral("waveform_deck_vertical_software"));
    ASSERT_EQ(frame.size(), QSize(48, 960));
    expectUprightLabel(frame);
}

} // namespace
