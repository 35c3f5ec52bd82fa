// The mix recorder's costs. Capture: the master mixer of four decks pulled offline on a null
// device with and without a recording running (real_time: seconds of audio per second; the
// difference between the two is the capture's share). Encoder path: audio pushed into the
// recorder's FIFO as the capture would, through push stream, split stream and encoder into a
// file, beside the codec layer's encoder alone on the same audio. Ogg: the converter on a
// WAV part beside the codec layer's Vorbis encoder alone. Time-shift: the deck DSP's queueing
// into the ring per block. Memory: what a recording's buffers add to the resident set. Each
// figure is printed beside its bound (counters named *_bound).
#include "BenchSupport.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioMixer.h"
#include "audio/engine/SplitterManager.h"
#include "audio/record/BassRecordStream.h"
#include "audio/record/BassRecordThread.h"
#include "audio/record/RecordingCircularBuffer.h"
#include "core/ProfileProbe.h"
#include "audio/record/VorbisEncodeThread.h"
#include "core/SettingsCategory_enum.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "platform/bass/bass_ext.h"
#include "platform/bass/bassmix.h"
#include "platform/codec/AudioEncoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace dj::audio;

const QTemporaryDir& home()
{
    return quvara::bench::privateHome();
}

const bool g_headless = [] {
    ::setenv("QUVARA_NULL_AUDIO", "outputs:1,silent", 1);
    home();
    return true;
}();

QCoreApplication& app()
{
    return quvara::bench::coreApplication("quvara_audio_record_bench");
}

constexpr size_t kBlockSamples = 1024 * 2;

// About a minute of noise, stereo float at 44.1 kHz, in whole blocks.
const std::vector<float>& noise()
{
    static const std::vector<float> samples = [] {
        std::vector<float> s(size_t(60 * 44100 * 2) / kBlockSamples * kBlockSamples);
        uint32_t h = 1;
        for (float& v : s) {
            h = h * 1664525u + 1013904223u;
            v = (float(h >> 8) / float(1 << 24) - 0.5f) * 0.5f;
        }
        return s;
    }();
    return samples;
}

QString recordFolder(uint32_t format)
{
    const QString folder = home().path() + "/Records";
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    dj::global_settings.record.update([&](dj::cfg_record& r) {
        r.directory = folder;
        r.format = format;
        r.splitSizeKb = std::numeric_limits<double>::infinity();
    });
    dj::settings_manager::instance()->set_property(dj::SETTINGS_AUDIO, "record-bitrate", "320");
    return folder;
}

double noiseSeconds()
{
    return double(noise().size()) / (44100.0 * 2.0);
}

void reportAudioSeconds(benchmark::State& state, double secondsPerIteration)
{
    state.counters["real_time"] =
        benchmark::Counter(double(state.iterations()) * secondsPerIteration, benchmark::Counter::kIsRate);
}

// Argument 0: WAV, 1: MP3 at 320 kbit/s.
double codecAloneSeconds(uint32_t format);

