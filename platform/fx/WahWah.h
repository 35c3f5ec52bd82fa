#pragma once

#include "platform/fx/SweptFilter.h"

#include <vector>

namespace quvara::fx {

// Wah-wah: a state-variable band pass (Q 4, unity gain at its centre) whose centre the
// oscillator sweeps around the mid frequency, with feedback around it as in the phaser.
// Mid 0-1 maps logarithmically onto 300 Hz - 3 kHz; depth 1 sweeps the whole of that span
// (half of it either way of the mid frequency).
// Parameters: 0 mid 0-1, 1 depth 0-1, 2 LFO Hz 0-20, 3 feedback 0-0.9999, 4 feed-forward 0-1,
// 5 blend 0-1, 6 low-pass 0-0.9999, 7 cross 0-1, 8 wetness 0-1.
class WahWah : public SweptFilter
{
public:
    enum Param { kMid, kDepthParam, kLfoRateParam, kFeedbackParam, kFeedForwardParam, kBlendParam, kLowPassParam,
        kCrossParam, kWetnessParam, kParamCount };
    static constexpr double kLowHz = 300.0;
    static constexpr double kHighHz = 3000.0;

    static int create(WahWah*& out, int channels, float sampleRate);
    static int destroy(WahWah*& instance);

    int process(const float* const* in, float* const* out, int frames) override;
    int reset() override;

private:
    template <typename C, typename... A>
    friend int createComponent(C*&, int, float, A...);
    WahWah(int channels, float rate);
    float centreG(float lfo) const;

    std::vector<dsp::Svf> m_state;
};

} // namespace quvara::fx
