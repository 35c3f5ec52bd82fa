#include "platform/fx/Resonance.h"

#include <cmath>
#include <new>

namespace quvara::fx {
namespace {

constexpr float kResonanceLo[Resonance::kParamCount] = {20.0f, 0.0f, 20.0f, 0.0f, 0.0f};
constexpr float kResonanceHi[Resonance::kParamCount] = {20000.0f, 20.0f, 20000.0f, 4.0f, 3.0f};
// Q of the plain (non-resonant) stage of the 24 dB form: with the resonant stage at 0.7071 the
// pair stays close to a maximally flat response.
constexpr float kPlainStageDamping = 1.0f / 0.5412f;

float dampingOf(float resonance)
{
    return 1.0f / (0.70710678f * std::exp2(resonance));
}

} // namespace

int Resonance::create(Resonance*& out, int channels, int kind, float sampleRate)
{
    return createComponent(out, channels, sampleRate, kind != 0);
}

int Resonance::destroy(Resonance*& instance)
{
    return destroyComponent(instance);
}

Resonance::Resonance(int channels, float rate, bool highPass)
    : LfoFxProcessor(channels, rate)
    , m_highPass(highPass)
    , m_state(size_t(channels))
{
    m_glideCoef = dsp::glideCoef(rate, 0.01f);
    m_lfo.setRate(m_params[kLfoRate], rate);
    reset();
}

int Resonance::setParam(int index, float value)
{
    if (index < 0 || index >= kParamCount || !dsp::inLimits(value, kResonanceLo[index], kResonanceHi[index]))
        return kFxInvalidArgument;
    m_params[size_t(index)] = value;
    switch (index) {
    case kDepthHz:
        m_logDepth.target = std::log(value);
        break;
    case kLfoRate:
        m_lfo.setRate(value, m_rate);
        break;
    case kCutoff:
        m_logCutoff.target = std::log(value);
        break;
    case kResonance:
        m_damping.target = dampingOf(value);
        break;
    default:
        break;
    }
    return kFxOk;
}

float Resonance::param(int index) const
{
    return index >= 0 && index < kParamCount ? m_params[size_t(index)] : 0.0f;
}

int Resonance::reset()
{
    for (Stages& s : m_state) {
        s.first.clear();
        s.second.clear();
        s.pole.clear();
    }
    m_lfo.phase = 0.0;
    m_clock = {};
    m_logCutoff.jump(std::log(m_params[kCutoff]));
    m_logDepth.jump(std::log(m_params[kDepthHz]));
    m_damping.jump(dampingOf(m_params[kResonance]));
    return kFxOk;
}

float Resonance::sweptG(float lfo) const
{
    // The oscillator's -1..1 covers cut-off .. depth frequency on a log scale.
    const float w = m_lfoType == kNoOscillator ? 0.0f : 0.5f * (1.0f + lfo);
    const double logHz = m_logCutoff.value + w * (m_logDepth.value - m_logCutoff.value);
    return dsp::prewarp(std::exp(logHz), m_rate);
}

// audio thread
int Resonance::process(const float* const* in, float* const* out, int frames)
{
    if (frames <= 0)
        return kFxOk;
    if (m_bypass) {
        passThrough(in, out, frames);
        return kFxOk;
    }
    const int channels = m_channels;
    const int swept = std::min(channels, kMaxSwept);
    const int order = int(m_params[kOrder]);
    const float noise = m_noise ? dsp::kNoiseOffset : 0.0f;
    const float blockCoef = 1.0f - std::pow(1.0f - m_glideCoef, float(dsp::kControlFrames));
    for (int i = 0; i < frames; ++i) {
        if (m_clock.due()) {
            dsp::sweepControlBlock(m_lfo, m_lfoType, m_lfoPhase, swept, m_from, m_to,
                [this](float lfo) { return sweptG(lfo); },
                [&] {
                    m_logCutoff.step(blockCoef);
                    m_logDepth.step(blockCoef);
                    m_dampingFrom = m_damping.value;
                    m_damping.step(blockCoef);
                });
        }
        const float t = m_clock.fraction();
        m_clock.tick();
        const float k = m_dampingFrom + (m_damping.value - m_dampingFrom) * t;
        for (int c = 0; c < channels; ++c) {
            const int s = std::min(c, swept - 1);
            const float g = m_from[s] + (m_to[s] - m_from[s]) * t;
            Stages& st = m_state[size_t(c)];
            float x = in[c][i];
            if (!std::isfinite(x))
                x = 0.0f;
            x += noise;
            float y;
            switch (order) {
            case 0: {
                const float lp = st.pole.low(x, g);
                y = m_highPass ? x - lp : lp;
                break;
            }
            case 1: {
                const auto r = st.first.run(x, g, k);
                y = m_highPass ? r.high : r.low;
                break;
            }
            case 2: {
                const float lp = st.pole.low(x, g);
                const auto r = st.first.run(m_highPass ? x - lp : lp, g, k);
                y = m_highPass ? r.high : r.low;
                break;
            }
            default: {
                const auto plain = st.second.run(x, g, kPlainStageDamping);
                const auto r = st.first.run(m_highPass ? plain.high : plain.low, g, k);
                y = m_highPass ? r.high : r.low;
                break;
            }
            }
            out[c][i] = y;
        }
    }
    return kFxOk;
}

} // namespace quvara::fx
