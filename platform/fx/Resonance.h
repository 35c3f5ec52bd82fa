#pragma once

#include "platform/fx/FxDsp.h"
#include "platform/fx/FxProcessor.h"

#include <array>
#include <vector>

namespace quvara::fx {

// Resonant low pass or high pass of 6, 12, 18 or 24 dB per octave (order 0-3), built from
// state-variable and one-pole stages; the oscillator sweeps the cut-off logarithmically
// between the cut-off and the depth frequency.
// Resonance 0-4 maps to the resonant stage's Q = 0.7071 x 2^resonance (a peak of up to about
// 21 dB at the cut-off, never self-oscillation); the cut-off is kept below 0.45 x the rate.
// Parameters: 0 LFO depth Hz 20-20000, 1 LFO Hz 0-20, 2 cut-off Hz 20-20000, 3 resonance 0-4,
// 4 order 0-3 (whole-number part).
class Resonance : public LfoFxProcessor
{
public:
    enum Param { kDepthHz, kLfoRate, kCutoff, kResonance, kOrder, kParamCount };

    // kind 0 low pass, anything else high pass.
    static int create(Resonance*& out, int channels, int kind, float sampleRate);
    static int destroy(Resonance*& instance);

    int process(const float* const* in, float* const* out, int frames) override;
    int paramCount() const override { return kParamCount; }
    int setParam(int index, float value) override;
    float param(int index) const override;
    int reset() override;
    bool highPass() const { return m_highPass; }

private:
    template <typename C, typename... A>
    friend int createComponent(C*&, int, float, A...);
    Resonance(int channels, float rate, bool highPass);
    float sweptG(float lfo) const;

    bool m_highPass;
    std::array<float, kParamCount> m_params {5000.0f, 0.2f, 1000.0f, 0.0f, 3.0f};
    static constexpr int kMaxSwept = 8;
    dsp::Lfo m_lfo;
    dsp::ControlClock m_clock;
    float m_from[kMaxSwept] = {};
    float m_to[kMaxSwept] = {};
    float m_dampingFrom = 1.0f;
    dsp::Glide m_logCutoff, m_logDepth, m_damping;
    float m_glideCoef = 0.01f;
    struct Stages
    {
        dsp::Svf first, second;
        dsp::OnePole pole;
    };
    std::vector<Stages> m_state;
};

} // namespace quvara::fx
