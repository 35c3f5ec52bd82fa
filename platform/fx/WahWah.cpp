#include "platform/fx/WahWah.h"

#include <cmath>
#include <new>

namespace quvara::fx {
namespace {

constexpr float kWahLimits[WahWah::kParamCount] = {1.0f, 1.0f, 20.0f, 0.9999f, 1.0f, 1.0f, 0.9999f, 1.0f, 1.0f};
constexpr float kWahInitial[WahWah::kParamCount] = {0.13f, 0.5f, 1.0f, 0.0f, 0.8f, 0.2f, 0.0f, 0.5f, 1.0f};
constexpr float kWahDamping = 0.25f; // 1 / Q

} // namespace

int WahWah::create(WahWah*& out, int channels, float sampleRate)
{
    out = nullptr;
    if (channels <= 0 || !(sampleRate >= 8000.0f && sampleRate <= 192000.0f))
        return kFxInvalidArgument;
    out = new (std::nothrow) WahWah(channels, sampleRate);
    return out ? kFxOk : kFxInvalidArgument;
}

int WahWah::destroy(WahWah*& instance)
{
    if (!instance)
        return kFxInvalidArgument;
    delete instance;
    instance = nullptr;
    return kFxOk;
}

WahWah::WahWah(int channels, float rate)
    : LfoFxProcessor(channels, rate)
    , m_state(size_t(channels))
{
    m_loop.resize(channels);
    m_glideCoef = dsp::glideCoef(rate, 0.01f);
    for (int p = 0; p < kParamCount; ++p)
        setParam(p, kWahInitial[p]);
    reset();
}

int WahWah::setParam(int index, float value)
{
    if (index < 0 || index >= kParamCount || !dsp::inLimits(value, 0.0f, kWahLimits[index]))
        return kFxInvalidArgument;
    m_params[size_t(index)] = value;
    apply(index, value, false);
    return kFxOk;
}

void WahWah::apply(int index, float value, bool immediate)
{
    dsp::Glide* glide = nullptr;
    switch (index) {
    case kMid:
        glide = &m_mid;
        break;
    case kDepth:
        glide = &m_depth;
        break;
    case kLfoRate:
        m_lfo.setRate(value, m_rate);
        return;
    case kFeedback:
        glide = &m_loop.feedback;
        break;
    case kFeedForward:
        glide = &m_loop.feedForward;
        break;
    case kBlend:
        glide = &m_loop.blend;
        break;
    case kLowPass:
        glide = &m_loop.lowPass;
        break;
    case kCross:
        glide = &m_loop.cross;
        break;
    case kWetness:
        glide = &m_loop.wetness;
        break;
    default:
        return;
    }
    if (immediate)
        glide->jump(value);
    else
        glide->target = value;
}

float WahWah::param(int index) const
{
    return index >= 0 && index < kParamCount ? m_params[size_t(index)] : 0.0f;
}

int WahWah::reset()
{
    for (dsp::Svf& s : m_state)
        s.clear();
    m_loop.clear();
    m_lfo.phase = 0.0;
    for (int p = 0; p < kParamCount; ++p)
        apply(p, m_params[size_t(p)], true);
    return kFxOk;
}

float WahWah::centreG(float lfo) const
{
    const double span = std::log(kHighHz / kLowHz);
    const double position = std::clamp(double(m_mid.value) + 0.5 * m_depth.value * lfo, 0.0, 1.0);
    return dsp::prewarp(kLowHz * std::exp(span * position), m_rate);
}

// audio thread
int WahWah::process(const float* const* in, float* const* out, int frames)
{
    if (frames <= 0)
        return kFxOk;
    if (m_bypass) {
        passThrough(in, out, frames);
        return kFxOk;
    }
    constexpr int kSwept = 8;
    const int channels = m_channels;
    const int swept = std::min(channels, kSwept);
    const double quarter = 0.25 * m_lfoPhase;
    const float noise = m_noise ? dsp::kNoiseOffset : 0.0f;
    const float blockCoef = 1.0f - std::pow(1.0f - m_glideCoef, float(dsp::kControlFrames));
    float from[kSwept], to[kSwept];
    for (int start = 0; start < frames; start += dsp::kControlFrames) {
        const int n = std::min(dsp::kControlFrames, frames - start);
        for (int c = 0; c < swept; ++c)
            from[c] = centreG(m_lfo.value(m_lfoType, quarter * c));
        m_mid.step(blockCoef);
        m_depth.step(blockCoef);
        m_lfo.advance(n);
        for (int c = 0; c < swept; ++c)
            to[c] = centreG(m_lfo.value(m_lfoType, quarter * c));
        for (int i = 0; i < n; ++i) {
            m_loop.stepGlides(m_glideCoef);
            const float t = float(i + 1) / float(n);
            for (int c = 0; c < channels; ++c) {
                const int s = std::min(c, swept - 1);
                const float g = from[s] + (to[s] - from[s]) * t;
                float x = in[c][start + i];
                if (!std::isfinite(x))
                    x = 0.0f;
                const float u = m_loop.input(c, channels, x, noise);
                const float w = kWahDamping * m_state[size_t(c)].run(u, g, kWahDamping).band;
                out[c][start + i] = m_loop.output(c, x, w);
            }
        }
    }
    return kFxOk;
}

} // namespace quvara::fx
