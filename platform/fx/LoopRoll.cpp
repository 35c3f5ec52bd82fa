#include "platform/fx/LoopRoll.h"

#include <cmath>
#include <new>
#include <numbers>

namespace quvara::fx {
namespace {

constexpr int kSlowestSizedBpm = 20;

} // namespace

int LoopRoll::create(LoopRoll*& out, int channels, float sampleRate)
{
    return createComponent(out, channels, sampleRate);
}

int LoopRoll::destroy(LoopRoll*& instance)
{
    return destroyComponent(instance);
}

LoopRoll::LoopRoll(int channels, float rate)
    : FxProcessor(channels, rate)
    , m_buffers(size_t(channels))
{
    m_bypass = true; // no loop until one is started
    m_glideCoef = dsp::glideCoef(rate, 0.01f);
    m_mix.jump(m_params[kDryWet]);
}

int LoopRoll::initialise(int bpm, int maxBeats, int maxCrossfadeMs)
{
    if (bpm <= 0 || bpm > 1000 || maxBeats < 1 || maxBeats > 8 || maxCrossfadeMs < 0 || maxCrossfadeMs > 1000)
        return kFxInvalidArgument;
    const double beatFrames = 60.0 / std::max(bpm, kSlowestSizedBpm) * m_rate;
    const size_t needed = size_t(std::ceil(maxBeats * beatFrames + maxCrossfadeMs * 0.001 * m_rate)) + 1;
    if (needed > m_capacity) {
        std::vector<dsp::SampleBuffer> fresh(static_cast<size_t>(m_channels));
        for (auto& b : fresh) {
            b = dsp::zeroedSamples(needed);
            if (!b)
                return kFxInvalidArgument;
        }
        m_buffers.swap(fresh);
        m_capacity = needed;
    }
    m_bpm = bpm;
    m_bypass = true;
    m_looping = false;
    m_captured = 0;
    return kFxOk;
}

size_t LoopRoll::bytes() const
{
    return sizeof(*this) + m_capacity * sizeof(float) * size_t(m_channels);
}

int LoopRoll::setParam(int index, float value)
{
    static constexpr float kLo[kParamCount] = {1.0f, 0.0f, 0.0f};
    static constexpr float kHi[kParamCount] = {8.0f, 1000.0f, 1.0f};
    if (index < 0 || index >= kParamCount || !dsp::inLimits(value, kLo[index], kHi[index]))
        return kFxInvalidArgument;
    m_params[index] = value;
    if (index == kDryWet)
        m_mix.target = value;
    return kFxOk;
}

float LoopRoll::param(int index) const
{
    return index >= 0 && index < kParamCount ? m_params[index] : 0.0f;
}

int LoopRoll::setFadeCurve(int curve)
{
    if (curve < kLinear || curve > kCosine)
        return kFxInvalidArgument;
    m_curve = curve;
    return kFxOk;
}

int LoopRoll::loopFrames() const
{
    const double beatFrames = 60.0 / double(m_bpm) * m_rate;
    const double frames = std::floor(m_params[kLengthBeats]) * beatFrames;
    return int(std::clamp(frames, 1.0, double(m_capacity > 1 ? m_capacity - 1 : 1)));
}

int LoopRoll::crossfadeFrames(int loop) const
{
    const int fade = int(m_params[kCrossfadeMs] * 0.001f * m_rate);
    return std::clamp(fade, 0, std::min(loop, int(m_capacity) - 1 - loop));
}

int LoopRoll::setBypass(bool on, int startOffsetFrames)
{
    m_bypass = on;
    m_looping = false;
    m_captured = 0;
    m_play = 0;
    m_countdown = std::max(0, startOffsetFrames);
    return kFxOk;
}

int LoopRoll::reset()
{
    return setBypass(false, 0);
}

float LoopRoll::fadeIn(float t) const
{
    switch (m_curve) {
    case kLinear:
        return t;
    case kSquareRoot:
        return std::sqrt(t);
    default:
        return 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * t);
    }
}

// audio thread
int LoopRoll::process(const float* const* in, float* const* out, int frames)
{
    if (!in || !out || frames <= 0)
        return kFxOk;
    const int channels = m_channels;
    if (m_bypass || m_capacity == 0) {
        for (int c = 0; c < channels; ++c) {
            if (in[c] != out[c])
                std::copy(in[c], in[c] + frames, out[c]);
        }
        return kFxOk;
    }
    for (int i = 0; i < frames; ++i) {
        const float mix = m_mix.step(m_glideCoef);
        if (m_countdown > 0) {
            --m_countdown;
            for (int c = 0; c < channels; ++c)
                out[c][i] = in[c][i];
            continue;
        }
        if (m_captured == 0) {
            m_loop = loopFrames();
            m_fade = crossfadeFrames(m_loop);
        }
        const size_t needed = size_t(m_loop + m_fade);
        const bool capturing = m_captured < needed;
        if (!m_looping) {
            for (int c = 0; c < channels; ++c) {
                const float x = std::isfinite(in[c][i]) ? in[c][i] : 0.0f;
                m_buffers[size_t(c)][m_captured] = x;
                out[c][i] = in[c][i];
            }
            if (++m_captured >= size_t(m_loop)) {
                m_looping = true;
                m_play = 0;
            }
            continue;
        }
        const int p = m_play;
        float gIn = 1.0f, gOut = 0.0f;
        if (p < m_fade) {
            const float t = float(p) / float(m_fade);
            gIn = fadeIn(t);
            gOut = fadeIn(1.0f - t);
        }
        for (int c = 0; c < channels; ++c) {
            float* buffer = m_buffers[size_t(c)].get();
            const float x = std::isfinite(in[c][i]) ? in[c][i] : 0.0f;
            if (capturing)
                buffer[m_captured] = x;
            float s = buffer[p];
            if (gOut > 0.0f)
                s = gIn * s + gOut * buffer[size_t(m_loop + p)];
            out[c][i] = (1.0f - mix) * x + mix * s;
        }
        if (capturing)
            ++m_captured;
        if (++m_play >= m_loop)
            m_play = 0;
    }
    return kFxOk;
}

} // namespace quvara::fx
