#pragma once

#include "platform/fx/FxDsp.h"
#include "platform/fx/FxProcessor.h"

#include <array>
#include <vector>

namespace quvara::fx {

// Feedback delay network reverb: pre-delay, early reflections tapped from the pre-delay line,
// input diffusion by all-pass sections, and a network of delay lines mixed by a normalised
// Hadamard matrix. Each line's gain is 10^(-3 x length / RT60); its damping (a one-pole low
// pass at the high cut, mixed in by the low-pass amount) is normalised at 1 kHz so the
// reverberation time holds in the middle of the spectrum. Bass is a low shelf at 200 Hz on
// the reverberated signal.
// Quality: 0 sixteen lines and four diffusers, 1 sixteen and two, 2 eight and two, 3 eight
// and one.
// Liveness: brightness of the early reflections (0 dull, 1 as they come).
// Diffusion: the diffusers' all-pass gain, 0.35 at 0 to 0.75 at 1.
// Build-up: how tightly the early reflections follow one another (1 tight, 0 spread over
// about 70 ms).
// ER/LR balance: below 0 lowers the late gain, above 0 the early gain, both down to silence at
// -1 and +1.
// Hold: 0 freeze (loop gain 1, input muted), 1 off, 2 accumulate (loop gain 1, input kept);
// the network's state is bounded at +-16 so accumulating can never overflow.
// The component has no bypass of its own: the filter keeps that flag.
// Parameters: 0 wetness 0-1, 1 pre-delay s 0-0.3, 2 bass dB -18..18, 3 high cut Hz 100-20000,
// 4 low-pass amount 0-1, 5 reverberation time s 1e-10..100, 6 ER/LR balance -1..1, 7 ER dB
// -12..12, 8 LR dB -12..12, 9 liveness 0-1, 10 diffusion 0-1, 11 build-up 0-1.
class Reverb : public FxProcessor
{
public:
    enum Param {
        kWetness,
        kPreDelay,
        kBass,
        kHighCut,
        kLowPassAmount,
        kReverbTime,
        kBalance,
        kEarlyGain,
        kLateGain,
        kLiveness,
        kDiffusion,
        kBuildUp,
        kParamCount
    };
    enum Hold { kFreeze = 0, kOff = 1, kAccumulate = 2 };
    static constexpr int kPresetCount = 7;
    static constexpr int kMaxLines = 16;
    static constexpr int kEarlyTaps = 8;

    static int create(Reverb*& out, int sampleRate, int channels, int quality);
    static int destroy(Reverb*& instance);

    // audio thread
    int process(const float* const* in, float* const* out, int frames) override;
    int paramCount() const override { return kParamCount; }
    int setParam(int index, float value) override;
    float param(int index) const override;
    int loadPreset(int index);
    int setHold(int mode);
    int hold() const { return m_hold; }
    int reset() override;
    int quality() const { return m_quality; }
    size_t bytes() const;
    // The preset's values, by parameter.
    static const std::array<float, kParamCount>& preset(int index);

private:
    template <typename C, typename... A>
    friend int createComponent(C*&, int, float, A...);
    Reverb(int channels, float rate, int quality);
    bool ready() const override { return m_valid; }
    void updateLoop();
    void updateEarly();
    template <int Lines>
    void processLines(const float* const* in, float* const* out, int frames);

    int m_rateHz;
    int m_quality;
    int m_lineCount;
    int m_diffuserCount;
    int m_hold = kOff;
    std::array<float, kParamCount> m_params {};
    bool m_valid = false;

    dsp::DelayLine m_preDelay;
    dsp::Glide m_preDelayFrames;
    std::array<uint32_t, kEarlyTaps> m_tapFrames {};
    std::array<float, kEarlyTaps> m_tapGains {};
    std::array<dsp::DelayLine, 4> m_diffusers;
    std::array<uint32_t, 4> m_diffuserFrames {};
    float m_diffusion = 0.5f;
    std::array<dsp::DelayLine, kMaxLines> m_lines;
    std::array<uint32_t, kMaxLines> m_lineFrames {};
    std::array<float, kMaxLines> m_lineGain {};
    std::array<float, kMaxLines> m_damp {};
    float m_dampMix = 0.0f;  // low-pass amount
    float m_dampCoef = 0.0f; // one-pole coefficient of the high cut
    float m_erBright = 0.0f; // one-pole coefficient of the reflections' dulling
    std::array<float, 2> m_erState {};
    std::array<float, 2> m_bassState {};
    float m_bassCoef = 0.0f;
    dsp::Glide m_wet, m_early, m_late, m_bassGain;
    dsp::ControlClock m_clock;
    float m_wetFrom = 0.0f;
    uint32_t m_baseFrames = 1;
    int m_pieceFrames = dsp::kControlFrames; // no longer than the shortest diffuser or line
    float m_glideCoef = 0.001f;
};

} // namespace quvara::fx
