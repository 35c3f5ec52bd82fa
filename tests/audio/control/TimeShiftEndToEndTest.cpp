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

#include <cmath>
#include <gtest/gtest.h>
#include <iostream>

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
    // The master rendered at the input's pace; the peak of the last quarter.
    static float renderPaced(double seconds)
    {
        return et::pacedPeak(seconds, 0.75, [](int frames) { return render(3, frames); });
    }
    et::DirectTimeShift m_timeShift; // before the decks are built
    std::unique_ptr<BassControl> engine;
};

TEST_F(TimeShiftEndToEndTest, TheDeckPlaysItsInputLiveAndFromTheRingAfterASeekBack)
{
    // This executable's null input is silent; the child's plays its tone.
    if (!quvara::test::inChildRun()) {
        EXPECT_EQ(quvara::test::runTestInChild(
                      "TimeShiftEndToEndTest.TheDeckPlaysItsInputLiveAndFromTheRingAfterASeekBack",
                      {{"QUVARA_TEST_NULL_AUDIO", "outputs:3,inputs:1"}}),
            0);
        return;
    }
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

} // namespace