void BM_EncoderPath(benchmark::State& state)
{
    app();
    BASS_Init(0, 44100, 0);
    BASS_SetDevice(0);
    recordFolder(uint32_t(state.range(0)));
    const HSTREAM mixer = BASS_Mixer_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE);
    const std::vector<float>& audio = noise();
    double fastest = 1e300;
    // One thread object for every recording, as the recorder keeps it: its buffers are
    // allocated once, outside the path measured.
    BassRecordThread thread;
    for (auto _ : state) {
        const double seconds = quvara::bench::secondsOf([&] {
            if (!thread.startThread(mixer, 0, false)) {
                state.SkipWithError("the recorder did not start");
                return;
            }
            for (size_t at = 0; at < audio.size(); at += kBlockSamples) {
                // A full FIFO waits here, where the capture would drop the block.
                while (BassRecordThread::insert_item(audio.data() + at, kBlockSamples * 4, &thread) == -3)
                    QThread::yieldCurrentThread();
            }
            thread.stopThread();
            thread.wait();
        });
        fastest = std::min(fastest, seconds);
        QCoreApplication::processEvents();
    }
    reportAudioSeconds(state, noiseSeconds());
    state.counters["real_time_bound_min"] = state.range(0) == 0 ? 300 : 50;
    // The codec layer's encoder alone on the same audio, in the same run.
    state.counters["x_codec_alone"] = fastest / codecAloneSeconds(uint32_t(state.range(0)));
    state.counters["x_codec_alone_bound"] = 1.1;
    BASS_StreamFree(mixer);
}
BENCHMARK(BM_EncoderPath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One pass of the codec layer's encoder alone over the noise into a file.
void encodeAlone(uint32_t format)
{
    const QString folder = home().path() + "/Alone";
    QDir().mkpath(folder);
    const std::vector<float>& audio = noise();
    const quvara::codec::PcmFormat pcm;
    QFile file(folder + "/alone.out");
    file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    std::unique_ptr<quvara::codec::AudioEncoder> encoder = format == 0
        ? quvara::codec::AudioEncoder::createWav((folder + "/alone.wav").toStdString(), pcm, true)
        : quvara::codec::AudioEncoder::createMp3("--freeformat -b 320 -B 320 --add-id3v2", pcm,
            [&file](const void* data, int64_t size, int64_t) { file.write(static_cast<const char*>(data), size); });
    for (size_t at = 0; at < audio.size(); at += kBlockSamples)
        encoder->write(audio.data() + at, kBlockSamples * 4);
    encoder->finish();
}

// The fastest of three passes, in seconds.
double codecAloneSeconds(uint32_t format)
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, quvara::bench::secondsOf([&] { encodeAlone(format); }));
    return best;
}

