// What opening a track costs a deck: the time the engine thread spends in OpenStream when
// the track is already in the RAM cache, when it is opened from disk, and from the request
// to the completion through the cache (the read included); beside the bare audio library
// opening the same file in the same run.

#include "audio/deck/BassStream.h"
#include "audio/engine/TempoClock.h"
#include "audio/engine/TrackLoadManager.h"
#include "platform/bass/bass.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using dj::audio::BassStream;
using dj::audio::TrackLoadManager;

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 300; // a five-minute track, 16-bit stereo: 50 MiB

struct OpenBenchEnvironment
{
    QTemporaryDir home;
    QString track;

    OpenBenchEnvironment()
    {
        // The deck stores its gain in the user's settings: keep them out of the real home.
        ::setenv("HOME", home.path().toUtf8().constData(), 1);
        ::setenv("QUVARA_NULL_AUDIO", "outputs:1,silent", 1);
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        if (!BASS_Init(0, kRate, 0) && BASS_ErrorGetCode() != BASS_ERROR_ALREADY)
            std::abort();

        track = home.filePath("long.wav");
        FILE* f = std::fopen(track.toUtf8().constData(), "wb");
        const auto put32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
        const auto put16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
        const uint32_t bytes = uint32_t(kSeconds) * kRate * 4;
        std::fwrite("RIFF", 1, 4, f);
        put32(36 + bytes);
        std::fwrite("WAVEfmt ", 1, 8, f);
        put32(16);
        put16(1); // PCM
        put16(2);
        put32(kRate);
        put32(kRate * 4);
        put16(4);
        put16(16);
        std::fwrite("data", 1, 4, f);
        put32(bytes);
        std::vector<int16_t> second(size_t(kRate) * 2);
        for (int i = 0; i < kRate; ++i)
            second[size_t(2 * i)] = second[size_t(2 * i + 1)]
                = int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
        for (int s = 0; s < kSeconds; ++s)
            std::fwrite(second.data(), 2, second.size(), f);
        std::fclose(f);
    }
};

OpenBenchEnvironment& environment()
{
    static OpenBenchEnvironment env;
    return env;
}

// Opens the track on the deck and waits for the completion; false when it failed.
bool openAndWait(BassStream& deck, const QString& path)
{
    bool finished = false, ok = false;
    deck.OpenStream(path, [&](bool result) {
        finished = true;
        ok = result;
    });
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return ok;
}

void BM_BareLibraryOpen(benchmark::State& state)
{
    const QByteArray path = environment().track.toUtf8();
    for (auto _ : state) {
        const HSTREAM stream = BASS_StreamCreateFile(FALSE, path.constData(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
        benchmark::DoNotOptimize(stream);
        BASS_StreamFree(stream);
    }
}
BENCHMARK(BM_BareLibraryOpen)->Unit(benchmark::kMicrosecond);

// Opening from disk, as a deck does without the RAM cache.
void BM_DeckOpenFromDisk(benchmark::State& state)
{
    const QString path = environment().track;
    QList<int> noRamp;
    dj::TempoClock clock;
    BassStream deck(1, &clock, noRamp);
    deck.init(kRate);
    for (auto _ : state) {
        if (!openAndWait(deck, path))
            state.SkipWithError("open failed");
        state.PauseTiming();
        deck.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeckOpenFromDisk)->Unit(benchmark::kMicrosecond);

// The track is in the RAM cache already (another deck holds it): only the open is timed.
void BM_DeckOpenFromRam(benchmark::State& state)
{
    const QString path = environment().track;
    QList<int> noRamp;
    dj::TempoClock clock;
    TrackLoadManager loader;
    BassStream holder(2, &clock, noRamp);
    holder.setTrackLoadManager(&loader);
    holder.init(kRate);
    BassStream deck(1, &clock, noRamp);
    deck.setTrackLoadManager(&loader);
    deck.init(kRate);
    for (auto _ : state) {
        // Closing a deck takes its file out of the cache (the holders keep their copy), so
        // the holder reads it again before each timed open.
        state.PauseTiming();
        deck.close();
        holder.close();
        if (!openAndWait(holder, path))
            state.SkipWithError("open failed");
        state.ResumeTiming();
        if (!openAndWait(deck, path))
            state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_DeckOpenFromRam)->Unit(benchmark::kMicrosecond)->Iterations(20);

// From the request to the completion for a track nobody holds: the whole file is read
// into memory first.
void BM_DeckOpenThroughRamCache(benchmark::State& state)
{
    const QString path = environment().track;
    QList<int> noRamp;
    dj::TempoClock clock;
    TrackLoadManager loader;
    BassStream deck(1, &clock, noRamp);
    deck.setTrackLoadManager(&loader);
    deck.init(kRate);
    for (auto _ : state) {
        if (!openAndWait(deck, path))
            state.SkipWithError("open failed");
        state.PauseTiming();
        deck.close(); // the cache lets the file go with its last deck
        state.ResumeTiming();
    }
    state.counters["MB/s"] = benchmark::Counter(
        double(kSeconds) * kRate * 4 / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeckOpenThroughRamCache)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
