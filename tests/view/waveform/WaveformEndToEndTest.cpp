// The real reader on a generated track of clicks, drawn by the software widget: full-height
// columns at every beat, near-flat columns between them, and the picture scrolls with the
// position. Also writes the gallery images of one deck's waveform.
#include "view/waveform/GLWaveformWidget.h"
#include "view/waveform/SoftwareWaveformWidget.h"

#include "WaveformTestSupport.h"
#include "analysis/WaveformReaderThread.h"
#include "core/global_settings.h"
#include "support/Gallery.h"
#include "support/TestHome.h"
#include "support/WavFixture.h"
#include "view/waveform/KeptLayer.h"
#include "view/waveform/WaveformState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace waveform_test;
using dj::view::SoftwareWaveformWidget;

namespace {

constexpr double kSeconds = 30.0;

// Centres of the click columns in the band's upper rows, away from the playhead.
std::vector<double> clickColumns(const QImage& frame)
{
    std::vector<double> out;
    for (double c : runCentres(frame, 12, [](QRgb c) { return qMax(qRed(c), qMax(qGreen(c), qBlue(c))) > 60; }))
        if (std::abs(c - frame.width() / 2.0) > 8)
            out.push_back(c);
    return out;
}

class WaveformEndToEnd : public ::testing::Test
{
public:
    void SetUp() override
    {
        path = QDir(quvara::test::testHome()).filePath(QStringLiteral("clicks.wav"));
        ASSERT_TRUE(quvara::test::writeClicks(path, 120.0, kSeconds, 1.0));
        create(false);
    }
    void create(bool openGL)
    {
        const QFont font(QStringLiteral("Open Sans"), 15);
        if (openGL)
            widget.reset(new dj::view::GLWaveformWidget(font, 0));
        else
            widget.reset(new SoftwareWaveformWidget(font, 0));
        widget->widget()->resize(1920, 72);
        state().setVertical(false);
    }
    dj::view::WaveformState& state() { return widget->state(); }
    // Loads the track at position seconds and waits for the reader's finished pass.
    void loadAt(double seconds)
    {
        QSignalSpy spy(state().reader(), &WaveformReaderThread::textureUpdated);
        state().loadTrack(path);
        state().setPositionForTrack(seconds / kSeconds, 10.0, seconds / kSeconds);
        QElapsedTimer timer;
        timer.start();
        // Reports come with the first column and then every two seconds of decoded audio;
        // the pass is over when they stop.
        bool early = false;
        while (timer.elapsed() < 20000 && (spy.isEmpty() || spy.wait(700))) {
            spy.wait(100);
            // A frame in the middle of the pass: later frames take only the rows written
            // since, and must show what a full copy would.
            if (!early && !spy.isEmpty()) {
                widget->grabFrame();
                early = true;
            }
        }
        ASSERT_TRUE(state().hasChunk());
    }
    QString path;
    std::unique_ptr<dj::view::WaveformDisplay> widget;
};

void expectClicksScrolling(WaveformEndToEnd& test);

TEST_F(WaveformEndToEnd, ClicksStandAtEveryBeatAndScroll)
{
    expectClicksScrolling(*this);
}

// The same on the OpenGL widget, shown where a context can be had.
class GLWaveformEndToEnd : public WaveformEndToEnd
{
public:
    void SetUp() override
    {
        WaveformEndToEnd::SetUp();
        create(true);
        auto* gl = static_cast<dj::view::GLWaveformWidget*>(widget.get());
        pinOpenGLDriver();
        ASSERT_TRUE(showIfOpenGL(*gl));
        REQUIRE_GL(*gl);
    }
};

TEST_F(GLWaveformEndToEnd, ClicksStandAtEveryBeatAndScroll)
{
    expectClicksScrolling(*this);
}

// While only the position moves, the widget shifts the layer it drew last and draws only
// the new columns: every frame must equal a full redraw of the same state.
void expectShiftsLikeFullRedraws(WaveformEndToEnd& test);

TEST_F(WaveformEndToEnd, ShiftedWaveformLayersMatchFullRedraws)
{
    expectShiftsLikeFullRedraws(*this);
}

TEST_F(GLWaveformEndToEnd, ShiftedWaveformLayersMatchFullRedraws)
{
    expectShiftsLikeFullRedraws(*this);
}

void expectShiftsLikeFullRedraws(WaveformEndToEnd& test)
{
    // Noise whose level changes every few dozen frames: no two neighbouring columns alike,
    // so a column softened against the wrong neighbour shows.
    test.path = QDir(quvara::test::testHome()).filePath(QStringLiteral("rough.wav"));
    std::vector<float> samples(size_t(44100 * kSeconds) * 2);
    uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0f; };
    float level = 0.5f;
    for (size_t i = 0; i < samples.size(); i += 2) {
        if ((i / 2) % 37 == 0)
            level = next();
        samples[i] = samples[i + 1] = level * (next() * 2.0f - 1.0f);
    }
    ASSERT_TRUE(quvara::test::writeWav(test.path, samples));
    test.loadAt(10.0);
    auto& widget = *test.widget;
    widget.grabFrame();
    struct Case
    {
        double seconds;
        bool partial; // only the columns that came into view are drawn
    };
    // Forward and back by fractions of a column and by many, standing still, and a jump
    // beyond the view.
    const Case cases[] = {{10.0137, true}, {10.0211, true}, {10.0031, true}, {10.5, true}, {10.5, true}, {9.8, true},
        {15.0, false}, {15.00001, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        test.state().setPositionForTrack(c.seconds / kSeconds, 10.0, c.seconds / kSeconds);
        const QImage shifted = widget.grabFrame().convertToFormat(QImage::Format_ARGB32);
        const int drawn = widget.waveformColumnsDrawn();
        dj::view::KeptLayer::setEnabled(false);
        const QImage fresh = widget.grabFrame().convertToFormat(QImage::Format_ARGB32);
        dj::view::KeptLayer::setEnabled(true);
        EXPECT_EQ(widget.waveformColumnsDrawn(), 1920);
        if (c.partial)
            EXPECT_LT(drawn, 1920 / 2);
        else
            EXPECT_EQ(drawn, 1920);
        int differing = 0;
        QString where;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x)
                if (shifted.pixel(x, y) != fresh.pixel(x, y) && ++differing < 12)
                    where += QStringLiteral(" (%1,%2 %3 %4)").arg(x).arg(y).arg(shifted.pixel(x, y), 0, 16).arg(fresh.pixel(x, y), 0, 16);
        EXPECT_EQ(differing, 0) << "pixels unlike a full redraw:" << qPrintable(where) << " drawn " << drawn;
    }
}

