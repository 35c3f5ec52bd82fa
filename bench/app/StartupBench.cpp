// The real program's start-up as a person sees it, read from its start-up log: on a fresh
// profile, the main window's first frame (shown once, in its final layout) and the demo
// tracks' waveforms on decks 1 and 2; the same first frame with a 100,000-track library,
// beside the bare load of that library file; the shutdown from SIGTERM to exit; and the
// hand-over of a second launch. Under Xvfb when it is installed, else offscreen.
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryGenerator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kLargeLibrary = 100000;
// Targets on an idle machine.
constexpr double kEmptyFirstFrameTargetMs = 1500.0;
constexpr double kLargeFirstFrameTargetMs = 3000.0;
constexpr int kMarkTimeoutMs = 120000;

// One X server for the whole run, on a display nobody else uses.
class VirtualDisplay
{
public:
    static QString name()
    {
        static VirtualDisplay display;
        return display.m_name;
    }

private:
    VirtualDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        for (int number = 90 + int(getpid() % 100); number < 400; ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
                || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            m_server.start(xvfb, {QStringLiteral(":%1").arg(number), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
            if (!m_server.waitForStarted(20000))
                return;
            // Ready once its socket is there; a server that ends (display taken) tries the next.
            QElapsedTimer waited;
            waited.start();
            bool ready = false;
            while (!ready && waited.elapsed() < 20000 && !m_server.waitForFinished(20))
                ready = QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number));
            if (ready) {
                m_name = QStringLiteral(":%1").arg(number);
                return;
            }
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(10000);
    }
    QProcess m_server;
    QString m_name;
};

QProcessEnvironment environment(const QString& home, const QString& instance)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    const QString display = VirtualDisplay::name();
    if (display.isEmpty()) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
    }
    env.insert("QUVARA_NULL_AUDIO", "outputs:1,silent");
    env.insert("QUVARA_INSTANCE_ID", instance);
    env.insert("QT_LOGGING_RULES", "quvara.startup.debug=true");
    // A first start opens the audio wizard over the window and waits for a person: the
    // figures are of the main window itself.
    env.insert("QUVARA_SKIP_START_SCREEN", "1");
    return env;
}

// Milliseconds from the program's start until each mark is in its log; -1 for a mark that
// never came.
QList<double> waitForMarks(QProcess& process, const QElapsedTimer& clock, const QStringList& marks)
{
    QList<double> times(marks.size(), -1.0);
    QString log;
    qsizetype open = marks.size();
    while (open > 0 && process.state() != QProcess::NotRunning && clock.elapsed() < kMarkTimeoutMs) {
        process.waitForReadyRead(5);
        log += QString::fromUtf8(process.readAllStandardError());
        for (qsizetype i = 0; i < marks.size(); ++i) {
            if (times[i] < 0.0 && log.contains(marks[i])) {
                times[i] = double(clock.nsecsElapsed()) / 1e6;
                --open;
            }
        }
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
    }
    QString userFolder() const { return home.path() + "/Documents/Quvara"; }
};

struct StartFigures
{
    double firstFrame = -1, waveforms = -1, started = -1, library = -1, shutdown = -1, residentMb = 0;
};

