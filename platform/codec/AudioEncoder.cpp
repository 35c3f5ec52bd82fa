#include "platform/codec/AudioEncoder.h"

#include "platform/codec/Mp3Encoder.h"
#include "platform/codec/VorbisEncoder.h"
#include "platform/codec/WavEncoder.h"

namespace quvara::codec {

std::unique_ptr<AudioEncoder> AudioEncoder::createWav(const std::string& utf8Path, const PcmFormat& format, bool rf64)
{
    return WavEncoder::create(utf8Path, format, rf64);
}

std::unique_ptr<AudioEncoder> AudioEncoder::createMp3(const std::string& options, const PcmFormat& format,
                                                      EncodedSink sink)
{
    return Mp3Encoder::create(options, format, std::move(sink));
}

std::unique_ptr<AudioEncoder> AudioEncoder::createVorbis(float quality, const PcmFormat& format, EncodedSink sink,
                                                         const VorbisTags& tags)
{
    return VorbisEncoder::create(quality, format, std::move(sink), tags);
}

}  // namespace quvara::codec
