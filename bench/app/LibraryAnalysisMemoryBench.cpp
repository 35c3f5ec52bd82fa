// The memory the real program keeps over repeated analyses of its whole library, as a person
// makes them: a profile whose library holds 3,000 click tracks of 30 s (files on disk, long
// enough for every analysis, the sections' too), the program started on it under its own Xvfb, and the browser's library menu -> Analyze ->
// Yes pressed ten times, each once the panel says "Analysis done". The program's resident
// memory (and its anonymous part) is printed after each run, and its growth from the second
// run to the tenth beside the bound; the first run fills what is made once (the table's rows,
// the analysis workers and their kits). Missing the bound is an error.
#include "BenchSupport.h"
#include "app/JourneyProgram.h"
#include "core/paths.h"
#include "dbase/LibraryGenerator.h"
#include "platform/analysis/AnalysisSignals.h"
#include "platform/codec/CodecFixtures.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using quvara::test::JourneyProgram;
using quvara::test::JourneyWidget;
using quvara::test::JourneyWidgets;

constexpr int kTracks = 3000;
constexpr int kTempos = 60; // distinct click tracks; the others are links to them
constexpr double kTrackSeconds = 30.0;
constexpr int kRuns = 10;
constexpr double kBoundMiB = 5.0;
constexpr int kRunTimeoutMs = 1800000;

// The click tracks, `kTempos` written and the rest hard links to them, in folders of 100.
QStringList writeTracks(const QString& folder)
{
    QStringList originals;
    QDir().mkpath(folder + "/originals");
    for (int i = 0; i < kTempos; ++i) {
        quvara::test::ClickTrack spec;
        spec.bpm = 90.0 + i;
        spec.seconds = kTrackSeconds;
        spec.channels = 1;
        const std::vector<float> clicks = quvara::test::clickTrack(spec);
        std::vector<int16_t> samples(clicks.size());
        for (size_t s = 0; s < clicks.size(); ++s)
            samples[s] = int16_t(std::lround(std::clamp(clicks[s], -1.0f, 1.0f) * 32767.0f));
        const QString path = folder + QString("/originals/click-%1.wav").arg(i);
        if (!quvara::test::writeWavS16(path.toStdString(), samples, spec.sampleRate, 1))
            return {};
        originals << path;
    }
    QStringList paths;
    for (int i = 0; i < kTracks; ++i) {
        const QString path = folder + QString("/%1/click-%2.wav").arg(i / 100).arg(i);
        if (!QDir().mkpath(QFileInfo(path).path())
            || ::link(QFile::encodeName(originals[i % kTempos]).constData(), QFile::encodeName(path).constData()) != 0)
            return {};
        paths << path;
    }
    return paths;
}

bool analysisDone(const JourneyWidgets& list)
{
    return std::any_of(list.begin(), list.end(), [](const JourneyWidget& w) {
        return !w.rect.isEmpty() && w.text.startsWith(QLatin1String("Analysis done"));
    });
}

void BM_LibraryAnalysisKeepsNoMemory(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "quvara_library_analysis_memory_bench";
    static char* argv[] = {name, nullptr};
    // The library file is written through the library's own schema, offscreen in this
    // process, which keeps its own records in a private home.
    quvara::bench::privateHome();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    JourneyProgram program;
    const QStringList paths = writeTracks(program.home() + "/Music/short");
    if (paths.size() != kTracks) {
        state.SkipWithError("the tracks could not be written");
        return;
    }
    const QString userFolder = program.home() + "/Documents/Quvara";
    QDir().mkpath(userFolder);
    dj::setUserDirectoryOverride(userFolder);
    quvara::bench::generateLibraryOfFiles(userFolder + "/Quvara.db", paths);
    dj::setUserDirectoryOverride(QString());

    std::vector<double> residentMiB;
    for (auto _ : state) {
        if (!program.start()) {
            state.SkipWithError("the program did not start");
            std::fprintf(stderr, "%s\n", qPrintable(program.log().right(4000)));
            return;
        }
        program.answerFirstStartNotice();
        for (int run = 1; run <= kRuns; ++run) {
            if (!program.analyzeWholeLibrary()) {
                state.SkipWithError("the library's Analyze could not be started");
                return;
            }
            QElapsedTimer took;
            took.start();
            // The panel's text changes only at the end; a look a second is enough.
            bool done = false;
            while (!done && took.elapsed() < kRunTimeoutMs && program.isRunning()) {
                QThread::msleep(1000);
                done = analysisDone(program.widgets());
            }
            if (!done) {
                state.SkipWithError("an analysis did not end");
                return;
            }
            // What the last results left queued settles before the reading.
            QThread::msleep(2000);
            const qint64 pid = program.processId();
            residentMiB.push_back(double(quvara::bench::statusKiB("VmRSS:", pid)) / 1024.0);
            std::printf("run %2d: %.1f s, resident %.1f MiB (anonymous %.1f MiB)\n", run, double(took.elapsed()) / 1000.0,
                residentMiB.back(), double(quvara::bench::statusKiB("RssAnon:", pid)) / 1024.0);
            std::fflush(stdout);
        }
    }
    const double growth = residentMiB.back() - residentMiB[1];
    std::printf("growth from run 2 to run %d: %.1f MiB resident (bound %.1f MiB)%s\n", kRuns, growth, kBoundMiB,
        growth <= kBoundMiB ? "" : " OVER THE BOUND");
    state.counters["resident_growth_run2_to_10_MiB"] = growth;
    state.counters["bound_MiB"] = kBoundMiB;
    if (growth > kBoundMiB)
        state.SkipWithError("the program keeps memory across analyses of its library");
}
BENCHMARK(BM_LibraryAnalysisKeepsNoMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
