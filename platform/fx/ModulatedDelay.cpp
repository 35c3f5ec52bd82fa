#include "platform/fx/ModulatedDelay.h"

#include <cmath>

namespace quvara::fx {
namespace {

constexpr float kGlideSeconds = 0.01f;
constexpr float kTimeFadeSeconds = 0.03f;

} // namespace

ModulatedDelay::ModulatedDelay(int channels, float rate, const Layout& layout, double lineSeconds)
    : LfoFxProcessor(channels, rate)
    , m_layout(layout)
    , m_lines(size_t(channels))
    , m_lowPass(size_t(channels), 0.0f)
    , m_delayed(size_t(channels), 0.0f)
{
    m_valid = true;
    for (dsp::DelayLine& line : m_lines)
        m_valid = line.allocate(uint32_t(std::ceil(lineSeconds * rate))) && m_valid;
    m_glideCoef = dsp::glideCoef(rate, kGlideSeconds);
    m_fadeLength = std::max(1, int(rate * kTimeFadeSeconds));
}

size_t ModulatedDelay::bytes() const
{
    size_t total = sizeof(*this);
    for (const dsp::DelayLine& line : m_lines)
        total += line.bytes();
    return total + m_lowPass.capacity() * sizeof(float) * 2 + m_lines.capacity() * sizeof(dsp::DelayLine);
}

int ModulatedDelay::setParam(int index, float value)
{
    if (index < 0 || index >= kRoleCount
        || !dsp::inLimits(value, m_layout.minimum[size_t(index)], m_layout.maximum[size_t(index)]))
        return kFxInvalidArgument;
    m_params[size_t(index)] = value;
    applyRole(m_layout.roleOfIndex[size_t(index)], value, false);
    return kFxOk;
}

float ModulatedDelay::param(int index) const
{
    return index >= 0 && index < kRoleCount ? m_params[size_t(index)] : 0.0f;
}

void ModulatedDelay::applyRole(Role r, float value, bool immediate)
{
    m_values[r] = value;
    auto set = [&](dsp::Glide& g) {
        if (immediate)
            g.jump(value);
        else
            g.target = value;
    };
    switch (r) {
    case kDepth:
        set(m_depth);
        break;
    case kLfoRate:
        m_lfo.setRate(value, m_rate);
        break;
    case kTime:
        m_timeTarget = value * m_rate;
        if (immediate) {
            m_timeFrom = m_timeTo = m_timeTarget;
            m_fadePosition = 0;
        }
        break;
    case kFeedback:
        set(m_feedback);
        break;
    case kBlend:
        set(m_blend);
        break;
    case kFeedForward:
        set(m_feedForward);
        break;
    case kLowPass:
        set(m_lowPassAmount);
        break;
    case kCross:
        set(m_cross);
        break;
    case kWetness:
        set(m_wetness);
        break;
    default:
        break;
    }
}

int ModulatedDelay::reset()
{
    for (dsp::DelayLine& line : m_lines)
        line.clear();
    std::fill(m_lowPass.begin(), m_lowPass.end(), 0.0f);
    m_lfo.phase = 0.0;
    m_clock = {};
    for (int i = 0; i < kRoleCount; ++i)
        applyRole(m_layout.roleOfIndex[size_t(i)], m_params[size_t(i)], true);
    return kFxOk;
}

float ModulatedDelay::delayFrames(float baseFrames, float lfo, float depth) const
{
    if (m_layout.relativeDepth)
        return baseFrames * (1.0f + depth * lfo);
    return baseFrames + depth * m_rate * 0.5f * (1.0f + lfo);
}

// audio thread
int ModulatedDelay::process(const float* const* in, float* const* out, int frames)
{
    if (frames <= 0)
        return kFxOk;
    if (m_bypass || !m_valid) {
        passThrough(in, out, frames);
        return kFxOk;
    }
    const int channels = m_channels;
    const int modulated = std::min(channels, kMaxModulated);
    const float noise = m_noise ? dsp::kNoiseOffset : 0.0f;
    const float blockCoef = 1.0f - std::pow(1.0f - m_glideCoef, float(dsp::kControlFrames));
    dsp::Glide* glides[kGlides] = {&m_feedback, &m_blend, &m_feedForward, &m_lowPassAmount, &m_cross, &m_wetness, &m_depth};
    for (int i = 0; i < frames; ++i) {
        if (m_clock.due()) {
            // Oscillator and parameters are computed at the control grid and move in straight
            // lines in between.
            dsp::sweepControlBlock(m_lfo, m_lfoType, m_lfoPhase, modulated, m_lfoFrom, m_lfoTo,
                [](float lfo) { return lfo; },
                [&] {
                    for (int g = 0; g < kGlides; ++g) {
                        m_ramp[g] = glides[g]->value;
                        m_rampStep[g] = (glides[g]->step(blockCoef) - m_ramp[g]) / float(dsp::kControlFrames);
                    }
                });
            if (m_fadePosition == 0 && m_timeTarget != m_timeTo) {
                m_timeFrom = m_timeTo;
                m_timeTo = m_timeTarget;
                m_fadePosition = 1;
            }
        }
        for (int g = 0; g < kGlides; ++g)
            m_ramp[g] += m_rampStep[g];
        const float feedback = m_ramp[0], blend = m_ramp[1], feedForward = m_ramp[2], lowPass = m_ramp[3];
        const float cross = m_ramp[4], wet = m_ramp[5], depth = m_ramp[6];
        const float t = m_clock.fraction();
        m_clock.tick();
        float fade = 1.0f;
        if (m_fadePosition > 0) {
            fade = float(m_fadePosition) / float(m_fadeLength);
            if (++m_fadePosition > m_fadeLength)
                m_fadePosition = 0;
        }
        for (int c = 0; c < channels; ++c) {
            const float lfo = c < modulated ? m_lfoFrom[c] + t * (m_lfoTo[c] - m_lfoFrom[c]) : 0.0f;
            const dsp::DelayLine& line = m_lines[size_t(c)];
            float d = line.read(delayFrames(m_timeTo, lfo, depth));
            if (fade < 1.0f)
                d = fade * d + (1.0f - fade) * line.read(delayFrames(m_timeFrom, lfo, depth));
            m_delayed[size_t(c)] = d;
        }
        for (int c = 0; c < channels; ++c) {
            const float own = m_delayed[size_t(c)];
            const float other = m_delayed[size_t(c + 1 < channels ? c ^ 1 : c)];
            const float back = own + cross * (other - own);
            float& lp = m_lowPass[size_t(c)];
            lp = dsp::flushTiny(back + lowPass * (lp - back));
            float x = in[c][i];
            if (!std::isfinite(x))
                x = 0.0f;
            // The line is bounded, so even a one-frame loop at full feedback stays a sound.
            const float v = std::clamp(x + feedback * lp + noise, -dsp::kStateCeiling, dsp::kStateCeiling);
            m_lines[size_t(c)].write(v);
            const float y = blend * v + feedForward * own;
            out[c][i] = x + wet * (y - x);
        }
    }
    return kFxOk;
}

} // namespace quvara::fx
