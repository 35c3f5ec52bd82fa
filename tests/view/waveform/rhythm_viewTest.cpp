/*
 * Exercises rhythm_view with no engine behind it, always on the software widget. Messages go in
 * through the view's own slot or the EngineFeed singleton, while the play and slip positions are
 * pulled from an installed scripted source. Results are read back from the WaveformState, from the
 * pixels of a grabbed frame or from emitted signals. A position written to the source shows up
 * once the view is told to look or its poll runs, so the tests change the source first and notify
 * afterwards.
 */
#include "view/waveform/rhythm_view.h"

#include "WaveformTestSupport.h"
#include "analysis/OverviewWaveform.h"
#include "core/AudioRecords.h"
#include "view/skin/EngineFeed.h"
#include "view/waveform/DeckPositionSource.h"
#include "view/waveform/WaveformDisplay.h"
#include "view/waveform/WaveformState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace waveform_test;
using dj::view::rhythm_view;

namespace {

// The second field is the deck number, which the view reports as channel().
const QString kDescriptor = QStringLiteral("misc/d2_track_rhythm;1;Open Sans,-1,15,5,50,0,0,0,0,0;#FF0000;color;;;");

// A test moves the deck by writing play and slip between two updates. The deck argument is
// ignored, so any deck reads the same place.
class ScriptedPositions final : public dj::view::DeckPositionSource
{
public:
    double play = 0.0;
    double slip = 0.0;
    double playPosition(int) const override { return play; }
    double slipPosition(int) const override { return slip; }
    QList<dj::StemOutputType> activeStems(int) const override { return {}; }
};

class RhythmView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This has to precede the view's construction, because the view creates its display while
        // it is being built and laid out.
        dj::view::WaveformDisplay::overrideOpenGLUsable(0);
        positions = std::make_shared<ScriptedPositions>();
        dj::view::DeckPositionSource::install(positions);
        view = std::make_unique<rhythm_view>(nullptr, kDescriptor);
        view->hideIDs();
        view->resize(960, 72);
        // The view is not shown here, so the layout is run by hand to give the display its size
        // before a frame is grabbed.
        view->layout()->activate();
    }
    void TearDown() override
    {
        // The view goes first, while the source it reads is still installed. Source and override
        // are both static state and would otherwise leak into the next test.
        view.reset();
        dj::view::DeckPositionSource::install(nullptr);
        dj::view::WaveformDisplay::overrideOpenGLUsable(-1);
    }
    void send(dj::AUDIOEnum property, const QVariant& value, int deck = 1)
    {
        // A direct call, so the message has been handled by the time send() returns and the tests
        // can check the state at once.
        view->received_audio_property_changed(property, deck, value);
    }
    // A 100 s track on deck 1 at 10 s with a 120 BPM grid from 0.25 s (two beats given).
    void loadScene()
    {
        send(dj::AUDIO_PROPERTY_1, QVariant::fromValue(dj::AUDIOLength {kTrackSeconds, false, {}}));
        send(dj::AUDIO_PROPERTY_8, QStringLiteral("/nonexistent/track.wav"));
        dj::AUDIOBPMResults grid;
        grid.bpm = 120.0;
        grid.downbeat = 0;
        grid.beats = {{0, 0.25, 120, 0}, {0, 0.75, 120, 0}};
        send(dj::AUDIO_BPM_RESULTS, QVariant::fromValue(grid));
        // The path names no real file, so the chunk a reader would report is announced by hand. It
        // spans 262,144 columns of 0.002100655 s, about 550 s, and so covers the whole 100 s
        // track.
        view->waveformState()->textureUpdated(0.0, chunkEnd());
        positions->play = positions->slip = 10.0;
        view->received_anim_position_changed();
    }
    std::shared_ptr<ScriptedPositions> positions;
    std::unique_ptr<rhythm_view> view;
};

TEST_F(RhythmView, DescriptorGivesTheDeckAndASoftwareWidgetWithoutOpenGL)
{
    EXPECT_EQ(view->channel(), 1);
    ASSERT_NE(view->display(), nullptr);
    EXPECT_TRUE(view->display()->isSoftware());
}

TEST_F(RhythmView, RenderSoftwareFallbackDrawsTheBeatGridScene)
{
    loadScene();
    const QImage frame = view->display()->grabFrame().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(frame.width(), 960);
    // Beats 0.5 s apart are 238 columns apart. With 10 s at column 480, the beats at 9.75 s and
    // 10.25 s lie 119 columns to either side, at 361 and 599. Comparing with an empty list makes a
    // failure print the columns that lack a mark.
    EXPECT_EQ(expectedMarksMissing(frame), std::vector<double> {});
    auto at480 = [](const std::vector<double>& runs) { return runNear(runs, 480); };
    // Paused away from the main cue: the red playhead.
    EXPECT_TRUE(at480(runCentres(frame, 36, [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 80; })));
    // Playing: white.
    send(dj::AUDIO_PLAY_STATE, 0);
    view->received_anim_position_changed();
    const QImage playing = view->display()->grabFrame().convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(at480(runCentres(playing, 36, [](QRgb c) { return qGray(c) > 200; })));
}

