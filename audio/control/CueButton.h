#pragma once

// The main cue of one deck and what its CUE buttons do with it. A stopped deck: a press
// away from the cue sets the cue there (snapped to the beat grid), a press at the cue plays
// from it while the button is held; playing: a press returns to the cue and stops. On
// release a held start returns to the cue (cue_stop) or goes on playing (cue_play).
// Pure decisions: the engine reads the deck, asks, and carries the answer out.
#include "core/AudioRecords.h"

#include <QList>

namespace dj::audio {

class CueButton
{
public:
    enum Mode { StopOnRelease, PlayOnRelease };

    struct Step
    {
        enum Kind {
            None,
            ReturnAndStop, // playing: back to the cue, stopped
            SetCue, // stopped away from the cue: the cue (and the deck) move to `seconds`
            HoldPlay, // stopped at the cue: play while held
            ReleaseReturn, // the held start ends back at the cue, stopped
            ReleaseContinue, // the held start goes on playing
        };
        Kind kind = None;
        double seconds = 0.0; // the cue position the step leads to
    };

    // A deck stopped within this of its cue counts as standing at it.
    static constexpr double kAtCueSeconds = 0.005;

    // A new track: the cue at its start, nothing held.
    void reset(double seconds = 0.0);
    double cueSeconds() const { return m_cue; }
    // The cue as the deck keeps it; a hold in progress goes on.
    void setCue(double seconds) { m_cue = seconds; }
    bool isHeld() const { return m_held; }

    // A press. `momentary` buttons also send their release; a latching press never starts
    // a held play, since nothing would end it.
    Step press(Mode mode, bool momentary, bool playing, double position, const QList<BeatInfo>& beats,
        double snapSize);
    // The release of a momentary button. `stillCueing` is false when another action
    // (play) took the deck over during the hold: then nothing returns.
    Step release(bool stillCueing);

    // `seconds` snapped to the nearest subdivision of the beat grid (snapSize beats per
    // step, later point on a tie); unchanged outside the grid, without one or at size 0.
    static double snapToGrid(double seconds, const QList<BeatInfo>& beats, double snapSize);

private:
    double m_cue = 0.0;
    bool m_held = false;
    Mode m_heldMode = StopOnRelease;
};

} // namespace dj::audio
