#pragma once

// One cue as the waveform draws it.
struct Cue01Info
{
    double position = 0.0; // track fraction
    bool loop = false; // the cue carries a loop; not drawn
    bool mainCue = false; // the orange arrow; hot cues are flags
    int color = 4; // pad colour 0-8, the flag's colour
};
