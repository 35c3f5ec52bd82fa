// A full pass (all six kinds) over a 60-minute stereo track: the peak growth of the C++ heap
// during the pass, and how long `stop` takes to end a running pass, late in the track where
// its lists are longest. The decoder's own buffers come from the C allocator and are not
// counted.

#include "analysis/BassDetectBPMThread.h"
#include "core/MetaTypes.h"
#include "platform/analysis/AnalysisSignals.h"
#include "platform/codec/CodecFixtures.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <thread>

namespace {

std::atomic<long long> g_heapBytes {0};
std::atomic<long long> g_peakBytes {0};

void* counted(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const auto bytes = static_cast<long long>(malloc_usable_size(p));
    const long long now = g_heapBytes.fetch_add(bytes) + bytes;
    long long peak = g_peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !g_peakBytes.compare_exchange_weak(peak, now)) { }
    return p;
}

void uncounted(void* p)
{
    if (!p)
        return;
    g_heapBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

namespace {

constexpr double kTrackSeconds = 3600.0;

const QString& hourTrack()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        quvara::test::ClickTrack spec;
        spec.seconds = kTrackSeconds;
        spec.accentBars = true;
        path = dir.filePath("hour.flac");
        quvara::test::encodeFile(path.toStdString(), quvara::test::clickTrack(spec), 44100, 2, {"flac", "flac"});
    }
    return path;
}

dj::stAnalyzeTracksPriority fullPass()
{
    dj::stAnalyzeTracksPriority entry;
    entry.path = hourTrack();
    entry.types = {dj::ANALYZE_BEATS, dj::ANALYZE_KEY, dj::ANALYZE_SECTIONS, dj::ANALYZE_DANCEABILITY,
        dj::ANALYZE_LOUDNESS, dj::ANALYZE_WAVEFORM};
    return entry;
}

void peakMemory(benchmark::State& state)
{
    dj::registerCoreMetaTypes();
    const auto entry = fullPass();
    for (auto _ : state) {
        dj::audio::BassDetectBPMThread worker;
        const long long before = g_heapBytes.load();
        g_peakBytes = before;
        worker.advancedAnalyze(entry);
        state.counters["peak_MB"] = double(g_peakBytes.load() - before) / (1024.0 * 1024.0);
    }
}

// Runs a full pass on its own thread, stops it when stopWhen (called on this thread) has
// returned, and reports the time from stop to the pass's return: negative when the pass
// ended before the stop.
template<typename Before>
void measureStop(benchmark::State& state, dj::audio::BassDetectBPMThread& worker, Before stopWhen)
{
    const auto entry = fullPass(); // the track is generated before the clock starts
    std::atomic<long long> returnedNs {0};
    std::thread pass([&] {
        worker.advancedAnalyze(entry);
        returnedNs = std::chrono::steady_clock::now().time_since_epoch().count();
    });
    stopWhen(returnedNs);
    const auto stopAt = std::chrono::steady_clock::now();
    worker.stop();
    pass.join();
    const double ms = double(returnedNs.load() - stopAt.time_since_epoch().count()) / 1e6;
    state.counters["stop_ms"] = ms;
    state.counters["ran_to_end"] = ms < 0.0 ? 1 : 0;
}

// Stops the pass after it has run for the given time.
void stopLatency(benchmark::State& state)
{
    dj::registerCoreMetaTypes();
    const auto runFor = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        dj::audio::BassDetectBPMThread worker;
        measureStop(state, worker, [&](const std::atomic<long long>&) { std::this_thread::sleep_for(runFor); });
    }
}

// Stops the pass the given time after it first reports 99 % (its read loop is at or near its
// end): the stop then lands in the end-of-track analyses (danceability fit, beats,
// sections, key), which look for it between and inside their stages.
void stopAtTrackEnd(benchmark::State& state)
{
    dj::registerCoreMetaTypes();
    const auto delay = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        dj::audio::BassDetectBPMThread worker;
        std::atomic<bool> finishing {false};
        QObject::connect(&worker, &dj::audio::BassDetectBPMThread::analyze_message, &worker,
            [&](dj::AUDIOEnum, int, QVariant value) {
                const auto message = value.value<dj::AudioAnalyzeData>();
                if (message.kind == 1 && message.progress >= 99.0f)
                    finishing = true;
            },
            Qt::DirectConnection);
        measureStop(state, worker, [&](const std::atomic<long long>& returnedNs) {
            while (!finishing && returnedNs == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(delay);
        });
    }
}

} // namespace

BENCHMARK(peakMemory)->Unit(benchmark::kSecond)->Iterations(1);
// Early in the read loop, and late in it (the whole pass takes some tens of seconds).
BENCHMARK(stopLatency)->ArgNames({"after_ms"})->Arg(2000)->Arg(25000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(stopAtTrackEnd)->ArgNames({"after_99_ms"})->Arg(0)->Arg(200)->Arg(800)->Unit(benchmark::kSecond)->Iterations(1);