long residentKbOf(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// One start of the profile until the marks are in, then SIGTERM and the exit.
StartFigures startOnce(const Profile& profile, bool waitForWaveforms)
{
    StartFigures f;
    QProcess program;
    program.setProcessEnvironment(environment(profile.home.path(), profile.instance));
    QElapsedTimer clock;
    clock.start();
    program.start(QUVARA_BINARY);
    QStringList marks {"show step 9 library", "show step 10", "main window first expose", "event loop"};
    if (waitForWaveforms)
        marks << "deck 1 waveform shown" << "deck 2 waveform shown";
    const QList<double> times = waitForMarks(program, clock, marks);
    f.library = times[0] >= 0 && times[1] >= 0 ? times[1] - times[0] : -1;
    f.firstFrame = times[2];
    f.started = times[3];
    if (waitForWaveforms)
        f.waveforms = times[4] >= 0 && times[5] >= 0 ? std::max(times[4], times[5]) : -1;
    f.residentMb = double(residentKbOf(program.processId())) / 1024.0;
    QElapsedTimer stop;
    stop.start();
    program.terminate();
    program.waitForFinished(kMarkTimeoutMs);
    f.shutdown = double(stop.nsecsElapsed()) / 1e6;
    return f;
}

void report(const char* what, double ms, double targetMs)
{
    std::printf("%-52s %8.0f ms  (target <= %.0f ms%s)\n", what, ms, targetMs,
        ms < 0 ? ", never came" : (ms <= targetMs ? "" : ", MISSED"));
}

// Fresh profiles: the demo content is installed and loaded on decks 1 and 2.
void BM_FreshStart(benchmark::State& state)
{
    double firstFrame = 0, waveforms = 0, shutdown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto profile = std::make_unique<Profile>();
        state.ResumeTiming();
        const StartFigures f = startOnce(*profile, true);
        state.SetIterationTime(std::max(0.0, f.firstFrame) / 1000.0);
        firstFrame += f.firstFrame;
        waveforms += f.waveforms;
        shutdown += f.shutdown;
    }
    const double n = double(state.iterations());
    state.counters["first_frame_ms"] = firstFrame / n;
    state.counters["first_frame_target_ms"] = kEmptyFirstFrameTargetMs;
    state.counters["demo_waveforms_ms"] = waveforms / n;
    state.counters["shutdown_ms"] = shutdown / n;
    report("fresh profile: main window in its final layout", firstFrame / n, kEmptyFirstFrameTargetMs);
    std::printf("%-52s %8.0f ms\n", "fresh profile: demo tracks' waveforms shown", waveforms / n);
}
BENCHMARK(BM_FreshStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A profile whose library holds 100,000 generated tracks, started again after its first
// start; beside it the bare load of the same library file in this process.
void BM_LargeLibraryStart(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    Profile large;
    QDir().mkpath(large.userFolder());
    dj::setUserDirectoryOverride(large.userFolder());
    quvara::bench::generateLibrary(large.userFolder() + "/Quvara.db", kLargeLibrary);
    auto* library = dj::dbase::FPlaylistDatabase::getInstance();
    QElapsedTimer bare;
    bare.start();
    library->LoadTracksFromDb(nullptr, nullptr);
    const double bareLoadMs = double(bare.nsecsElapsed()) / 1e6;
    library->m_allTracksClear();
    library->Cleanup(nullptr, nullptr);
    dj::setUserDirectoryOverride(QString());
    startOnce(large, false); // the first start installs the demo content

    StartFigures sum;
    for (auto _ : state) {
        const StartFigures f = startOnce(large, false);
        state.SetIterationTime(std::max(0.0, f.firstFrame) / 1000.0);
        sum.firstFrame += f.firstFrame;
        sum.started += f.started;
        sum.library += f.library;
        sum.shutdown += f.shutdown;
        sum.residentMb += f.residentMb;
    }
    const double n = double(state.iterations());
    state.counters["first_frame_ms"] = sum.firstFrame / n;
    state.counters["first_frame_target_ms"] = kLargeFirstFrameTargetMs;
    state.counters["started_ms"] = sum.started / n;
    state.counters["library_step_ms"] = sum.library / n;
    state.counters["bare_load_ms"] = bareLoadMs;
    state.counters["shutdown_ms"] = sum.shutdown / n;
    state.counters["resident_MB"] = sum.residentMb / n;
    report("100,000 tracks: main window in its final layout", sum.firstFrame / n, kLargeFirstFrameTargetMs);
    std::printf("%-52s %8.0f ms  (bare load of the file: %.0f ms)\n", "100,000 tracks: library step",
        sum.library / n, bareLoadMs);
}
BENCHMARK(BM_LargeLibraryStart)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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
