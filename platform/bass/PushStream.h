#pragma once

#include "platform/bass/Channel.h"

#include <mutex>

namespace quvara::bass {

// A stream fed by BASS_StreamPutData: a single-producer, single-consumer byte ring, so an
// audio-thread producer (a headphone tap) and the consuming mixer never wait for each
// other. The ring is preallocated (a second); only a producer off the audio threads may
// grow it, and only then does the consumer skip a block (it try-locks during growth).
class PushStream : public Channel
{
public:
    PushStream(int freq, int chans, DWORD flags, int device);
    // Returns the bytes queued after the append, or -1 (queue full on an audio thread).
    int64_t put(const void* data, int64_t bytes);
    bool seekFrames(int64_t frame) override;
    int64_t queuedBytes() const { return int64_t(m_head.load() - m_tail.load()); }

protected:
    int produce(float* dst, int frames) override;

private:
    std::mutex m_resize;  // held while the ring is replaced or emptied
    std::vector<char> m_ring;
    std::atomic<uint64_t> m_head{0};  // bytes ever written
    std::atomic<uint64_t> m_tail{0};  // bytes ever read
};

}  // namespace quvara::bass
