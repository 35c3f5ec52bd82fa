// Analysis cost against decoding: a full pass (all six kinds) and each kind alone, beside the
// bare decode loop of the same file in the same run, on a 5-minute track as MP3 and FLAC.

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

void decodeOnly(benchmark::State& state)
{
    const QString& path = trackPath(state.range(0) == 1);
    std::vector<float> block(4096 * 2);
    for (auto _ : state) {
        const unsigned stream = dj::audio::CreateBassStream(0, path, 0, 0, kPassFlags);
        while (BASS_ChannelGetData(stream, block.data(), DWORD(block.size() * 4) | BASS_DATA_FLOAT) != DWORD(-1)) { }
        BASS_StreamFree(stream);
    }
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
    // process shows what the pass costs in all, beside the wall time it takes.
    const auto processSeconds = [] {
        timespec t {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = processSeconds();
        worker.advancedAnalyze(entry);
        cpu += processSeconds() - before;
    }
    state.counters["all_threads_cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(decodeOnly)->ArgNames({"flac"})->Args({0})->Args({1})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(analyse)
    ->ArgNames({"flac", "kind"})
    ->ArgsProduct({{0, 1}, {-1, 0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
