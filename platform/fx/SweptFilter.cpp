/*
 * Maps parameter indexes to roles through the layout table, so a filter built on this base
 * supplies only its table and its arithmetic. An accepted value is stored, then goes straight to
 * the oscillator's rate or becomes a glide's target, which the block loop approaches in steps.
 * resetSweep replays the stored values and makes the glides jump instead.
 */
#include "platform/fx/SweptFilter.h"

namespace quvara::fx {

SweptFilter::SweptFilter(int channels, float rate, const Layout& layout)
    : LfoFxProcessor(channels, rate)
    , m_layout(layout)
{
    m_loop.resize(channels);
    m_glideCoef = dsp::glideCoef(rate, 0.01f);
    // These calls set only glide targets, so a derived constructor has to end in resetSweep for
    // the sound to start on the initial values.
    for (int p = 0; p < layout.count; ++p)
        setParam(p, layout.initial[size_t(p)]);
}

int SweptFilter::setParam(int index, float value)
{
    if (index < 0 || index >= m_layout.count || !dsp::inLimits(value, 0.0f, m_layout.maximum[size_t(index)]))
        return kFxInvalidArgument;
    m_params[size_t(index)] = value;
    apply(index, value, false);
    return kFxOk;
}

float SweptFilter::param(int index) const
{
    return index >= 0 && index < m_layout.count ? m_params[size_t(index)] : 0.0f;
}

// Reads the stored value, not the gliding one; a role the layout lacks gives 0, just like one set
// to 0.
float SweptFilter::role(Role r) const
{
    for (int p = 0; p < m_layout.count; ++p) {
        if (m_layout.roles[size_t(p)] == r)
            return m_params[size_t(p)];
    }
    return 0.0f;
}

dsp::Glide* SweptFilter::glideOf(Role r)
{
    switch (r) {
    case kDepth:
        return &m_depth;
    case kCentre:
        return &m_centre;
    case kFeedback:
        return &m_loop.feedback;
    case kFeedForward:
        return &m_loop.feedForward;
    case kBlend:
        return &m_loop.blend;
    case kLowPass:
        return &m_loop.lowPass;
    case kCross:
        return &m_loop.cross;
    case kWetness:
        return &m_loop.wetness;
    default:
        return nullptr;
    }
}

void SweptFilter::apply(int index, float value, bool immediate)
{
    const Role r = m_layout.roles[size_t(index)];
    if (r == kLfoRate) {
        m_lfo.setRate(value, m_rate);
        return;
    }
    if (dsp::Glide* g = glideOf(r)) {
        if (immediate)
            g->jump(value);
        else
            g->target = value;
    }
}

void SweptFilter::resetSweep()
{
    m_loop.clear();
    m_lfo.phase = 0.0;
    m_clock = {};
    for (int p = 0; p < m_layout.count; ++p)
        apply(p, m_params[size_t(p)], true);
}

} // namespace quvara::fx