TEST_F(RhythmView, RebuiltOutputsKeepTheWaveformAndAClosedTrackClearsIt)
{
    loadScene();
    // What a deck reports while the engine re-opens its outputs with the track loaded.
    send(dj::AUDIO_DECK_CLOSED, 100000, 100000);
    // Both messages carry 100000 where the deck number belongs, so even this empty path must leave
    // deck 1's picture alone.
    send(dj::AUDIO_PROPERTY_8, QString(), 100000);
    view->received_anim_position_changed();
    const QImage kept = view->display()->grabFrame().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(expectedMarksMissing(kept), std::vector<double> {});
    // The same message addressed to deck 1 does clear the grid.
    send(dj::AUDIO_DECK_CLOSED, QVariant());
    view->received_anim_position_changed();
    const QImage closed = view->display()->grabFrame().convertToFormat(QImage::Format_ARGB32);
    EXPECT_NE(expectedMarksMissing(closed), std::vector<double> {});
}

TEST_F(RhythmView, PausedDeckAsksForNoFrames)
{
    loadScene();
    // Play state 1 is paused and 0 is playing.
    send(dj::AUDIO_PLAY_STATE, 1);
    view->received_anim_position_changed();
    QTest::qWait(50); // the pending frame request runs out
    // Created only after the wait, so that the frame requested by loadScene() is not counted.
    QSignalSpy frames(view->waveformState(), &dj::view::WaveformState::frameDue);
    for (int i = 0; i < 25; ++i) {
        view->received_anim_position_changed();
        QTest::qWait(8);
    }
    EXPECT_EQ(frames.size(), 0);
    // A moving deck asks again, at most once per frame period (60 per second).
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 25; ++i) {
        // 8 ms of track for each 8 ms of waiting, roughly normal playing speed.
        positions->play += 0.008;
        view->received_anim_position_changed();
        QTest::qWait(8);
    }
    EXPECT_GT(frames.size(), 0);
    // The limit follows the measured time because qWait() may overrun. If the loop takes 200 ms,
    // its 25 updates may yield at most 200 / 16 + 1 = 13 frames.
    EXPECT_LE(frames.size(), clock.elapsed() / 16 + 1);
}

TEST_F(RhythmView, PositionPollSleepsWhileNothingMovesAndWakesOnAChange)
{
    loadScene();
    send(dj::AUDIO_PLAY_STATE, 1);
    auto* feed = dj::view::EngineFeed::instance();
    dj::AudioSongPos report;
    // Slot 0 belongs to deck 1.
    report.deckPositions[0] = positions->play;
    emit feed->send_audio_position_changed(dj::AUDIO_POSITION, 1, QVariant::fromValue(report));
    // The first report may itself wake the poll, so the test starts from a poll that has gone back
    // to sleep.
    ASSERT_TRUE(QTest::qWaitFor([] { return !rhythm_view::isPollRunning(); }, 5000));
    // The same report again wakes nothing.
    emit feed->send_audio_position_changed(dj::AUDIO_POSITION, 1, QVariant::fromValue(report));
    EXPECT_FALSE(rhythm_view::isPollRunning());

    // A seek while paused: the changed report starts the poll, which draws the new place.
    QSignalSpy frames(view->waveformState(), &dj::view::WaveformState::frameDue);
    // Both have to change: the differing report wakes the poll, and the poll then reads the new
    // place from the source.
    positions->play = positions->slip = 40.0;
    report.deckPositions[0] = positions->play;
    emit feed->send_audio_position_changed(dj::AUDIO_POSITION, 1, QVariant::fromValue(report));
    // Checked without returning to the event loop, so the report must be handled during the emit.
    EXPECT_TRUE(rhythm_view::isPollRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames.size() > 0; }, 5000));
    // The poll has to be asleep again, or the next check could not tell that the message woke it.
    ASSERT_TRUE(QTest::qWaitFor([] { return !rhythm_view::isPollRunning(); }, 5000));

    // A message wakes it too; a playing deck keeps it running.
    send(dj::AUDIO_PLAY_STATE, 0);
    EXPECT_TRUE(rhythm_view::isPollRunning());
    for (int i = 0; i < 25; ++i) {
        positions->play += 0.008;
        QTest::qWait(8);
    }
    EXPECT_TRUE(rhythm_view::isPollRunning());
}

