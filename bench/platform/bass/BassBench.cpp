// Speed of the audio layer beside the bare libraries doing the same work in the same run:
// decoding through GetData against a plain FFmpeg loop, a mixer's real-time factor, the
// four-deck graph's share of a 128-frame period, and the resampler's throughput.
#include "platform/bass/bass.h"
#include "platform/bass/bass_ext.h"
#include "platform/bass/bass_fx.h"
#include "platform/bass/bassmix.h"
#include "platform/codec/AudioDecoder.h"
#include "platform/bass/FourDeckGraph.h"
#include "platform/codec/CodecFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const bool g_setup = [] {
    ::setenv("QUVARA_NULL_AUDIO", "outputs:2,inputs:0", 1);
    BASS_Init(0, 48000, 0);
    return true;
}();

// A minute of music-like signal, encoded once per run.
std::string fixture(const char* name, const quvara::test::EncodeSpec& spec)
{
    const std::string path = std::filesystem::temp_directory_path().string() + "/quvara-bench-" + name;
    if (!std::filesystem::exists(path)) {
        const auto signal = quvara::test::chirp(44100 * 60, 44100, 2);
        quvara::test::encodeFile(path, signal, 44100, 2, spec);
    }
    return path;
}

const std::string& mp3File()
{
    static const std::string p = fixture("bench.mp3", {"mp3", "libmp3lame", 192000});
    return p;
}

const std::string& flacFile()
{
    static const std::string p = fixture("bench.flac", {"flac", "flac"});
    return p;
}

// The plain FFmpeg loop: demux, decode, convert to interleaved float.
int64_t bareDecode(const std::string& path)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, fmt->streams[index]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &ctx->ch_layout, AV_SAMPLE_FMT_FLT, ctx->sample_rate, &ctx->ch_layout, ctx->sample_fmt,
                        ctx->sample_rate, 0, nullptr);
    swr_init(swr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<float> out(size_t(8192) * ctx->ch_layout.nb_channels);
    int64_t frames = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data())};
            frames += swr_convert(swr, dst, 8192, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        }
    };
    while (av_read_frame(fmt, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(ctx, packet) == 0)
            drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return frames;
}

int64_t layerDecode(const std::string& path)
{
    const HSTREAM s = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    std::vector<float> block(8192 * 2);
    int64_t frames = 0;
    while (true) {
        const DWORD got = BASS_ChannelGetData(s, block.data(), DWORD(block.size() * 4));
        if (got == 0 || got == DWORD(-1))
            break;
        frames += got / 8;
    }
    BASS_StreamFree(s);
    return frames;
}

// The codec layer alone, to tell its share from this layer's.
int64_t codecDecode(const std::string& path)
{
    quvara::codec::DecodeError error;
    auto decoder = quvara::codec::AudioDecoder::openFile(path, 0, 0, {}, &error);
    std::vector<float> block(8192 * 2);
    int64_t frames = 0;
    for (int64_t got; (got = decoder->read(block.data(), 8192)) > 0;)
        frames += got;
    return frames;
}

enum class Decoder { Bare, Codec, Layer };

