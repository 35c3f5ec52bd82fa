// Decoding through AudioDecoder against a bare FFmpeg loop (demux, decode, convert to
// interleaved float) on the same files in the same run. The "ratio" counter is our time over
// the bare loop's; the target is at most 1.10.

#include "platform/codec/AudioDecoder.h"

#include "CodecFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;

// Files made once per run from the same minute of test signal.
const std::string& fixture(const std::string& kind)
{
    struct Spec
    {
        const char* kind;
        quvara::test::EncodeSpec encode;
    };
    static const Spec kSpecs[] = {{"mp3", {"mp3", "libmp3lame", 192000}},
                                  {"flac", {"flac", "flac"}},
                                  {"ogg", {"ogg", "libvorbis", 160000}},
                                  {"m4a", {"ipod", "aac", 192000}}};
    static const std::map<std::string, std::string> files = [] {
        const auto dir = std::filesystem::temp_directory_path() / "quvara-codec-bench";
        std::filesystem::create_directories(dir);
        const auto signal = quvara::test::chirp(int64_t(kSeconds) * kRate, kRate);
        std::map<std::string, std::string> out;
        for (const Spec& spec : kSpecs) {
            const std::string path = (dir / (std::string("bench.") + spec.kind)).string();
            quvara::test::encodeFile(path, signal, kRate, 2, spec.encode);
            out[spec.kind] = path;
        }
        return out;
    }();
    return files.at(kind);
}

// The loop any FFmpeg user writes: frames out of the decoder, converted to interleaved float.
int64_t bareDecode(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    avformat_find_stream_info(format, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
    avcodec_open2(context, codec, nullptr);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &context->ch_layout, AV_SAMPLE_FMT_FLT, context->sample_rate, &context->ch_layout,
                        context->sample_fmt, context->sample_rate, 0, nullptr);
    swr_init(swr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<float> out;
    int64_t frames = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            out.resize(size_t(frame->nb_samples * frame->ch_layout.nb_channels));
            auto* dst = reinterpret_cast<uint8_t*>(out.data());
            frames += swr_convert(swr, &dst, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    drain();
    benchmark::DoNotOptimize(out.data());
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
}

int64_t ourDecode(const std::string& path, bool prescan)
{
    auto decoder = quvara::codec::AudioDecoder::openFile(
        path, 0, 0, {quvara::codec::SampleFormat::Float32, false, prescan}, nullptr);
    if (!decoder)
        return -1;
    std::vector<float> block(4096 * 2);
    int64_t frames = 0;
    int64_t got;
    while ((got = decoder->read(block.data(), 4096)) > 0)
        frames += got;
    benchmark::DoNotOptimize(block.data());
    return frames;
}

double seconds(auto&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Alternates both decoders within each iteration so load from elsewhere hits both alike;
// the ratio is taken of the medians, which shrugs off iterations that met a busy machine.
void decodeVersusBare(benchmark::State& state, const char* kind, bool prescan)
{
    const std::string& path = fixture(kind);
    std::vector<double> ours, bare;
    int64_t frames = 0;
    for (auto _ : state) {
        bare.push_back(seconds([&] { benchmark::DoNotOptimize(bareDecode(path)); }));
        ours.push_back(seconds([&] { frames = ourDecode(path, prescan); }));
    }
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    state.counters["ratio"] = median(ours) / median(bare);
    state.counters["x_realtime"] = double(frames) / kRate / median(ours);
    state.counters["frames"] = double(frames);
}

void BM_Mp3(benchmark::State& state) { decodeVersusBare(state, "mp3", state.range(0) != 0); }
void BM_Flac(benchmark::State& state) { decodeVersusBare(state, "flac", state.range(0) != 0); }

BENCHMARK(BM_Mp3)->ArgName("prescan")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Flac)->ArgName("prescan")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A deck seeking around: a seek to a random place and a short read.
void BM_RandomSeek(benchmark::State& state, const char* kind)
{
    auto decoder = quvara::codec::AudioDecoder::openFile(fixture(kind), 0, 0,
                                                         {quvara::codec::SampleFormat::Float32, false, true}, nullptr);
    std::vector<float> block(1024 * 2);
    uint32_t seed = 1;
    for (auto _ : state) {
        seed = seed * 1664525u + 1013904223u;
        decoder->seek(int64_t(seed % uint32_t(kSeconds * kRate - 2048)));
        benchmark::DoNotOptimize(decoder->read(block.data(), 1024));
    }
}
BENCHMARK_CAPTURE(BM_RandomSeek, mp3, "mp3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RandomSeek, flac, "flac")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RandomSeek, ogg, "ogg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RandomSeek, m4a, "m4a")->Unit(benchmark::kMicrosecond);

// Opening with the prescan, as decks and analysis do.
void BM_OpenPrescan(benchmark::State& state, const char* kind)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(quvara::codec::AudioDecoder::openFile(
            fixture(kind), 0, 0, {quvara::codec::SampleFormat::Float32, false, true}, nullptr));
}
BENCHMARK_CAPTURE(BM_OpenPrescan, mp3, "mp3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenPrescan, flac, "flac")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenPrescan, ogg, "ogg")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenPrescan, m4a, "m4a")->Unit(benchmark::kMicrosecond);

}  // namespace
