#include "AudioFileFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <numbers>

namespace quvara::test {

namespace {

struct Format
{
    const char* encoder;
    const char* muxer;
    const char* suffix;
};

Format formatOf(AudioFileKind kind)
{
    switch (kind) {
    case AudioFileKind::Mp3:
        return {"libmp3lame", "mp3", "mp3"};
    case AudioFileKind::Flac:
        return {"flac", "flac", "flac"};
    case AudioFileKind::OggVorbis:
        return {"libvorbis", "ogg", "ogg"};
    case AudioFileKind::M4a:
        return {"aac", "ipod", "m4a"};
    case AudioFileKind::Wma:
        return {"wmav2", "asf", "wma"};
    case AudioFileKind::Aiff:
        return {"pcm_s16be", "aiff", "aiff"};
    }
    return {"", "", ""};
}

void fillSamples(AVFrame* frame, AVSampleFormat format, int64_t firstFrame, double frequency, int rate)
{
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    for (int i = 0; i < frame->nb_samples; ++i) {
        const double t = double(firstFrame + i) / rate;
        const double value = 0.5 * std::sin(2.0 * std::numbers::pi * frequency * t);
        for (int c = 0; c < channels; ++c) {
            const int plane = planar ? c : 0;
            const int index = planar ? i : i * channels + c;
            switch (packed) {
            case AV_SAMPLE_FMT_S16:
                reinterpret_cast<int16_t*>(frame->data[plane])[index] = int16_t(value * 32767.0);
                break;
            case AV_SAMPLE_FMT_S32:
                reinterpret_cast<int32_t*>(frame->data[plane])[index] = int32_t(value * 2147483647.0);
                break;
            case AV_SAMPLE_FMT_FLT:
                reinterpret_cast<float*>(frame->data[plane])[index] = float(value);
                break;
            case AV_SAMPLE_FMT_DBL:
                reinterpret_cast<double*>(frame->data[plane])[index] = value;
                break;
            default:
                break;
            }
        }
    }
}

bool drain(AVCodecContext* codec, AVFormatContext* output, AVStream* stream, AVFrame* frame)
{
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    int result = 0;
    while ((result = avcodec_receive_packet(codec, packet)) >= 0) {
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(output, packet) < 0) {
            av_packet_free(&packet);
            return false;
        }
    }
    av_packet_free(&packet);
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
}

bool supportedFormat(AVSampleFormat format)
{
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    return packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_S32 || packed == AV_SAMPLE_FMT_FLT
        || packed == AV_SAMPLE_FMT_DBL;
}

}  // namespace

QString suffixOf(AudioFileKind kind)
{
    return QString::fromLatin1(formatOf(kind).suffix);
}

bool canEncode(AudioFileKind kind)
{
    const Format format = formatOf(kind);
    return avcodec_find_encoder_by_name(format.encoder) && av_guess_format(format.muxer, nullptr, nullptr);
}

bool writeAudioFile(const QString& path, AudioFileKind kind, double seconds, double frequency)
{
    constexpr int kRate = 44100;
    const Format format = formatOf(kind);
    const AVCodec* encoder = avcodec_find_encoder_by_name(format.encoder);
    if (!encoder)
        return false;
    const QByteArray file = path.toUtf8();
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, format.muxer, file.constData()) < 0)
        return false;
    output->flags |= AVFMT_FLAG_BITEXACT;
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    AVFrame* frame = av_frame_alloc();
    bool ok = false;
    do {
        AVStream* stream = avformat_new_stream(output, nullptr);
        if (!stream || !codec || !frame)
            break;
        codec->sample_fmt = AV_SAMPLE_FMT_NONE;
        for (const AVSampleFormat* f = encoder->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
            if (supportedFormat(*f)) {
                codec->sample_fmt = *f;
                break;
            }
        if (codec->sample_fmt == AV_SAMPLE_FMT_NONE)
            break;
        codec->sample_rate = kRate;
        av_channel_layout_default(&codec->ch_layout, 2);
        codec->bit_rate = 128000;
        codec->time_base = AVRational {1, kRate};
        codec->flags |= AV_CODEC_FLAG_BITEXACT;
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(codec, encoder, nullptr) < 0)
            break;
        if (avcodec_parameters_from_context(stream->codecpar, codec) < 0)
            break;
        stream->time_base = codec->time_base;
        if (avio_open(&output->pb, file.constData(), AVIO_FLAG_WRITE) < 0)
            break;
        AVDictionary* options = nullptr;
        if (kind == AudioFileKind::Mp3)
            av_dict_set(&options, "id3v2_version", "0", 0);
        const int header = avformat_write_header(output, &options);
        av_dict_free(&options);
        if (header < 0)
            break;

        const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
        const auto total = int64_t(seconds * kRate);
        bool failed = false;
        for (int64_t done = 0; done < total && !failed; done += frameSize) {
            av_frame_unref(frame);
            frame->nb_samples = int(std::min<int64_t>(frameSize, total - done));
            if (codec->frame_size > 0 && !(encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
                && frame->nb_samples < frameSize)
                frame->nb_samples = frameSize; // fixed-size encoders take whole frames
            frame->format = codec->sample_fmt;
            frame->sample_rate = kRate;
            av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
            frame->pts = done;
            if (av_frame_get_buffer(frame, 0) < 0) {
                failed = true;
                break;
            }
            fillSamples(frame, codec->sample_fmt, done, frequency, kRate);
            failed = !drain(codec, output, stream, frame);
        }
        if (failed || !drain(codec, output, stream, nullptr))
            break;
        ok = av_write_trailer(output) == 0;
    } while (false);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (output && output->pb)
        avio_closep(&output->pb);
    avformat_free_context(output);
    return ok;
}

}  // namespace quvara::test
