#include "platform/analysis/SharedMono.h"

#include "platform/analysis/MonoMix.h"

namespace quvara::analysis {

bool SharedMono::setup(int sampleRate, int minRate)
{
    if (m_sampleRate != 0)
        return m_sampleRate == sampleRate && m_minRate == minRate;
    m_sampleRate = sampleRate;
    m_minRate = minRate;
    m_decimator.setup(sampleRate, minRate);
    return true;
}

const float* SharedMono::mono(long long index, const float* const* channels, int channelCount, int frames)
{
    if (index != m_mixedIndex) {
        if (m_mono.size() < std::size_t(frames))
            m_mono.resize(std::size_t(frames));
        monoMix(channels, channelCount, frames, m_mono.data());
        m_mixedIndex = index;
    }
    return m_mono.data();
}

const float* SharedMono::decimated(
    long long index, const float* const* channels, int channelCount, int frames, int* outFrames)
{
    if (index != m_decimatedIndex) {
        const float* mix = mono(index, channels, channelCount, frames);
        m_decimated = m_decimator.decimate(mix, frames, &m_decimatedFrames);
        m_decimatedIndex = index;
    }
    *outFrames = m_decimatedFrames;
    return m_decimated;
}

} // namespace quvara::analysis
