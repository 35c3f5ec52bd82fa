#include "platform/bass/EncoderTap.h"

#include "platform/bass/Engine.h"
#include "platform/bass/SampleConvert.h"
#include "platform/codec/AudioEncoder.h"

#include <algorithm>
#include <cstring>

namespace quvara::bass {

namespace {
constexpr size_t kQueueBytes = 8u << 20;  // about 5 s of 48 kHz stereo float
}

EncoderTap::EncoderTap(Channel* owner, bool queue, bool autofree)
    : DspNode(Kind::Encoder, owner, kPriority), m_queue(queue), m_autofree(autofree)
{
    if (m_queue) {
        m_ring.resize(kQueueBytes);
        m_chunkBytes = 1u << 16;
    }
}

EncoderTap::~EncoderTap()
{
    finish();
}

void EncoderTap::setEncoder(std::unique_ptr<codec::AudioEncoder> encoder)
{
    m_encoder = std::move(encoder);
    if (m_queue)
        m_worker = std::thread([this] { worker(); });
}

uint64_t EncoderTap::countQueued() const
{
    return m_queue ? m_written.load() - m_read.load() : 0;
}

// audio thread
void EncoderTap::process(Channel& channel, float* buffer, int frames)
{
    if (m_closed.load(std::memory_order_seq_cst))
        return;
    const void* data = buffer;
    if (!channel.isFloat()) {
        floatToS16(buffer, channel.s16Scratch(), frames * channel.chans());
        data = channel.s16Scratch();
    }
    const uint64_t bytes = uint64_t(frames) * channel.bytesPerFrame();
    m_countIn.fetch_add(bytes, std::memory_order_relaxed);
    if (!m_queue) {
        if (!m_failed.load() && !m_encoder->write(data, int64_t(bytes)))
            m_failed.store(true);
        return;
    }
    const uint64_t w = m_written.load(std::memory_order_relaxed);
    while (w + bytes - m_read.load(std::memory_order_acquire) > m_ring.size()) {
        // The writer is behind. A real-time thread loses the block rather than wait; a
        // thread pulling offline (faster than the disk) waits for room.
        if (onRealtimeThread() || bytes > m_ring.size())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const char* in = static_cast<const char*>(data);
    for (uint64_t done = 0; done < bytes;) {
        const size_t at = size_t((w + done) % m_ring.size());
        const size_t n = std::min<size_t>(size_t(bytes - done), m_ring.size() - at);
        std::memcpy(m_ring.data() + at, in + done, n);
        done += n;
    }
    m_written.store(w + bytes, std::memory_order_release);
}

bool EncoderTap::drain()
{
    bool any = false;
    while (true) {
        const uint64_t r = m_read.load();
        const uint64_t avail = m_written.load(std::memory_order_acquire) - r;
        if (avail == 0)
            return any;
        any = true;
        const size_t at = size_t(r % m_ring.size());
        const size_t n = std::min<size_t>({size_t(avail), m_ring.size() - at, m_chunkBytes});
        // Straight from the ring: the producer writes there only once m_read has passed it.
        if (!m_failed.load() && !m_encoder->write(m_ring.data() + at, int64_t(n)))
            m_failed.store(true);
        m_read.store(r + n, std::memory_order_release);
    }
}

void EncoderTap::worker()
{
    while (!m_quit.load()) {
        if (drain())
            continue;
        std::unique_lock lock(m_napLock);
        m_nap.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_quit.load(); });
    }
    drain();
}

bool EncoderTap::finish()
{
    if (m_finished.exchange(true))
        return !m_failed.load();
    m_closed.store(true, std::memory_order_seq_cst);
    while (inCall())
        std::this_thread::yield();
    if (m_worker.joinable()) {
        {
            std::lock_guard lock(m_napLock);
            m_quit.store(true);
        }
        m_nap.notify_all();
        m_worker.join();
    }
    if (m_encoder && !m_encoder->finish())
        m_failed.store(true);
    return !m_failed.load();
}

bool stopEncoder(DWORD handle, bool)
{
    Engine& e = Engine::instance();
    auto* tap = static_cast<EncoderTap*>(e.handles.acquire(handle, Kind::Encoder));
    if (!tap)
        return fail(BASS_ERROR_HANDLE);
    // Whatever is queued is written either way: losing a recording's tail helps no one.
    const bool ok = tap->finish();
    e.handles.release(handle);
    e.removeNode(0, handle, Kind::Encoder);
    if (!ok)
        return fail(BASS_ERROR_FILEOPEN);
    return true;
}

}  // namespace quvara::bass
