// A deck playing its external source, driven by actions alone: the null input's 1 kHz tone on
// a Deck 1 input element, deck 1 in external-source mode with direct mode on, `deck_record`
// and `play`. The input is heard live; after the input is turned down, `song_pos` 0 goes back
// in the time-shift ring and the louder input of the start is heard again.
#include "../engine/EngineTestSupport.h"
#include "EngineReports.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "core/Constants.h"
#include "platform/bass/bass.h"
#include "support/ChildTest.h"
#include "support/KernelStalls.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <unistd.h>
#include <utility>

using namespace dj;
using namespace dj::audio;
using UA = dj::UIActionEnum;
namespace et = quvara::engine::test;
using namespace quvara::control::test;

namespace {

constexpr float kToneLevel = 0.25f; // the null input's tone at mic volume 1

class TimeShiftEndToEndTest : public et::OutputTest
{
protected:
    void SetUp() override
    {
        et::OutputTest::SetUp();
        engine = std::make_unique<BassControl>();
        AudioElement master;
        master.type = AUDIO_ELEMENT_MASTER;
        master.device = nullOutput(3);
        AudioElement input;
        input.type = AUDIO_ELEMENT_DECK1;
        input.device = nullInput();
        engine->invokeAndWait([&] { engine->setElements({master, input}); });
        engine->initAndWait(0);
        ASSERT_TRUE(BASS_NullSetManual(3, TRUE));
    }
    void TearDown() override
    {
        engine.reset();
        et::OutputTest::TearDown();
    }
    void act(UA action, int channel, control_value value) { actOn(*engine, action, channel, value); }
    // This executable's null input is silent; the child's plays its tone. True in the parent,
    // once the child has run the test.
    static bool ranInChild()
    {
        if (quvara::test::inChildRun())
            return false;
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        EXPECT_EQ(quvara::test::runTestInChild(QStringLiteral("%1.%2").arg(test->test_suite_name(), test->name()),
                      {{"QUVARA_TEST_NULL_AUDIO", "outputs:3,inputs:1"}}),
            0);
        return true;
    }
    // Deck 1's position in seconds.
    double deckSeconds()
    {
        return onEngineThread(*engine, [this] {
            ScratcherProxy& proxy = engine->stream(1)->proxy();
            return proxy.samples2Seconds(proxy.getPosition().second);
        });
    }
    // The master rendered at the input's pace; the peak of the last quarter.
    float renderPaced(double seconds) { return m_master.peak(seconds, 0.75); }
    et::DirectTimeShift m_timeShift; // before the decks are built
    et::PacedOutput m_master {[](int frames) { return render(3, frames); }};
    std::unique_ptr<BassControl> engine;
};

TEST_F(TimeShiftEndToEndTest, TheDeckPlaysItsInputLiveAndFromTheRingAfterASeekBack)
{
    if (ranInChild())
        return;
    act(UA::set_deck_mode, 1, control_value::set(PANEL_DECK_EXTERNAL));
    act(UA::deck_record, 1, control_value::set(1));
    bool recording = false;
    engine->invokeAndWait([&] {
        recording = engine->stream(1)->recordingBuffer() && engine->stream(1)->recordingBuffer()->isRecording();
    });
    ASSERT_TRUE(recording);
    act(UA::play, 1, control_value::set(1));

    const double liveDb = 20.0 * std::log10(renderPaced(1.5) / kToneLevel);
    std::cout << "live input at the master: " << liveDb << " dB re the tone (bound +-0.5)\n";
    EXPECT_NEAR(liveDb, 0.0, 0.5);

    // The input turned down to a quarter: heard so once the ring has played up to it.
    act(UA::mic_volume, 0, control_value::set(UI_MAX / 4.0));
    const double quietDb = 20.0 * std::log10(renderPaced(1.5) / kToneLevel);
    std::cout << "input at mic volume 0.25: " << quietDb << " dB re the tone (bound -12.0 +-0.5)\n";
    EXPECT_NEAR(quietDb, -12.0, 0.5);

    // Back to the oldest input the ring holds: the louder start is heard again.
    act(UA::song_pos, 1, control_value::set(0));
    const double pastDb = 20.0 * std::log10(renderPaced(0.6) / kToneLevel);
    std::cout << "after song_pos 0: " << pastDb << " dB re the tone (bound +-0.5)\n";
    EXPECT_NEAR(pastDb, 0.0, 0.5);

    // The play button's toggle pauses it: the deck brakes to silence.
    act(UA::play_pause, 1, control_value {});
    const float paused = renderPaced(1.2);
    std::cout << "after play_pause: peak " << paused << " 0.9-1.2 s later (bound < 0.001)\n";
    EXPECT_LT(paused, 0.001f);
}

// Stop, cue and the jog move the deck within what its ring holds, as they move a track: stop
// stands it at the oldest input, the cue button plays from the cue while held and returns to
// it, and a jog movement in scratch mode moves it by the movement's time.
TEST_F(TimeShiftEndToEndTest, StopCueAndJogMoveTheDeckWithinItsRing)
{
    if (ranInChild())
        return;
    act(UA::set_deck_mode, 1, control_value::set(PANEL_DECK_EXTERNAL));
    act(UA::deck_record, 1, control_value::set(1));
    act(UA::play, 1, control_value::set(1));
    renderPaced(1.5);
    // From here the input is quieter: the start of the ring is the louder part.
    act(UA::mic_volume, 0, control_value::set(UI_MAX / 4.0));
    renderPaced(1.5);

    act(UA::stop, 1, control_value::set(1));
    const float stopped = renderPaced(1.2);
    const double stoppedAt = deckSeconds();
    std::cout << "after stop: peak " << stopped << " (bound < 0.001), at " << stoppedAt << " s (bound 0 +-0.05)\n";
    EXPECT_LT(stopped, 0.001f);
    EXPECT_NEAR(stoppedAt, 0.0, 0.05);

    // Held on the cue (the start), the deck plays the oldest input; let go, it is back there.
    control_value press(CONTROL_SET, 1.0, true);
    press.pressed = true;
    act(UA::cue_stop, 1, press);
    const double heldDb = 20.0 * std::log10(renderPaced(0.6) / kToneLevel);
    control_value release(CONTROL_SET, 0.0, true);
    act(UA::cue_stop, 1, release);
    const float released = renderPaced(0.6);
    const double releasedAt = deckSeconds();
    std::cout << "cue held: " << heldDb << " dB re the tone (bound +-0.5); released: peak " << released
              << " (bound < 0.001), at " << releasedAt << " s (bound 0 +-0.05)\n";
    EXPECT_NEAR(heldDb, 0.0, 0.5);
    EXPECT_LT(released, 0.001f);
    EXPECT_NEAR(releasedAt, 0.0, 0.05);

    // A jog of one second (18022 units at the default sensitivity) in scratch mode.
    engine->invokeAndWait([&] { engine->stream(1)->setScratchMode(true); });
    // The time the machine held this thread and the engine thread up, in ms: waiting for a
    // core, and the machine's stalls on memory (a page read back in). Unknown without the
    // kernel's totals.
    const pid_t testThread = pid_t(::gettid());
    const pid_t engineThread = onEngineThread(*engine, [] { return pid_t(::gettid()); });
    const auto machineHeld = [&]() -> std::optional<double> {
        const auto mine = quvara::test::runQueueWait(testThread);
        const auto engines = quvara::test::runQueueWait(engineThread);
        const auto memory = quvara::test::stallTotal("memory");
        if (!mine || !engines || !memory)
            return std::nullopt;
        return double(*mine + *engines) / 1e6 + double(*memory) / 1e3;
    };
    // The longest time between two movements, and of it what the program took itself: the
    // rest is the machine's.
    struct Gap
    {
        qint64 ms = 0;
        double programs = 0.0;
        bool known = true;
    };
    // The platter touched, turned in ten movements of a tenth of a second, and let go; answers
    // where the deck ended and its longest gap between two movements.
    const auto jog = [&] {
        control_value touch(CONTROL_SET, 1.0, true);
        touch.pressed = true;
        act(UA::scratch, 1, touch);
        QElapsedTimer sinceMovement;
        std::optional<double> heldAtMovement;
        Gap longest;
        // Each movement is taken by the engine when its action returns: a gap runs from there
        // to where the next one returns.
        for (int m = 0; m < 10; ++m) {
            act(UA::scratch, 1, control_value(CONTROL_INCREMENT, 1802.2));
            const std::optional<double> held = machineHeld();
            if (sinceMovement.isValid()) {
                const qint64 ms = sinceMovement.elapsed();
                const bool known = held && heldAtMovement;
                const double programs = known ? double(ms) - (*held - *heldAtMovement) : double(ms);
                if (ms > longest.ms)
                    longest = {ms, programs, known};
            }
            sinceMovement.start();
            heldAtMovement = held;
            renderPaced(0.02);
        }
        act(UA::scratch, 1, control_value(CONTROL_SET, 0.0, true));
        renderPaced(0.5);
        return std::pair {deckSeconds(), longest};
    };
    // A platter that stands still for 50 ms ends the scratch. When the machine held this
    // thread or the engine up that long between two movements (a busy machine), that was not
    // the turn meant: the deck is stopped at the start of its ring and turned again, up to ten
    // times in all. Where the program itself took 50 ms between two movements (its rendering
    // of the 20 ms between them and the next movement's action), the turn it gives is the
    // program's fault. A machine that holds up every turn gives none to measure.
    auto [joggedAt, longest] = jog();
    const auto programsOwn = [](const Gap& gap) { return gap.known && gap.programs >= 50.0; };
    for (int again = 0; again < 9 && longest.ms >= 50 && !programsOwn(longest); ++again) {
        std::cout << "a jog with " << longest.ms << " ms between two movements, "
                  << (longest.known ? std::to_string(int(longest.programs)) : std::string("unknown"))
                  << " ms of them the program's: turned again\n";
        act(UA::stop, 1, control_value::set(1));
        renderPaced(0.3);
        std::tie(joggedAt, longest) = jog();
    }
    ASSERT_FALSE(programsOwn(longest)) << "the program took " << int(longest.programs) << " ms between two movements "
                                       << "(of " << longest.ms << " ms, the rest the machine's stall; bound 50)";
    if (longest.ms >= 50)
        GTEST_SKIP() << "ten jogs each held up by the machine for 50 ms or more between two movements (the last "
                     << longest.ms << " ms, " << int(longest.programs)
                     << " ms of them the program's): this machine is too busy to turn the platter as meant";
    // The platter's follow-through ends the scratch a little short of the whole turn, as on a
    // track.
    std::cout << "after a jog of 1 s: at " << joggedAt << " s (bound 0.7-1.1 s), at most " << longest.ms
              << " ms between two movements (" << int(longest.programs) << " ms of them the program's, bound 50)\n";
    EXPECT_GT(joggedAt, 0.7);
    EXPECT_LT(joggedAt, 1.1);
}

// Without scratch mode the jog nudges a deck playing from its ring as it nudges a track: its
// speed follows the wheel until the wheel stops.
TEST_F(TimeShiftEndToEndTest, TheJogWithoutScratchModeBendsTheSpeedOfTheRing)
{
    if (ranInChild())
        return;
    // The ring's playback speed over two seconds of rendered audio (and what fell due before
    // them, which the deck played as well).
    const auto speed = [&] {
        const double from = deckSeconds();
        const double renderedFrom = m_master.seconds();
        renderPaced(2.0);
        return (deckSeconds() - from) / (m_master.seconds() - renderedFrom);
    };
    act(UA::set_deck_mode, 1, control_value::set(PANEL_DECK_EXTERNAL));
    act(UA::deck_record, 1, control_value::set(1));
    act(UA::play, 1, control_value::set(1));
    renderPaced(4.0);
    // Back in the ring, so that a faster deck has recorded input ahead of it.
    act(UA::song_pos, 1, control_value::set(0));
    renderPaced(0.2);
    engine->invokeAndWait([&] { engine->stream(1)->setScratchMode(false); });

    const double plain = speed();
    // Twenty ticks forward bend the speed by 10 %; the wheel's stop takes the bend back.
    act(UA::scratch, 1, control_value(CONTROL_INCREMENT, 20.0));
    const double bent = speed();
    act(UA::stop_wheel, 1, control_value {});
    const double after = speed();
    std::cout << "ring speed: " << plain << " before the jog, " << bent << " while nudged, " << after
              << " after the wheel stops (bounds 1.00, 1.10, 1.00 +-0.02)\n";
    EXPECT_NEAR(plain, 1.0, 0.02);
    EXPECT_NEAR(bent, 1.1, 0.02);
    EXPECT_NEAR(after, 1.0, 0.02);

    // The bend button held bends it by 8 % until it is let go.
    control_value press(CONTROL_INCREMENT, 0.0, true);
    press.pressed = true;
    act(UA::pitch_bend, 1, press);
    const double held = speed();
    press.pressed = false;
    act(UA::pitch_bend, 1, press);
    const double released = speed();
    std::cout << "ring speed: " << held << " with the bend button held, " << released
              << " after (bounds 1.08, 1.00 +-0.02)\n";
    EXPECT_NEAR(held, 1.08, 0.02);
    EXPECT_NEAR(released, 1.0, 0.02);
}

} // namespace
