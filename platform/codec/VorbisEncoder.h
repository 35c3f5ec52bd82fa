#pragma once

// Ogg Vorbis through libvorbis (VBR quality mode), pages delivered to the sink in order.

#include "platform/codec/FrameEncoder.h"

#include <memory>

namespace quvara::codec {

class VorbisEncoder final : public FrameEncoder
{
public:
    static std::unique_ptr<AudioEncoder> create(float quality, const PcmFormat& format, EncodedSink sink,
                                                const VorbisTags& tags);
    ~VorbisEncoder() override;

private:
    struct State;
    VorbisEncoder(const PcmFormat& format, EncodedSink sink, std::unique_ptr<State> state);
    bool encode(const uint8_t* pcm, int64_t frames) override;
    bool flush() override;
    bool drain(bool flushPages);
    void deliverPages(bool flush);

    std::unique_ptr<State> m_state;
};

}  // namespace quvara::codec
