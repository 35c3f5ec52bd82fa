#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quvara::bass {

// audio thread
inline void s16ToFloat(const int16_t* in, float* out, int samples)
{
    for (int i = 0; i < samples; ++i)
        out[i] = float(in[i]) * (1.0f / 32768.0f);
}

// audio thread
inline void floatToS16(const float* in, int16_t* out, int samples)
{
    for (int i = 0; i < samples; ++i)
        out[i] = int16_t(std::clamp(std::lrint(double(in[i]) * 32768.0), -32768L, 32767L));
}

}  // namespace quvara::bass
