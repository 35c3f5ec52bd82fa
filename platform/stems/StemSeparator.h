#pragma once

// A four-stem separator fed block by block: interleaving-free (planar) float input, every
// stem delivered in blocks of kBlockFrames frames, output frame p belonging to input frame p.
// Stem order of the outputs: 0 voice, 1 bass, 2 drums, 3 melody; each stem has a left and
// a right output channel (outputIndex(k) is the left one).
//
// Usage: create, init; then repeatedly framesWanted() frames into process() (0 frames when
// it wants none: it still holds a block); at the end of the input flush() the rest and
// drain() until it delivers no more. Results are 0 on success, otherwise a code.
//
// Threads: one separator is used by one thread at a time.
#include <cstdint>
#include <memory>

namespace quvara::stems {

class StemSeparator
{
public:
    static constexpr int kSuccess = 0;
    static constexpr int kInvalidArguments = 1;
    static constexpr int kNotInitialised = 2;
    static constexpr int kBlockFrames = 4096;
    static constexpr int kStems = 4;
    static constexpr int kOutputChannels = 8;

    enum class Backend {
        Spectral, // the real separation
        Fake, // fixed gains per stem, for tests of the callers
    };

    virtual ~StemSeparator() = default;

    // A new separator of the backend (the default one when none is named).
    static std::unique_ptr<StemSeparator> create();
    static std::unique_ptr<StemSeparator> create(Backend backend);
    static void setDefaultBackend(Backend backend);

    // channels 1-2, blockSize 1 ... ceil(rate / 44100 × 128000), threads ≥ 1,
    // rate 11,025 ... 192,000 Hz.
    virtual int init(int channels, int blockSize, int threads, int reserved, int sampleRate) = 0;
    virtual int setBlockSize(int frames) = 0;
    virtual int maxInputFrames() const = 0;
    virtual int outputChannelCount() const { return kOutputChannels; }
    // Input frames to hand next; 0 when a block can be delivered from what it holds.
    virtual int framesWanted() const = 0;
    // Takes `frames` input frames and writes kBlockFrames frames of every stem.
    virtual int process(const float* const* in, int frames, float* const* out) = 0;
    virtual int outputIndex(int stem) const { return stem * 2; }
    // The last input frames (fewer than framesWanted); no more input follows.
    virtual int flush(const float* const* in, int frames) = 0;
    // The remaining output, at most kBlockFrames per call: 0 with `frames` > 0 while some
    // remains, `frames` = 0 when all is out.
    virtual int drain(float* const* out, int& frames) = 0;

    // Checks the initialisation arguments as every backend does.
    static int checkArguments(int channels, int blockSize, int threads, int sampleRate);
};

} // namespace quvara::stems
