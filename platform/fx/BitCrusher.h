#pragma once

#include "platform/fx/FxProcessor.h"

#include <vector>

namespace quvara::fx {

// Word-length reduction (mid-tread quantiser of step 2^(1 - bits) on full scale +-1),
// sample-and-hold downsampling, then clipping at a threshold or wrapping into +-threshold.
// Parameters: 0 bits 1-32, 1 factor 1-128 (both act by their whole-number part),
// 2 threshold dB -100 to 0, 3 wrap-around 0-1 (above 0.5 on).
class BitCrusher : public FxProcessor
{
public:
    enum Param { kBits, kFactor, kThresholdDb, kWrap, kParamCount };

    static int create(BitCrusher*& out, int channels, float sampleRate);
    static int destroy(BitCrusher*& instance);

    int process(const float* const* in, float* const* out, int frames) override;
    int paramCount() const override { return kParamCount; }
    int setParam(int index, float value) override;
    float param(int index) const override;
    // Restarts the downsampling hold.
    int reset() override;

private:
    template <typename C, typename... A>
    friend int createComponent(C*&, int, float, A...);
    BitCrusher(int channels, float rate);

    float m_params[kParamCount] = {16.0f, 1.0f, 0.0f, 0.0f};
    float m_step = 1.0f / 32768.0f;
    float m_threshold = 1.0f;
    int m_hold = 1;
    int m_holdPosition = 0;
    std::vector<float> m_held;
};

} // namespace quvara::fx
