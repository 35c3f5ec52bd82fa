#pragma once

// The FFmpeg backend of AudioDecoder.
//
// Every position is kept on one timeline counted in samples at the stream's rate:
// - the container's timestamps where they are exact (PCM, FLAC, MP4, Ogg…);
// - raw elementary streams (MP3, ADTS AAC…): the running sum of packet durations from the
//   first packet, kept in a byte-position index that grows as the stream is read;
// - containers with millisecond timestamps (Matroska, ASF…), with the prescan: decoded
//   sample counts per packet, from one decoding pass at open.
// Output frame f sits at timeline sample m_startTs + f, where m_startTs skips the encoder
// delay the container announces; the end drops the padding it announces. A seek positions
// the demuxer a codec-specific preroll before the target, decodes forward and drops what
// lies before it, so the result equals a linear decode. Decoded frames stay pending and are
// converted straight into the caller's buffer.

#include "platform/codec/AudioDecoder.h"
#include "platform/codec/ByteReader.h"
#include "platform/codec/FfmpegLimits.h"

#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVInputFormat;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;

namespace quvara::codec {

class FfmpegDecoder final : public AudioDecoder
{
public:
    static std::unique_ptr<AudioDecoder> open(std::unique_ptr<ByteReader> reader, const DecoderOptions& options,
                                              DecodeError* error);
    ~FfmpegDecoder() override;

    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

    const StreamInfo& info() const override { return m_info; }
    int bytesPerFrame() const override { return m_bytesPerFrame; }
    int64_t read(void* dst, int64_t frames) override;
    bool seek(int64_t frame) override;
    int64_t position() const override { return m_pos; }

private:
    enum class Sync { Ok, Overshoot, End, Failed };
    struct IndexEntry
    {
        int64_t pos;  // byte position of the packet
        int64_t ts;   // timeline sample of its first decoded sample
    };
    struct Padding
    {
        int64_t ts;       // the packet's timeline sample
        int64_t samples;  // samples to drop from the end of its frame
    };

    FfmpegDecoder(std::unique_ptr<ByteReader> reader, const DecoderOptions& options);
    DecodeError init();
    bool openCodec();
    bool resetDecoder(bool fresh);
    int readPacket();
    bool nextFrame();
    bool decodeNext();
    Sync syncTo(int64_t frame, bool fromStart);
    bool reposition(int64_t frame);
    bool positionDemuxer(int64_t startTs, bool fromStart);
    bool renewDemuxer();
    bool demuxerMaySeeEnd() const;
    static int avioRead(void* opaque, uint8_t* buffer, int size);
    static int64_t avioSeek(void* opaque, int64_t offset, int whence);
    bool seekToStart();
    bool byteSeek(int64_t pos);
    void extendIndex(int64_t ts);
    bool scanAll();
    bool readGaplessHeader();
    void endOfCutFile();
    bool scanByDecoding();
    void noteFirstPacket(int64_t ts, int64_t skip);
    void endOfPackets();
    void refreshLength();
    bool endByDecoding();
    int64_t frameDiscard() const;
    int64_t keepCount(int64_t frameTs, int nbSamples) const;
    int64_t convert(int64_t from, int64_t to, uint8_t* dst);
    bool setupResampler();
    void skipOutput(int64_t frames);

    std::unique_ptr<ByteReader> m_reader;
    DecoderOptions m_options;
    StreamInfo m_info;
    int m_bytesPerFrame = 0;

    AVIOContext* m_avio = nullptr;
    AVFormatContext* m_fmt = nullptr;
    const AVInputFormat* m_inputFormat = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwrContext* m_swr = nullptr;
    int m_swrFormat = -1;
    int m_swrChannels = 0;
    int m_streamIndex = -1;
    int m_rate = 0;

    bool m_indexed = false;        // raw stream: positions come from our byte index
    bool m_indexComplete = false;
    bool m_decodedIndex = false;   // coarse container: positions come from a decoding pass
    int64_t m_lastPos = -1;        // position of the last packet read
    int64_t m_posOrdinal = 0;      // its order among packets sharing that position
    bool m_renewBeforeSeek = false;  // the demuxer is reopened before seeks near its end (Ogg)
    int64_t m_readHigh = 0;          // furthest byte read since the demuxer opened
    // RIFF chunk size fields (offset, value) the demuxer sees clamped to the file's end.
    std::vector<ClampedSize> m_clampedSizes;
    std::vector<IndexEntry> m_index;
    int64_t m_preroll = 0;         // samples decoded before a seek target

    bool m_haveFirstPacket = false;
    int64_t m_firstPts = 0;        // first packet's timestamp in the stream's time base
    int64_t m_firstTs = 0;
    int64_t m_startTs = 0;         // timeline sample of output frame 0
    int64_t m_pktTs = 0;           // timeline sample of the next packet when it carries none
    int64_t m_packetEnd = 0;       // largest packet end seen
    int64_t m_discardEnd = INT64_MAX;  // end announced by trailing padding
    std::vector<Padding> m_paddedPackets;  // recent packets that carry trailing padding

    int64_t m_endTs = INT64_MIN;   // timeline end once every packet was seen
    int64_t m_length = -1;         // output frames
    bool m_lengthExact = false;

    int64_t m_pos = 0;             // next output frame read() returns
    int64_t m_nextTs = 0;          // timeline sample of the next decoded frame
    bool m_draining = false;
    bool m_atEnd = false;
    bool m_failed = false;
    int m_badPackets = 0;

    int64_t m_pendingFrom = 0;     // samples of m_frame not read yet
    int64_t m_pendingTo = 0;
    std::vector<const uint8_t*> m_planes;
};

}  // namespace quvara::codec
