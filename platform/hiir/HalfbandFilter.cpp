#include "platform/hiir/HalfbandFilter.h"

namespace quvara::dsp {

void HalfbandFilter::clear()
{
    m_x1 = 0.0f;
    m_y1 = 0.0f;
}

float HalfbandFilter::allpass(float x)
{
    const float y = m_coef * (x - m_y1) + m_x1;
    m_x1 = x;
    m_y1 = y;
    return y;
}

// audio thread
void HalfbandFilter::upsample(const float* in, float* out, int frames)
{
    for (int i = 0; i < frames; ++i) {
        out[2 * i] = allpass(in[i]);
        out[2 * i + 1] = in[i];
    }
}

// audio thread
void HalfbandFilter::downsample(const float* in, float* out, int frames)
{
    for (int i = 0; i < frames; ++i) {
        out[i] = 0.5f * (in[2 * i] + allpass(in[2 * i + 1]));
    }
}

} // namespace quvara::dsp
