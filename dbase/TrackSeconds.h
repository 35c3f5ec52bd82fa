#pragma once

// Sums of track lengths, as the status bar shows them: each length keeps its fraction until
// the whole sum is cut to whole seconds once, and a length that is no finite positive number
// counts as none.
#include "dbase/Track.h"

#include <climits>
#include <cmath>

namespace dj::dbase {

inline double secondsOrZero(double seconds)
{
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

// The Length column of a track, in seconds.
inline double lengthSeconds(const TrackPtr& track)
{
    if (!track)
        return 0.0;
    bool ok = false;
    const double seconds = track->getTag(ColLength).toDouble(&ok);
    return ok ? secondsOrZero(seconds) : 0.0;
}

// The whole seconds of a sum, held within int. The sum's own rounding error (ten lengths of
// 0.1 s add up to a hair below 1 s) is not let cut off a second.
inline int wholeSeconds(double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    const double whole = std::floor(seconds + 1e-6);
    return whole >= double(INT_MAX) ? INT_MAX : int(whole);
}

} // namespace dj::dbase
