#pragma once

// A deck's cue points as the skin elements keep them: in arrival order, one per number.
#include "core/AudioRecords.h"

#include <QList>
#include <algorithm>

namespace dj::view {

// Replaces the cue of the same number in place, or appends it.
inline void storeCue(QList<AudioCue>& cues, const AudioCue& cue)
{
    auto it = std::find_if(cues.begin(), cues.end(), [&](const AudioCue& c) { return c.number == cue.number; });
    if (it != cues.end())
        *it = cue;
    else
        cues.append(cue);
}

// Removes the first cue of that number.
inline void removeCue(QList<AudioCue>& cues, int number)
{
    auto it = std::find_if(cues.begin(), cues.end(), [&](const AudioCue& c) { return c.number == number; });
    if (it != cues.end())
        cues.erase(it);
}

} // namespace dj::view
