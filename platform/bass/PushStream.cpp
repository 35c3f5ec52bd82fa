#include "platform/bass/PushStream.h"

#include "platform/bass/SampleConvert.h"

#include <cstring>

namespace quvara::bass {

namespace {

// Copies `n` bytes between a linear buffer and a ring at byte position `at`.
void copyIn(std::vector<char>& ring, uint64_t at, const char* in, size_t n)
{
    const size_t size = ring.size();
    const size_t start = size_t(at % size);
    const size_t first = std::min(n, size - start);
    std::memcpy(ring.data() + start, in, first);
    std::memcpy(ring.data(), in + first, n - first);
}

void copyOut(const std::vector<char>& ring, uint64_t at, char* out, size_t n)
{
    const size_t size = ring.size();
    const size_t start = size_t(at % size);
    const size_t first = std::min(n, size - start);
    std::memcpy(out, ring.data() + start, first);
    std::memcpy(out + first, ring.data(), n - first);
}

}  // namespace

PushStream::PushStream(int freq, int chans, DWORD flags, int device)
    : Channel(ChannelType::Push, freq, chans, flags, device)
{
    m_ring.resize(size_t(freq) * bytesPerFrame());  // one second
}

// any thread; one producer at a time
int64_t PushStream::put(const void* data, int64_t bytes)
{
    const uint64_t head = m_head.load(std::memory_order_relaxed);
    uint64_t queued = head - m_tail.load(std::memory_order_acquire);
    if (queued + uint64_t(bytes) > m_ring.size()) {
        if (onAudioThread())
            return -1;  // keep what is queued; this block is refused
        // Grow off the audio thread: the consumer skips while the ring is replaced.
        std::lock_guard lock(m_resize);
        const uint64_t tail = m_tail.load();
        queued = head - tail;
        std::vector<char> bigger(size_t(std::max<uint64_t>(m_ring.size() * 2, queued + uint64_t(bytes))));
        copyOut(m_ring, tail, bigger.data(), size_t(queued));
        m_ring.swap(bigger);
        m_tail.store(0);
        m_head.store(queued);
        copyIn(m_ring, queued, static_cast<const char*>(data), size_t(bytes));
        m_head.store(queued + uint64_t(bytes), std::memory_order_release);
        return int64_t(queued) + bytes;
    }
    copyIn(m_ring, head, static_cast<const char*>(data), size_t(bytes));
    m_head.store(head + uint64_t(bytes), std::memory_order_release);
    return int64_t(queued) + bytes;
}

bool PushStream::seekFrames(int64_t frame)
{
    if (frame != 0)
        return false;
    std::lock_guard lock(m_resize);
    m_tail.store(m_head.load());
    position.store(0);
    restarts.fetch_add(1);
    return true;
}

// audio thread
int PushStream::produce(float* dst, int frames)
{
    std::unique_lock lock(m_resize, std::try_to_lock);
    if (!lock.owns_lock())
        return 0;  // the ring is being replaced: nothing this block
    const int bpf = bytesPerFrame();
    const uint64_t tail = m_tail.load(std::memory_order_relaxed);
    const uint64_t queued = m_head.load(std::memory_order_acquire) - tail;
    const int n = int(std::min<uint64_t>(uint64_t(frames), queued / uint64_t(bpf)));
    char* out = isFloat() ? reinterpret_cast<char*>(dst) : reinterpret_cast<char*>(s16Scratch());
    copyOut(m_ring, tail, out, size_t(n) * bpf);
    m_tail.store(tail + uint64_t(n) * bpf, std::memory_order_release);
    lock.unlock();
    if (!isFloat())
        s16ToFloat(s16Scratch(), dst, n * chans());
    return n;
}

}  // namespace quvara::bass
