// The engine's two periodic paths: the 33 ms monitor tick on the engine thread with four
// decks loaded and playing, and the position DSP run before every block of the first
// output mixer. Both are timed where they run; the figures are per call.
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/ITrackLibrary.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/TempoClock.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"
#include "platform/bass/bass_ext.h"
#include "NullEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace dj::audio;
constexpr int kRate = 44100;

const bool g_headless = [] {
    ::setenv("QUVARA_NULL_AUDIO", "outputs:1,silent", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QTemporaryDir home;
    ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    return true;
}();

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// A float WAV of a stereo sine, written by hand.
QString writeTone(const QString& name)
{
    const int frames = kRate * 20;
    std::vector<float> data(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        data[size_t(i) * 2] = data[size_t(i) * 2 + 1] = 0.3f * float(std::sin(2 * M_PI * 440.0 * i / kRate));
    const QString path = QDir::home().filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(data.size() * 4);
    file.write("RIFF");
    u32(36 + bytes);
    file.write("WAVEfmt ");
    u32(16);
    u16(3);
    u16(2);
    u32(kRate);
    u32(kRate * 8);
    u16(8);
    u16(32);
    file.write("data");
    u32(bytes);
    file.write(reinterpret_cast<const char*>(data.data()), bytes);
    return path;
}

struct Engine
{
    std::unique_ptr<BassControl> engine;

    Engine()
    {
        (void)g_headless;
        app();
        engine = quvara::bench::startNullEngine(kRate);
        BASS_NullSetManual(1, TRUE);
    }
};

void BM_MonitorTickFourDecks(benchmark::State& state)
{
    Engine e;
    e.engine->invokeAndWait([&] {
        for (int d = 1; d <= 4; ++d) {
            e.engine->received_ui_action(
                dj::UIActionEnum::load, d, dj::control_value::string(writeTone(QString("tone%1.wav").arg(d))));
            e.engine->received_ui_action(dj::UIActionEnum::play, d, dj::control_value(dj::CONTROL_AUTO));
        }
    });
    int loaded = 0;
    e.engine->invokeAndWait([&] {
        for (int d = 1; d <= 4; ++d)
            loaded += e.engine->stream(d)->isTrackLoaded() && e.engine->stream(d)->isTrackPlaying() ? 1 : 0;
    });
    state.counters["playing_decks"] = loaded;
    std::vector<float> block(2048 * 2);
    for (auto _ : state) {
        BASS_NullRender(1, 2048, block.data()); // about one tick of audio: meters and reports move
        double seconds = 0.0;
        e.engine->invokeAndWait([&] {
            // A tick's worth of deck reports, then the tick itself.
            for (int d = 1; d <= 4; ++d)
                e.engine->recieved_audio_property_changed(dj::AUDIO_GAIN, d, 0.0);
            const auto start = std::chrono::steady_clock::now();
            e.engine->onMonitorTimer();
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_MonitorTickFourDecks)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_PositionDsp(benchmark::State& state)
{
    Engine e;
    e.engine->invokeAndWait(
        [&] { e.engine->recieved_audio_property_changed(dj::AUDIO_PLAY_STATE, 1, dj::AUDIO_PLAY_STATE_PLAYING); });
    std::vector<float> block(1024);
    for (auto _ : state) {
        BassControl::DeckPositionInfoDSP(0, 0, block.data(), 4096, e.engine.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PositionDsp)->Unit(benchmark::kNanosecond);

} // namespace

namespace {

// The clock advance alone, which the position DSP calls once per block.
void BM_ClockAdvanceAlone(benchmark::State& state)
{
    Engine e;
    e.engine->clock().setRunning(true);
    for (auto _ : state)
        e.engine->clock().incrementSamplePosition(512);
}
BENCHMARK(BM_ClockAdvanceAlone)->Unit(benchmark::kNanosecond);

} // namespace

namespace {

// Steady grids: deck 1's track at 120 BPM, the others at 123.
class GridLibrary : public ITrackLibrary
{
public:
    bool GetMediaInfo(const QString& path, dj::AUDIOTrackInfo& info) override
    {
        const double bpm = path.endsWith("deck1.wav") ? 120.0 : 123.0;
        info = dj::AUDIOTrackInfo {};
        info.analysed = true;
        info.media.path = path;
        info.bpmResults.bpm = bpm;
        QList<dj::BeatInfo> beats;
        for (int i = 0; i * 60.0 / bpm < 20.0; ++i)
            beats.append(dj::BeatInfo {0.0, i * 60.0 / bpm, bpm, 0.0f});
        info.bpmResults.setBeats(beats, false);
        return true;
    }
};

// Four decks loaded through the load action, playing; deck 1 leads.
void loadAndPlayFour(Engine& e, GridLibrary& library, bool synced)
{
    e.engine->invokeAndWait([&] {
        for (int d = 1; d <= 4; ++d) {
            e.engine->stream(d)->setTrackLibrary(&library);
            e.engine->received_ui_action(
                dj::UIActionEnum::load, d, dj::control_value::string(writeTone(QString("deck%1.wav").arg(d))));
        }
    });
    for (int tries = 0; tries < 1000; ++tries) {
        bool all = true;
        e.engine->invokeAndWait([&] {
            for (int d = 1; d <= 4; ++d)
                all = all && e.engine->stream(d)->isTrackLoaded();
        });
        if (all)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    e.engine->invokeAndWait([&] {
        e.engine->received_ui_action(dj::UIActionEnum::play, 1, dj::control_value(dj::CONTROL_AUTO));
        for (int d = 2; d <= 4; ++d) {
            if (synced)
                e.engine->received_ui_action(dj::UIActionEnum::sync_on, d, dj::control_value(dj::CONTROL_AUTO));
            e.engine->received_ui_action(dj::UIActionEnum::play, d, dj::control_value(dj::CONTROL_AUTO));
        }
    });
    // A deck starts once its first audio is decoded.
    std::vector<float> block(512 * 2);
    for (int tries = 0; tries < 400; ++tries) {
        int playing = 0;
        e.engine->invokeAndWait([&] {
            for (int d = 1; d <= 4; ++d)
                playing += e.engine->stream(d)->isTrackPlaying() ? 1 : 0;
        });
        if (playing == 4)
            break;
        BASS_NullRender(1, 512, block.data());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The position DSP with four playing decks: arg 1 with decks 2-4 synced to deck 1 (phase
// following on), arg 0 with none synced. Blocks of 512 frames, as the engine runs it.
void BM_PositionDspFourDecks(benchmark::State& state)
{
    Engine e;
    GridLibrary library;
    loadAndPlayFour(e, library, state.range(0) != 0);
    int synced = 0;
    e.engine->invokeAndWait([&] {
        for (int d = 1; d <= 4; ++d)
            synced += e.engine->stream(d)->isSyncEnabled() && e.engine->stream(d)->isTrackPlaying() ? 1 : 0;
    });
    state.counters["synced_playing"] = synced;
    std::vector<float> block(1024);
    for (auto _ : state) {
        BassControl::DeckPositionInfoDSP(0, 0, block.data(), 512 * 8, e.engine.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PositionDspFourDecks)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// The monitor tick with four synced decks playing in loops, each with a saved cue loop armed
// ahead of it, and the pitch broadcast every tick.
void BM_MonitorTickFourDecksLooping(benchmark::State& state)
{
    Engine e;
    GridLibrary library;
    loadAndPlayFour(e, library, true);
    e.engine->invokeAndWait([&] {
        for (int d = 1; d <= 4; ++d) {
            e.engine->received_ui_action(dj::UIActionEnum::set_cue, d, dj::control_value::set(2));
            e.engine->received_ui_action(dj::UIActionEnum::toggle_saved_loop, d, dj::control_value::set(2));
            e.engine->received_ui_action(dj::UIActionEnum::loop, d, dj::control_value::set(4));
        }
    });
    int looping = 0;
    e.engine->invokeAndWait([&] {
        for (int d = 1; d <= 4; ++d)
            looping += e.engine->stream(d)->isLooping() ? 1 : 0;
    });
    state.counters["looping_decks"] = looping;
    std::vector<float> block(2048 * 2);
    for (auto _ : state) {
        BASS_NullRender(1, 2048, block.data());
        double seconds = 0.0;
        e.engine->invokeAndWait([&] {
            for (int d = 1; d <= 4; ++d)
                e.engine->recieved_audio_property_changed(dj::AUDIO_GAIN, d, 0.0);
            e.engine->received_ui_action(dj::UIActionEnum::pitch, 2, dj::control_value::set(17000)); // a pitch to broadcast
            const auto start = std::chrono::steady_clock::now();
            e.engine->onMonitorTimer();
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_MonitorTickFourDecksLooping)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace
