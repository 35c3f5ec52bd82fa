#pragma once

// Band-limited resampling by a ratio that may change at any output frame: each output frame
// reads `step` input frames further on (step > 1 raises the pitch). A Kaiser-windowed sinc
// whose cutoff follows the step, so raising the pitch does not alias. At step 1 on a whole
// frame the input passes through untouched. The signal is not delayed; the resampler only
// holds back kLookahead input frames until the frames after them arrive.
//
// All buffers are sized at construction; process, flush and reset never allocate.

#include <vector>

namespace quvara::stretch {

class VariableResampler
{
public:
    static constexpr double kMinStep = 0.25;
    static constexpr double kMaxStep = 4.0;
    static constexpr int kZeroCrossings = 16;
    static constexpr int kLookahead = 72; // ≥ kZeroCrossings × kMaxStep ÷ the cutoff, plus 1

    // maxInputFrames: the most frames one process call is given.
    VariableResampler(int channels, int maxInputFrames);

    // Output frames one call can give at most for that input.
    static int maxOutputFrames(int inputFrames);

    // Starts over. With `history` (frames ≥ 0 frames per plane, the latest last), the frames
    // before the first new one are that audio instead of silence, so a stream can be picked
    // up in the middle without an edge.
    void reset(const float* const* history = nullptr, int frames = 0);
    // Appends `frames` input frames and writes every output frame now computable into out,
    // at most maxOut. Input that does not fit the history is refused (returns -1).
    int process(const float* const* in, int frames, double step, float* const* out, int maxOut);
    // Ends the input: pads with silence so the held-back frames come out.
    int flush(double step, float* const* out, int maxOut);

private:
    int render(double step, float* const* out, int maxOut);
    float kernel(double u) const; // windowed sinc at |u| zero crossings

    int m_channels;
    int m_capacity;
    std::vector<std::vector<float>> m_history;
    std::vector<float> m_table; // kernel samples over [0, kZeroCrossings]
    int m_count = 0; // frames in m_history
    // Position of the next output frame in m_history, whole and fractional parts apart so
    // that dropping old history never changes the rounding: any block size gives the same
    // output.
    int m_index = 0;
    double m_frac = 0.0;
};

} // namespace quvara::stretch
