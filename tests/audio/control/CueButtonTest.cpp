#include "audio/control/CueButton.h"

#include <gtest/gtest.h>

using namespace dj;
using namespace dj::audio;
using Step = CueButton::Step;

namespace {

// A steady grid: one beat every half second from 1.0 s (120 BPM).
QList<BeatInfo> grid(int beats = 8)
{
    QList<BeatInfo> out;
    for (int i = 0; i < beats; ++i)
        out.append(BeatInfo {0.0, 1.0 + 0.5 * i, 120.0, 0.0f});
    return out;
}

} // namespace

TEST(CueButtonTest, SnapsToTheNearestSubdivisionOfTheGrid)
{
    struct Case
    {
        const char* name;
        double seconds;
        double snap;
        double expected;
    };
    const Case cases[] = {
        {"a quarter beat: 60 % of the beat lands on 50 %", 2.30, 0.25, 2.25},
        {"a quarter beat: 63 % lands on 75 %", 2.315, 0.25, 2.375},
        {"a whole beat: nearer the earlier beat", 2.2, 1.0, 2.0},
        {"a whole beat: a tie takes the later beat", 2.25, 1.0, 2.5},
        {"on a beat stays", 3.0, 0.5, 3.0},
        {"before the first beat: unchanged", 0.4, 1.0, 0.4},
        {"after the last beat: unchanged", 9.0, 1.0, 9.0},
        {"snap off: unchanged", 2.3, 0.0, 2.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(CueButton::snapToGrid(c.seconds, grid(), c.snap), c.expected, 1e-9);
    }
    EXPECT_DOUBLE_EQ(CueButton::snapToGrid(2.3, grid(1), 1.0), 2.3); // one beat is no grid
    EXPECT_DOUBLE_EQ(CueButton::snapToGrid(2.3, {}, 1.0), 2.3);
}

TEST(CueButtonTest, PressAndReleaseFollowTheDeck)
{
    struct Case
    {
        const char* name;
        CueButton::Mode mode;
        bool momentary;
        bool playing;
        double position;
        Step::Kind press;
        double cueAfter;
        bool stillCueing; // at the release
        Step::Kind release;
    };
    using M = CueButton::Mode;
    const Case cases[] = {
        {"playing: back to the cue, stopped", M::StopOnRelease, true, true, 4.2, Step::ReturnAndStop, 1.0, true,
            Step::None},
        {"stopped elsewhere: the cue moves there, snapped", M::StopOnRelease, true, false, 2.2, Step::SetCue, 2.0,
            true, Step::None},
        {"stopped at the cue: held play returns", M::StopOnRelease, true, false, 1.002, Step::HoldPlay, 1.0, true,
            Step::ReleaseReturn},
        {"cue_play: the held play goes on", M::PlayOnRelease, true, false, 1.0, Step::HoldPlay, 1.0, true,
            Step::ReleaseContinue},
        {"play pressed during the hold: nothing returns", M::StopOnRelease, true, false, 1.0, Step::HoldPlay, 1.0,
            false, Step::None},
        {"a latching press at the cue starts nothing", M::StopOnRelease, false, false, 1.0, Step::None, 1.0, true,
            Step::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CueButton button;
        button.reset(1.0);
        const Step pressed = button.press(c.mode, c.momentary, c.playing, c.position, grid(), 1.0);
        EXPECT_EQ(pressed.kind, c.press);
        EXPECT_DOUBLE_EQ(button.cueSeconds(), c.cueAfter);
        if (pressed.kind != Step::None) {
            EXPECT_DOUBLE_EQ(pressed.seconds, c.cueAfter);
        }
        EXPECT_EQ(button.release(c.stillCueing).kind, c.release);
        EXPECT_FALSE(button.isHeld());
    }
}

TEST(CueButtonTest, ASecondPressDuringTheHoldChangesNothing)
{
    CueButton button;
    ASSERT_EQ(button.press(CueButton::StopOnRelease, true, false, 0.0, {}, 1.0).kind, Step::HoldPlay);
    EXPECT_EQ(button.press(CueButton::StopOnRelease, true, true, 0.8, {}, 1.0).kind, Step::None);
    EXPECT_DOUBLE_EQ(button.cueSeconds(), 0.0);
    EXPECT_EQ(button.release(true).kind, Step::ReleaseReturn);
    button.reset(3.5); // a new track
    EXPECT_DOUBLE_EQ(button.cueSeconds(), 3.5);
}
