#include "platform/codec/FfmpegDecoder.h"

#include "platform/codec/FfmpegLimits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quvara::codec {
namespace {

constexpr int kIoBufferSize = 64 * 1024;
constexpr int kMaxBadPackets = 64;  // consecutive undecodable packets before we give up
constexpr int kMaxChannels = 64;
constexpr int64_t kUnknownTs = INT64_MIN;
constexpr int64_t kMaxOggPage = 27 + 255 + 255 * 255;  // header, lacing table, segments

// Raw elementary streams whose demuxers only estimate timestamps after a seek.
bool isRawStream(const char* formatName)
{
    static constexpr std::string_view kRaw[] = {"mp3", "aac", "ac3", "eac3", "dts", "loas", "mp2", "mpc", "mpc8"};
    const std::string_view name(formatName ? formatName : "");
    return std::find(std::begin(kRaw), std::end(kRaw), name) != std::end(kRaw);
}

// Containers whose timestamps are rounded (milliseconds): exact positions need an index.
bool hasCoarseTimestamps(const char* formatName)
{
    static constexpr std::string_view kCoarse[] = {"matroska,webm", "asf", "flv", "avi"};
    const std::string_view name(formatName ? formatName : "");
    return std::find(std::begin(kCoarse), std::end(kCoarse), name) != std::end(kCoarse);
}

bool isPcm(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }

// Codecs whose every packet decodes on its own: their header lengths are exact and a seek
// needs no preroll.
bool isIntraOnly(AVCodecID id)
{
    return isPcm(id) || id == AV_CODEC_ID_FLAC || id == AV_CODEC_ID_ALAC || id == AV_CODEC_ID_WAVPACK
           || id == AV_CODEC_ID_TTA;
}

// Samples to decode ahead of a seek target so that decoder state (overlap, bit reservoir,
// synthesis filters) equals that of a linear decode when the target is reached.
int64_t prerollFor(AVCodecID id, int frameSize, int rate)
{
    if (isIntraOnly(id))
        return 0;
    const int64_t frame = frameSize > 0 ? frameSize : 1152;
    switch (id) {
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
        return 10 * frame;  // the bit reservoir reaches back up to 511 bytes
    case AV_CODEC_ID_OPUS:
        return int64_t(rate) * 80 / 1000 + 960;
    default:
        return std::max<int64_t>(8192, 4 * frame);
    }
}

// Takes the encoder delay and padding the demuxer attached to a packet. We trim on our own
// timeline, so the decoder must not see them (asking it to only report them instead costs
// an allocation per frame).
void takeSkipData(AVPacket* packet, int64_t* skip, int64_t* discard)
{
    size_t size = 0;
    const uint8_t* data = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (data && size >= 8) {
        *skip = AV_RL32(data);
        *discard = AV_RL32(data + 4);
    }
    if (data)
        av_packet_shrink_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, 0);
}

}  // namespace

int FfmpegDecoder::avioRead(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<FfmpegDecoder*>(opaque);
    const int64_t start = self->m_reader->position();
    const int64_t got = self->m_reader->read(buffer, size);
    self->m_readHigh = std::max(self->m_readHigh, self->m_reader->position());
    if (got == 0)
        return AVERROR_EOF;
    if (got < 0)
        return AVERROR(EIO);
    applyClampedSizes(self->m_clampedSizes, start, buffer, got);
    return int(got);
}

int64_t FfmpegDecoder::avioSeek(void* opaque, int64_t offset, int whence)
{
    return seekForFfmpeg(*static_cast<FfmpegDecoder*>(opaque)->m_reader, offset, whence);
}

FfmpegDecoder::FfmpegDecoder(std::unique_ptr<ByteReader> reader, const DecoderOptions& options)
    : m_reader(std::move(reader)), m_options(options)
{
}

FfmpegDecoder::~FfmpegDecoder()
{
    swr_free(&m_swr);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_fmt);
    if (m_avio) {
        av_freep(&m_avio->buffer);
        avio_context_free(&m_avio);
    }
}

std::unique_ptr<AudioDecoder> FfmpegDecoder::open(std::unique_ptr<ByteReader> reader, const DecoderOptions& options,
                                                  DecodeError* error)
{
    if (!reader) {
        if (error)
            *error = DecodeError::FileOpen;
        return nullptr;
    }
    std::unique_ptr<FfmpegDecoder> decoder(new FfmpegDecoder(std::move(reader), options));
    const DecodeError result = decoder->init();
    if (error)
        *error = result;
    if (result != DecodeError::None)
        return nullptr;
    return decoder;
}