TEST_F(RhythmView, GainTableAndOverviewLength)
{
    struct Case
    {
        double decibels;
        double gain;
    };
    // The points fit two straight lines meeting at 0 dB, not a decibel power law: 1 + dB / 96
    // below it, so -48 gives 0.5, and 1 + dB / 12 above it, so 12 gives 2. -48 stays last because
    // the junk check below expects its 0.5 to remain.
    for (const Case c : {Case {-96, 0}, Case {0, 1}, Case {12, 2}, Case {-48, 0.5}}) {
        SCOPED_TRACE(c.decibels);
        dj::AudioProp prop;
        prop.value = c.decibels;
        send(dj::AUDIO_GAIN, QVariant::fromValue(prop));
        EXPECT_DOUBLE_EQ(view->waveformState()->gain(), c.gain);
    }
    // A value of another type changes nothing.
    send(dj::AUDIO_GAIN, QStringLiteral("junk"));
    EXPECT_DOUBLE_EQ(view->waveformState()->gain(), 0.5);

    dj::AudioMediaInfo info;
    info.waveform = QByteArray(dj::audio::kOverviewBlobBytes, 1);
    send(dj::AUDIO_TRACK_INFO, QVariant::fromValue(info));
    EXPECT_EQ(view->waveformState()->overviewBytes().size(), dj::audio::kOverviewBlobBytes);
    // A blob of the wrong size also drops the one accepted before it, rather than leaving the old
    // overview in place.
    info.waveform = QByteArray(100, 1);
    send(dj::AUDIO_TRACK_INFO, QVariant::fromValue(info));
    EXPECT_TRUE(view->waveformState()->overviewBytes().isEmpty());
}

TEST_F(RhythmView, OneBeatGivesALinearGridAndActiveSlicesTheLoop)
{
    send(dj::AUDIO_PROPERTY_1, QVariant::fromValue(dj::AUDIOLength {kTrackSeconds, false, {}}));
    send(dj::AUDIO_PROPERTY_8, QStringLiteral("/nonexistent/track.wav"));
    dj::AUDIOBPMResults grid;
    grid.bpm = 120.0;
    // With a single beat there is no interval to measure, so the spacing has to come from the
    // tempo: 60 / 120 = 0.5 s.
    grid.beats = {{0, 0.25, 120, 0}};
    send(dj::AUDIO_BPM_RESULTS, QVariant::fromValue(grid));
    auto* state = view->waveformState();
    state->textureUpdated(0.0, chunkEnd());
    positions->play = 10.0;
    view->received_anim_position_changed();
    const auto pass = state->planPass(0, 960, 6);
    // Guards the loop below, which would pass without checking anything on an empty list. 960
    // columns hold about four beats of 238.
    ASSERT_GE(pass.beats.size(), 4);
    for (int i = 1; i < pass.beats.size(); ++i)
        EXPECT_NEAR(pass.beats[i].x - pass.beats[i - 1].x, 0.5 / kZoom, 0.01);

    // Slicer of 8 slices of 0.5 s from 8 s, active slices 3 to 5.
    dj::AUDIOLoop slicer;
    slicer.start = 8.0;
    slicer.length = 0.5;
    send(dj::AUDIO_PROPERTY_132, QVariant::fromValue(slicer));
    send(dj::AUDIO_LOOP_SLICER, QVariant::fromValue(dj::AUDIOSlicer {{4, 3, 5}}));
    const auto overlay = state->overlayUniforms(0.1, 0.2);
    // Overlay values are fractions of the chunk, and chunkEnd() is the chunk's length as a
    // fraction of the track, so multiplying by both lengths gives seconds.
    const double length = chunkEnd();
    // Slices count from 1: slice 3 starts at 8 + 2 * 0.5 = 9 s, and slices 3 to 5 last 3 * 0.5 =
    // 1.5 s. The slicer's own start stays at 8 s.
    EXPECT_NEAR(overlay.loopStart * length * kTrackSeconds, 9.0, 1e-3);
    EXPECT_NEAR(overlay.loopLength * length * kTrackSeconds, 1.5, 1e-3);
    EXPECT_NEAR(overlay.slicerStart * length * kTrackSeconds, 8.0, 1e-3);
}

TEST_F(RhythmView, DraggingScratchesWithTheTouchMarker)
{
    view->show();
    QSignalSpy actions(view.get(), &rhythm_view::do_action);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(100, 30));
    // Built by hand so that the move itself states that the left button is held.
    QMouseEvent move(QEvent::MouseMove, QPointF(110, 30), view->mapToGlobal(QPointF(110, 30)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(110, 30));
    ASSERT_EQ(actions.size(), 3);
    // The value is the third argument of do_action; the action is the first.
    const auto value = [&](int i) { return actions.at(i).at(2).value<dj::control_value>(); };
    EXPECT_EQ(actions.at(0).at(0).value<dj::UIActionEnum>(), dj::UIActionEnum::scratch);
    EXPECT_EQ(value(0).kind, dj::CONTROL_SET);
    EXPECT_TRUE(value(0).pressed);
    EXPECT_EQ(value(1).kind, dj::CONTROL_DECREMENT);
    // Dragging 10 px to the right pulls earlier audio towards the playhead, hence a decrement, of
    // about 37.86 per pixel.
    EXPECT_NEAR(value(1).number, 378.57, 0.01);
    EXPECT_TRUE(value(1).pressed);
    EXPECT_EQ(value(2).kind, dj::CONTROL_SET);
    EXPECT_EQ(value(2).number, 0.0);
    // The release sends a zero with pressed off, which ends the touch begun by the first action.
    EXPECT_FALSE(value(2).pressed);
}

} // namespace
