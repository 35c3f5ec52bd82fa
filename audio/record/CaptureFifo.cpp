/*
 * A ring buffer between one producer thread and one consumer thread, without a lock. Head and tail
 * are running byte totals: put() advances the head after copying in, take() the tail after copying
 * out, and their difference is what the buffer holds. Each release store pairs with the other
 * side's acquire load, so the copied bytes are visible before the total that covers them.
 */
#include "audio/record/CaptureFifo.h"

#include <algorithm>
#include <cstring>

namespace dj::audio {

CaptureFifo::CaptureFifo(uint32_t capacityBytes)
    : m_data(capacityBytes)
{
}

uint32_t CaptureFifo::used() const
{
    return uint32_t(m_head.load(std::memory_order_acquire) - m_tail.load(std::memory_order_acquire));
}

int CaptureFifo::put(const void* data, uint32_t bytes)
{
    if (!data || bytes == 0)
        return -1;
    const uint64_t head = m_head.load(std::memory_order_relaxed);
    const uint64_t tail = m_tail.load(std::memory_order_acquire);
    const uint64_t room = m_data.size() - (head - tail);
    if (room <= bytes)
        return -3;
    const size_t at = size_t(head % m_data.size());
    // With a capacity of 10 and the head at 8, 5 bytes split into 2 at the end and 3 at the start.
    const size_t first = std::min<size_t>(bytes, m_data.size() - at);
    std::memcpy(m_data.data() + at, data, first);
    std::memcpy(m_data.data(), static_cast<const char*>(data) + first, bytes - first);
    m_head.store(head + bytes, std::memory_order_release);
    return 0;
}

uint32_t CaptureFifo::take(void* out, uint32_t bytes)
{
    const uint64_t tail = m_tail.load(std::memory_order_relaxed);
    const uint64_t held = m_head.load(std::memory_order_acquire) - tail;
    const uint32_t n = uint32_t(std::min<uint64_t>(held, bytes));
    const size_t at = size_t(tail % m_data.size());
    const size_t first = std::min<size_t>(n, m_data.size() - at);
    std::memcpy(out, m_data.data() + at, first);
    std::memcpy(static_cast<char*>(out) + first, m_data.data(), n - first);
    m_tail.store(tail + n, std::memory_order_release);
    return n;
}

void CaptureFifo::clear()
{
    // Moves the tail, so it belongs to the consumer's side.
    m_tail.store(m_head.load(std::memory_order_acquire), std::memory_order_release);
}

} // namespace dj::audio
