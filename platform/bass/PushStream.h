#pragma once

#include "platform/bass/Channel.h"

#include <mutex>

namespace quvara::bass {

// A stream fed by BASS_StreamPutData. The queue is preallocated (about a second); only
// producers off the audio threads may grow it. Audio-thread consumers only try-lock.
class PushStream : public Channel
{
public:
    PushStream(int freq, int chans, DWORD flags, int device);
    // Returns the bytes queued after the append, or -1 (queue full on an audio thread).
    int64_t put(const void* data, int64_t bytes);
    bool seekFrames(int64_t frame) override;
    int64_t queuedBytes();

protected:
    int produce(float* dst, int frames) override;

private:
    std::mutex m_mutex;
    std::vector<char> m_ring;
    int64_t m_read = 0;   // byte offsets, modulo the ring size
    int64_t m_count = 0;  // bytes queued
};

}  // namespace quvara::bass
