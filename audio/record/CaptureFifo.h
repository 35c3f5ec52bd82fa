#pragma once

// The byte ring between the capture on the mixing thread and the encoder thread: one
// producer, one consumer, no lock. A chunk goes in whole or not at all.
#include <atomic>
#include <cstdint>
#include <vector>

namespace dj::audio {

class CaptureFifo
{
public:
    explicit CaptureFifo(uint32_t capacityBytes);

    uint32_t capacity() const { return uint32_t(m_data.size()); }
    uint32_t used() const;
    uint32_t freeBytes() const { return capacity() - used(); }

    // audio thread. 0 stored, -1 nothing given, -3 no room for the whole chunk.
    int put(const void* data, uint32_t bytes);
    // Consumer. Takes up to `bytes` of the oldest data; returns the count.
    uint32_t take(void* out, uint32_t bytes);
    // Consumer side, or while the producer is known to be idle.
    void clear();

private:
    std::vector<char> m_data;
    std::atomic<uint64_t> m_head {0}; // bytes ever written
    std::atomic<uint64_t> m_tail {0}; // bytes ever read
};

} // namespace dj::audio
