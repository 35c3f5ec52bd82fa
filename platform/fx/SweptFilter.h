#pragma once

#include "platform/fx/FeedbackLoop.h"
#include "platform/fx/FxProcessor.h"

#include <algorithm>
#include <array>

namespace quvara::fx {

// Base of the filters an oscillator sweeps inside a feedback loop (phaser, wah-wah): the
// parameters by role, their limits and glides, the oscillator and the loop, and the block
// loop that computes the sweep every few frames and interpolates it in between.
class SweptFilter : public LfoFxProcessor
{
public:
    enum Role { kDepth, kLfoRate, kFeedback, kFeedForward, kBlend, kLowPass, kCross, kWetness, kCentre };
    static constexpr int kMaxParams = 9;
    static constexpr int kMaxSweptChannels = 8;

    struct Layout
    {
        int count;
        std::array<Role, kMaxParams> roles;
        std::array<float, kMaxParams> maximum; // every minimum is 0
        std::array<float, kMaxParams> initial;
    };

    int paramCount() const override { return m_layout.count; }
    int setParam(int index, float value) override;
    float param(int index) const override;

protected:
    SweptFilter(int channels, float rate, const Layout& layout);
    // Clears the loop and the oscillator and lands every glide on its value.
    void resetSweep();

    // Runs the block: `sweep(lfo)` turns the oscillator into the filter's coefficient, and
    // `filter(channel, input, coefficient)` gives the filtered sample; both are called inline.
    template <typename Sweep, typename Filter>
    void run(const float* const* in, float* const* out, int frames, Sweep sweep, Filter filter);

    float role(Role r) const;

    dsp::Glide m_depth, m_centre;

private:
    dsp::Glide* glideOf(Role r);
    void apply(int index, float value, bool immediate);

    const Layout& m_layout;
    std::array<float, kMaxParams> m_params {};
    dsp::Lfo m_lfo;
    dsp::ControlClock m_clock;
    float m_from[kMaxSweptChannels] = {};
    float m_to[kMaxSweptChannels] = {};
    dsp::FeedbackLoop m_loop;
    float m_glideCoef = 0.01f;
};

template <typename Sweep, typename Filter>
void SweptFilter::run(const float* const* in, float* const* out, int frames, Sweep sweep, Filter filter)
{
    const int channels = m_channels;
    const int swept = std::min(channels, kMaxSweptChannels);
    const float noise = m_noise ? dsp::kNoiseOffset : 0.0f;
    const float blockCoef = 1.0f - std::pow(1.0f - m_glideCoef, float(dsp::kControlFrames));
    for (int i = 0; i < frames; ++i) {
        if (m_clock.due()) {
            dsp::sweepControlBlock(m_lfo, m_lfoType, m_lfoPhase, swept, m_from, m_to, sweep, [&] {
                m_depth.step(blockCoef);
                m_centre.step(blockCoef);
            });
        }
        const float t = m_clock.fraction();
        m_clock.tick();
        m_loop.stepGlides(m_glideCoef);
        for (int c = 0; c < channels; ++c) {
            const int k = std::min(c, swept - 1);
            float x = in[c][i];
            if (!std::isfinite(x))
                x = 0.0f;
            const float u = m_loop.input(c, channels, x, noise);
            out[c][i] = m_loop.output(c, x, filter(c, u, m_from[k] + (m_to[k] - m_from[k]) * t));
        }
    }
}

} // namespace quvara::fx
