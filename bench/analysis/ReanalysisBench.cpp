// The GUI thread while the library is analysed again: 1,000 short click tracks in a real
// Quvara.db, "reanalyze the library" run as the check panel runs it (its job thread, the
// library's analysis workers and kits, the results stored by the library's receivers and its
// save thread), a 1 ms timer probing the GUI thread's loop from the job's start until the
// last result is in. Reports the probe's p99 and worst lateness beside their bounds, and the
// tracks analysed per second.
// And the memory the analysis keeps: 3,000 short tracks of one library analysed again ten
// times in one process, the heap in use and the resident size printed after each run, and the
// growth of each from the second run to the tenth beside the bound (the first run fills caches
// once). The bound holds the heap in use, what the program keeps (a growth past it is the
// benchmark's error); the resident size also
// holds what the allocator keeps of freed memory, which changes with the number of its arenas
// (one more as the workers of a run meet in a new way) and with where the blocks still in use
// lie, so it is printed beside it with the arenas' count.

#include "analysis/BassDetectBPMService.h"
#include "analysis/BassDetectBPMThread.h"
#include "BenchSupport.h"
#include "GuiLateness.h"
#include "dbase/BenchLibrarySupport.h"
#include "core/Allocator.h"
#include "core/MetaTypes.h"
#include "core/paths.h"
#include "dbase/AnalizeDatabaseThread.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/SqlConnections.h"
#include "dbase/import/ImportWorkers.h"
#include "platform/analysis/AnalysisSignals.h"
#include "platform/codec/CodecFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>

namespace {

using namespace dj::dbase;

constexpr int kTracks = 1000;
constexpr double kSeconds = 3.0;

// Bytes the program holds from the allocator: the arenas' blocks in use and the mapped ones.
double heapInUseMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1048576.0;
}

// The allocator's arenas: one per <heap> of its report.
int allocatorArenas()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    if (!report)
        return -1;
    malloc_info(0, report);
    std::fclose(report);
    int arenas = 0;
    for (const char* at = text; at && (at = std::strstr(at, "<heap nr=")); ++at)
        ++arenas;
    std::free(text);
    return arenas;
}

bool keepWriting(int, void*)
{
    return true;
}

// Mono 16-bit click tracks, each at its own tempo so no two analyses are alike.
QStringList writeTracks(const QString& folder, int count = kTracks, double trackSeconds = kSeconds)
{
    QStringList paths;
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        quvara::test::ClickTrack spec;
        spec.bpm = 90.0 + (i % 60);
        spec.seconds = trackSeconds;
        spec.channels = 1;
        const std::vector<float> clicks = quvara::test::clickTrack(spec);
        std::vector<int16_t> samples(clicks.size());
        for (size_t s = 0; s < clicks.size(); ++s)
            samples[s] = int16_t(std::lround(std::clamp(clicks[s], -1.0f, 1.0f) * 32767.0f));
        const QString path = folder + QString("/%1/click-%2.wav").arg(i / 100).arg(i);
        QDir().mkpath(QFileInfo(path).path());
        if (!quvara::test::writeWavS16(path.toStdString(), samples, spec.sampleRate, 1))
            return {};
        paths << path;
    }
    return paths;
}

// The process for a benchmark over `count` tracks of `trackSeconds` written into the folder
// `name` of the private HOME, with the library's workers and the analysis installed: the
// tracks' paths, or none (the benchmark skipped) when they could not be written.
QStringList setUp(benchmark::State& state, const char* name, int count, double trackSeconds)
{
    // As the program's start sets it, before any thread.
    dj::tuneAllocator();
    const QTemporaryDir& home = quvara::bench::privateHome();
    QCoreApplication& app = quvara::bench::coreApplication("bench");
    Q_UNUSED(app);
    dj::setUserDirectoryOverride(home.path() + "/user");
    quvara::platform::VolumeProvider::setInstance(std::make_shared<quvara::bench::NoVolumes>());
    dj::registerCoreMetaTypes();
    const QStringList paths = writeTracks(home.path() + "/" + name, count, trackSeconds);
    if (paths.size() != count) {
        state.SkipWithError("the tracks could not be written");
        return {};
    }
    ImportWorkers::install();
    dj::audio::BassDetectBPMService::install();
    return paths;
}

// A library of the tracks in a new file of its own, every record stored.
FPlaylistDatabase* loadLibrary(const QString& folder, const QStringList& paths)
{
    QDir().mkpath(folder);
    QFile(folder + "/Quvara.db").open(QIODevice::WriteOnly);
    SqlConnections::forgetFileStates();
    FPlaylistDatabase* library = FPlaylistDatabase::getInstance();
    library->LoadDatabase(folder + "/Quvara.db");
    for (const QString& path : paths) {
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(ColTitle, QFileInfo(path).completeBaseName());
        track->m_tagsRead = true;
        track->m_modified = true;
        library->m_allTracksInsert(path, track);
        library->SaveTrackToDB(track);
    }
    LibraryServices::workers()->startSaveThread();
    return library;
}

