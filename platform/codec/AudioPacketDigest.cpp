#include "platform/codec/AudioPacketDigest.h"

#include "platform/codec/FfmpegLimits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hash.h>
}

#include <cstring>
#include <memory>

namespace quvara::codec {

namespace {

struct PacketFree
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct HashFree
{
    void operator()(AVHashContext* context) const { av_hash_freep(&context); }
};

}  // namespace

bool digestAudioPackets(const std::string& utf8Path, AudioPacketDigest* digest)
{
    if (!digest)
        return false;
    *digest = {};
    setUpFfmpegLimits();
    // Opened like a decoder opens it: the same bounds on what damaged headers may cost.
    const std::unique_ptr<ByteReader> reader = ByteReader::file(utf8Path, 0, 0, nullptr);
    if (!reader)
        return false;
    const BoundedInput input(*reader);
    AVFormatContext* format = input.format();
    if (!format || avformat_find_stream_info(format, nullptr) < 0)
        return false;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0 || !avcodec_find_decoder(format->streams[stream]->codecpar->codec_id))
        return false;

    AVHashContext* hashRaw = nullptr;
    if (av_hash_alloc(&hashRaw, "murmur3") < 0)
        return false;
    std::unique_ptr<AVHashContext, HashFree> hash(hashRaw);
    av_hash_init(hash.get());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet)
        return false;
    while (av_read_frame(format, packet.get()) >= 0) {
        if (packet->stream_index == stream && packet->size > 0) {
            av_hash_update(hash.get(), packet->data, size_t(packet->size));
            ++digest->packets;
            digest->bytes += packet->size;
        }
        av_packet_unref(packet.get());
    }
    // A read error ends the walk like the end of the file: the copy must end at the same packet.
    uint8_t out[16] = {};
    av_hash_final(hash.get(), out);
    std::memcpy(digest->hash, out, sizeof out);
    return digest->packets > 0;
}

}  // namespace quvara::codec
