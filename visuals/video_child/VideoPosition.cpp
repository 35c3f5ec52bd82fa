/*
 * Wraps a position into the loop's period, then scales it to a frame.
 */
#include "visuals/video_child/VideoPosition.h"

#include <algorithm>
#include <cmath>

namespace dj::video {

int64_t frameOf(int64_t positionMs, int64_t frameCount, double framesPerSecondAtRate)
{
    if (frameCount <= 0)
        return 0;
    const double rate = std::isfinite(framesPerSecondAtRate) ? std::clamp(framesPerSecondAtRate, 0.0, 1e6) : 0.0;
    const __int128 k = __int128(int64_t(rate));
    const __int128 n = frameCount;
    // 25 fps and 100 frames give a period of 2500: 5100 ms wraps to 100, frame 4; -100 ms wraps to
    // 2400, frame 96.
    const __int128 period = std::max(k * n, n);
    const __int128 wrapped = ((__int128(positionMs) % period) + period) % period;
    return int64_t(wrapped * n / period);
}

} // namespace dj::video