DecodeError FfmpegDecoder::init()
{
    setUpFfmpegLimits();
    if (m_reader->position() == 0)
        m_clampedSizes = oversizedRiffChunks(*m_reader);
    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!ioBuffer)
        return DecodeError::Memory;
    m_avio = avio_alloc_context(ioBuffer, kIoBufferSize, 0, this, avioRead, nullptr, avioSeek);
    if (!m_avio) {
        av_free(ioBuffer);
        return DecodeError::Memory;
    }
    m_fmt = avformat_alloc_context();
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_fmt || !m_packet || !m_frame)
        return DecodeError::Memory;
    m_fmt->pb = m_avio;
    m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    boundProbe(m_fmt);
    if (avformat_open_input(&m_fmt, nullptr, nullptr, nullptr) < 0)
        return DecodeError::FileFormat;  // m_fmt is freed and null now
    if (avformat_find_stream_info(m_fmt, nullptr) < 0)
        return DecodeError::FileFormat;
    m_readHigh = 0;  // probing may have looked at the end; reading has not

    const AVCodec* codec = nullptr;
    m_streamIndex = av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m_streamIndex < 0 || !codec)
        return DecodeError::Codec;
    for (unsigned i = 0; i < m_fmt->nb_streams; ++i)
        m_fmt->streams[i]->discard = int(i) == m_streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVStream* stream = m_fmt->streams[m_streamIndex];

    if (!openCodec())
        return DecodeError::Codec;
    m_rate = m_codec->sample_rate;
    const int channels = m_codec->ch_layout.nb_channels;
    if (m_rate <= 0 || channels <= 0 || channels > kMaxChannels)
        return DecodeError::Codec;

    m_inputFormat = m_fmt->iformat;
    m_indexed = isRawStream(m_fmt->iformat->name);
    // Raw streams are positioned by byte through our own index; the demuxer's generic index
    // would only grow beside it with the track (half a megabyte for ten minutes of MP3).
    if (m_indexed)
        m_fmt->max_index_size = 1024;
    m_decodedIndex = !m_indexed && m_options.prescan && hasCoarseTimestamps(m_fmt->iformat->name);
    m_renewBeforeSeek = std::string_view(m_fmt->iformat->name) == "ogg";
    m_preroll = prerollFor(codec->id, stream->codecpar->frame_size, m_rate);

    m_info.sampleRate = m_rate;
    m_info.sourceChannels = channels;
    m_info.channels = m_options.mono ? 1 : channels;
    m_info.codecName = avcodec_get_name(codec->id);
    m_info.containerName = m_fmt->iformat->name;
    if (const auto comma = m_info.containerName.find(','); comma != std::string::npos)
        m_info.containerName.resize(comma);
    m_bytesPerFrame = m_info.channels * (m_options.format == SampleFormat::Float32 ? 4 : 2);

    const int64_t headerLength = stream->duration != AV_NOPTS_VALUE && stream->duration > 0
                                     ? av_rescale_q(stream->duration, stream->time_base, AVRational{1, m_rate})
                                     : -1;
    if (m_decodedIndex) {
        if (!scanByDecoding())
            return DecodeError::FileFormat;
    } else if (isIntraOnly(codec->id) && !m_indexed && headerLength >= 0) {
        m_length = headerLength;
        m_lengthExact = true;
        // PCM lengths come from the data the demuxer finds; a coded stream's from its header.
        if (!isPcm(codec->id))
            endOfCutFile();
    } else if (m_options.prescan || m_indexed) {
        // Raw streams are indexed by a pass at open unless the encoder's header states the
        // exact end: their demuxers restart timestamps after a byte seek, so only a pass
        // from the start places the trailing padding. The pass only demuxes, yet costs a few
        // percent of a decode; the index otherwise grows as reading and seeking go.
        if (!(m_indexed && readGaplessHeader()) && !scanAll())
            return DecodeError::FileFormat;
    } else {
        m_length = headerLength;  // an estimate until the end is reached
    }

    switch (syncTo(0, true)) {
    case Sync::Ok:
        break;
    case Sync::End:
        if (!m_failed && (!m_haveFirstPacket || (m_lengthExact && m_length == 0))) {
            m_length = 0;  // a valid stream without samples
            m_lengthExact = true;
            m_atEnd = true;
            break;
        }
        return DecodeError::Codec;
    default:
        return DecodeError::Codec;
    }
    m_info.lengthFrames = m_length;
    return DecodeError::None;
}