void decodeBench(benchmark::State& state, const std::string& path, Decoder which)
{
    int64_t frames = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(frames = which == Decoder::Layer   ? layerDecode(path)
                                          : which == Decoder::Codec ? codecDecode(path)
                                                                    : bareDecode(path));
    state.counters["frames"] = double(frames);
    state.counters["x_realtime"] =
        benchmark::Counter(double(frames) / 44100.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeMp3Ffmpeg(benchmark::State& s)
{
    decodeBench(s, mp3File(), Decoder::Bare);
}
void BM_DecodeMp3Codec(benchmark::State& s)
{
    decodeBench(s, mp3File(), Decoder::Codec);
}
void BM_DecodeMp3Layer(benchmark::State& s)
{
    decodeBench(s, mp3File(), Decoder::Layer);
}
void BM_DecodeFlacFfmpeg(benchmark::State& s)
{
    decodeBench(s, flacFile(), Decoder::Bare);
}
void BM_DecodeFlacCodec(benchmark::State& s)
{
    decodeBench(s, flacFile(), Decoder::Codec);
}
void BM_DecodeFlacLayer(benchmark::State& s)
{
    decodeBench(s, flacFile(), Decoder::Layer);
}
BENCHMARK(BM_DecodeMp3Ffmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMp3Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMp3Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFlacFfmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFlacCodec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFlacLayer)->Unit(benchmark::kMillisecond);

// An endless stereo float source copying from a prepared second of noise.
struct Loop
{
    std::vector<float> data;
    size_t at = 0;
    static DWORD proc(HSTREAM, void* buffer, DWORD length, void* user)
    {
        auto* self = static_cast<Loop*>(user);
        auto* out = static_cast<float*>(buffer);
        for (size_t left = length / 4; left > 0;) {
            const size_t n = std::min(left, self->data.size() - self->at);
            std::copy_n(self->data.data() + self->at, n, out);
            out += n;
            left -= n;
            self->at = (self->at + n) % self->data.size();
        }
        return length;
    }
};

void gain(HDSP, DWORD, void* buffer, DWORD length, void*)
{
    auto* v = static_cast<float*>(buffer);
    for (DWORD i = 0; i < length / 4; ++i)
        v[i] *= 0.99f;
}

void BM_Mixer8SourcesMatrix3Dsps(benchmark::State& state)
{
    BASS_SetDevice(0);
    const HSTREAM mixer = BASS_Mixer_StreamCreate(44100, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    std::vector<Loop> loops(8);
    std::vector<HSTREAM> sources;
    const float matrix[4] = {0.9f, 0.1f, 0.1f, 0.9f};
    for (auto& l : loops) {
        l.data.resize(44100 * 2);
        for (auto& v : l.data)
            v = float(std::rand() % 2000 - 1000) / 4000.0f;
        const HSTREAM s = BASS_StreamCreate(44100, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, &Loop::proc, &l);
        BASS_Mixer_StreamAddChannel(mixer, s, BASS_MIXER_CHAN_MATRIX);
        BASS_Mixer_ChannelSetMatrix(s, matrix);
        for (int d = 0; d < 3; ++d)
            BASS_ChannelSetDSP(s, &gain, nullptr, d);
        sources.push_back(s);
    }
    std::vector<float> out(44100 * 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(BASS_ChannelGetData(mixer, out.data(), DWORD(out.size() * 4)));
    state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    for (HSTREAM s : sources)
        BASS_StreamFree(s);
    BASS_StreamFree(mixer);
}
BENCHMARK(BM_Mixer8SourcesMatrix3Dsps)->Unit(benchmark::kMillisecond);

// Four resampled decks with ten chain stages and three splits each, on two devices with
// 128-frame periods: the time both periods take, as a share of one period.
void BM_FourDeckGraphPeriod(benchmark::State& state)
{
    BASS_SetConfig(BASS_CONFIG_DEVICE_PERIOD, 128);
    BASS_Init(1, 48000, 0);
    BASS_Init(2, 48000, 0);
    BASS_SetConfig(BASS_CONFIG_DEVICE_PERIOD, 0);
    BASS_NullSetManual(1, TRUE);
    BASS_NullSetManual(2, TRUE);
    quvara::bass::test::FourDeckGraph graph;
    graph.build();
    graph.play();
    std::vector<double> times;
    times.reserve(1 << 20);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        BASS_NullRender(1, 128, nullptr);
        BASS_NullRender(2, 128, nullptr);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    const double period = 128.0 / 48000.0;
    state.counters["share_p50_pct"] = times[times.size() / 2] / period * 100.0;
    state.counters["share_p999_pct"] = times[std::min(times.size() - 1, times.size() * 999 / 1000)] / period * 100.0;
    graph.free();
    for (DWORD d : {1u, 2u}) {
        BASS_SetDevice(d);
        BASS_Free();
    }
    BASS_SetDevice(0);
}
BENCHMARK(BM_FourDeckGraphPeriod)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_Resample44to48(benchmark::State& state)
{
    BASS_SetDevice(0);
    static Loop loop;
    loop.data.resize(44100 * 2);
    for (size_t i = 0; i < loop.data.size(); ++i)
        loop.data[i] = float(0.5 * std::sin(2 * M_PI * 1000.0 * double(i / 2) / 44100.0));
    const HSTREAM s = BASS_StreamCreate(44100, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, &Loop::proc, &loop);
    const HSTREAM mixer = BASS_Mixer_StreamCreate(48000, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    BASS_Mixer_StreamAddChannel(mixer, s, BASS_MIXER_CHAN_NORAMPIN);
    std::vector<float> out(48000 * 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(BASS_ChannelGetData(mixer, out.data(), DWORD(out.size() * 4)));
    state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    BASS_StreamFree(s);
    BASS_StreamFree(mixer);
}
BENCHMARK(BM_Resample44to48)->Unit(benchmark::kMillisecond);

}  // namespace
