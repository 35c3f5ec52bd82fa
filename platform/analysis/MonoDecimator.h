#pragma once

// The mono mix of a track brought down to the rate the analyses need (about 11 kHz): a
// cascade of linear-phase FIR half-band stages, each halving the rate. Linear phase keeps
// onsets in place; the cascade's delay is one constant the callers take off their times.

#include <cstddef>
#include <vector>

namespace quvara::analysis {

class MonoDecimator
{
public:
    // Halves the rate while the result stays at or above minRate (a factor of 1 passes the
    // mono mix through).
    void setup(int sampleRate, int minRate);
    int factor() const { return 1 << int(m_stages.size()); }
    int outputRate() const { return m_inputRate / factor(); }
    // How late the output is against the input, in seconds.
    double delaySeconds() const;
    // Mixes the channels (non-finite samples as silence) and decimates. The result holds
    // *outFrames samples and stays valid until the next call.
    const float* process(const float* const* channels, int channelCount, int frames, int* outFrames);
    // Decimates a mono mix already made (mono stays the caller's; fullRateMono is not set).
    const float* decimate(const float* mono, int frames, int* outFrames);
    // The mono mix at the input rate of the last process call.
    const float* fullRateMono() const { return m_mono.data(); }

private:
    struct Stage
    {
        std::vector<float> buffer; // history of taps - 1 samples, then the new input
        std::size_t fill = 0;
        std::vector<float> even, odd; // the buffer's even and odd samples, for the taps
    };
    // Runs one stage over `count` samples of `in`, writing the outputs to `out`; returns
    // how many it wrote.
    static int runStage(Stage& stage, const float* in, int count, float* out);

    int m_inputRate = 0;
    std::vector<Stage> m_stages;
    std::vector<float> m_mono;
    std::vector<float> m_scratch;
    std::vector<float> m_out;
};

} // namespace quvara::analysis