bool FfmpegDecoder::openCodec()
{
    avcodec_free_context(&m_codec);
    const AVStream* stream = m_fmt->streams[m_streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    m_codec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0)
        return false;
    m_codec->pkt_timebase = stream->time_base;
    m_codec->thread_count = 1;
    return avcodec_open2(m_codec, codec, nullptr) >= 0;
}

// Decoding from the first packet again needs a new decoder: a flushed one keeps some state
// (AAC keeps the previous window shape), so its first frame would differ from the one the
// stream started with.
bool FfmpegDecoder::resetDecoder(bool fresh)
{
    m_draining = false;
    if (!fresh) {
        avcodec_flush_buffers(m_codec);
        return true;
    }
    return openCodec();
}

// The next packet of our stream into m_packet, its pts and dts replaced by its timeline
// sample. 0, or a negative FFmpeg code at the end or on a read error.
int FfmpegDecoder::readPacket()
{
    AVStream* stream = m_fmt->streams[m_streamIndex];
    for (;;) {
        av_packet_unref(m_packet);
        const int result = av_read_frame(m_fmt, m_packet);
        if (result < 0) {
            endOfPackets();
            return result;
        }
        if (m_packet->stream_index != m_streamIndex)
            continue;

        int64_t duration = 0;
        if (m_packet->duration > 0)
            duration = av_rescale_q(m_packet->duration, stream->time_base, AVRational{1, m_rate});
        else if (stream->codecpar->frame_size > 0)
            duration = stream->codecpar->frame_size;

        // The demuxer's own idea of the packet's sample, which its padding figures refer to.
        const int64_t demuxTs = m_packet->pts != AV_NOPTS_VALUE
                                    ? av_rescale_q(m_packet->pts, stream->time_base, AVRational{1, m_rate})
                                    : m_pktTs;
        // Packets are told apart by position and, where one block holds several, by their
        // order within it; demuxers seek to block starts.
        const int64_t pos = m_packet->pos;
        m_posOrdinal = pos >= 0 && pos == m_lastPos ? m_posOrdinal + 1 : 0;
        m_lastPos = pos;
        int64_t ts = m_pktTs;
        if ((m_indexed || m_decodedIndex) && pos >= 0) {
            auto it = std::lower_bound(m_index.begin(), m_index.end(), pos,
                                       [](const IndexEntry& e, int64_t p) { return e.pos < p; });
            if (m_index.end() - it > m_posOrdinal && it[m_posOrdinal].pos == pos)
                ts = it[m_posOrdinal].ts;
            else if (m_indexed && it == m_index.end() && !m_indexComplete && m_posOrdinal == 0)
                m_index.push_back({pos, ts});
        } else if (!m_indexed && !m_decodedIndex && m_packet->pts != AV_NOPTS_VALUE) {
            ts = demuxTs;
        }

        int64_t skip = 0;
        int64_t discard = 0;
        takeSkipData(m_packet, &skip, &discard);
        if (!m_haveFirstPacket)
            noteFirstPacket(ts, skip);
        // Trailing padding marks where the stream ends. Raw-stream demuxers state it against
        // their own timestamps and per packet duration (endOfPackets uses that); containers
        // per decoded frame (frameDiscard).
        if (discard > 0 && ts != kUnknownTs) {
            if (m_paddedPackets.size() >= 64)
                m_paddedPackets.erase(m_paddedPackets.begin());
            m_paddedPackets.push_back({ts, discard});
        }
        if (discard > 0 && demuxTs != kUnknownTs)
            m_discardEnd = std::min(m_discardEnd, demuxTs + std::max<int64_t>(0, duration - discard));
        if (ts == kUnknownTs) {
            // Just after a seek some containers (Ogg) stamp only the packets that begin a
            // page; until then the position is unknown and the frames serve as preroll.
            m_packet->pts = m_packet->dts = AV_NOPTS_VALUE;
            return 0;
        }
        m_pktTs = ts + duration;
        m_packetEnd = std::max(m_packetEnd, m_pktTs);
        m_packet->pts = ts;
        m_packet->dts = ts;
        return 0;
    }
}

// The stream's first packet (m_packet) sits at `ts`; output starts `skip` samples later.
void FfmpegDecoder::noteFirstPacket(int64_t ts, int64_t skip)
{
    m_haveFirstPacket = true;
    m_firstPts = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : 0;
    m_firstTs = ts;
    m_startTs = ts + skip;
    refreshLength();
}

