// Analysis cost against decoding: a full pass (all six kinds) and each kind alone, beside the
// bare decode loop of the same file in the same run, on a 5-minute track as MP3 and FLAC.
// Each pass also shows its CPU and wall time over those of a decode taken just before it.

#include "analysis/BassDetectBPMThread.h"
#include "audio/engine/CreateBassStream.h"
#include "core/MetaTypes.h"
#include "platform/analysis/AnalysisSignals.h"
#include "platform/bass/bass.h"
#include "platform/codec/CodecFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

namespace {

constexpr unsigned kPassFlags = 0x80220100;

// The generated tracks, in a temporary folder, or kept in QUVARA_BENCH_TRACKS across runs
// (for profiling and before/after comparisons without generating them again).
const QString& trackPath(bool flac)
{
    static QTemporaryDir temporary;
    static const QString folder = qEnvironmentVariableIsSet("QUVARA_BENCH_TRACKS")
        ? qEnvironmentVariable("QUVARA_BENCH_TRACKS")
        : temporary.path();
    static QDir dir(folder);
    static QString paths[2];
    QString& path = paths[flac ? 1 : 0];
    if (path.isEmpty() && QFileInfo::exists(dir.filePath(flac ? "track.flac" : "track.mp3")))
        path = dir.filePath(flac ? "track.flac" : "track.mp3");
    if (path.isEmpty()) {
        quvara::test::ClickTrack spec;
        spec.seconds = 300.0;
        spec.accentBars = true;
        std::vector<float> signal = quvara::test::clickTrack(spec);
        const auto chords = quvara::test::cadence(0, false, 4.0, 300.0, 44100);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] += chords[i];
        path = dir.filePath(flac ? "track.flac" : "track.mp3");
        const quvara::test::EncodeSpec mp3 {"mp3", "libmp3lame", 192000};
        const quvara::test::EncodeSpec lossless {"flac", "flac"};
        quvara::test::encodeFile(path.toStdString(), signal, 44100, 2, flac ? lossless : mp3);
    }
    return path;
}

// The CPU time of every thread of the process, and the wall clock, in seconds.
double processSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void decodeFile(const QString& path)
{
    std::vector<float> block(4096 * 2);
    const unsigned stream = dj::audio::CreateBassStream(0, path, 0, 0, kPassFlags);
    while (BASS_ChannelGetData(stream, block.data(), DWORD(block.size() * 4) | BASS_DATA_FLOAT) != DWORD(-1)) { }
    BASS_StreamFree(stream);
}

void decodeOnly(benchmark::State& state)
{
    const QString& path = trackPath(state.range(0) == 1);
    for (auto _ : state)
        decodeFile(path);
}

void analyse(benchmark::State& state)
{
    dj::registerCoreMetaTypes();
    const QString& path = trackPath(state.range(0) == 1);
    dj::stAnalyzeTracksPriority entry;
    entry.path = path;
    if (state.range(1) < 0)
        entry.types = {dj::ANALYZE_BEATS, dj::ANALYZE_KEY, dj::ANALYZE_SECTIONS, dj::ANALYZE_DANCEABILITY,
            dj::ANALYZE_LOUDNESS, dj::ANALYZE_WAVEFORM};
    else
        entry.types = {dj::AnalyzeType(state.range(1))};
    dj::audio::BassDetectBPMThread worker;
    // A single track runs its kits on helper threads: the CPU time of every thread of the
    // process shows what the pass costs in all, beside the wall time it takes. The machine's
    // pace drifts between the benchmarks: each pass is measured against a decode of the same
    // file just before it (outside the timed part), so each run's ratios compare like with
    // like.
    double cpu = 0.0, wall = 0.0, decodeCpu = 0.0, decodeWall = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const double decodeStart = processSeconds(), decodeWallStart = wallSeconds();
        decodeFile(path);
        decodeCpu += processSeconds() - decodeStart;
        decodeWall += wallSeconds() - decodeWallStart;
        state.ResumeTiming();
        const double before = processSeconds(), wallBefore = wallSeconds();
        worker.advancedAnalyze(entry);
        cpu += processSeconds() - before;
        wall += wallSeconds() - wallBefore;
    }
    state.counters["all_threads_cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["decode_cpu_ms"] = benchmark::Counter(decodeCpu * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["cpu_x_decode"] = decodeCpu > 0.0 ? cpu / decodeCpu : 0.0;
    state.counters["wall_x_decode"] = decodeWall > 0.0 ? wall / decodeWall : 0.0;
}

} // namespace

BENCHMARK(decodeOnly)->ArgNames({"flac"})->Args({0})->Args({1})->Unit(benchmark::kMillisecond)->Iterations(2);
// The full pass a few times over, each run's ratios shown; each kind alone once.
BENCHMARK(analyse)
    ->ArgNames({"flac", "kind"})
    ->ArgsProduct({{0, 1}, {-1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(analyse)
    ->ArgNames({"flac", "kind"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
