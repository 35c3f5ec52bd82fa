#pragma once

// The time-stretcher the decks and sampler slots call: stretch (output duration ÷ input
// duration) and pitch (frequency multiplier) on planar float audio, fed block by block.
//
// Every call but CreateInstance and DestroyInstance is made on the audio thread and never
// allocates, blocks or throws. Results: 0 = success, otherwise a code (kInvalidArguments for
// bad arguments, kBackendFailure when the engine refused). Calls returning a frame count
// return 0 on bad arguments.
//
// Usage: reset, set the ratios, processFirstBlock with framesNeededForFirstBlock() frames;
// then for each later block processData with framesNeeded() frames, run processStepCount()
// steps (spread over callbacks if wanted) and fetchProcessedData. flush gives the tail when
// no more input follows; only reset may follow it.

#include <atomic>
#include <cstdint>

namespace quvara::stretch {

enum class StretchBackend {
    RubberBand, // the real engine
    Reference, // deterministic resampler with exact positions, for tests of the callers
};

class CElastiqueV3DirectIf
{
public:
    static constexpr int kSuccess = 0;
    static constexpr int kBackendFailure = 1;
    static constexpr int kInvalidArguments = 2;

    // Input frames a single call may take, and output frames a single fetch or flush may give:
    // callers size their planes from these.
    static constexpr int kMaxFramesPerCall = 4096;
    static constexpr int kMaxOutputFrames = 65536;

    static constexpr double kMaxStretch = 10.0;
    static constexpr double kMinPitch = 0.25;
    static constexpr double kMaxPitch = 4.0;

    virtual ~CElastiqueV3DirectIf() = default;

    // Deck thread. channels 1-2, mode 0, rate 8,000-192,000 Hz, minimum stretch in (0, 1]
    // (stretch factors below it are raised to it). On success `instance` owns a new object.
    static int CreateInstance(
        CElastiqueV3DirectIf*& instance, int channels, int mode, float sampleRate, double minStretch = 0.1);
    static int CreateInstance(CElastiqueV3DirectIf*& instance, int channels, int mode, float sampleRate,
        double minStretch, StretchBackend backend);
    static void DestroyInstance(CElastiqueV3DirectIf* instance);

    // The backend CreateInstance uses when none is named; tests of the callers pick Reference.
    static void setDefaultBackend(StretchBackend backend);
    static StretchBackend defaultBackend();

    // Engine option; only index 0 (the default behaviour) exists.
    virtual int setOption(int index) = 0;
    // Never -1: the layer always knows its limit.
    virtual int maxFramesPerCall() const = 0;

    // audio thread. Magnitudes are used; stretch is clamped to minimum stretch…10 and pitch to
    // 0.25…4. `pitch` is left as given; pitchSynchronous has no effect on this engine.
    virtual int setStretchFactor(double stretch, float& pitch, int pitchSynchronous = 0) = 0;

    // audio thread. Input frames to hand next: at least 1, at most maxFramesPerCall().
    virtual int framesNeededForFirstBlock() const = 0;
    virtual int framesNeeded() const = 0;

    // audio thread. The first block after a reset: processes at once and writes what is ready
    // into `out` (at most kMaxOutputFrames per channel). Returns the output frame count.
    virtual int processFirstBlock(const float* const* in, int frames, float* const* out, int flag = 0) = 0;

    // audio thread. Hands a later block (copied; the caller may reuse its buffers) ...
    virtual int processData(const float* const* in, int frames) = 0;
    // ... which needs this many steps ...
    virtual int processStepCount() const = 0;
    // ... each doing part of the work.
    virtual int processStep() = 0;
    // audio thread. The output of the blocks handed so far (runs any step still pending).
    virtual int fetchProcessedData(float* const* out) = 0;

    // audio thread. Input frames whose output has been delivered since the last reset
    // (monotone, never above the frames fed), and that figure minus the frames fed (≤ 0).
    virtual int64_t inputFramesConsumed() const = 0;
    virtual int64_t position() const = 0;

    // audio thread. Tail when no more input follows, at most maxFrames per call; 0 when done.
    virtual int flush(float* const* out, int maxFrames = kMaxOutputFrames) = 0;

    // audio thread. Forgets all audio and zeroes every counter; the ratios stay.
    virtual int reset() = 0;

private:
    static std::atomic<StretchBackend> s_defaultBackend;
};

} // namespace quvara::stretch
