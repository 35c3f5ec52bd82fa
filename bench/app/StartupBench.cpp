// The real program's start-up, read from its step log: from process start to the main
// window's first paint and to the end of start-up (event loop), on a profile whose demo
// content is installed (second start); the shutdown from SIGTERM to exit; and the time a
// second launch needs to hand its command line over and exit.
#include <benchmark/benchmark.h>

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