// Reaching the last packet fixes the exact length, whatever the header said.
void FfmpegDecoder::endOfPackets()
{
    // Only raw streams: their demuxers give padding relative to the packet duration. Other
    // containers state it relative to the decoded frame (see endByDecoding).
    if (!m_haveFirstPacket || !m_indexed)
        return;
    m_indexComplete = true;
    m_index.shrink_to_fit(); // nothing is added any more: a long track's index keeps no slack
    m_endTs = std::min(m_packetEnd, m_discardEnd);
    refreshLength();
}

// Containers: decodes the last packets, where trailing padding applies to the decoded
// frames. Packet durations may already be trimmed (MP4 edit lists), hence the minimum.
bool FfmpegDecoder::endByDecoding()
{
    const int64_t packetEnd = m_packetEnd;
    const int64_t startTs = packetEnd - m_preroll - 16384;
    resetDecoder(false);
    if (!positionDemuxer(startTs, startTs <= m_firstTs))
        return false;
    int64_t end = packetEnd;
    int64_t running = m_pktTs;
    while (nextFrame()) {
        const int nb = m_frame->nb_samples;
        const int64_t frameTs = m_frame->pts != AV_NOPTS_VALUE ? m_frame->pts : running;
        if (frameTs == kUnknownTs)
            continue;
        running = frameTs + nb;
        const int64_t discard = frameDiscard();
        end = frameTs + std::max<int64_t>(0, nb - discard);
        if (discard > 0)
            break;
    }
    m_failed = false;
    m_endTs = std::min(end, packetEnd);
    if (!resetDecoder(true))
        return false;
    refreshLength();
    return true;
}

// Trailing padding of the current frame, as its packet announced it.
int64_t FfmpegDecoder::frameDiscard() const
{
    if (m_frame->pts == AV_NOPTS_VALUE)
        return 0;
    for (const Padding& padded : m_paddedPackets)
        if (padded.ts == m_frame->pts)
            return padded.samples;
    return 0;
}

void FfmpegDecoder::refreshLength()
{
    if (m_endTs == INT64_MIN)
        return;
    m_length = std::max<int64_t>(0, m_endTs - m_startTs);
    m_lengthExact = true;
    m_info.lengthFrames = m_length;
}

// A file cut short (a copy or download that stopped) keeps the length its header states, and
// would play silence to it: its last packets tell where it really ends. Demuxes the last
// seconds only, or the whole stream where the seek finds nothing there (a seek table that
// points past the cut).
void FfmpegDecoder::endOfCutFile()
{
    const AVStream* stream = m_fmt->streams[m_streamIndex];
    const auto lastEnd = [&] {
        int64_t end = INT64_MIN;
        while (av_read_frame(m_fmt, m_packet) >= 0) {
            if (m_packet->stream_index == m_streamIndex && m_packet->pts != AV_NOPTS_VALUE) {
                const int64_t ts = av_rescale_q(m_packet->pts, stream->time_base, AVRational{1, m_rate});
                const int64_t duration = m_packet->duration > 0
                                             ? av_rescale_q(m_packet->duration, stream->time_base, AVRational{1, m_rate})
                                             : std::max(0, stream->codecpar->frame_size);
                end = std::max(end, ts + duration);
            }
            av_packet_unref(m_packet);
        }
        m_avio->eof_reached = 0;
        return end;
    };
    const int64_t from = std::max<int64_t>(0, m_length - 2 * int64_t(m_rate));
    int64_t end = INT64_MIN;
    if (av_seek_frame(m_fmt, m_streamIndex, av_rescale_q(from, AVRational{1, m_rate}, stream->time_base),
            AVSEEK_FLAG_BACKWARD) >= 0)
        end = lastEnd();
    if (end == INT64_MIN && seekToStart())
        end = lastEnd();
    seekToStart();
    if (end != INT64_MIN && end < m_length) {
        // The first packet, read next, places the start; the length is then counted from it.
        m_endTs = end;
        m_length = end;
    }
}

