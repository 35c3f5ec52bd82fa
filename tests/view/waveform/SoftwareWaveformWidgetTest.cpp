#include "view/waveform/SoftwareWaveformWidget.h"

#include "WaveformTestSupport.h"
#include "core/global_settings.h"
#include "view/waveform/WaveformState.h"

#include <gtest/gtest.h>

using namespace waveform_test;
using dj::view::SoftwareWaveformWidget;

namespace {

bool whitish(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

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

    // Marks run the full height: the first row away from heads and flags shows them.
    const int y = 36;
    std::vector<double> marks = runCentres(frame, 60, [](QRgb c) { return qGray(c) > 40 && qRed(c) == qGreen(c); });
    const double expected[] = {123, 361, 599, 837};
    for (double x : expected) {
        const bool found = std::any_of(marks.begin(), marks.end(), [&](double m) { return std::abs(m - x) <= 1.0; });
        EXPECT_TRUE(found) << "no beat mark at " << x;
    }
    // The bar mark (beat 20) is brighter than the half marks around it.
    EXPECT_GT(qGray(frame.pixel(599, 60)), qGray(frame.pixel(361, 60)) + 20);

    // The playhead: white at the centre, its line through the whole height.
    const auto heads = runCentres(frame, y, whitish);
    EXPECT_TRUE(std::any_of(heads.begin(), heads.end(), [](double c) { return std::abs(c - 480) <= 1.0; }));

    // The lime flag at 10.5 s.
    const auto lime = runCentres(frame, y, [](QRgb c) { return qGreen(c) > 200 && qRed(c) > 120 && qRed(c) < 190 && qBlue(c) < 60; });
    ASSERT_FALSE(lime.empty());
    EXPECT_NEAR(lime.front(), 718, 1.0);
    // The orange arrow against the bottom edge at 9 s (x = 480 - 476).
    const auto orange = runCentres(frame, 71, [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 100 && qGreen(c) < 160 && qBlue(c) < 60; });
    ASSERT_FALSE(orange.empty());
    EXPECT_NEAR(orange.front(), 480 - 1.0 / kZoom, 1.5);
    frame.save(QStringLiteral("/tmp/wf_soft.png"));
}

} // namespace
