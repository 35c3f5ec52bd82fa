#pragma once

// MP3 through LAME. Output is written strictly in order (an optional ID3v2 tag first); no
// Xing/LAME header is written, since that would mean patching bytes already delivered.
// "--freeformat" is accepted, but bit rates always map to the nearest standard one.

#include "platform/codec/FrameEncoder.h"

#include <memory>
#include <string>
#include <vector>

struct lame_global_struct;

namespace quvara::codec {

class Mp3Encoder final : public FrameEncoder
{
public:
    static std::unique_ptr<AudioEncoder> create(const std::string& options, const PcmFormat& format,
                                                EncodedSink sink);
    ~Mp3Encoder() override;

private:
    Mp3Encoder(const PcmFormat& format, EncodedSink sink, lame_global_struct* lame);
    bool encode(const uint8_t* pcm, int64_t frames) override;
    bool flush() override;
    void writeId3v2();

    lame_global_struct* m_lame;
    std::vector<unsigned char> m_buffer;
};

}  // namespace quvara::codec