// MP3 with a Xing/Info frame and a LAME tag: frame count and end padding give the end
// without a pass over the file. Same arithmetic as the demuxer uses for its padding, so the
// result equals what the pass would find.
bool FfmpegDecoder::readGaplessHeader()
{
    AVCodecParameters* params = m_fmt->streams[m_streamIndex]->codecpar;
    if (params->codec_id != AV_CODEC_ID_MP3)
        return false;
    const int64_t resume = avio_tell(m_avio);
    uint8_t buffer[4096];
    int64_t at = 0;
    int got = 0;
    // Skip ID3v2 tags, then expect the first frame.
    for (int tags = 0; tags < 4; ++tags) {
        if (avio_seek(m_avio, at, SEEK_SET) < 0 || (got = avio_read(m_avio, buffer, sizeof buffer)) < 10)
            break;
        if (std::memcmp(buffer, "ID3", 3) != 0)
            break;
        at += 10 + (buffer[5] & 0x10 ? 10 : 0)
              + ((buffer[6] & 0x7f) << 21 | (buffer[7] & 0x7f) << 14 | (buffer[8] & 0x7f) << 7 | (buffer[9] & 0x7f));
        got = 0;
    }
    avio_seek(m_avio, resume, SEEK_SET);
    if (got < 200)
        return false;
    const uint32_t header = AV_RB32(buffer);
    const int version = (header >> 19) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    if ((header & 0xFFE00000) != 0xFFE00000 || version == 1 || ((header >> 17) & 3) != 1)
        return false;
    const bool mono = ((header >> 6) & 3) == 3;
    const int sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const int samplesPerFrame = version == 3 ? 1152 : 576;
    int pos = 4 + sideInfo;
    if (std::memcmp(buffer + pos, "Xing", 4) != 0 && std::memcmp(buffer + pos, "Info", 4) != 0)
        return false;
    const uint32_t flags = AV_RB32(buffer + pos + 4);
    pos += 8;
    if (!(flags & 1))
        return false;
    const int64_t frames = AV_RB32(buffer + pos);
    pos += 4;
    if (flags & 2) {
        // A stream shorter than the header says was cut: only a pass finds its end.
        const int64_t claimed = AV_RB32(buffer + pos);
        if (m_reader->size() >= 0 && claimed > m_reader->size() - at)
            return false;
        pos += 4;
    }
    pos += (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    if (pos + 24 > got || frames <= 0)
        return false;
    const uint8_t* tag = buffer + pos;
    if (std::memcmp(tag, "LAME", 4) != 0 && std::memcmp(tag, "Lavf", 4) != 0 && std::memcmp(tag, "Lavc", 4) != 0)
        return false;
    const int endPadding = int(AV_RB24(tag + 21) & 0xFFF);
    constexpr int kDecoderDelay = 529;
    const int64_t rawEnd = frames * samplesPerFrame;
    m_endTs = std::min(rawEnd, rawEnd - endPadding + kDecoderDelay);
    refreshLength();
    return true;
}

// Coarse containers: decodes the whole stream once, noting where each packet starts on the
// decoded timeline, and where trailing padding ends it.
bool FfmpegDecoder::scanByDecoding()
{
    int64_t count = 0;
    int64_t end = INT64_MAX;
    int64_t lastPos = -1;
    auto takeFrames = [&](int64_t discard) {
        while (avcodec_receive_frame(m_codec, m_frame) == 0) {
            if (discard > 0)
                end = std::min(end, count + std::max<int64_t>(0, m_frame->nb_samples - discard));
            count += m_frame->nb_samples;
        }
    };
    while (av_read_frame(m_fmt, m_packet) >= 0) {
        if (m_packet->stream_index == m_streamIndex) {
            int64_t skip = 0;
            int64_t discard = 0;
            takeSkipData(m_packet, &skip, &discard);
            if (!m_haveFirstPacket)
                noteFirstPacket(0, skip);
            if (m_packet->pos >= 0 && m_packet->pos >= lastPos) {  // equal: packets of one block
                m_index.push_back({m_packet->pos, count});
                lastPos = m_packet->pos;
            }
            if (avcodec_send_packet(m_codec, m_packet) >= 0)
                takeFrames(discard);
        }
        av_packet_unref(m_packet);
    }
    avcodec_send_packet(m_codec, nullptr);
    takeFrames(0);
    if (!m_haveFirstPacket)
        return true;
    m_indexComplete = true;
    m_index.shrink_to_fit();
    m_endTs = std::min(end, count);
    refreshLength();
    return resetDecoder(true) && seekToStart();
}

// Demuxes (without decoding) to the end: exact length and, for raw streams, the full index.
bool FfmpegDecoder::scanAll()
{
    int result;
    while ((result = readPacket()) == 0) {
    }
    av_packet_unref(m_packet);
    if (!m_haveFirstPacket)
        return true;  // no packets: an empty stream, the sync at open decides
    if (!m_indexed && !endByDecoding())
        return false;
    return seekToStart();
}

bool FfmpegDecoder::byteSeek(int64_t pos)
{
    return av_seek_frame(m_fmt, -1, pos, AVSEEK_FLAG_BYTE) >= 0;
}

bool FfmpegDecoder::seekToStart()
{
    if (demuxerMaySeeEnd() && !renewDemuxer())
        return false;
    m_pktTs = m_firstTs;
    m_lastPos = -1;
    if (m_indexed)
        return !m_index.empty() && byteSeek(m_index.front().pos);
    if (av_seek_frame(m_fmt, m_streamIndex, m_firstPts, AVSEEK_FLAG_BACKWARD) >= 0)
        return true;
    return avformat_seek_file(m_fmt, m_streamIndex, INT64_MIN, m_firstPts, m_firstPts, 0) >= 0;
}

// Raw streams: demuxes on from the last indexed packet until the index covers `ts`.
void FfmpegDecoder::extendIndex(int64_t ts)
{
    if (m_indexComplete || m_index.empty() || m_index.back().ts > ts)
        return;
    if (!byteSeek(m_index.back().pos))
        return;
    m_pktTs = m_index.back().ts;
    while (!m_indexComplete && m_pktTs <= ts && readPacket() == 0) {
    }
    av_packet_unref(m_packet);
}

// Once the Ogg demuxer has parsed the last page it keeps that end-of-stream state through
// later seeks and stamps the first page after a seek wrongly; a fresh demuxer on the same
// source has no such memory. Reopening costs a few header pages, so it happens only after
// reading came within a page of the end.
bool FfmpegDecoder::demuxerMaySeeEnd() const
{
    return m_renewBeforeSeek && (m_reader->size() < 0 || m_readHigh > m_reader->size() - kMaxOggPage);
}

bool FfmpegDecoder::renewDemuxer()
{
    avformat_close_input(&m_fmt);
    if (avio_seek(m_avio, 0, SEEK_SET) < 0)
        return false;
    m_avio->eof_reached = 0;
    m_fmt = avformat_alloc_context();
    if (!m_fmt)
        return false;
    m_fmt->pb = m_avio;
    m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&m_fmt, nullptr, m_inputFormat, nullptr) < 0 || int(m_fmt->nb_streams) <= m_streamIndex)
        return false;
    m_readHigh = 0;
    for (unsigned i = 0; i < m_fmt->nb_streams; ++i)
        m_fmt->streams[i]->discard = int(i) == m_streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return true;
}

