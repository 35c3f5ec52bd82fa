// Playback while the library analyses: four decks with key lock rendered on a clock of the
// output's periods (512 frames at 44.1 kHz) for 60 s, once alone and once while one analysis
// worker per core works through a queue of tracks. Reports the late periods and the 99.9th
// percentile of the four decks' render time per period, and its ratio to the quiet run.

#include "analysis/BassDetectBPMThread.h"
#include "audio/deck/BenchDeck.h"
#include "core/MetaTypes.h"
#include "core/sched.h"
#include "platform/analysis/AnalysisSignals.h"
#include "platform/codec/CodecFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <time.h>
#include <unistd.h>

namespace {

using quvara::bench::BenchDeck;
using quvara::bench::kBlock;
using quvara::bench::kRate;

constexpr double kRunSeconds = 60.0;
constexpr int kTracksPerWorker = 40;

struct PeriodFigures
{
    double p999Us = 0.0;
    int late = 0;
    int periods = 0;
};

// Renders the four decks once per period on a thread of the audio role, for kRunSeconds.
PeriodFigures playFor(std::vector<std::unique_ptr<BenchDeck>>& decks)
{
    PeriodFigures figures;
    std::thread player([&] {
        quvara::sched::setThreadRole(quvara::sched::ROLE_USER_INTERACTIVE_AUDIO);
        const long periodNs = long(1e9 * kBlock / kRate);
        const int periods = int(kRunSeconds * kRate / kBlock);
        std::vector<double> times;
        times.reserve(size_t(periods));
        timespec next {};
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (int i = 0; i < periods; ++i) {
            next.tv_nsec += periodNs;
            if (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            timespec start {};
            clock_gettime(CLOCK_MONOTONIC, &start);
            for (auto& deck : decks)
                deck->renderBlock();
            timespec end {};
            clock_gettime(CLOCK_MONOTONIC, &end);
            times.push_back(double(end.tv_sec - start.tv_sec) * 1e6 + double(end.tv_nsec - start.tv_nsec) / 1e3);
            // Late: the period's output was not ready by the time the device asks for the next.
            if (end.tv_sec > next.tv_sec || (end.tv_sec == next.tv_sec && end.tv_nsec > next.tv_nsec))
                ++figures.late;
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
        std::sort(times.begin(), times.end());
        figures.periods = int(times.size());
        figures.p999Us = times.empty() ? 0.0 : times[std::min(times.size() - 1, size_t(double(times.size()) * 0.999))];
    });
    player.join();
    return figures;
}

// A queue of five-minute tracks (hard links of one file under many names) for the workers.
QStringList analysisQueue(const QTemporaryDir& dir, int count)
{
    quvara::test::ClickTrack spec;
    spec.seconds = 300.0;
    spec.accentBars = true;
    const QString first = dir.filePath("queue-0.flac");
    quvara::test::encodeFile(first.toStdString(), quvara::test::clickTrack(spec), 44100, 2, {"flac", "flac"});
    QStringList paths {first};
    for (int i = 1; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("queue-%1.flac").arg(i));
        if (::link(QFile::encodeName(first).constData(), QFile::encodeName(path).constData()) == 0)
            paths << path;
    }
    return paths;
}

void BM_PlaybackUnderAnalysis(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    dj::registerCoreMetaTypes();
    std::vector<std::unique_ptr<BenchDeck>> decks;
    for (double tempo : {1.06, 0.97, 1.02, 1.1})
        decks.push_back(std::make_unique<BenchDeck>(tempo));
    const int workers = std::max(1, QThread::idealThreadCount());
    QTemporaryDir dir;
    const QStringList queue = analysisQueue(dir, workers * kTracksPerWorker);

    for (auto _ : state) {
        const PeriodFigures quiet = playFor(decks);

        dj::audio::BassDetectBPMThread::deleteStaticParam();
        std::vector<std::unique_ptr<dj::audio::BassDetectBPMThread>> pool;
        for (int i = 0; i < workers; ++i)
            pool.push_back(std::make_unique<dj::audio::BassDetectBPMThread>());
        for (const QString& path : queue) {
            dj::stAnalyzeTracksPriority entry;
            entry.path = path;
            entry.types = {dj::ANALYZE_BEATS, dj::ANALYZE_KEY, dj::ANALYZE_SECTIONS, dj::ANALYZE_DANCEABILITY,
                dj::ANALYZE_LOUDNESS, dj::ANALYZE_WAVEFORM};
            pool.front()->UpdateTracksToAnalyze(entry);
        }
        for (auto& worker : pool)
            worker->start();
        const PeriodFigures busy = playFor(decks);
        const bool stillAnalysing = std::all_of(pool.begin(), pool.end(), [](const auto& w) { return w->isRunning(); });
        for (auto& worker : pool)
            worker->stop();
        pool.clear();
        dj::audio::BassDetectBPMThread::deleteStaticParam();

        state.SetIterationTime(busy.p999Us / 1e6);
        state.counters["quiet_p999_us"] = quiet.p999Us;
        state.counters["busy_p999_us"] = busy.p999Us;
        state.counters["x_quiet"] = quiet.p999Us > 0.0 ? busy.p999Us / quiet.p999Us : 0.0;
        state.counters["quiet_late"] = quiet.late;
        state.counters["busy_late"] = busy.late;
        state.counters["periods"] = busy.periods;
        state.counters["workers"] = workers;
        // The figures count only while every worker was busy for the whole run.
        state.counters["workers_busy_to_end"] = stillAnalysing ? 1 : 0;
    }
}
BENCHMARK(BM_PlaybackUnderAnalysis)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

} // namespace
