#pragma once

#include <cstddef>
#include <vector>

class DownBeat;

namespace quvara::analysis {

// DownBeat's beat spectral differences over `beats` (in the onset frames DownBeat was made
// for): value i is the change across beat i + 1. Each beat's spectrum depends on its own
// stretch of audio alone, so with `parts` above 1 a long list is cut into up to that many
// stretches overlapping by one beat, each worked out on a thread and a DownBeat of its own
// (made with `rate` and `step`, as `whole` was), and the values are those of one call on
// `whole`, which holds the buffered audio. Throws what DownBeat throws.
std::vector<double> beatChanges(DownBeat& whole, float rate, std::size_t step, int parts, const std::vector<double>& beats);

// DownBeat's downbeats over `beats` at `beatsPerBar` (indices into `beats`), its spectral
// differences made as beatChanges makes them: the place in the bar where they are largest on
// average, and every bar on from there. `whole` ends at `beatsPerBar`.
std::vector<int> downbeatsOf(
    DownBeat& whole, float rate, std::size_t step, int parts, const std::vector<double>& beats, int beatsPerBar);

} // namespace quvara::analysis