bool FfmpegDecoder::positionDemuxer(int64_t startTs, bool fromStart)
{
    if (demuxerMaySeeEnd() && !renewDemuxer())
        return false;
    if (fromStart)
        return seekToStart();
    if (m_indexed) {
        extendIndex(startTs);
        auto it = std::upper_bound(m_index.begin(), m_index.end(), startTs,
                                   [](int64_t t, const IndexEntry& e) { return t < e.ts; });
        if (it == m_index.begin())
            return seekToStart();
        --it;
        m_pktTs = it->ts;
        return byteSeek(it->pos);
    }
    AVStream* stream = m_fmt->streams[m_streamIndex];
    int64_t seekTs = startTs;
    if (m_decodedIndex) {
        // Our timeline starts at the first decoded sample; the container's at its first
        // timestamp, rounded: land a little early and let the index place the packets.
        seekTs += av_rescale_q(m_firstPts, stream->time_base, AVRational{1, m_rate}) - m_rate / 20;
    }
    const int64_t pts = av_rescale_q(seekTs, AVRational{1, m_rate}, stream->time_base);
    m_pktTs = kUnknownTs;
    m_lastPos = -1;
    if (av_seek_frame(m_fmt, m_streamIndex, pts, AVSEEK_FLAG_BACKWARD) >= 0)
        return true;
    return seekToStart();
}

