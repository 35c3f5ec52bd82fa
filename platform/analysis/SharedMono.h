#pragma once

// The mono mix of one pass's blocks and its decimation to about 11 kHz, computed once per
// block for every kit of the pass that reads them: the beat tracker, the section analyser
// and the key detector of a pass all see the same mix.

#include "platform/analysis/AnalysisKits.h"
#include "platform/analysis/MonoDecimator.h"

#include <vector>

namespace quvara::analysis {

// The lowest rate the decimated mix is brought down to: onsets and section features keep
// what they need below about 5 kHz.
inline constexpr int kDecimatedMinRate = 11025;

class SharedMono
{
public:
    // The first call sets the rates; a later call with other rates answers false and the
    // caller keeps a mix of its own.
    bool setup(int sampleRate, int minRate);
    // A kit that reads the decimated mix says so at its set-up, so prepare makes it.
    void wantDecimated() { m_wantDecimated = true; }
    // The full-rate mix of block `index`, computed on its first request. Each kit counts its
    // own process calls from 0; the kits of a pass see the same blocks in the same order.
    const float* mono(long long index, const float* const* channels, int channelCount, int frames);
    // The decimated mix of block `index`; *outFrames samples.
    const float* decimated(long long index, const float* const* channels, int channelCount, int frames, int* outFrames);
    // Makes the next block's mixes ahead of the kits, so that kits on other threads only
    // read them. The latest kKitPreparedBlocks blocks are kept: the kits may lag behind.
    void prepare(const float* const* channels, int channelCount, int frames);
    const MonoDecimator& decimator() const { return m_decimator; }

private:
    struct Block
    {
        long long mixedIndex = -1;
        long long decimatedIndex = -1;
        std::vector<float> mono;
        std::vector<float> decimated;
        int decimatedFrames = 0;
    };
    Block& block(long long index) { return m_blocks[size_t(index % kKitPreparedBlocks)]; }

    int m_sampleRate = 0;
    int m_minRate = 0;
    bool m_wantDecimated = false;
    MonoDecimator m_decimator;
    std::vector<Block> m_blocks = std::vector<Block>(kKitPreparedBlocks);
    long long m_prepared = 0;
};

} // namespace quvara::analysis
