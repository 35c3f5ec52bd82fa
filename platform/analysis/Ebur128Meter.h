#pragma once

#include "platform/analysis/AnalysisKits.h"

#include <memory>
#include <vector>

namespace quvara::analysis {

// Integrated programme loudness (EBU R128), as libebur128 reads it: mono and stereo at rates
// whose 100 ms are whole frames are filtered and gated here with the library's coefficients,
// other tracks through the library. A mono track is measured as dual mono, so the same music
// reads the same in mono and in stereo.
class Ebur128Meter final : public LoudnessMeter
{
public:
    Ebur128Meter();
    ~Ebur128Meter() override;
    int init(int sampleRate, int channels, long long totalFrames, int blockFrames, float absoluteGate,
        float relativeGate, float rangeGate) override;
    int process(const float* const* channels, int frames) override;
    float loudness() override;

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_channels = 0;
    std::vector<float> m_interleaved;
};

} // namespace quvara::analysis