// The next decoded frame into m_frame; false at the end of the stream or on failure.
bool FfmpegDecoder::nextFrame()
{
    for (;;) {
        int result = avcodec_receive_frame(m_codec, m_frame);
        if (result == 0) {
            if (m_frame->nb_samples > 0)
                return true;
            continue;
        }
        if (result == AVERROR_EOF)
            return false;
        if (result != AVERROR(EAGAIN)) {
            m_failed = true;
            return false;
        }
        if (m_draining)
            return false;
        if (readPacket() < 0) {
            // The end, or a source that stopped delivering: either way, drain what is decoded.
            m_draining = true;
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        result = avcodec_send_packet(m_codec, m_packet);
        av_packet_unref(m_packet);
        if (result < 0 && result != AVERROR(EAGAIN)) {
            if (++m_badPackets > kMaxBadPackets) {
                m_failed = true;
                return false;
            }
        } else {
            m_badPackets = 0;
        }
    }
}

// Samples of a frame at `frameTs` that lie before the end of the stream.
int64_t FfmpegDecoder::keepCount(int64_t frameTs, int nbSamples) const
{
    if (m_lengthExact)
        return std::clamp<int64_t>(m_startTs + m_length - frameTs, 0, nbSamples);
    if (m_indexed)
        return std::clamp<int64_t>(m_discardEnd - frameTs, 0, nbSamples);
    return std::clamp<int64_t>(std::min(nbSamples - frameDiscard(), m_packetEnd - frameTs), 0, nbSamples);
}

// Decodes forward until a frame covers output frame `frame` and leaves the output there.
FfmpegDecoder::Sync FfmpegDecoder::syncTo(int64_t frame, bool fromStart)
{
    bool first = true;
    int64_t lastEnd = m_pktTs;
    int64_t keptEnd = INT64_MIN;
    auto reachedEnd = [&] {
        if (!m_lengthExact && keptEnd != INT64_MIN) {
            m_endTs = keptEnd;
            refreshLength();
        }
        return Sync::End;
    };
    for (;;) {
        if (!nextFrame())
            return m_failed ? Sync::Failed : reachedEnd();
        const int nb = m_frame->nb_samples;
        const int64_t frameTs = m_frame->pts != AV_NOPTS_VALUE ? m_frame->pts : lastEnd;
        if (frameTs == kUnknownTs)
            continue;
        lastEnd = frameTs + nb;
        int64_t target = m_startTs + frame;
        if (first && frameTs > target) {
            if (!fromStart)
                return Sync::Overshoot;
            if (frame == 0) {
                // Some decoders output nothing for their first packet (Vorbis): the stream
                // starts where the first samples do.
                m_startTs = target = frameTs;
                refreshLength();
            }
        }
        first = false;
        const int64_t keep = keepCount(frameTs, nb);
        keptEnd = frameTs + keep;
        if (frameTs + nb <= target)
            continue;
        const int64_t from = std::max<int64_t>(0, target - frameTs);
        if (keep <= from)
            return reachedEnd();
        m_nextTs = frameTs + nb;
        m_pos = frame;
        m_pendingFrom = from;
        m_pendingTo = keep;
        if (keep < nb)
            m_atEnd = true;
        return Sync::Ok;
    }
}

// Decodes the next frame and leaves its samples before the end pending; false at the end.
bool FfmpegDecoder::decodeNext()
{
    if (!nextFrame()) {
        m_atEnd = true;
        // The stream really ends here, whatever a header or the packets announced (a cut
        // file, a codec that outputs less).
        if (!m_failed && (!m_lengthExact || m_pos < m_length)) {
            m_length = m_pos;
            m_lengthExact = true;
            m_info.lengthFrames = m_length;
        }
        return false;
    }
    const int nb = m_frame->nb_samples;
    const int64_t frameTs = m_nextTs;  // linear decoding is contiguous whatever the frame says
    m_nextTs += nb;
    const int64_t keep = keepCount(frameTs, nb);
    if (keep < nb)
        m_atEnd = true;
    m_pendingFrom = 0;
    m_pendingTo = keep;
    return keep > 0;
}

bool FfmpegDecoder::setupResampler()
{
    swr_free(&m_swr);
    const int channels = m_frame->ch_layout.nb_channels;
    AVChannelLayout inLayout{};
    if (m_frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&m_frame->ch_layout) == 0)
        av_channel_layout_default(&inLayout, channels);
    else
        av_channel_layout_copy(&inLayout, &m_frame->ch_layout);
    AVChannelLayout outLayout{};
    if (m_options.mono)
        av_channel_layout_default(&outLayout, 1);
    else if (channels == m_info.channels)
        av_channel_layout_copy(&outLayout, &inLayout);
    else
        av_channel_layout_default(&outLayout, m_info.channels);
    const AVSampleFormat outFormat = m_options.format == SampleFormat::Float32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
    int result = swr_alloc_set_opts2(&m_swr, &outLayout, outFormat, m_rate, &inLayout,
                                     AVSampleFormat(m_frame->format), m_rate, 0, nullptr);
    if (result >= 0 && m_options.mono && channels > 1) {
        const std::vector<double> mean(size_t(channels), 1.0 / channels);
        result = swr_set_matrix(m_swr, mean.data(), channels);
    }
    if (result >= 0)
        result = swr_init(m_swr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (result < 0) {
        swr_free(&m_swr);
        return false;
    }
    m_swrFormat = m_frame->format;
    m_swrChannels = channels;
    return true;
}

// Converts samples [from, to) of the decoded frame into `dst` in the output format: the
// frame stays pending until read, so samples are converted once, straight to the caller.
int64_t FfmpegDecoder::convert(int64_t from, int64_t to, uint8_t* dst)
{
    if (!m_swr || m_frame->format != m_swrFormat || m_frame->ch_layout.nb_channels != m_swrChannels
        || m_frame->sample_rate != m_rate) {
        if (m_frame->sample_rate != m_rate || !setupResampler()) {
            m_failed = true;
            return -1;
        }
    }
    const auto format = AVSampleFormat(m_frame->format);
    const int channels = m_frame->ch_layout.nb_channels;
    const int bytesPerSample = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format);
    m_planes.resize(size_t(planar ? channels : 1));
    for (size_t c = 0; c < m_planes.size(); ++c)
        m_planes[c] = m_frame->extended_data[c] + from * bytesPerSample * (planar ? 1 : channels);

    const int64_t count = to - from;
    const int converted = swr_convert(m_swr, &dst, int(count), m_planes.data(), int(count));
    if (converted < 0) {
        m_failed = true;
        return -1;
    }
    return converted;
}

