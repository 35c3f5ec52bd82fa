// A deck in external-source mode records its input into the time-shift ring and plays it
// back: live at first, then from the oldest recorded input after a seek to the start.
#include "../engine/EngineTestSupport.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/TempoClock.h"
#include "audio/record/RecordingCircularBuffer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <numbers>

namespace et = quvara::engine::test;
using namespace dj;
using namespace dj::audio;

namespace {

// The input's level tells when it was played: 0.1 at its start, rising 0.2 per second.
double inputLevelAt(double seconds) { return 0.1 + 0.2 * seconds; }
double inputSecondsOfLevel(double level) { return (level - 0.1) / 0.2; }

class TimeShiftTest : public et::OutputTest
{
protected:
    void SetUp() override
    {
        et::OutputTest::SetUp();
        RecordingCircularBuffer::installFactory();
    }
    void TearDown() override
    {
        IRecordingCircularBuffer::setFactory({});
        et::OutputTest::TearDown();
    }

    // The deck mixer rendered at the input's pace; the peak of the last quarter.
    static float renderPaced(BassStream& deck, double seconds)
    {
        return et::pacedPeak(seconds, 0.75, [&](int frames) {
            std::vector<float> out(size_t(frames) * 2, 0.0f);
            EXPECT_NE(BASS_ChannelGetData(
                          deck.deckMixer(), out.data(), DWORD(out.size() * sizeof(float)) | BASS_DATA_FLOAT),
                DWORD(-1));
            return out;
        });
    }
    et::DirectTimeShift m_timeShift; // before the decks are built
    QList<int> m_noRamp;
};

TEST_F(TimeShiftTest, TheInputIsHeardLiveAndAgainFromItsStartAfterASeekBack)
{
    TempoClock tempo;
    tempo.setSampleRate(et::kRate);
    BassStream deck(1, &tempo, m_noRamp);
    ASSERT_TRUE(deck.init(et::kRate));
    ASSERT_TRUE(deck.recordingBuffer());
    deck.setDeckMode(PANEL_DECK_EXTERNAL);

    et::FunctionSource input;
    input.sample = [](int64_t frame, int) {
        const double t = double(frame) / et::kRate;
        return float(inputLevelAt(t) * std::sin(2.0 * std::numbers::pi * 441.0 * t));
    };
    const HSTREAM inputStream = input.create();
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(deck.inputMixer(), inputStream, 0));

    deck.toggleDeckRecording();
    ASSERT_TRUE(deck.recordingBuffer()->isRecording());
    ASSERT_TRUE(deck.play());

    // Live: the input of the last half second comes out, a little late.
    const float live = renderPaced(deck, 2.0);
    const double liveSeconds = inputSecondsOfLevel(live);
    std::cout << "live: heard the input of " << liveSeconds << " s at 2.0 s (bounds 1.2-2.05 s)\n";
    EXPECT_GT(liveSeconds, 1.2);
    EXPECT_LT(liveSeconds, 2.05);

    // Back to the oldest input held: what was played at the start is heard again.
    ASSERT_TRUE(deck.setPositionFromUIValue(control_value::set(0)));
    const float past = renderPaced(deck, 0.6);
    const double pastSeconds = inputSecondsOfLevel(past);
    std::cout << "after the seek back: heard the input of " << pastSeconds
              << " s while the input is at 2.6 s (bounds 0.2-0.75 s)\n";
    EXPECT_GT(pastSeconds, 0.2);
    EXPECT_LT(pastSeconds, 0.75);

    // A pause brakes to a stop (640 ms by default) while the ring goes on recording.
    ASSERT_TRUE(deck.pause());
    const float paused = renderPaced(deck, 1.2);
    std::cout << "paused: peak " << paused << " 0.9-1.2 s after the pause (bound < 0.01)\n";
    EXPECT_LT(paused, 0.01f);

    BASS_StreamFree(inputStream);
    deck.closeDeckMixer();
}

} // namespace
