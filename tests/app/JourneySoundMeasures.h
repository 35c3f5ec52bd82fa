// Measures of the null card's captures that several journeys take alike.
#pragma once

#include "JourneyProgram.h"

#include <algorithm>
#include <cstdint>

namespace quvara::test {

// Level in dBFS of channels (first, first + 1) over the last `seconds` of the capture.
inline double pairDb(const JourneyCapture& c, int first, double seconds)
{
    const int64_t count = int64_t(seconds * c.rate);
    return rmsDb(c.pair(first, std::max<int64_t>(0, c.frames() - count), count));
}

} // namespace quvara::test
