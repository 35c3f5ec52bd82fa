#pragma once

// The time-stretcher on Rubber Band Library 3, real-time mode, R3 ("finer") engine with the
// short window: R3's quality on tonal and mixed material at R2's cost and a short start
// delay (1,280 frames at 44.1 kHz), single-threaded so the work stays on the caller's thread.
//
// Pitch is not left to the library: its internal resampler rebuilds multi-megabyte phase
// tables on the heap inside process() whenever the pitch ratio changes. The engine always
// runs at pitch 1 and time ratio stretch × pitch, fed through our own VariableResampler
// (step = pitch), which allocates nothing after construction.
//
// Latency: the preferred start pad is fed as silence on the first block after each reset and
// the start delay is dropped from the output, so output frame k is input frame k ÷ stretch.
//
// Identity: a stream started (after a reset) at stretch 1 and pitch 1 bypasses the engine and
// comes out bit for bit, at almost no cost. When the ratios first move away, the engine takes
// over warm: it is fed the audio just played instead of a silent pad, the output of that is
// dropped, and its first 64 frames fade in over the unprocessed continuation, so the hand-over
// has no gap, dip or click. It stays engaged until the next reset.

#include "platform/stretch/StretcherBase.h"
#include "platform/stretch/VariableResampler.h"

#include <memory>

namespace RubberBand {
class RubberBandStretcher;
}

namespace quvara::stretch {

class RubberBandBackend : public StretcherBase
{
public:
    // Creates the engine and walks it through the ratio extremes once, so its buffers have
    // their final sizes before the audio thread uses it. Returns null on failure.
    static std::unique_ptr<RubberBandBackend> create(int channels, int sampleRate, double minStretch);
    ~RubberBandBackend() override;

    // The option set, for the benchmark that runs the bare library beside this layer.
    static int engineOptions();

protected:
    int enginePreferredFrames() const override;
    bool engineStart() override;
    bool engineConsume(const float* const* in, int frames) override;
    int engineFetch(float* const* out, int maxFrames) override;
    int engineTail(float* const* out, int maxFrames) override;
    bool engineReset() override;
    void engineRatiosChanged() override;

private:
    RubberBandBackend(int channels, double minStretch, std::unique_ptr<RubberBand::RubberBandStretcher> engine);

    bool warmUp();
    bool leaveBypass();
    void rememberPlayed(int from, int frames);
    bool feedEngine(const float* const* in, int frames, bool final);
    bool drainEngine();
    int takeOutput(float* const* out, int maxFrames);
    void applyRatio();

    std::unique_ptr<RubberBand::RubberBandStretcher> m_engine;
    VariableResampler m_resampler;
    std::vector<std::vector<float>> m_resampled; // resampler output, engine input
    std::vector<std::vector<float>> m_fifo; // engine output not yet fetched
    std::vector<std::vector<float>> m_discard; // start delay being dropped
    std::vector<float*> m_resampledPlanes;
    std::vector<float*> m_fifoPlanes;
    std::vector<float*> m_discardPlanes;
    int m_fifoRead = 0;
    int m_fifoWrite = 0;
    int m_discardLeft = 0;
    bool m_tailStarted = false;

    bool m_bypass = false;
    std::vector<std::vector<float>> m_played; // ring of the latest frames delivered in bypass
    int m_playedWrite = 0;
    int m_playedCount = 0;
    std::vector<std::vector<float>> m_replay; // fed in bypass, not yet delivered, at the hand-over
    // The engine's first frames after a hand-over fade in over the unprocessed continuation,
    // which hides the few frames' phase difference between the two.
    std::vector<std::vector<float>> m_direct;
    int m_directCount = 0;
    int m_fadePos = -1; // -1: no hand-over fade running
};

} // namespace quvara::stretch
