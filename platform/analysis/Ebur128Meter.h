#pragma once

#include "platform/analysis/AnalysisKits.h"

#include <array>
#include <vector>

namespace quvara::analysis {

// Integrated programme loudness (EBU R128 / ITU-R BS.1770): K-weighting, 400 ms blocks every
// 100 ms, the absolute and relative gates. A mono track is measured as dual mono, so the same
// music reads the same in mono and in stereo. The filter runs with its state in registers,
// every channel of a frame together, and each sample is squared once into its 100 ms quarter;
// a block sums its four quarters (a general-purpose meter filters into a buffer and squares
// every sample four times, which cost a tenth of a whole analysis pass).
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
    // Direct form II state of the two K-weighting stages joined into one fourth-order filter.
    using FilterState = std::array<double, 4>;
    void filterChannel(const float* in, int frames, FilterState& state, double weight, double* quarterSums) const;

    bool m_ready = false;
    int m_channels = 0;
    std::array<double, 5> m_b {};
    std::array<double, 5> m_a {};
    std::vector<FilterState> m_state;
    std::vector<double> m_weight;
    int m_quarterFrames = 0;
    int m_quarterFill = 0; // frames in the quarter being summed
    double m_quarterSum = 0.0;
    std::array<double, 4> m_quarters {}; // the latest complete quarters, weighted and summed over channels
    long long m_quarterCount = 0;
    std::vector<double> m_blocks; // mean square of every block above the absolute gate
};

} // namespace quvara::analysis
