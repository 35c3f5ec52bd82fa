#include "platform/codec/AudioDecoder.h"

#include "platform/codec/ByteReader.h"
#include "platform/codec/FfmpegDecoder.h"
#include "platform/codec/FfmpegLimits.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <vector>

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

bool AudioDecoder::looksLikeMedia(const std::string& utf8Path)
{
    constexpr int64_t kProbeBytes = 256 * 1024;
    setUpFfmpegLimits();
    auto reader = ByteReader::file(utf8Path, 0, 0, nullptr);
    if (!reader)
        return false;
    std::vector<unsigned char> buffer(size_t(kProbeBytes + AVPROBE_PADDING_SIZE), 0);
    int64_t got = 0;
    while (got < kProbeBytes) {
        const int64_t n = reader->read(buffer.data() + got, kProbeBytes - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got <= 0)
        return false;
    AVProbeData probe {};
    probe.filename = utf8Path.c_str();
    probe.buf = buffer.data();
    probe.buf_size = int(got);
    int score = 0;  // any format that claims the bytes at all
    if (!av_probe_input_format2(&probe, 1, &score))
        return false;
    // Text formats (subtitles, lyrics) claim plain text files: the header's streams tell. A
    // header that lists none yet (streams found while reading) is left to the deck.
    if (!reader->seek(0))
        return true;
    const BoundedInput input(*reader);
    if (!input.format())
        return false;
    bool anyStream = false;
    for (unsigned i = 0; i < input.format()->nb_streams; ++i) {
        if (input.format()->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return true;
        anyStream = true;
    }
    return !anyStream;
}

}  // namespace quvara::codec