// One "reanalyze the library" as the check panel runs it, until its last result is stored.
void reanalyse()
{
    AnalizeDatabaseThread job(nullptr);
    job.m_job = JOB_REANALYZE_LIBRARY;
    QElapsedTimer timer;
    timer.start();
    job.start();
    while (job.isRunning() && timer.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (job.isRunning())
        job.stop();
    QCoreApplication::processEvents();
}

void BM_ReanalyseLibraryGuiLateness(benchmark::State& state)
{
    const QTemporaryDir& home = quvara::bench::privateHome();
    const QStringList paths = setUp(state, "music", kTracks, kSeconds);
    if (paths.isEmpty())
        return;

    quvara::bench::GuiLateness gui;
    double seconds = 0.0;
    int rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FPlaylistDatabase* library = loadLibrary(home.path() + QString("/library-%1").arg(++rounds), paths);
        AnalizeDatabaseThread job(nullptr);
        job.m_job = JOB_REANALYZE_LIBRARY;
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        gui.start();
        job.start();
        // Sleeps between events (the 1 ms timer wakes it), leaving the processors to the workers.
        while (job.isRunning() && timer.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        gui.stop();
        seconds += double(timer.nsecsElapsed()) / 1e9;

        state.PauseTiming();
        if (job.isRunning())
            job.stop();
        // Drain what the workers sent last, then count the records holding their results.
        QCoreApplication::processEvents();
        int analysed = 0;
        for (const QString& path : paths) {
            const TrackPtr track = library->m_allTracksValue(path);
            analysed += track && track->m_waveform.size() == 8192 ? 1 : 0;
        }
        state.counters["tracks_analysed"] = analysed;
        LibraryServices::workers()->stopAll(&keepWriting, nullptr);
        library->Cleanup(nullptr, nullptr);
        state.ResumeTiming();
    }
    gui.report(state);
    state.counters["tracks_per_second"] = seconds > 0.0 ? rounds * kTracks / seconds : 0.0;
    LibraryServices::setAnalysisService(nullptr);
    LibraryServices::setWorkers(nullptr);
    dj::audio::BassDetectBPMThread::deleteStaticParam();
}
BENCHMARK(BM_ReanalyseLibraryGuiLateness)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReanalysisKeepsNoMemory(benchmark::State& state)
{
    constexpr int kMemoryTracks = 3000;
    constexpr int kRuns = 10;
    constexpr double kBoundMiB = 5.0;
    const QTemporaryDir& home = quvara::bench::privateHome();
    const QStringList paths = setUp(state, "short", kMemoryTracks, 1.0);
    if (paths.isEmpty())
        return;
    std::vector<double> residentMiB;
    std::vector<double> heapMiB;
    for (auto _ : state) {
        FPlaylistDatabase* library = loadLibrary(home.path() + "/library-memory", paths);
        for (int run = 1; run <= kRuns; ++run) {
            reanalyse();
            residentMiB.push_back(double(quvara::bench::residentKiB()) / 1024.0);
            heapMiB.push_back(heapInUseMiB());
            std::printf("run %2d: heap in use %.1f MiB, resident %.1f MiB (anonymous %.1f, files %.1f), %d allocator arenas\n",
                run, heapMiB.back(), residentMiB.back(), double(quvara::bench::statusKiB("RssAnon:")) / 1024.0,
                double(quvara::bench::statusKiB("RssFile:") + quvara::bench::statusKiB("RssShmem:")) / 1024.0,
                allocatorArenas());
            std::fflush(stdout);
        }
        LibraryServices::workers()->stopAll(&keepWriting, nullptr);
        library->Cleanup(nullptr, nullptr);
    }
    const bool complete = residentMiB.size() == size_t(kRuns);
    const double heapGrowth = complete ? heapMiB.back() - heapMiB[1] : 0.0;
    const double residentGrowth = complete ? residentMiB.back() - residentMiB[1] : 0.0;
    std::printf("growth from run 2 to run %d: heap in use %.1f MiB, resident %.1f MiB (bound %.1f MiB each)\n", kRuns,
        heapGrowth, residentGrowth, kBoundMiB);
    state.counters["heap_growth_run2_to_10_MiB"] = heapGrowth;
    state.counters["resident_growth_run2_to_10_MiB"] = residentGrowth;
    state.counters["bound_MiB"] = kBoundMiB;
    // A missed bound is the benchmark's error, which the runner's report shows as such.
    char missed[160] = {};
    if (!complete)
        std::snprintf(missed, sizeof missed, "only %zu of %d runs were measured", residentMiB.size(), kRuns);
    else if (!(heapGrowth <= kBoundMiB))
        std::snprintf(missed, sizeof missed, "the heap in use grew %.1f MiB from run 2 to run %d (bound %.1f MiB)",
            heapGrowth, kRuns, kBoundMiB);
    if (missed[0])
        state.SkipWithError(missed);
    LibraryServices::setAnalysisService(nullptr);
    LibraryServices::setWorkers(nullptr);
    dj::audio::BassDetectBPMThread::deleteStaticParam();
}
BENCHMARK(BM_ReanalysisKeepsNoMemory)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
