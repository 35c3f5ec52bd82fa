// The real program's start-up, read from its step log: from process start to the main
// window's first paint and to the end of start-up (event loop), on a profile whose demo
// content is installed (second start); the shutdown from SIGTERM to exit; and the time a
// second launch needs to hand its command line over and exit. The same for a profile whose
// library holds 100,000 generated tracks, beside the bare library load of that file.
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryGenerator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

namespace {

QProcessEnvironment environment(const QString& home, const QString& instance)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    if (!env.contains("DISPLAY"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUVARA_NULL_AUDIO", "outputs:1,silent");
    env.insert("QUVARA_INSTANCE_ID", instance);
    env.insert("QT_LOGGING_RULES", "quvara.startup.debug=true");
    return env;
}

// Milliseconds until each mark appears in the step log, in order; -1 when it never does.
QList<double> waitForMarks(QProcess& process, const QElapsedTimer& clock, const QStringList& marks)
{
    QList<double> times;
    QString log;
    for (const QString& mark : marks) {
        while (!log.contains(mark) && process.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
            process.waitForReadyRead(5);
            log += QString::fromUtf8(process.readAllStandardError());
        }
        times << (log.contains(mark) ? double(clock.nsecsElapsed()) / 1e6 : -1.0);
    }
    return times;
}

struct Profile
{
    QTemporaryDir home;
    QString instance = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Profile()
    {
        QDir(home.path()).mkpath("runtime");
        QFile::setPermissions(home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The first start installs the demo content; the measured starts are later ones.
        QProcess first;
        first.setProcessEnvironment(environment(home.path(), instance));
        QElapsedTimer clock;
        clock.start();
        first.start(QUVARA_BINARY);
        waitForMarks(first, clock, {"event loop"});
        first.terminate();
        first.waitForFinished(60000);
    }
};

void BM_SecondStart(benchmark::State& state)
{
    Profile profile;
    double firstPaint = 0;
    double started = 0;
    double shutdown = 0;
    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(environment(profile.home.path(), profile.instance));
        QElapsedTimer clock;
        clock.start();
        program.start(QUVARA_BINARY);
        const QList<double> marks = waitForMarks(program, clock, {"main window first expose", "event loop"});
        firstPaint += marks.value(0);
        started += marks.value(1);
        state.SetIterationTime(marks.value(1) / 1000.0);
        QElapsedTimer stop;
        stop.start();
        program.terminate();
        program.waitForFinished(60000);
        shutdown += double(stop.nsecsElapsed()) / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["first_paint_ms"] = firstPaint / n;
    state.counters["started_ms"] = started / n;
    state.counters["shutdown_ms"] = shutdown / n;
}
BENCHMARK(BM_SecondStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

constexpr int kLargeLibrary = 100000;

long residentKbOf(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

struct StartFigures
{
    double firstPaint = 0, started = 0, library = 0, shutdown = 0, residentMb = 0;
};

// One start of a profile to the event loop, and its shutdown from SIGTERM to exit.
StartFigures startOnce(const Profile& profile)
{
    StartFigures f;
    QProcess program;
    program.setProcessEnvironment(environment(profile.home.path(), profile.instance));
    QElapsedTimer clock;
    clock.start();
    program.start(QUVARA_BINARY);
    const QList<double> marks = waitForMarks(
        program, clock, {"show step 9 library", "show step 10", "main window first expose", "event loop"});
    f.library = marks.value(1) - marks.value(0);
    f.firstPaint = marks.value(2);
    f.started = marks.value(3);
    f.residentMb = double(residentKbOf(program.processId())) / 1024.0;
    QElapsedTimer stop;
    stop.start();
    program.terminate();
    program.waitForFinished(120000);
    f.shutdown = double(stop.nsecsElapsed()) / 1e6;
    return f;
}

// Second starts of an empty profile and of one with the large library, alternated, beside
// the bare load of the same library file in this process.
void BM_LargeLibraryStart(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    Profile empty;
    Profile large;
    const QString userFolder = large.home.path() + "/Documents/Quvara";
    dj::setUserDirectoryOverride(userFolder);
    quvara::bench::generateLibrary(userFolder + "/Quvara.db", kLargeLibrary);
    auto* library = dj::dbase::FPlaylistDatabase::getInstance();
    QElapsedTimer bare;
    bare.start();
    library->LoadTracksFromDb(nullptr, nullptr);
    const double bareLoadMs = double(bare.nsecsElapsed()) / 1e6;
    library->m_allTracksClear();
    library->Cleanup(nullptr, nullptr);
    dj::setUserDirectoryOverride(QString());

    StartFigures sumEmpty, sumLarge;
    for (auto _ : state) {
        const StartFigures e = startOnce(empty);
        const StartFigures l = startOnce(large);
        state.SetIterationTime(l.firstPaint / 1000.0);
        for (auto [sum, one] : {std::pair {&sumEmpty, e}, std::pair {&sumLarge, l}}) {
            sum->firstPaint += one.firstPaint;
            sum->started += one.started;
            sum->library += one.library;
            sum->shutdown += one.shutdown;
            sum->residentMb += one.residentMb;
        }
    }
    const double n = double(state.iterations());
    state.counters["empty_first_paint_ms"] = sumEmpty.firstPaint / n;
    state.counters["large_first_paint_ms"] = sumLarge.firstPaint / n;
    state.counters["large_started_ms"] = sumLarge.started / n;
    state.counters["large_library_step_ms"] = sumLarge.library / n;
    state.counters["large_shutdown_ms"] = sumLarge.shutdown / n;
    state.counters["large_resident_MB"] = sumLarge.residentMb / n;
    state.counters["bare_load_ms"] = bareLoadMs;
    // What the large library adds to the start, against loading it alone.
    state.counters["x_bare_load"] = bareLoadMs > 0.0 ? (sumLarge.firstPaint - sumEmpty.firstPaint) / n / bareLoadMs : 0.0;
}
BENCHMARK(BM_LargeLibraryStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_HandOver(benchmark::State& state)
{
    Profile profile;
    QProcess running;
    running.setProcessEnvironment(environment(profile.home.path(), profile.instance));
    QElapsedTimer clock;
    clock.start();
    running.start(QUVARA_BINARY);
    waitForMarks(running, clock, {"event loop"});
    for (auto _ : state) {
        QProcess second;
        second.setProcessEnvironment(environment(profile.home.path(), profile.instance));
        second.start(QUVARA_BINARY, {"missing.djz"});
        second.waitForFinished(10000);
    }
    running.terminate();
    running.waitForFinished(60000);
}
BENCHMARK(BM_HandOver)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
