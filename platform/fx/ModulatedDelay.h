#pragma once

#include "platform/fx/FxDsp.h"
#include "platform/fx/FxProcessor.h"

#include <array>
#include <vector>

namespace quvara::fx {

// Feedback delay line swept by an oscillator: the engine under the delay and the
// chorus/flanger. Per channel: v = x + feedback * lowpass(fade(own, other delayed)),
// y = blend * v + feedForward * delayed, out = x + wetness * (y - x). The cross feedback fades
// between a channel's own and the other channel's delayed signal, so the loop gain never
// exceeds the feedback value. A jump of the delay time crossfades between the old and the
// new read position; every other parameter glides.
class ModulatedDelay : public LfoFxProcessor
{
public:
    // What a parameter index means; each component orders them its own way.
    enum Role { kDepth, kLfoRate, kTime, kFeedback, kBlend, kFeedForward, kLowPass, kCross, kWetness, kRoleCount };
    struct Layout
    {
        std::array<Role, kRoleCount> roleOfIndex;
        std::array<float, kRoleCount> minimum; // by index
        std::array<float, kRoleCount> maximum; // by index
        // Depth relative to the delay time (delay) or peak-to-peak seconds added to it (chorus).
        bool relativeDepth;
    };

    int process(const float* const* in, float* const* out, int frames) override;
    int paramCount() const override { return kRoleCount; }
    int setParam(int index, float value) override;
    float param(int index) const override;
    int reset() override;

    // Frames the delay line holds.
    uint32_t lineFrames() const { return m_lines.empty() ? 0 : m_lines.front().size(); }
    size_t bytes() const;

protected:
    ModulatedDelay(int channels, float rate, const Layout& layout, double lineSeconds);
    bool ready() const override { return m_valid; }
    float role(Role r) const { return m_values[r]; }

private:
    void applyRole(Role r, float value, bool immediate);
    float delayFrames(float baseFrames, float lfo, float depth) const;

    const Layout& m_layout;
    std::array<float, kRoleCount> m_params {}; // by index, exactly as set
    std::array<float, kRoleCount> m_values {}; // by role
    std::vector<dsp::DelayLine> m_lines;
    std::vector<float> m_lowPass;
    std::vector<float> m_delayed;
    static constexpr int kGlides = 7;
    static constexpr int kMaxModulated = 8;
    dsp::Lfo m_lfo;
    dsp::ControlClock m_clock;
    float m_lfoFrom[kMaxModulated] = {};
    float m_lfoTo[kMaxModulated] = {};
    float m_ramp[kGlides] = {};
    float m_rampStep[kGlides] = {};
    dsp::Glide m_feedback, m_blend, m_feedForward, m_lowPassAmount, m_cross, m_wetness, m_depth;
    float m_glideCoef = 0.01f;
    // Delay-time crossfade: read positions (frames) faded from `from` to `to`.
    float m_timeFrom = 0.0f;
    float m_timeTo = 0.0f;
    float m_timeTarget = 0.0f;
    int m_fadePosition = 0;
    int m_fadeLength = 1;
    bool m_valid = false;
};

} // namespace quvara::fx
