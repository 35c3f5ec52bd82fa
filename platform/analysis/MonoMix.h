#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

namespace quvara::analysis {

// A non-finite sample counts as silence. A comparison rather than a branch on its class,
// so that the loops using it vectorise.
inline float finiteOrZero(float x)
{
    return std::fabs(x) <= std::numeric_limits<float>::max() ? x : 0.0f;
}

// Whether the kits' costliest loops use their build for 256-bit vector instructions: where the
// processor runs them. Each lane does the same operations in the same order in either build
// (the same bits); a test sets this off to compare the two.
inline std::atomic<bool>& wideVectors()
{
    static std::atomic<bool> wide {bool(__builtin_cpu_supports("avx"))};
    return wide;
}

inline bool hasWideVectors()
{
    return wideVectors().load(std::memory_order_relaxed);
}

// A GCC vector (vector_size) loaded from, or stored to, values of no particular alignment.
// Always inlined: a 256-bit vector crosses calls differently with and without AVX, so a call
// between a wide loop and a copy of these built without it would pass it wrongly.
template<typename Vector, typename T> inline __attribute__((always_inline)) Vector loadVector(const T* p)
{
    Vector v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template<typename Vector, typename T> inline __attribute__((always_inline)) void storeVector(T* p, const Vector& v)
{
    std::memcpy(p, &v, sizeof v);
}

// Mean of the channels of each frame, summed one channel at a time (the loops vectorise;
// the sums are the same as frame by frame).
inline void monoMix(const float* const* channels, int channelCount, int frames, float* out)
{
    if (channelCount < 1 || frames <= 0)
        return;
    const float scale = 1.0f / float(channelCount);
    const float* first = channels[0];
    for (int i = 0; i < frames; ++i)
        out[i] = finiteOrZero(first[i]);
    for (int c = 1; c < channelCount; ++c) {
        const float* channel = channels[c];
        for (int i = 0; i < frames; ++i)
            out[i] += finiteOrZero(channel[i]);
    }
    for (int i = 0; i < frames; ++i)
        out[i] *= scale;
}

// Collects a signal and hands out overlapping frames of `size` samples every `hop` samples.
// What the frames no longer need is dropped once it is a frame long, not on every push, so
// that a long frame with a short hop is not moved down on every block.
template<typename T> class FrameQueue
{
public:
    void setup(std::size_t size, std::size_t hop, std::size_t blockFrames)
    {
        m_size = size;
        m_hop = hop;
        m_start = 0;
        m_pending.clear();
        m_pending.reserve(2 * size + hop + blockFrames);
    }
    template<typename OnFrame> void push(const float* samples, int count, OnFrame&& onFrame)
    {
        m_pending.insert(m_pending.end(), samples, samples + count);
        while (m_size > 0 && m_pending.size() >= m_start + m_size) {
            onFrame(m_pending.data() + m_start);
            m_start += m_hop;
        }
        if (m_start >= m_size) {
            const std::size_t drop = std::min(m_start, m_pending.size());
            m_pending.erase(m_pending.begin(), m_pending.begin() + long(drop));
            m_start -= drop;
        }
    }

private:
    std::size_t m_size = 0;
    std::size_t m_hop = 1;
    // Where the next frame starts in m_pending.
    std::size_t m_start = 0;
    std::vector<T> m_pending;
};

} // namespace quvara::analysis
