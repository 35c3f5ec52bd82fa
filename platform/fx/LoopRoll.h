#pragma once

#include "platform/fx/FxDsp.h"
#include "platform/fx/FxProcessor.h"

#include <vector>

namespace quvara::fx {

// Beat repeat: after a start offset it captures a loop of whole beats and plays it again and
// again, mixed with the live stream. The capture runs a crossfade's length past the loop end;
// each repetition starts on that continuation and fades into the loop's own beginning, so the
// seam carries no step. Fade curves: 0 linear, 1 square root, 2 raised cosine.
// Parameters: 0 length in beats 1-8 (whole-number part), 1 crossfade ms 0-1000, 2 dry/wet 0-1.
// The capture buffer is sized by initialise (on the thread that switches the effect on) and
// kept when a later initialise needs no more; loops are sized for tempi of 20 BPM and above.
class LoopRoll : public FxProcessor
{
public:
    enum Param { kLengthBeats, kCrossfadeMs, kDryWet, kParamCount };
    enum Curve { kLinear = 0, kSquareRoot = 1, kCosine = 2 };

    static int create(LoopRoll*& out, int channels, float sampleRate);
    static int destroy(LoopRoll*& instance);

    int initialise(int bpm, int maxBeats, int maxCrossfadeMs);
    // audio thread; null buffers and 0 frames are accepted and do nothing.
    int process(const float* const* in, float* const* out, int frames) override;
    int paramCount() const override { return kParamCount; }
    int setParam(int index, float value) override;
    float param(int index) const override;
    int setFadeCurve(int curve);
    int fadeCurve() const { return m_curve; }
    // On: drop the loop, let the live stream through. Off: a new capture after `startOffset`.
    int setBypass(bool on, int startOffsetFrames);
    // Drops the loop and captures a new one at once.
    int reset() override;
    size_t bytes() const;
    int bpm() const { return m_bpm; }

private:
    template <typename C, typename... A>
    friend int createComponent(C*&, int, float, A...);
    LoopRoll(int channels, float rate);
    float fadeIn(float t) const;
    int loopFrames() const;
    int crossfadeFrames(int loop) const;

    float m_params[kParamCount] = {4.0f, 0.0f, 1.0f};
    int m_curve = kSquareRoot;
    int m_bpm = 120;
    std::vector<dsp::SampleBuffer> m_buffers;
    size_t m_capacity = 0; // frames per channel
    int m_countdown = 0;
    size_t m_captured = 0;
    int m_loop = 0;     // length of the running loop in frames
    int m_fade = 0;     // crossfade of the running loop in frames
    int m_play = 0;     // playback position
    bool m_looping = false;
    dsp::Glide m_mix;
    float m_glideCoef = 0.01f;
};

} // namespace quvara::fx
