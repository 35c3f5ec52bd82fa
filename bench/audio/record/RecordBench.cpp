// The mix recorder's costs. Capture: the master mixer of four decks pulled offline on a null
// device with and without a recording running (real_time: seconds of audio per second; the
// difference between the two is the capture's share). Encoder path: audio pushed into the
// recorder's FIFO as the capture would, through push stream, split stream and encoder into a
// file, beside the codec layer's encoder alone on the same audio. Ogg: the converter on a
// WAV part beside the codec layer's Vorbis encoder alone.
#include "BenchSupport.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioMixer.h"
#include "audio/engine/SplitterManager.h"
#include "audio/record/BassRecordStream.h"
#include "audio/record/BassRecordThread.h"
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
void BM_EncoderPath(benchmark::State& state)
{
    app();
    BASS_Init(0, 44100, 0);
    BASS_SetDevice(0);
    recordFolder(uint32_t(state.range(0)));
    const HSTREAM mixer = BASS_Mixer_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE);
    const std::vector<float>& audio = noise();
    for (auto _ : state) {
        BassRecordThread thread;
        if (!thread.startThread(mixer, 0, false)) {
            state.SkipWithError("the recorder did not start");
            break;
        }
        for (size_t at = 0; at < audio.size(); at += kBlockSamples) {
            // A full FIFO waits here, where the capture would drop the block.
            while (BassRecordThread::insert_item(audio.data() + at, kBlockSamples * 4, &thread) == -3)
                QThread::yieldCurrentThread();
        }
        thread.stopThread();
        thread.wait();
        QCoreApplication::processEvents();
    }
    reportAudioSeconds(state, noiseSeconds());
    BASS_StreamFree(mixer);
}
BENCHMARK(BM_EncoderPath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CodecAlone(benchmark::State& state)
{
    const QString folder = recordFolder(uint32_t(state.range(0)));
    const std::vector<float>& audio = noise();
    const quvara::codec::PcmFormat format;
    for (auto _ : state) {
        QFile file(folder + "/alone.out");
        file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        std::unique_ptr<quvara::codec::AudioEncoder> encoder = state.range(0) == 0
            ? quvara::codec::AudioEncoder::createWav((folder + "/alone.wav").toStdString(), format, true)
            : quvara::codec::AudioEncoder::createMp3("--freeformat -b 320 -B 320 --add-id3v2", format,
                [&file](const void* data, int64_t size, int64_t) { file.write(static_cast<const char*>(data), size); });
        for (size_t at = 0; at < audio.size(); at += kBlockSamples)
            encoder->write(audio.data() + at, kBlockSamples * 4);
        encoder->finish();
    }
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

void BM_OggConversion(benchmark::State& state)
{
    app();
    const QString part = wavPart();
    for (auto _ : state) {
        VorbisEncodeThread converter(part, 5);
        converter.start();
        converter.wait();
    }
    reportAudioSeconds(state, noiseSeconds());
}
BENCHMARK(BM_OggConversion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_VorbisAlone(benchmark::State& state)
{
    const std::vector<float>& audio = noise();
    for (auto _ : state) {
        auto encoder = quvara::codec::AudioEncoder::createVorbis(
            0.5f, quvara::codec::PcmFormat(), [](const void*, int64_t, int64_t) {});
        for (size_t at = 0; at < audio.size(); at += kBlockSamples)
            encoder->write(audio.data() + at, kBlockSamples * 4);
        encoder->finish();
    }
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
    for (auto _ : state) {
        BASS_NullRender(1, DWORD(block), out.data());
        // The encoder drains every 2 ms: the render keeps below the FIFO's ten seconds.
        if (++blocks % 256 == 0)
            QThread::usleep(200);
    }
    state.counters["real_time"] =
        benchmark::Counter(double(state.iterations()) * block / rate, benchmark::Counter::kIsRate);
    if (state.range(2))
        recorder.encodeStop();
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

} // namespace
