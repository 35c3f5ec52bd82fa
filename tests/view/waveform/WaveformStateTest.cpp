#include "view/waveform/WaveformState.h"
#include "view/waveform/DeckPositionSource.h"

#include "WaveformTestSupport.h"
#include "analysis/WaveformReaderThread.h"
#include "core/global_settings.h"
#include "support/WavFixture.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace waveform_test;
using dj::view::WaveformState;

namespace {

TEST(WaveformState, CounterTextAndStretchTables)
{
    const std::pair<double, const char*> texts[] = {
        {0, "1.1"}, {3, "1.4"}, {4, "2.1"}, {5, "2.2"}, {-1, "-1.4"}, {-4, "-1.1"}, {-5, "-2.4"}, {19.5, "5.4"}};
    for (const auto& [beat, text] : texts)
        EXPECT_EQ(WaveformState::computeText(beat), QLatin1String(text)) << beat;

    WaveformState state(QFont(), 0);
    const std::pair<double, double> stretches[] = {{0.05, 10.0}, {3.0, 0.5}, {1.0, 1.0}, {2.0, 0.5}, {0.5, 2.0}};
    for (const auto& [ratio, stretch] : stretches) {
        state.setStretch(ratio);
        EXPECT_DOUBLE_EQ(state.stretch(), stretch) << ratio;
    }
}

TEST(WaveformState, BeatMarksAtTheirColumnsAndTwiceAsCloseAtDoubleTempo)
{
    WaveformState state(QFont(), 0);
    beatGridScene(state);
    auto xs = [&] {
        std::vector<double> out;
        for (const auto& mark : state.planPass(0, 960, 6).beats)
            if (mark.x >= 0 && mark.x <= 960)
                out.push_back(mark.x);
        return out;
    };
    const auto normal = xs();
    ASSERT_EQ(normal.size(), 4u);
    const double expected[] = {123, 361, 599, 837};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(normal[i], expected[i], 1.0);
    const auto pass = state.planPass(0, 960, 6);
    // Beat 20 is a bar mark, the others half marks ("half_grid" is on by default).
    for (const auto& mark : pass.beats) {
        if (mark.x < 0 || mark.x > 960)
            continue;
        const bool bar = std::abs(mark.x - 599) < 1;
        EXPECT_EQ(mark.kind, bar ? WaveformState::MarkKind::Measure : WaveformState::MarkKind::Half) << mark.x;
    }

    state.setStretch(2.0);
    // Beats 0.25 s from the position stand 59.5 columns from the centre, then every 119.
    for (const auto& mark : state.planPass(0, 960, 6).beats) {
        const double off = std::abs(mark.x - 480) - 59.5;
        EXPECT_NEAR(off - 119.0 * std::round(off / 119.0), 0.0, 1.0) << mark.x;
    }
}

// A stem muted fades out over 100 frames at the target frame rate: frames drawn further
// apart (a slow drawing paced by its cost) take the steps of the frames that did not come,
// so the fade ends as soon in time. The same stems reported again (the separation's
// progress does, several times a second) go on with that fade instead of starting it over.
TEST(WaveformState, StemsFadeLastsItsTimeAndRepeatedReportsDoNotRestartIt)
{
    class DrumsMuted final : public dj::view::DeckPositionSource
    {
    public:
        double playPosition(int) const override { return 0.0; }
        double slipPosition(int) const override { return 0.0; }
        QList<dj::StemOutputType> activeStems(int) const override
        {
            return {dj::STEM_VOICE, dj::STEM_MELODY, dj::STEM_BASS};
        }
    };
    dj::view::DeckPositionSource::install(std::make_shared<DrumsMuted>());
    const float rate = dj::global_settings.targetFrameRate.load();
    dj::global_settings.targetFrameRate = 64.0f; // a frame every 1/64 s, exact in binary
    // Seconds between frames, and the frames the fade takes.
    const std::pair<double, int> cases[] = {{0.0, 100}, {1.0 / 64.0, 100}, {0.25, 7}, {5.0, 1}};
    for (const auto& [interval, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "frames " << interval << " s apart");
        double now = 100.0;
        WaveformState state(QFont(), 0);
        state.setClock([&] { return now; });
        EXPECT_FALSE(state.stemsInPlay());
        state.chunkDirty = false;
        state.updateStems(true, false);
        EXPECT_TRUE(state.stemsInPlay()) << "the images must be taken with their stems from the fade's first frame";
        EXPECT_TRUE(state.chunkDirty);
        int frames = 0;
        float drums = 1.0f;
        for (;;) {
            now += interval;
            if (!state.advanceStemsFade())
                break;
            const float next = state.waveformUniforms().stemsModes[3];
            EXPECT_LT(next, drums) << "frame " << frames;
            drums = next;
            if (++frames % 3 == 0)
                state.updateStems(true, false);
            ASSERT_LT(frames, 1000) << "the fade never ends";
        }
        EXPECT_EQ(frames, expected);
        const auto modes = state.waveformUniforms().stemsModes;
        EXPECT_EQ(modes[3], 0.0f);
        EXPECT_EQ(modes[0], 1.0f);
    }
    dj::global_settings.targetFrameRate = rate;
    dj::view::DeckPositionSource::install(nullptr);
}

TEST(WaveformState, DamagedGridsDrawNothingOrBoundedAndNeverHang)
{
    WaveformState state(QFont(), 0);
    state.textureUpdated(0.0, chunkEnd());
    state.setPositionForTrack(0.1, 10.0, 0.1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double interval : {0.0, -0.005, nan, inf}) {
        state.setBeatInfo(0.0025, interval);
        EXPECT_TRUE(state.planPass(0, 960, 6).beats.isEmpty()) << interval;
    }
    // A tiny interval: at most one mark per pixel.
    state.setBeatInfo(0.0025, 1e-12);
    EXPECT_LE(state.planPass(0, 960, 6).beats.size(), 960 + 2 * 6 + 2);
    // No interval: an empty counter.
    state.setBeatInfo(-1.0, -1.0);
    state.setPositionForTrack(0.1, 10.0, 0.1);
    EXPECT_TRUE(state.counterText().isEmpty());

    // Before the first chunk: nothing planned and no NaN anywhere.
    WaveformState fresh(QFont(), 0);
    fresh.setBeatInfo(0.0025, 0.005);
    fresh.setIntroOutro(0.1, 0.9);
    EXPECT_TRUE(fresh.planPass(0, 960, 6).beats.isEmpty());
}

TEST(WaveformState, SlipPassesPlaceTheCueAtBothPositions)
{
    WaveformState state(QFont(), 0);
    state.textureUpdated(0.0, chunkEnd());
    state.setCueInfo({{10.5 / kTrackSeconds, false, false, 3}}, QImage(), 15);
    state.setSlip(true);
    state.setPositionForTrack(10.0 / kTrackSeconds, 10.0, 10.25 / kTrackSeconds);
    EXPECT_NEAR(state.planPass(0, 960, 6).flags.front().first, 718, 1.0);
    EXPECT_NEAR(state.planPass(1, 960, 6).flags.front().first, 599, 1.0);
}

TEST(WaveformState, BlinkFollowsTheInjectedClockPastTheSongEnd)
{
    WaveformState state(QFont(), 0);
    double now = 100.0;
    state.setClock([&] { return now; });
    state.textureUpdated(0.0, chunkEnd());
    state.setPositionForTrack(0.9, 0.8, 0.9);
    // Past the threshold: lit at the first frame, fully red 0.375 s later.
    EXPECT_FLOAT_EQ(state.overlayUniforms(0.9, 0.2).blink, 1.0f);
    now += 0.375;
    EXPECT_FLOAT_EQ(state.overlayUniforms(0.9, 0.2).blink, 0.0f);
    // Below the threshold (a paused deck's is 10): no blink, and the next crossing starts lit.
    state.setPositionForTrack(0.9, 10.0, 0.9);
    EXPECT_FLOAT_EQ(state.overlayUniforms(0.5, 0.2).blink, 1.0f);
    now += 0.2;
    state.setPositionForTrack(0.9, 0.8, 0.9);
    EXPECT_FLOAT_EQ(state.overlayUniforms(0.9, 0.2).blink, 1.0f);
}

TEST(WaveformState, ReplacedReaderStopsWithoutBlockingAndIsDeleted)
{
    const QString wav = quvara::test::testHome() + QStringLiteral("/clicks.wav");
    ASSERT_TRUE(quvara::test::writeClicks(wav, 120.0, 30.0));
    auto* state = new WaveformState(QFont(), 0);
    QPointer<WaveformReaderThread> reader = state->reader();
    state->loadTrack(wav);
    // Let the worker get into its decoding.
    QTest::qWait(50);
    QElapsedTimer blocked;
    blocked.start();
    delete state;
    const qint64 blockedMs = blocked.elapsed();
    std::printf("GUI thread blocked for %lld ms retiring a reader (bound 20 ms)\n", (long long)blockedMs);
    EXPECT_LT(blockedMs, 20);
    QElapsedTimer clock;
    clock.start();
    while (reader && clock.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    EXPECT_TRUE(reader.isNull()) << "the retired reader was not deleted";
}

} // namespace

// A frame's cost is the interface thread's own work on it: a frame that waits off the CPU,
// as on a busy machine, costs nothing and holds the next frame back no longer; one that
// works is paced by that work.
TEST(WaveformState, FrameCostIsTheThreadsWorkNotItsWait)
{
    WaveformState state(QFont(), 0);
    {
        const WaveformState::FrameScope frame(&state);
        QThread::msleep(300);
    }
    const qint64 waited = state.lastFrameCostMs();
    state.releaseFrame();
    EXPECT_TRUE(state.frameBudgetSpent()) << "a frame that only waited holds the next one back";
    {
        const WaveformState::FrameScope frame(&state);
        QElapsedTimer busy;
        busy.start();
        volatile double sink = 0.0;
        while (busy.elapsed() < 300)
            sink = sink + 1.0;
    }
    const qint64 worked = state.lastFrameCostMs();
    std::printf("frame cost: %lld ms after 300 ms asleep (bound < 30), %lld ms after 300 ms working (bound >= 30)\n",
        static_cast<long long>(waited), static_cast<long long>(worked));
    EXPECT_LT(waited, 30);
    // On a busy machine the working frame may lose the CPU for part of its 300 ms.
    EXPECT_GE(worked, 30);
    state.releaseFrame();
    EXPECT_FALSE(state.frameBudgetSpent()) << "a frame that worked does not pace the next";
}
