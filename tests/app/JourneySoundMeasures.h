// Measures of the null card's captures that several journeys take alike.
#pragma once

#include "JourneyProgram.h"
#include "../platform/analysis/AnalysisSignals.h"
#include "support/WavFixture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quvara::test {

// Level in dBFS of channels (first, first + 1) over the last `seconds` of the capture.
inline double pairDb(const JourneyCapture& c, int first, double seconds)
{
    const int64_t count = int64_t(seconds * c.rate);
    return rmsDb(c.pair(first, std::max<int64_t>(0, c.frames() - count), count));
}

// A 120 BPM click track of `seconds` (1 kHz clicks, the tempo the analysis finds) with a sine
// of `hz` over it: a tone each journey can tell apart in the master's capture.
inline std::vector<float> toneOverClicks(double hz, double seconds)
{
    std::vector<float> out = clickTrack({.bpm = 120.0, .seconds = seconds});
    const std::vector<float> tone = sine(hz, seconds, 0.3, 44100, 2);
    for (size_t i = 0; i < out.size() && i < tone.size(); ++i)
        out[i] = std::clamp(out[i] + tone[i], -1.0f, 1.0f);
    return out;
}

} // namespace quvara::test
