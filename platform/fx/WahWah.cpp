/*
 * Supplies the base's block loop with two functions: one turns the oscillator into a filter
 * coefficient, the other runs one sample of a band pass. The coefficient is computed at control
 * blocks and interpolated between them, so the logarithm and exponential stay out of the
 * per-sample work.
 */
#include "platform/fx/WahWah.h"

#include <cmath>

namespace quvara::fx {
namespace {

constexpr float kWahDamping = 0.25f; // 1 / Q

// The columns run in the order of WahWah::Param, because setParam uses the index directly: index 2
// is the LFO rate, at most 20, initially 1.
const SweptFilter::Layout kWahLayout = {
    WahWah::kParamCount,
    {SweptFilter::kCentre, SweptFilter::kDepth, SweptFilter::kLfoRate, SweptFilter::kFeedback,
        SweptFilter::kFeedForward, SweptFilter::kBlend, SweptFilter::kLowPass, SweptFilter::kCross,
        SweptFilter::kWetness},
    {1.0f, 1.0f, 20.0f, 0.9999f, 1.0f, 1.0f, 0.9999f, 1.0f, 1.0f},
    {0.13f, 0.5f, 1.0f, 0.0f, 0.8f, 0.2f, 0.0f, 0.5f, 1.0f},
};

} // namespace

int WahWah::create(WahWah*& out, int channels, float sampleRate)
{
    return createComponent(out, channels, sampleRate);
}

int WahWah::destroy(WahWah*& instance)
{
    return destroyComponent(instance);
}

WahWah::WahWah(int channels, float rate)
    : SweptFilter(channels, rate, kWahLayout)
    , m_state(size_t(channels))
{
    // Lands the glides on the initial values, for which the base constructor has set only the
    // targets.
    reset();
}

int WahWah::reset()
{
    for (dsp::Svf& s : m_state)
        s.clear();
    resetSweep();
    return kFxOk;
}

float WahWah::centreG(float lfo) const
{
    const double span = std::log(kHighHz / kLowHz);
    // With mid 0.13 and depth 0.5, an lfo of 1 gives 0.38, about 720 Hz; an lfo of -1 gives -0.12,
    // which the clamp holds at 300 Hz.
    const double position = std::clamp(double(m_centre.value) + 0.5 * m_depth.value * lfo, 0.0, 1.0);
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
    run(in, out, frames, [this](float lfo) { return centreG(lfo); },
        [this](int c, float u, float g) {
            // The band output of the state-variable filter (dsp::Svf::run), written as
            // a2 * u plus what the state alone gives, so the loop waits on u for one product
            // and one sum; the state moves exactly as in dsp::Svf.
            dsp::Svf& f = m_state[size_t(c)];
            const float a1 = 1.0f / (1.0f + g * (g + kWahDamping));
            const float a2 = g * a1;
            const float a3 = g * a2;
            const float fromState = a1 * f.ic1 - a2 * f.ic2;
            const float v3 = u - f.ic2;
            const float v1 = a1 * f.ic1 + a2 * v3;
            const float v2 = f.ic2 + a2 * f.ic1 + a3 * v3;
            f.ic1 = dsp::flushTiny(2.0f * v1 - f.ic1);
            f.ic2 = dsp::flushTiny(2.0f * v2 - f.ic2);
            // The band output peaks at 1 / kWahDamping = 4 at the centre, so this factor brings it
            // back to unity.
            return kWahDamping * (a2 * u + fromState);
        });
    return kFxOk;
}

} // namespace quvara::fx
