#include "platform/bass/PushStream.h"

#include "platform/bass/SampleConvert.h"

#include <cstring>

namespace quvara::bass {

PushStream::PushStream(int freq, int chans, DWORD flags, int device)
    : Channel(ChannelType::Push, freq, chans, flags, device)
{
    m_ring.resize(size_t(freq) * bytesPerFrame());  // one second
}

int64_t PushStream::put(const void* data, int64_t bytes)
{
    const bool audio = onAudioThread();
    std::unique_lock lock(m_mutex);
    if (m_count + bytes > int64_t(m_ring.size())) {
        if (audio)
            return -1;
        // Grow off the audio thread: copy into a bigger ring in order.
        std::vector<char> bigger(size_t(std::max<int64_t>(int64_t(m_ring.size()) * 2, m_count + bytes)));
        const int64_t size = int64_t(m_ring.size());
        for (int64_t i = 0; i < m_count; ++i)
            bigger[size_t(i)] = m_ring[size_t((m_read + i) % size)];
        m_ring.swap(bigger);
        m_read = 0;
    }
    const int64_t size = int64_t(m_ring.size());
    int64_t write = (m_read + m_count) % size;
    const char* in = static_cast<const char*>(data);
    int64_t left = bytes;
    while (left > 0) {
        const int64_t n = std::min(left, size - write);
        std::memcpy(m_ring.data() + write, in, size_t(n));
        in += n;
        left -= n;
        write = (write + n) % size;
    }
    m_count += bytes;
    return m_count;
}

int64_t PushStream::queuedBytes()
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

bool PushStream::seekFrames(int64_t frame)
{
    if (frame != 0)
        return false;
    std::lock_guard lock(m_mutex);
    m_count = 0;
    m_read = 0;
    position.store(0);
    restarts.fetch_add(1);
    return true;
}

// audio thread
int PushStream::produce(float* dst, int frames)
{
    std::unique_lock lock(m_mutex, std::defer_lock);
    if (onAudioThread()) {
        if (!lock.try_lock())
            return 0;  // a producer is growing the queue: nothing this block
    } else {
        lock.lock();
    }
    const int bpf = bytesPerFrame();
    const int n = int(std::min<int64_t>(frames, m_count / bpf));
    const int64_t size = int64_t(m_ring.size());
    char* out = isFloat() ? reinterpret_cast<char*>(dst) : reinterpret_cast<char*>(s16Scratch());
    int64_t left = int64_t(n) * bpf;
    while (left > 0) {
        const int64_t k = std::min(left, size - m_read);
        std::memcpy(out, m_ring.data() + m_read, size_t(k));
        out += k;
        left -= k;
        m_read = (m_read + k) % size;
    }
    m_count -= int64_t(n) * bpf;
    lock.unlock();
    if (!isFloat())
        s16ToFloat(s16Scratch(), dst, n * chans());
    return n;
}

}  // namespace quvara::bass
