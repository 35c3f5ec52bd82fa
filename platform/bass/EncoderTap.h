#pragma once

#include "platform/bass/Channel.h"
#include "platform/bass/bassenc.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace quvara::codec {
class AudioEncoder;
}

namespace quvara::bass {

// An encoder attached to a channel's chain: it sees every block the channel produces.
// With a queue the rendering thread only copies into a preallocated ring and a worker
// thread feeds the encoder, so audio threads never touch the disk.
class EncoderTap : public DspNode
{
public:
    static constexpr int kPriority = -1000;

    EncoderTap(Channel* owner, bool queue, bool autofree);
    ~EncoderTap() override;
    // Control thread, before the tap is published.
    void setEncoder(std::unique_ptr<codec::AudioEncoder> encoder);

    // Control thread: no more input, then write what is queued and finalise.
    bool finish();
    uint64_t countIn() const { return m_countIn.load(); }
    uint64_t countQueued() const;
    bool autofree() const { return m_autofree; }
    bool failed() const { return m_failed.load(); }

protected:
    void process(Channel& channel, float* buffer, int frames) override;

private:
    void worker();
    bool drain();  // false when there was nothing to write

    std::unique_ptr<codec::AudioEncoder> m_encoder;
    bool m_queue;
    bool m_autofree;
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_failed{false};
    std::atomic<uint64_t> m_countIn{0};
    std::vector<char> m_ring;
    size_t m_chunkBytes = 0;  // the most the worker hands the encoder at once
    std::atomic<uint64_t> m_written{0}, m_read{0};
    std::thread m_worker;
    // The idle worker's nap, cut short by finish() (never by the audio thread).
    std::mutex m_napLock;
    std::condition_variable m_nap;
    std::atomic<bool> m_finished{false};
};

// Stops an encoder (BASS_Encode_Stop): finalises its output and removes it from its
// channel. Control threads.
bool stopEncoder(DWORD handle, bool drainQueue);

}  // namespace quvara::bass