void BM_CodecAlone(benchmark::State& state)
{
    for (auto _ : state)
        encodeAlone(uint32_t(state.range(0)));
    reportAudioSeconds(state, noiseSeconds());
}
BENCHMARK(BM_CodecAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Mp3Vbr0Alone(benchmark::State& state)
{
    const QString folder = recordFolder(1);
    const std::vector<float>& audio = noise();
    for (auto _ : state) {
        auto encoder = quvara::codec::AudioEncoder::createMp3(
            "--freeformat -V 0 --add-id3v2", quvara::codec::PcmFormat(), [](const void*, int64_t, int64_t) {});
        for (size_t at = 0; at < audio.size(); at += kBlockSamples)
            encoder->write(audio.data() + at, kBlockSamples * 4);
        encoder->finish();
    }
    reportAudioSeconds(state, noiseSeconds());
}
BENCHMARK(BM_Mp3Vbr0Alone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

QString wavPart()
{
    static const QString path = [] {
        const QString p = home().path() + "/part.wav";
        auto encoder = quvara::codec::AudioEncoder::createWav(p.toStdString(), quvara::codec::PcmFormat(), true);
        encoder->write(noise().data(), int64_t(noise().size() * 4));
        encoder->finish();
        return p;
    }();
    return path;
}

// The codec layer's Vorbis encoder alone over the noise, at quality 0.5.
void vorbisAlone()
{
    const std::vector<float>& audio = noise();
    auto encoder = quvara::codec::AudioEncoder::createVorbis(
        0.5f, quvara::codec::PcmFormat(), [](const void*, int64_t, int64_t) {});
    for (size_t at = 0; at < audio.size(); at += kBlockSamples)
        encoder->write(audio.data() + at, kBlockSamples * 4);
    encoder->finish();
}

void BM_OggConversion(benchmark::State& state)
{
    app();
    const QString part = wavPart();
    double fastest = 1e300;
    for (auto _ : state) {
        fastest = std::min(fastest, quvara::bench::secondsOf([&] {
            VorbisEncodeThread converter(part, 5);
            converter.start();
            converter.wait();
        }));
    }
    reportAudioSeconds(state, noiseSeconds());
    state.counters["real_time_bound_min"] = 20;
    double alone = 1e300;
    for (int i = 0; i < 2; ++i)
        alone = std::min(alone, quvara::bench::secondsOf(vorbisAlone));
    state.counters["x_vorbis_alone"] = fastest / alone;
    state.counters["x_vorbis_alone_bound"] = 1.1;
}
BENCHMARK(BM_OggConversion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_VorbisAlone(benchmark::State& state)
{
    for (auto _ : state)
        vorbisAlone();
    reportAudioSeconds(state, noiseSeconds());
}
BENCHMARK(BM_VorbisAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A cheap sine per deck.
struct Sine
{
    double re = 0.2, im = 0.0, c = 1.0, s = 0.0;
    static DWORD proc(HSTREAM, void* buffer, DWORD length, void* user)
    {
        auto* self = static_cast<Sine*>(user);
        auto* out = static_cast<float*>(buffer);
        for (DWORD i = 0; i < length / 8; ++i) {
            const double re = self->re * self->c - self->im * self->s;
            self->im = self->re * self->s + self->im * self->c;
            self->re = re;
            out[2 * i] = out[2 * i + 1] = float(re);
        }
        return length;
    }
};

// Arguments: sample rate, block frames, recording (0/1). The whole render, four decks into
// the master; with recording, the capture DSP and its FIFO run in it.
void BM_Capture(benchmark::State& state)
{
    app();
    const int rate = int(state.range(0));
    const int block = int(state.range(1));
    auto sound = dj::global_settings.sound.get();
    sound.sampleRate = rate;
    dj::global_settings.sound.set(sound);
    recordFolder(0);
    BASS_Init(0, DWORD(rate), 0);
    BASS_SetDevice(0);
    Sine sines[4];
    HSTREAM streams[4] = {};
    for (int d = 0; d < 4; ++d) {
        sines[d].c = std::cos(2 * M_PI * 110.0 * (d + 1) / rate);
        sines[d].s = std::sin(2 * M_PI * 110.0 * (d + 1) / rate);
        streams[d] = BASS_StreamCreate(DWORD(rate), 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, &Sine::proc, &sines[d]);
    }
    float gain = 0.8f;
    AudioElement element;
    element.type = AUDIO_ELEMENT_MASTER;
    element.device = QSharedPointer<AudioDevice>::create(
        "Null output 1", "Null output 1", "null:output1", QString(), AUDIO_DEVICE_SYSTEM, -1, false);
    auto master = std::make_unique<AudioMixer>(element);
    if (!master->init(rate, 0, &gain, true, true)) {
        state.SkipWithError("output could not be opened");
        return;
    }
    BASS_NullSetManual(1, TRUE);
    std::vector<std::unique_ptr<SplitterManager>> splits;
    for (int d = 0; d < 4; ++d) {
        splits.push_back(std::make_unique<SplitterManager>());
        splits.back()->CreateSplitters(streams[d], streams[d], {master.get()}, elementTypeOfDeck(d + 1));
        splits.back()->PlaySplitters();
    }
    BassRecordStream recorder;
    recorder.SetMixer(master.get());
    if (state.range(2) && !recorder.encodeStart()) {
        state.SkipWithError("the recording did not start");
        return;
    }
    std::vector<float> out(size_t(block) * 2);
    int64_t blocks = 0;
    double rendering = 0.0;
    ProfileProbe::resetAll();
    for (auto _ : state) {
        rendering += quvara::bench::secondsOf([&] { BASS_NullRender(1, DWORD(block), out.data()); });
        // The encoder drains every 2 ms: the render keeps below the FIFO's ten seconds.
        if (++blocks % 256 == 0)
            QThread::usleep(200);
    }
    state.counters["real_time"] =
        benchmark::Counter(double(state.iterations()) * block / rate, benchmark::Counter::kIsRate);
    const double blockSeconds = double(block) / rate;
    // The run without recording goes first: its mean render is the baseline of the next.
    static std::map<std::pair<int, int>, double> plainRender;
    const double meanRender = rendering / double(std::max<int64_t>(blocks, 1));
    if (!state.range(2)) {
        plainRender[{rate, block}] = meanRender;
    } else {
        // Each block's probe total is handed to the load summary in the render; its peak is
        // the costliest block's capture.
        state.counters["capture_worst_pct_of_block"] = 100.0 * ProfileProbe::peak(RecorderCaptureProc) / blockSeconds;
        if (plainRender.count({rate, block}))
            state.counters["render_diff_pct_of_block"] =
                100.0 * (meanRender - plainRender[{rate, block}]) / blockSeconds;
        state.counters["pct_bound"] = 1.0;
        recorder.encodeStop();
    }
    QCoreApplication::processEvents();
    splits.clear();
    master.reset();
    for (HSTREAM s : streams)
        BASS_StreamFree(s);
}
BENCHMARK(BM_Capture)
    ->Args({44100, 512, 0})
    ->Args({44100, 512, 1})
    ->Args({48000, 128, 0})
    ->Args({48000, 128, 1})
    ->Iterations(20000)
    ->UseRealTime();

// The time-shift DSP's queueing into the deck's ring, per block, with its buffer thread
// taking the blocks in; as a share of the block's duration. Arguments: rate, block frames.
void BM_TimeShiftQueue(benchmark::State& state)
{
    app();
    const int rate = int(state.range(0));
    const int block = int(state.range(1));
    RecordingCircularBuffer ring(QStringLiteral("BenchRing"), nullptr, nullptr);
    ring.setBufferSize(64);
    ring.setRecording(true);
    const std::vector<float>& audio = noise();
    const size_t samples = size_t(block) * 2;
    size_t at = 0;
    double busy = 0.0;
    int64_t blocks = 0;
    for (auto _ : state) {
        if (at + samples > audio.size())
            at = 0;
        busy += quvara::bench::secondsOf(
            [&] { ring.queueRecordingBuffer(reinterpret_cast<const char*>(audio.data() + at), int64_t(samples * 4)); });
        at += samples;
        ++blocks;
        // A sound card's pace, roughly: the buffer thread drains every 2 ms.
        if (blocks % 64 == 0)
            QThread::usleep(500);
        if (!ring.isRecording()) {
            ring.resetBuffer();
            ring.setRecording(true);
        }
    }
    state.counters["queue_pct_of_block"] = 100.0 * busy / double(blocks) * rate / block;
    state.counters["pct_bound"] = 1.0;
}
BENCHMARK(BM_TimeShiftQueue)->Args({44100, 512})->Args({48000, 128})->Iterations(50000)->UseRealTime();

// What a running recording's buffers (FIFO, transfer block, push stream, encoder queue) add
// to the resident set, allocated once at the start.
void BM_RecorderMemory(benchmark::State& state)
{
    app();
    BASS_Init(0, 44100, 0);
    BASS_SetDevice(0);
    recordFolder(0);
    const HSTREAM mixer = BASS_Mixer_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE);
    const std::vector<float>& audio = noise();
    double riseMiB = 0.0;
    for (auto _ : state) {
        const long before = quvara::bench::residentKiB();
        auto thread = std::make_unique<BassRecordThread>();
        if (!thread->startThread(mixer, 0, false)) {
            state.SkipWithError("the recorder did not start");
            break;
        }
        // Enough audio to touch every buffer once.
        for (int round = 0; round < 3; ++round)
            for (size_t at = 0; at < audio.size(); at += kBlockSamples)
                while (BassRecordThread::insert_item(audio.data() + at, kBlockSamples * 4, thread.get()) == -3)
                    QThread::yieldCurrentThread();
        riseMiB = std::max(riseMiB, double(quvara::bench::residentKiB() - before) / 1024.0);
        thread->stopThread();
        thread->wait();
        QCoreApplication::processEvents();
    }
    state.counters["resident_rise_MiB"] = riseMiB;
    state.counters["MiB_bound"] = 32;
    BASS_StreamFree(mixer);
}
BENCHMARK(BM_RecorderMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
