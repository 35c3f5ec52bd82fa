#include "CodecFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <string_view>

namespace quvara::test {
namespace {

void put(std::string& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

int16_t toS16(float v) { return int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

// Writes `count` frames from `src` (interleaved float) into the frame in the encoder's format.
void fillFrame(AVFrame* frame, const float* src, int count, int channels)
{
    const auto format = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c) {
            const float v = src[i * channels + c];
            const int plane = planar ? c : 0;
            const int index = planar ? i : i * channels + c;
            switch (av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_FLT:
                reinterpret_cast<float*>(frame->extended_data[plane])[index] = v;
                break;
            case AV_SAMPLE_FMT_S16:
                reinterpret_cast<int16_t*>(frame->extended_data[plane])[index] = toS16(v);
                break;
            case AV_SAMPLE_FMT_S32:
                reinterpret_cast<int32_t*>(frame->extended_data[plane])[index] = int32_t(toS16(v)) << 16;
                break;
            default:
                break;
            }
        }
}

struct Muxer
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Muxer()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format && format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

bool drain(Muxer& m, AVStream* stream, const AVFrame* frame)
{
    if (avcodec_send_frame(m.codec, frame) < 0)
        return false;
    for (;;) {
        const int result = avcodec_receive_packet(m.codec, m.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        av_packet_rescale_ts(m.packet, m.codec->time_base, stream->time_base);
        m.packet->stream_index = stream->index;
        if (av_interleaved_write_frame(m.format, m.packet) < 0)
            return false;
    }
}

}  // namespace

bool writeWavS16(const std::string& path, const std::vector<int16_t>& interleaved, int sampleRate, int channels)
{
    const auto dataBytes = uint32_t(interleaved.size() * 2);
    std::string out = "RIFF";
    put(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, uint32_t(channels), 2);
    put(out, uint32_t(sampleRate), 4);
    put(out, uint32_t(sampleRate * channels * 2), 4);
    put(out, uint32_t(channels * 2), 2);
    put(out, 16, 2);
    out += "data";
    put(out, dataBytes, 4);
    for (int16_t s : interleaved)
        put(out, uint16_t(s), 2);
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), std::streamsize(out.size()));
    return bool(file);
}

bool encodeFile(const std::string& path, const std::vector<float>& interleaved, int sampleRate, int channels,
                const EncodeSpec& spec)
{
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "encodeFile %s (%s): %s failed\n", path.c_str(), spec.encoder, what);
        return false;
    };
    Muxer m;
    if (avformat_alloc_output_context2(&m.format, nullptr, spec.container, path.c_str()) < 0)
        return fail("muxer");
    const AVCodec* encoder = avcodec_find_encoder_by_name(spec.encoder);
    if (!encoder)
        return fail("encoder lookup");
    m.codec = avcodec_alloc_context3(encoder);
    m.codec->sample_rate = sampleRate;
    av_channel_layout_default(&m.codec->ch_layout, channels);
    m.codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    m.codec->time_base = AVRational{1, sampleRate};
    if (spec.bitRate > 0)
        m.codec->bit_rate = spec.bitRate;
    if (spec.vbrQuality >= 0) {
        m.codec->flags |= AV_CODEC_FLAG_QSCALE;
        m.codec->global_quality = FF_QP2LAMBDA * spec.vbrQuality;
    }
    // Noise substitution decodes from a running random generator, so its bands can't match a
    // linear decode after a seek; the fixture leaves it out to compare samples exactly.
    if (std::string_view(spec.encoder) == "aac")
        av_opt_set_int(m.codec->priv_data, "aac_pns", 0, 0);
    if (m.format->oformat->flags & AVFMT_GLOBALHEADER)
        m.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m.codec, encoder, nullptr) < 0)
        return fail("encoder open");
    AVStream* stream = avformat_new_stream(m.format, nullptr);
    avcodec_parameters_from_context(stream->codecpar, m.codec);
    stream->time_base = m.codec->time_base;
    if (avio_open(&m.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return fail("file open");
    if (avformat_write_header(m.format, nullptr) < 0)
        return fail("header");

    const int frameSize = m.codec->frame_size > 0 ? m.codec->frame_size : 1024;
    m.frame = av_frame_alloc();
    m.packet = av_packet_alloc();
    const int64_t frames = int64_t(interleaved.size()) / channels;
    for (int64_t at = 0; at < frames; at += frameSize) {
        const int count = int(std::min<int64_t>(frameSize, frames - at));
        av_frame_unref(m.frame);
        m.frame->format = m.codec->sample_fmt;
        m.frame->nb_samples = count;
        m.frame->sample_rate = sampleRate;
        av_channel_layout_copy(&m.frame->ch_layout, &m.codec->ch_layout);
        if (av_frame_get_buffer(m.frame, 0) < 0)
            return fail("frame buffer");
        fillFrame(m.frame, interleaved.data() + at * channels, count, channels);
        m.frame->pts = at;
        if (!drain(m, stream, m.frame))
            return fail("encode");
    }
    if (!drain(m, stream, nullptr))
        return fail("flush");
    if (av_write_trailer(m.format) < 0)
        return fail("trailer");
    return true;
}

std::vector<float> chirp(int64_t frames, int sampleRate, int channels)
{
    std::vector<float> out(size_t(frames * channels));
    const double seconds = double(frames) / sampleRate;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / sampleRate;
        const double up = 2 * std::numbers::pi * (200 * t + (4000 - 200) * t * t / (2 * seconds));
        const double down = 2 * std::numbers::pi * (3000 * t - (3000 - 300) * t * t / (2 * seconds));
        for (int c = 0; c < channels; ++c)
            out[size_t(i * channels + c)] = float(0.4 * std::sin(c % 2 == 0 ? up : down + c));
    }
    return out;
}

}  // namespace quvara::test
