#include "platform/fx/BitCrusher.h"

#include "platform/fx/FxDsp.h"

#include <new>

namespace quvara::fx {

int BitCrusher::create(BitCrusher*& out, int channels, float sampleRate)
{
    return createComponent(out, channels, sampleRate);
}

int BitCrusher::destroy(BitCrusher*& instance)
{
    return destroyComponent(instance);
}

BitCrusher::BitCrusher(int channels, float rate)
    : FxProcessor(channels, rate)
    , m_held(size_t(channels), 0.0f)
{
}

int BitCrusher::setParam(int index, float value)
{
    static constexpr float kLo[kParamCount] = {1.0f, 1.0f, -100.0f, 0.0f};
    static constexpr float kHi[kParamCount] = {32.0f, 128.0f, 0.0f, 1.0f};
    if (index < 0 || index >= kParamCount || !dsp::inLimits(value, kLo[index], kHi[index]))
        return kFxInvalidArgument;
    m_params[index] = value;
    switch (index) {
    case kBits:
        m_step = std::ldexp(1.0f, 1 - int(value));
        break;
    case kFactor:
        m_hold = int(value);
        m_holdPosition = std::min(m_holdPosition, m_hold - 1);
        break;
    case kThresholdDb:
        m_threshold = std::pow(10.0f, value / 20.0f);
        break;
    default:
        break;
    }
    return kFxOk;
}

float BitCrusher::param(int index) const
{
    return index >= 0 && index < kParamCount ? m_params[index] : 0.0f;
}

int BitCrusher::reset()
{
    m_holdPosition = 0;
    std::fill(m_held.begin(), m_held.end(), 0.0f);
    return kFxOk;
}

// audio thread
int BitCrusher::process(const float* const* in, float* const* out, int frames)
{
    if (frames <= 0)
        return kFxOk;
    if (m_bypass) {
        passThrough(in, out, frames);
        return kFxOk;
    }
    const float step = m_step;
    const float inverse = 1.0f / step;
    const float t = m_threshold;
    const bool wrap = m_params[kWrap] > 0.5f;
    int position = m_holdPosition;
    for (int c = 0; c < m_channels; ++c) {
        position = m_holdPosition;
        float held = m_held[size_t(c)];
        const float* x = in[c];
        float* y = out[c];
        for (int i = 0; i < frames; ++i) {
            if (position == 0) {
                float s = x[i];
                if (!std::isfinite(s))
                    s = 0.0f;
                s = std::clamp(s, -1.0f, 1.0f);
                held = std::nearbyint(s * inverse) * step;
            }
            if (++position >= m_hold)
                position = 0;
            float v = held;
            if (v > t || v < -t) {
                if (wrap) {
                    // Overflow: values past the threshold come back in from the other side.
                    const float span = 2.0f * t;
                    v = span > 0.0f ? v + t - span * std::floor((v + t) / span) - t : 0.0f;
                } else {
                    v = std::clamp(v, -t, t);
                }
            }
            y[i] = v;
        }
        m_held[size_t(c)] = held;
    }
    m_holdPosition = position;
    return kFxOk;
}

} // namespace quvara::fx
