#include "platform/codec/FfmpegLimits.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

namespace quvara::codec {
namespace {

constexpr int kBoundedIoBytes = 64 * 1024;
// Probing reads at most this much and this much of the stream's time: enough for any audio
// container's parameters, and a bound on what a damaged one can make the demuxer read.
constexpr int64_t kProbeBytes = 2 << 20;
constexpr int64_t kAnalyzeMicroseconds = 3 * 1000 * 1000;
// The largest single allocation FFmpeg may make. Demuxers allocate what a header claims
// and zero it before reading; no audio stream, packet or cover needs more.
constexpr size_t kMaxAllocationBytes = size_t(64) << 20;
// Chunks of a RIFF WAVE file looked at for sizes past its end; real files have a handful.
constexpr int kMaxRiffChunks = 1024;

struct BoundedIo
{
    ByteReader* reader;
    std::vector<ClampedSize>* sizes;
};

int boundedRead(void* opaque, uint8_t* buffer, int size)
{
    auto* io = static_cast<BoundedIo*>(opaque);
    const int64_t start = io->reader->position();
    const int64_t got = io->reader->read(buffer, size);
    if (got == 0)
        return AVERROR_EOF;
    if (got < 0)
        return AVERROR(EIO);
    applyClampedSizes(*io->sizes, start, buffer, got);
    return int(got);
}

int64_t boundedSeek(void* opaque, int64_t offset, int whence)
{
    return seekForFfmpeg(*static_cast<BoundedIo*>(opaque)->reader, offset, whence);
}

}  // namespace

int64_t seekForFfmpeg(ByteReader& reader, int64_t offset, int whence)
{
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return reader.size() >= 0 ? reader.size() : AVERROR(ENOSYS);
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target = reader.position() + offset;
    else if (whence == SEEK_END) {
        if (reader.size() < 0)
            return AVERROR(ENOSYS);
        target = reader.size() + offset;
    } else if (whence != SEEK_SET)
        return AVERROR(EINVAL);
    return reader.seek(target) ? target : AVERROR(EINVAL);
}

void setUpFfmpegLimits()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Damaged files make the demuxers and decoders chatty; failures reach callers as codes.
        av_log_set_level(AV_LOG_FATAL);
        av_max_alloc(kMaxAllocationBytes);
    });
}

void boundProbe(AVFormatContext* format)
{
    format->probesize = kProbeBytes;
    format->max_analyze_duration = kAnalyzeMicroseconds;
}

std::vector<ClampedSize> oversizedRiffChunks(ByteReader& reader)
{
    std::vector<ClampedSize> sizes;
    const int64_t fileSize = reader.size();
    // Only a reader that seeks can be looked at ahead of the demuxer.
    if (fileSize < 12 || !reader.seek(1) || !reader.seek(0))
        return sizes;
    uint8_t head[12];
    if (reader.read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        reader.seek(0);
        return sizes;
    }
    int64_t pos = 12;
    for (int chunk = 0; chunk < kMaxRiffChunks && fileSize - pos >= 8; ++chunk) {
        uint8_t chunkHead[8];
        if (!reader.seek(pos) || reader.read(chunkHead, 8) != 8)
            break;
        const int64_t size = AV_RL32(chunkHead + 4);
        const int64_t left = fileSize - pos - 8;
        if (size > left) {
            if (std::memcmp(chunkHead, "data", 4) != 0)
                sizes.push_back({pos + 4, uint32_t(left)});
            break;
        }
        pos += 8 + size + (size & 1);
    }
    reader.seek(0);
    return sizes;
}

void applyClampedSizes(const std::vector<ClampedSize>& sizes, int64_t start, uint8_t* buffer, int64_t length)
{
    for (const ClampedSize& size : sizes) {
        uint8_t field[4];
        AV_WL32(field, size.value);
        for (int64_t i = std::max(size.offset, start); i < std::min(size.offset + 4, start + length); ++i)
            buffer[i - start] = field[i - size.offset];
    }
}

AVIOContext* openBoundedIo(ByteReader* reader, std::vector<ClampedSize>* sizes)
{
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBoundedIoBytes));
    if (!buffer)
        return nullptr;
    auto* opaque = new BoundedIo {reader, sizes};
    AVIOContext* io = avio_alloc_context(buffer, kBoundedIoBytes, 0, opaque, boundedRead, nullptr, boundedSeek);
    if (!io) {
        av_free(buffer);
        delete opaque;
    }
    return io;
}

void freeBoundedIo(AVIOContext** io)
{
    if (!*io)
        return;
    delete static_cast<BoundedIo*>((*io)->opaque);
    av_freep(&(*io)->buffer);
    avio_context_free(io);
}

BoundedInput::BoundedInput(ByteReader& reader)
    : m_clamped(oversizedRiffChunks(reader))
{
    setUpFfmpegLimits();
    m_io = openBoundedIo(&reader, &m_clamped);
    AVFormatContext* format = avformat_alloc_context();
    if (!m_io || !format) {
        avformat_free_context(format);
        return;
    }
    format->pb = m_io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    boundProbe(format);
    if (avformat_open_input(&format, nullptr, nullptr, nullptr) == 0)
        m_format = format;  // on failure FFmpeg freed it
}

BoundedInput::~BoundedInput()
{
    if (m_format)
        avformat_close_input(&m_format);
    freeBoundedIo(&m_io);
}

}  // namespace quvara::codec