int64_t FfmpegDecoder::read(void* dst, int64_t frames)
{
    if (!dst || frames <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(dst);
    int64_t done = 0;
    while (done < frames) {
        if (m_pendingFrom < m_pendingTo) {
            const int64_t n = std::min(frames - done, m_pendingTo - m_pendingFrom);
            if (convert(m_pendingFrom, m_pendingFrom + n, out + done * m_bytesPerFrame) != n) {
                m_pendingFrom = m_pendingTo;
                m_atEnd = true;
                break;
            }
            m_pendingFrom += n;
            done += n;
            m_pos += n;
            continue;
        }
        if (m_atEnd || !decodeNext())
            break;
    }
    if (done == 0 && m_failed)
        return -1;
    return done;
}

void FfmpegDecoder::skipOutput(int64_t frames)
{
    while (frames > 0) {
        if (m_pendingFrom < m_pendingTo) {
            const int64_t n = std::min(frames, m_pendingTo - m_pendingFrom);
            m_pendingFrom += n;
            m_pos += n;
            frames -= n;
            continue;
        }
        if (m_atEnd || !decodeNext())
            return;
    }
}

bool FfmpegDecoder::seek(int64_t frame)
{
    if (frame < 0 || (m_lengthExact && frame > m_length))
        return false;
    // A short hop forward decodes on: cheaper than a seek and trivially exact.
    if ((!m_lengthExact || frame < m_length) && !m_atEnd && !m_failed && frame >= m_pos
        && frame - m_pos <= std::max<int64_t>(m_preroll, 4096)) {
        skipOutput(frame - m_pos);
        if (m_pos == frame)
            return true;
    }
    if (!(m_lengthExact && frame == m_length) && reposition(frame))
        return true;
    // At the end, which a failed decode may just have found: nothing more to read.
    if (m_lengthExact && frame == m_length) {
        m_pos = frame;
        m_pendingFrom = m_pendingTo = 0;
        m_atEnd = true;
        return true;
    }
    return false;
}

bool FfmpegDecoder::reposition(int64_t frame)
{
    int64_t preroll = m_preroll;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int64_t startTs = m_startTs + frame - preroll;
        const bool fromStart = startTs <= m_firstTs;
        if (!resetDecoder(fromStart)) {
            m_failed = m_atEnd = true;
            return false;
        }
        m_atEnd = false;
        m_failed = false;
        m_badPackets = 0;
        m_pendingFrom = m_pendingTo = 0;
        if (!positionDemuxer(startTs, fromStart)) {
            m_atEnd = true;
            return false;
        }
        switch (syncTo(frame, fromStart)) {
        case Sync::Ok:
            return true;
        case Sync::Overshoot:
            preroll = preroll * 4 + m_rate;
            continue;
        case Sync::End:
        case Sync::Failed:
            m_atEnd = true;
            return false;
        }
    }
    m_atEnd = true;
    return false;
}

}  // namespace quvara::codec
