/*
 * Mixes blocks to mono and decimates them on the first request, then answers later requests for
 * the same block number from a ring of kept blocks. A slot belongs to a block only while its
 * stored index matches, so block N takes the place of block N - kKitPreparedBlocks. setup comes
 * first, as the decimator gets its rates there.
 */
#include "platform/analysis/SharedMono.h"

#include "platform/analysis/MonoMix.h"

#include <algorithm>

namespace quvara::analysis {

namespace {
// Built twice, the wider vectors used where the processor has them (the same sums).
__attribute__((target_clones("avx2", "default"))) void mixBlock(
    const float* const* channels, int channelCount, int frames, float* out)
{
    monoMix(channels, channelCount, frames, out);
}
} // namespace

bool SharedMono::setup(int sampleRate, int minRate)
{
    // A rate of 0 means not set up yet.
    if (m_sampleRate != 0)
        return m_sampleRate == sampleRate && m_minRate == minRate;
    m_sampleRate = sampleRate;
    m_minRate = minRate;
    m_decimator.setup(sampleRate, minRate);
    return true;
}

const float* SharedMono::mono(long long index, const float* const* channels, int channelCount, int frames)
{
    Block& b = block(index);
    if (index != b.mixedIndex) {
        // The buffer only grows, so after a shorter block just the first `frames` samples are
        // current.
        if (b.mono.size() < std::size_t(frames))
            b.mono.resize(std::size_t(frames));
        mixBlock(channels, channelCount, frames, b.mono.data());
        b.mixedIndex = index;
    }
    return b.mono.data();
}

const float* SharedMono::decimated(
    long long index, const float* const* channels, int channelCount, int frames, int* outFrames)
{
    Block& b = block(index);
    if (index != b.decimatedIndex) {
        const float* mix = mono(index, channels, channelCount, frames);
        int count = 0;
        const float* out = m_decimator.decimate(mix, frames, &count);
        // Copied, so the block no longer depends on the decimator's output.
        b.decimated.assign(out, out + count);
        b.decimatedFrames = count;
        b.decimatedIndex = index;
    }
    *outFrames = b.decimatedFrames;
    return b.decimated.data();
}

void SharedMono::prepare(const float* const* channels, int channelCount, int frames)
{
    if (m_sampleRate == 0 || frames <= 0)
        return;
    // An empty block returns above and uses up no index.
    const long long index = m_prepared++;
    mono(index, channels, channelCount, frames);
    if (m_wantDecimated) {
        int count = 0;
        decimated(index, channels, channelCount, frames, &count);
    }
}

} // namespace quvara::analysis
