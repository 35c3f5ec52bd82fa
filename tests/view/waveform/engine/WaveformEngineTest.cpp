// The deck waveform element on the real engine: a generated track of full-scale clicks at
// 120 BPM with a steady 120 BPM grid, loaded on deck 1 on the null device through the hub
// and played. The real reader draws a full-height column at every beat, the beat marks
// stand on them, and the picture scrolls as the deck plays. Under Xvfb the element makes
// the OpenGL widget, elsewhere the software one.
#include "../WaveformTestSupport.h"
#include "../../../audio/control/EngineFixture.h"
#include "../../skin/engine/SkinEngineFixture.h"
#include "analysis/WaveformReaderThread.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/ITrackLibrary.h"
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "support/Gallery.h"
#include "support/WavFixture.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/GUIView.h"
#include "view/waveform/DeckPositionSource.h"
#include "view/waveform/rhythm_view.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace waveform_test;

namespace {

constexpr double kSeconds = 30.0;

// The engine's positions, as the application installs them.
class EnginePositions final : public dj::view::DeckPositionSource
{
public:
    explicit EnginePositions(dj::audio::BassControl* engine) : m_engine(engine) { }
    double playPosition(int deck) const override { return m_engine->getDeckSecondPosition(deck).second; }
    double slipPosition(int deck) const override { return m_engine->getDeckSlipPosition(deck); }
    QList<dj::StemOutputType> activeStems(int) const override { return {}; }

private:
    dj::audio::BassControl* m_engine;
};

// Knows every track as analysed, with a steady 120 BPM grid from its first frame.
class GridLibrary final : public dj::audio::ITrackLibrary
{
public:
    bool GetMediaInfo(const QString& path, dj::AUDIOTrackInfo& info) override
    {
        info = quvara::control::test::steadyGridInfo(path, 120.0, kSeconds);
        return true;
    }
};

class WaveformEngine : public SkinEngineFixture
{
protected:
    void SetUp() override
    {
        SkinEngineFixture::SetUp();
        ASSERT_FALSE(startEngineWithTone().isEmpty());
        engine->invokeAndWait([&] { engine->stream(1)->setTrackLibrary(&library); });
        dj::view::DeckPositionSource::install(std::make_shared<EnginePositions>(engine.get()));
        // The default alert of 30 s would blink through the whole 30 s track.
        dj::global_settings.general.update([](dj::cfg_gen& general) { general.songEndAlert = 10; });
    }
    void TearDown() override
    {
        dj::view::DeckPositionSource::install(nullptr);
        dj::global_settings.general.update([](dj::cfg_gen& general) { general.songEndAlert = 30; });
        SkinEngineFixture::TearDown();
    }

    GridLibrary library;
};

// Centres of the click columns in the band's upper half, below the counter and away from
// the playhead; the grey beat marks beside them do not count.
std::vector<double> clickColumns(const QImage& frame)
{
    std::vector<double> out;
    for (double c : runCentres(frame, 24, [](QRgb c) { return qMax(qRed(c), qMax(qGreen(c), qBlue(c))) > 60 && qRed(c) != qGreen(c); }))
        if (std::abs(c - frame.width() / 2.0) > 8)
            out.push_back(c);
    return out;
}

TEST_F(WaveformEngine, RenderPlayingDeckScrollsItsClicksUnderTheBeatMarks)
{
    const QString path = QDir::home().filePath(QStringLiteral("clicks.wav"));
    ASSERT_TRUE(quvara::test::writeClicks(path, 120.0, kSeconds, 1.0));

    dj::view::GUIView hub;
    wire(hub);
    auto* view = new dj::view::rhythm_view(&hub, QStringLiteral("misc/d2_track_rhythm;1;Open Sans,-1,15,5,50,0,0,0,0,0;#FF0000;color;;;"));
    view->initConnections(&hub);
    view->hideIDs();
    hub.resize(1920, 72);
    view->setGeometry(0, 0, 1920, 72);
    view->layout()->activate();
    if (dj::view::WaveformDisplay::openGLUsable()) {
        pinOpenGLDriver();
        hub.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&hub));
    }
    dj::view::WaveformDisplay* display = view->display();
    ASSERT_NE(display, nullptr);
    std::printf("drawn %s\n", display->isSoftware() ? "in software" : "with OpenGL");
    dj::view::WaveformState& state = *view->waveformState();

    ASSERT_TRUE(loadOnDeck1(hub, path));
    ASSERT_TRUE(runUntil([&] { return state.hasChunk(); }, 10000)) << "no chunk from the reader";
    hub.receive_action(dj::UIActionEnum::play_pause, 1, dj::control_value(dj::CONTROL_AUTO));
    // Into the track, so that clicks stand on both sides of the playhead, and until the
    // reader's pass around the position has finished.
    ASSERT_TRUE(runUntil([&] { return engine->getDeckSecondPosition(1).second > 2.0; }, 10000));
    QTest::qWait(1500);
    runUntil([] { return false; }, 100);

    const QImage frame = display->grabFrame().convertToFormat(QImage::Format_ARGB32);
    quvara::test::saveToGallery(frame, QStringLiteral("waveform_deck_engine"));
    ASSERT_EQ(frame.width(), 1920);
    const double first = state.mainPosition() * kSeconds;
    const auto clicks = clickColumns(frame);
    ASSERT_GE(clicks.size(), 6u);
    const double spacing = 0.5 / state.zoom();
    for (size_t i = 1; i < clicks.size(); ++i)
        EXPECT_NEAR(clicks[i] - clicks[i - 1], spacing, 2.0) << "between " << clicks[i - 1] << " and " << clicks[i];
    std::printf("click columns every %.2f px at %.2f s (expected %.2f ± 2)\n",
        (clicks.back() - clicks.front()) / double(clicks.size() - 1), first, spacing);
    // Near flat between two clicks; a beat mark on every click.
    EXPECT_LT(qGray(frame.pixel(int((clicks[0] + clicks[1]) / 2.0), 24)), 30);
    const auto marks = runCentres(frame, 66, [](QRgb c) { return qGray(c) > 40 && qRed(c) == qGreen(c); });
    for (double c : clicks)
        EXPECT_TRUE(runNear(marks, c) || runNear(marks, c - 1) || runNear(marks, c + 1)) << "no beat mark at " << c;

    // Later, every click has moved left by what the deck played meanwhile.
    runUntil([&] { return state.mainPosition() * kSeconds > first + 0.3; }, 5000);
    const double second = state.mainPosition() * kSeconds;
    const QImage later = display->grabFrame().convertToFormat(QImage::Format_ARGB32);
    const double moved = (second - first) / state.zoom();
    ASSERT_GT(moved, 20.0);
    const auto laterClicks = clickColumns(later);
    ASSERT_FALSE(laterClicks.empty());

    for (double c : laterClicks) {
        if (c + moved > frame.width() - 2)
            continue;
        EXPECT_TRUE(std::any_of(clicks.begin(), clicks.end(), [&](double old) { return std::abs(old - moved - c) <= 2.0; }))
            << "click at " << c << " was nowhere " << moved << " px to the right";
    }
    hub.receive_action(dj::UIActionEnum::play_pause, 1, dj::control_value(dj::CONTROL_AUTO));
    delete view;
}

} // namespace
