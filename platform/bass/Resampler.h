#pragma once

#include <cstdint>
#include <vector>

namespace quvara::bass {

// Polyphase windowed-sinc sample-rate converter (Kaiser window, about 100 dB stop band,
// flat to 0.9 of the lower Nyquist). The ratio is kept as an exact fraction, so the output
// length is exactly ceil(input * out / in) and the first output sample sits on the first
// input sample: the filter's delay is absorbed by reading ahead, not added to the output.
class Resampler
{
public:
    // Pulls up to `frames` input frames into `dst`; returns frames given, 0 for "nothing now".
    using PullFn = int (*)(void* context, float* dst, int frames);

    // Control thread: builds the tables and buffers (allocates).
    void configure(int inRate, int outRate, int channels, int maxOutFrames);
    bool passthrough() const { return m_in == m_out; }
    // Audio thread: forget all history (restart of the source).
    void reset();
    // Audio thread. Produces up to `frames` frames; pulls input as needed. `ended` tells
    // that the input reached its end: the tail is flushed with zeros after it.
    int process(float* out, int frames, PullFn pull, void* context, bool* inputEnded);
    // True when the input ended and every output frame has been produced.
    bool drained() const { return m_inEnded && m_outCount >= m_outTotal; }
    int taps() const { return m_taps; }

private:
    int m_in = 0, m_out = 0, m_channels = 0;
    int64_t m_step = 0, m_phases = 1;  // input advances m_step / m_phases per output frame
    int m_taps = 0;
    std::vector<float> m_table;  // m_phases x m_taps
    std::vector<float> m_buf;    // interleaved input history
    int m_bufCapacity = 0;       // frames
    int64_t m_bufStart = 0;      // absolute input index of m_buf's first frame
    int m_bufFrames = 0;
    int64_t m_ipos = 0;  // integer part of the current output position (input frames)
    int64_t m_phase = 0;
    bool m_inEnded = false;
    int64_t m_inTotal = 0;
    int64_t m_outCount = 0, m_outTotal = INT64_MAX;
};

}  // namespace quvara::bass
