#pragma once

// Where a deck's beat position (milliseconds at 120 BPM) falls in a loop: the loop of N
// frames repeats every max(k × N, N) milliseconds, k being the frames per second at the
// deck's tempo. A clip that does not say how many frames it has plays from its start.
#include <cstdint>

namespace dj::video {

int64_t frameOf(int64_t positionMs, int64_t frameCount, double framesPerSecondAtRate);

} // namespace dj::video
