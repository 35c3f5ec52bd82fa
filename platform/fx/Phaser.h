#pragma once

#include "platform/fx/SweptFilter.h"

#include <array>
#include <vector>

namespace quvara::fx {

// Phaser: a chain of first-order all-pass sections (0-10, all allocated at create; each in
// normalised lattice form) whose break frequency the oscillator sweeps around 800 Hz (up to
// three octaves either way at depth 1), mixed with the input by blend and feed-forward, with
// feedback around the chain.
// Parameters: 0 depth 0-1, 1 LFO Hz 0-20, 2 feedback 0-0.9999, 3 feed-forward 0-1, 4 blend
// 0-1, 5 low-pass in the feedback 0-0.9999, 6 cross 0-1, 7 wetness 0-1.
class Phaser : public SweptFilter
{
public:
    static constexpr int kMaxStages = 10;
    enum Param { kDepthParam, kLfoRateParam, kFeedbackParam, kFeedForwardParam, kBlendParam, kLowPassParam,
        kCrossParam, kWetnessParam, kParamCount };
    // Break frequency of the sections with the oscillator at rest.
    static constexpr double kCentreHz = 800.0;

    static int create(Phaser*& out, int channels, float sampleRate);
    static int destroy(Phaser*& instance);

    int process(const float* const* in, float* const* out, int frames) override;
    int reset() override;

    int setStageCount(int stages);
    int stageCount() const { return m_stages; }

private:
    template <typename C, typename... A>
    friend int createComponent(C*&, int, float, A...);
    Phaser(int channels, float rate);
    float coefficient(float lfo) const;

    int m_stages = 5;
    std::vector<std::array<float, kMaxStages>> m_state;
};

} // namespace quvara::fx
