#include "platform/fx/Phaser.h"

#include <cmath>
#include <new>
#include <numbers>

namespace quvara::fx {
namespace {

constexpr float kPhaserLimits[Phaser::kParamCount] = {1.0f, 20.0f, 0.9999f, 1.0f, 1.0f, 0.9999f, 1.0f, 1.0f};
constexpr float kPhaserInitial[Phaser::kParamCount] = {0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 0.2f, 0.5f, 1.0f};
constexpr double kPhaserSweepOctaves = 3.0;

} // namespace

int Phaser::create(Phaser*& out, int channels, float sampleRate)
{
    out = nullptr;
    if (channels <= 0 || !(sampleRate >= 8000.0f && sampleRate <= 192000.0f))
        return kFxInvalidArgument;
    out = new (std::nothrow) Phaser(channels, sampleRate);
    return out ? kFxOk : kFxInvalidArgument;
}

int Phaser::destroy(Phaser*& instance)
{
    if (!instance)
        return kFxInvalidArgument;
    delete instance;
    instance = nullptr;
    return kFxOk;
}

Phaser::Phaser(int channels, float rate)
    : LfoFxProcessor(channels, rate)
    , m_state(size_t(channels))
{
    m_loop.resize(channels);
    m_glideCoef = dsp::glideCoef(rate, 0.01f);
    for (int p = 0; p < kParamCount; ++p)
        setParam(p, kPhaserInitial[p]);
    reset();
}

int Phaser::setParam(int index, float value)
{
    if (index < 0 || index >= kParamCount || !dsp::inLimits(value, 0.0f, kPhaserLimits[index]))
        return kFxInvalidArgument;
    m_params[size_t(index)] = value;
    apply(index, value, false);
    return kFxOk;
}

void Phaser::apply(int index, float value, bool immediate)
{
    dsp::Glide* glide = nullptr;
    switch (index) {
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

float Phaser::param(int index) const
{
    return index >= 0 && index < kParamCount ? m_params[size_t(index)] : 0.0f;
}

int Phaser::setStageCount(int stages)
{
    if (stages < 0 || stages > kMaxStages)
        return kFxInvalidArgument;
    m_stages = stages;
    return kFxOk;
}

int Phaser::reset()
{
    for (auto& s : m_state)
        s.fill(0.0f);
    m_loop.clear();
    m_lfo.phase = 0.0;
    for (int p = 0; p < kParamCount; ++p)
        apply(p, m_params[size_t(p)], true);
    return kFxOk;
}

float Phaser::coefficient(float lfo) const
{
    double hz = kCentreHz * std::exp2(kPhaserSweepOctaves * m_depth.value * lfo);
    hz = std::min(hz, 0.45 * m_rate);
    const double t = std::tan(std::numbers::pi * hz / m_rate);
    return float((t - 1.0) / (t + 1.0));
}

// audio thread
int Phaser::process(const float* const* in, float* const* out, int frames)
{
    if (frames <= 0)
        return kFxOk;
    if (m_bypass) {
        passThrough(in, out, frames);
        return kFxOk;
    }
    const int channels = m_channels;
    const int swept = std::min(channels, kMaxSweptChannels);
    const int stages = m_stages;
    const double quarter = 0.25 * m_lfoPhase;
    const float noise = m_noise ? dsp::kNoiseOffset : 0.0f;
    float from[kMaxSweptChannels], to[kMaxSweptChannels];
    for (int start = 0; start < frames; start += dsp::kControlFrames) {
        const int n = std::min(dsp::kControlFrames, frames - start);
        m_depth.step(1.0f - std::pow(1.0f - m_glideCoef, float(n)));
        for (int c = 0; c < swept; ++c)
            from[c] = coefficient(m_lfo.value(m_lfoType, quarter * c));
        m_lfo.advance(n);
        for (int c = 0; c < swept; ++c)
            to[c] = coefficient(m_lfo.value(m_lfoType, quarter * c));
        for (int i = 0; i < n; ++i) {
            m_loop.stepGlides(m_glideCoef);
            const float t = float(i + 1) / float(n);
            for (int c = 0; c < channels; ++c) {
                const int k = std::min(c, swept - 1);
                const float a = from[k] + (to[k] - from[k]) * t;
                // Each section is a rotation of (input, state): lossless however fast the
                // sweep moves it, so feedback below one can never build up.
                const float r = std::sqrt(std::max(0.0f, 1.0f - a * a));
                float x = in[c][start + i];
                if (!std::isfinite(x))
                    x = 0.0f;
                float u = m_loop.input(c, channels, x, noise);
                auto& z = m_state[size_t(c)];
                for (int s = 0; s < stages; ++s) {
                    const float y = a * u + r * z[size_t(s)];
                    z[size_t(s)] = dsp::flushTiny(r * u - a * z[size_t(s)]);
                    u = y;
                }
                out[c][start + i] = m_loop.output(c, x, u);
            }
        }
    }
    return kFxOk;
}

} // namespace quvara::fx
