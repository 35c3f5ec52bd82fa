#pragma once

#include <cstddef>
#include <vector>

class DownBeat;

namespace quvara::analysis {

// DownBeat's beat spectral differences over `beats` (in the onset frames DownBeat was made
// for, with `rate` and `step`), over the audio `whole` holds, worked out as DownBeat works
// them (to rounding) but on the low bins it reads alone: value i is the change across beat
// i + 1. Each beat's spectrum depends on its own stretch of audio alone, so with `parts`
// above 1 a long list is cut into up to that many stretches overlapping by one beat, each
// worked out on a thread of its own, and the values are those of one stretch. Throws what
// the transform throws.
std::vector<double> beatChanges(DownBeat& whole, float rate, std::size_t step, int parts, const std::vector<double>& beats);

// DownBeat's downbeats over `beats` at `beatsPerBar` (indices into `beats`), its spectral
// differences made as beatChanges makes them: the place in the bar where they are largest on
// average, and every bar on from there. `whole` ends at `beatsPerBar`.
std::vector<int> downbeatsOf(
    DownBeat& whole, float rate, std::size_t step, int parts, const std::vector<double>& beats, int beatsPerBar);

} // namespace quvara::analysis