void expectClicksScrolling(WaveformEndToEnd& test)
{
    auto& state = test.state();
    auto& widget = test.widget;
    test.loadAt(10.0);
    const QImage frame = widget->grabFrame().convertToFormat(QImage::Format_ARGB32);
    const auto clicks = clickColumns(frame);
    ASSERT_GE(clicks.size(), 6u);
    const double spacing = 0.5 / WaveformReaderThread::kDefaultZoom;
    // Every beat but the one under the playhead, which the check leaves out.
    for (size_t i = 1; i < clicks.size(); ++i) {
        const double gap = clicks[i] - clicks[i - 1];
        EXPECT_NEAR(gap, spacing * std::round(gap / spacing), 2.0) << "between " << clicks[i - 1] << " and " << clicks[i];
    }
    const double measured = (clicks.back() - clicks.front()) / std::round((clicks.back() - clicks.front()) / spacing);
    std::printf("click columns every %.2f px (expected %.2f ± 2)\n", measured, spacing);
    // Between two clicks the columns are near flat: the middle row alone is lit.
    const double between = (clicks[0] + clicks[1]) / 2.0;
    EXPECT_LT(qGray(frame.pixel(int(between), 12)), 30);

    // A quarter second later every click has moved 119 px to the left.
    state.setPositionForTrack(10.25 / kSeconds, 10.0, 10.25 / kSeconds);
    const auto moved = clickColumns(widget->grabFrame().convertToFormat(QImage::Format_ARGB32));
    ASSERT_FALSE(moved.empty());
    const double shift = spacing / 2.0;
    const bool scrolled = std::any_of(moved.begin(), moved.end(),
        [&](double m) { return std::abs(m - (clicks[1] - shift)) <= 2.0; });
    EXPECT_TRUE(scrolled);
}

TEST_F(WaveformEndToEnd, RenderGalleryDeckWaveform)
{
    loadAt(10.0);
    state().setBeatInfo(0.0, 0.5 / kSeconds);
    state().setCueInfo({{9.0 / kSeconds, false, true, 7}, {10.5 / kSeconds, false, false, 3},
                           {11.75 / kSeconds, false, false, 0}},
        QImage(), 15);
    state().setLoopInfo(10.0 / kSeconds + 0.25 / kSeconds, 1.0 / kSeconds, 12.0 / kSeconds, 0.25 / kSeconds);
    state().setPositionForTrack(10.0 / kSeconds, 10.0, 10.0 / kSeconds);
    for (bool light : {false, true}) {
        dj::global_settings.lightTheme = light;
        state().updateMode();
        quvara::test::saveToGallery(widget->grabFrame(), light ? QStringLiteral("waveform_deck_light_software")
                                                              : QStringLiteral("waveform_deck_dark_software"));
    }
    dj::global_settings.lightTheme = false;
    state().updateMode();
}

} // namespace
