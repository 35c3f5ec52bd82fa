#pragma once

#include "platform/fx/FxDsp.h"

#include <vector>

namespace quvara::fx::dsp {

// The loop shared by the swept-filter effects (phaser, wah-wah): the filter's last output,
// faded toward the other channel's by the cross amount and low-passed, is fed back into its
// input one frame later; the output mixes the input (blend) and the filtered signal
// (feed-forward), then the wetness fades between input and that mix. The feedback amount is
// scaled by kFeedbackScale: these loops are short (a frame plus the filter's group delay), so a
// loop gain near one would ring for minutes; at full feedback they still resonate strongly but
// fall silent within seconds.
struct FeedbackLoop
{
    static constexpr float kFeedbackScale = 0.97f;

    Glide feedback, feedForward, blend, lowPass, cross, wetness;
    std::vector<float> last;  // each channel's filter output of the previous frame
    std::vector<float> state; // low-pass state of each channel's feedback

    void resize(int channels)
    {
        last.assign(size_t(channels), 0.0f);
        state.assign(size_t(channels), 0.0f);
    }
    void clear()
    {
        std::fill(last.begin(), last.end(), 0.0f);
        std::fill(state.begin(), state.end(), 0.0f);
    }
    void stepGlides(float coef)
    {
        feedback.step(coef);
        feedForward.step(coef);
        blend.step(coef);
        lowPass.step(coef);
        cross.step(coef);
        wetness.step(coef);
    }
    // The filter input of channel c for input x.
    float input(int c, int channels, float x, float noise)
    {
        const float own = last[size_t(c)];
        const float other = last[size_t(c + 1 < channels ? c ^ 1 : c)];
        const float back = own + cross.value * (other - own);
        float& lp = state[size_t(c)];
        lp = flushTiny(back + lowPass.value * (lp - back));
        return x + kFeedbackScale * feedback.value * lp + noise;
    }
    // The output for input x and filter output w of channel c; keeps w for the next frame.
    // Internal state is bounded so nothing can run away to infinity.
    float output(int c, float x, float w)
    {
        w = std::clamp(w, -kStateCeiling, kStateCeiling);
        last[size_t(c)] = flushTiny(w);
        const float y = blend.value * x + feedForward.value * w;
        return x + wetness.value * (y - x);
    }
};

} // namespace quvara::fx::dsp
