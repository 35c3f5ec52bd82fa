#pragma once

// A deterministic stand-in for the time-stretcher, for tests of the code that drives it.
// It resamples by the time ratio with linear interpolation (so the pitch follows the speed;
// the pitch ratio is ignored) and holds back a fixed look-ahead of input, as a real engine
// does, without shifting the signal: output frame k is the input at k ÷ time ratio. Its
// consumed-input figure is exact.

#include "platform/stretch/StretcherBase.h"

namespace quvara::stretch {

class ReferenceStretcher : public StretcherBase
{
public:
    // Input frames held back before output is made.
    static constexpr int kLookahead = 256;
    // Input frames asked for per block.
    static constexpr int kBlockFrames = 1024;

    ReferenceStretcher(int channels, double minStretch);

protected:
    int enginePreferredFrames() const override { return kBlockFrames; }
    bool engineStart() override { return true; }
    bool engineConsume(const float* const* in, int frames) override;
    int engineFetch(float* const* out, int maxFrames) override;
    int engineTail(float* const* out, int maxFrames) override;
    bool engineReset() override;
    void engineRatiosChanged() override;
    double engineInputPosition(int fetched) const override;

private:
    int render(float* const* out, int maxFrames, bool tail);
    float frameAt(int channel, int64_t index) const;

    std::vector<std::vector<float>> m_history; // input frames from m_base on
    int64_t m_base = 0;
    int m_count = 0;
    // Input position of the next output frame: m_anchor + m_sinceAnchor ÷ time ratio, counted
    // from the last ratio change so that no rounding accumulates.
    double m_pos = 0.0;
    double m_anchor = 0.0;
    int64_t m_sinceAnchor = 0;
};

} // namespace quvara::stretch
