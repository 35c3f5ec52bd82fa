#pragma once

// Whether a track has a tempo: the library stores 90 for a track of none (Track::getFloatBpm
// gives it), which the table, the decks and the exports show as none.
#include "dbase/Track.h"

#include <cmath>

namespace dj::dbase {

inline bool hasTempo(const Track& track)
{
    bool ok = false;
    const float bpm = track.getTag(ColBpm).toFloat(&ok);
    return ok && std::isfinite(bpm) && bpm > 0.0f;
}

inline bool hasTempo(const TrackPtr& track)
{
    return track && hasTempo(*track);
}

} // namespace dj::dbase
