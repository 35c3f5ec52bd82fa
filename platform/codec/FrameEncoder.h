#pragma once

// Base of the encoders that consume whole frames: keeps a partial frame from one write to
// the next, delivers output to the sink in order with running offsets, and turns the first
// failure into a permanent refusal.

#include "platform/codec/AudioEncoder.h"

#include <cstdint>
#include <vector>

namespace quvara::codec {

class FrameEncoder : public AudioEncoder
{
public:
    bool write(const void* pcm, int64_t bytes) final;
    bool finish() final;

protected:
    FrameEncoder(const PcmFormat& format, EncodedSink sink) : m_format(format), m_sink(std::move(sink)) {}

    // Encodes `frames` interleaved frames of the input format.
    virtual bool encode(const uint8_t* pcm, int64_t frames) = 0;
    // Flushes the codec's tail. Called once.
    virtual bool flush() = 0;

    void deliver(const void* data, int64_t size);
    const PcmFormat& format() const { return m_format; }

private:
    PcmFormat m_format;
    EncodedSink m_sink;
    int64_t m_delivered = 0;
    std::vector<uint8_t> m_partial;
    bool m_failed = false;
    bool m_finished = false;
};

}  // namespace quvara::codec
