#include "platform/codec/AudioDecoder.h"

#include "platform/codec/ByteReader.h"
#include "platform/codec/FfmpegDecoder.h"

namespace quvara::codec {

std::unique_ptr<AudioDecoder> AudioDecoder::openFile(const std::string& utf8Path, int64_t offset, int64_t length,
                                                     const DecoderOptions& options, DecodeError* error)
{
    auto reader = ByteReader::file(utf8Path, offset, length, error);
    if (!reader)
        return nullptr;
    return FfmpegDecoder::open(std::move(reader), options, error);
}

std::unique_ptr<AudioDecoder> AudioDecoder::openMemory(const void* data, int64_t size, const DecoderOptions& options,
                                                       DecodeError* error)
{
    return FfmpegDecoder::open(ByteReader::memory(data, size), options, error);
}

std::unique_ptr<AudioDecoder> AudioDecoder::openSource(ByteSource source, const DecoderOptions& options,
                                                       DecodeError* error)
{
    return FfmpegDecoder::open(ByteReader::procedures(std::move(source)), options, error);
}

}  // namespace quvara::codec
