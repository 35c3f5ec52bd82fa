#pragma once

#include <cmath>

namespace quvara::analysis {

// A non-finite sample counts as silence.
inline float finiteOrZero(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

// Mean of the channels of each frame.
inline void monoMix(const float* const* channels, int channelCount, int frames, float* out)
{
    const float scale = 1.0f / float(channelCount);
    for (int i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channelCount; ++c)
            sum += finiteOrZero(channels[c][i]);
        out[i] = sum * scale;
    }
}

} // namespace quvara::analysis
