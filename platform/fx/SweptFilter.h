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
    // What the last block's end was computed from.
    struct SweepKey
    {
        double phase = -1.0;
        int type = -1;
        int phaseIndex = -1;
        float depth = 0.0f;
        float centre = 0.0f;
        bool operator==(const SweepKey&) const = default;
    };
    SweepKey m_lastSweep;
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
    if (channels > kMaxSweptChannels) {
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
        return;
    }

    // The loop's state in locals while the block runs: the output's stores cannot make the
    // compiler reload it. Settled glides (the usual case) are not stepped: a step would leave
    // them where they are.
    float last[kMaxSweptChannels];
    float lowPassState[kMaxSweptChannels];
    for (int c = 0; c < channels; ++c) {
        last[c] = m_loop.last[size_t(c)];
        lowPassState[c] = m_loop.state[size_t(c)];
    }
    dsp::Glide* const glides[] = {&m_loop.feedback, &m_loop.feedForward, &m_loop.blend, &m_loop.lowPass,
        &m_loop.cross, &m_loop.wetness};
    bool settled = true;
    for (const dsp::Glide* g : glides)
        settled = settled && g->value == g->target;
    float feedback = m_loop.feedback.value, feedForward = m_loop.feedForward.value, blend = m_loop.blend.value;
    float lowPass = m_loop.lowPass.value, cross = m_loop.cross.value, wetness = m_loop.wetness.value;
    for (int i = 0; i < frames; ++i) {
        if (m_clock.due()) {
            // A block starts where the last one ended: when nothing the sweep reads has
            // changed since, its start is the last block's end, already computed.
            const SweepKey key {m_lfo.phase, m_lfoType, m_lfoPhase, m_depth.value, m_centre.value};
            if (key == m_lastSweep) {
                std::copy_n(m_to, swept, m_from);
                m_depth.step(blockCoef);
                m_centre.step(blockCoef);
                m_lfo.advance(dsp::kControlFrames);
                const double quarter = 0.25 * m_lfoPhase;
                for (int c = 0; c < swept; ++c)
                    m_to[c] = sweep(m_lfo.value(m_lfoType, quarter * c));
            } else {
                dsp::sweepControlBlock(m_lfo, m_lfoType, m_lfoPhase, swept, m_from, m_to, sweep, [&] {
                    m_depth.step(blockCoef);
                    m_centre.step(blockCoef);
                });
            }
            m_lastSweep = {m_lfo.phase, m_lfoType, m_lfoPhase, m_depth.value, m_centre.value};
        }
        const float t = m_clock.fraction();
        m_clock.tick();
        if (!settled) {
            m_loop.stepGlides(m_glideCoef);
            feedback = m_loop.feedback.value;
            feedForward = m_loop.feedForward.value;
            blend = m_loop.blend.value;
            lowPass = m_loop.lowPass.value;
            cross = m_loop.cross.value;
            wetness = m_loop.wetness.value;
        }
        for (int c = 0; c < channels; ++c) {
            float x = in[c][i];
            if (!std::isfinite(x))
                x = 0.0f;
            // The filter input: the last output, faded toward the other channel's, low-passed
            // and fed back (as dsp::FeedbackLoop::input). The same sum is taken apart so that
            // the other channel's output, the newest term for the second channel, comes in
            // last: the two channels' loops then wait on each other for one product and one sum.
            const float own = last[c];
            const float other = last[c + 1 < channels ? c ^ 1 : c];
            const float back = own + cross * (other - own);
            const float lpOld = lowPassState[c];
            lowPassState[c] = dsp::flushTiny(back + lowPass * (lpOld - back));
            const float fed = dsp::FeedbackLoop::kFeedbackScale * feedback;
            const float u = (x + noise + fed * ((1.0f - lowPass) * (1.0f - cross) * own + lowPass * lpOld))
                + fed * (1.0f - lowPass) * cross * other;
            // The output (as dsp::FeedbackLoop::output).
            float w = filter(c, u, m_from[c] + (m_to[c] - m_from[c]) * t);
            w = std::clamp(w, -dsp::kStateCeiling, dsp::kStateCeiling);
            last[c] = dsp::flushTiny(w);
            const float y = blend * x + feedForward * w;
            out[c][i] = x + wetness * (y - x);
        }
    }
    for (int c = 0; c < channels; ++c) {
        m_loop.last[size_t(c)] = last[c];
        m_loop.state[size_t(c)] = lowPassState[c];
    }
}

} // namespace quvara::fx
