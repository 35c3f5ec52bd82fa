// The real program's CPU under Xvfb with Mesa's software rasteriser (no GPU), on a fresh
// profile whose first start loads the demo tracks on decks 1 and 2: with both decks paused,
// against the idle bound; with deck 1 playing, the waveforms as the program chooses them
// (against their bound, with the renderer it found) beside the OpenGL and the software
// ones forced, in the same run. CPU time is the whole process's (every thread), read from
// /proc/<pid>/stat, with each thread's share beside it; wake-ups are its threads' context
// switches over the same window, the sound device's own periods (the null output's clock
// thread) apart from every other thread's, which have their bound while nothing moves.
#include "BenchApplication.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kMeasureMs = 10000;
constexpr double kIdleBoundPercent = 3.0;
// Wake-ups a second of every thread but the sound device's while nothing moves.
constexpr double kIdleWakeupsBound = 100.0;
// One deck playing with the waveforms the program chooses on a software rasteriser.
constexpr double kPlayingBoundPercent = 25.0;

// QUVARA_SOFTWARE_WAVEFORM for each way of drawing the deck waveforms.
enum class Waveforms { OpenGL, Software, Chosen };

using quvara::bench::ensureApplication;

// A private X server for the program, so the figures do not depend on the desktop.
class Xvfb
{
public:
    bool start()
    {
        const QString binary = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (binary.isEmpty())
            return false;
        m_process.start(binary, {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (!out.contains('\n') && clock.elapsed() < 20000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
        }
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (ok)
            m_display = QStringLiteral(":%1").arg(number);
        return ok;
    }
    ~Xvfb()
    {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }
    const QString& display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// CPU seconds (user and system, every thread) of a process so far.
double cpuSeconds(qint64 pid)
{
    return quvara::bench::statCpuSeconds(QStringLiteral("/proc/%1/stat").arg(pid));
}

// CPU seconds so far of each thread of a process, by thread id, with its name.
struct ThreadTime
{
    QString name;
    double seconds = 0.0;
};
QMap<QString, ThreadTime> threadTimes(qint64 pid)
{
    QMap<QString, ThreadTime> times;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + "/comm"));
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
        times.insert(task, {name, quvara::bench::statCpuSeconds(tasks.filePath(task + "/stat"))});
    }
    return times;
}

// The threads that used CPU between two readings, busiest first: "name tid: x.x %".
QString busiestThreads(const QMap<QString, ThreadTime>& before, const QMap<QString, ThreadTime>& after, double seconds)
{
    QList<std::pair<double, QString>> used;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const double spent = it->seconds - before.value(it.key()).seconds;
        if (spent > 0.0)
            used.append({100.0 * spent / seconds, QStringLiteral("%1 %2").arg(it->name, it.key())});
    }
    std::sort(used.begin(), used.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList parts;
    for (const auto& [percent, thread] : used)
        parts << QStringLiteral("%1: %2 %").arg(thread).arg(percent, 0, 'f', 1);
    return parts.join(QStringLiteral(", "));
}

// Context switches so far of each thread of a process, by thread id, with its name: how
// often each woke.
QMap<QString, ThreadTime> threadWakeups(qint64 pid)
{
    QMap<QString, ThreadTime> counts;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + "/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        ThreadTime& count = counts[task];
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                count.name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches") || line.startsWith("nonvoluntary_ctxt_switches"))
                count.seconds += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
        }
    }
    return counts;
}

// The sound device's own periods: the null output's clock thread.
bool isDeviceThread(const QString& name)
{
    return name == QLatin1String("null device");
}

struct Wakeups
{
    double device = 0.0; // per second, the sound device's periods
    double rest = 0.0;   // per second, every other thread
    QString threads;     // the threads that woke most, with their rates
};

Wakeups wakeupsBetween(const QMap<QString, ThreadTime>& before, const QMap<QString, ThreadTime>& after, double seconds)
{
    Wakeups w;
    QList<std::pair<double, QString>> woke;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const double rate = (it->seconds - before.value(it.key()).seconds) / seconds;
        (isDeviceThread(it->name) ? w.device : w.rest) += rate;
        if (rate >= 0.5)
            woke.append({rate, QStringLiteral("%1 %2").arg(it->name, it.key())});
    }
    std::sort(woke.begin(), woke.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList parts;
    for (const auto& [rate, thread] : woke)
        parts << QStringLiteral("%1: %2/s").arg(thread).arg(rate, 0, 'f', 1);
    w.threads = parts.join(QStringLiteral(", "));
    return w;
}

struct Figures
{
    double cpuPercent = -1.0; // of one core
    Wakeups wakeups;
    QString threads; // the busiest threads' shares
    QString drawing; // the program's line on how it draws the deck waveforms
};

// One first start of the program on a fresh profile, measured once its two demo decks have
// loaded and start-up has settled.
Figures measure(const QString& display, Waveforms waveforms, bool playDeck1)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath("runtime");
    QFile::setPermissions(home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    env.insert("QUVARA_NULL_AUDIO", "outputs:2");
    env.insert("QUVARA_INSTANCE_ID", QUuid::createUuid().toString(QUuid::WithoutBraces));
    env.insert("QT_LOGGING_RULES", "quvara.startup.debug=true");
    // A first start opens the audio wizard over the window and waits for a person: the
    // figures are of the main window itself.
    env.insert("QUVARA_SKIP_START_SCREEN", "1");
    env.remove("QUVARA_SOFTWARE_WAVEFORM");
    env.remove("QUVARA_PLAY_DECKS");
    if (waveforms != Waveforms::Chosen)
        env.insert("QUVARA_SOFTWARE_WAVEFORM", waveforms == Waveforms::Software ? "1" : "0");
    if (playDeck1)
        env.insert("QUVARA_PLAY_DECKS", "1");

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QUVARA_BINARY);
    QString log;
    QElapsedTimer clock;
    clock.start();
    while (!(log.contains("event loop") && log.contains("demo tracks loaded: 2")) && clock.elapsed() < 120000
        && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(50);
        log += QString::fromUtf8(program.readAll());
    }
    Figures f;
    for (const QString& line : log.split('\n'))
        if (line.contains(QLatin1String("deck waveforms drawn")))
            f.drawing = line.trimmed();
    if (program.state() == QProcess::NotRunning) {
        std::fprintf(stderr, "quvara ended before start-up finished:\n%s\n", qPrintable(log));
        return f;
    }
    const qint64 pid = program.processId();
    // Start-up work (the decks opening their tracks, the waveform readers' first passes)
    // is over once a second passes at under a tenth of a core, or after 30 s.
    QElapsedTimer settle;
    settle.start();
    QThread::msleep(3000);
    for (double last = cpuSeconds(pid); settle.elapsed() < 30000;) {
        QThread::msleep(1000);
        program.readAll();
        const double now = cpuSeconds(pid);
        const bool quiet = now - last < 0.1;
        last = now;
        if (quiet || playDeck1)
            break;
    }
    const double cpu0 = cpuSeconds(pid);
    const QMap<QString, ThreadTime> wake0 = threadWakeups(pid);
    const QMap<QString, ThreadTime> threads0 = threadTimes(pid);
    QElapsedTimer window;
    window.start();
    while (window.elapsed() < kMeasureMs) {
        QThread::msleep(200);
        program.readAll(); // the log must not fill the pipe
    }
    const double seconds = double(window.nsecsElapsed()) / 1e9;
    f.cpuPercent = 100.0 * (cpuSeconds(pid) - cpu0) / seconds;
    f.wakeups = wakeupsBetween(wake0, threadWakeups(pid), seconds);
    f.threads = busiestThreads(threads0, threadTimes(pid), seconds);
    program.terminate();
    if (!program.waitForFinished(60000))
        program.kill();
    return f;
}

// The same start measured with the OpenGL waveforms and with the software ones forced, and
// playing, as the program chooses them.
struct Pair
{
    Figures gl, software, chosen;
};
bool measurePair(benchmark::State& state, bool playDeck1, Pair& pair)
{
    ensureApplication();
    Xvfb x;
    if (!x.start()) {
        state.SkipWithError("Xvfb is missing");
        return false;
    }
    for (auto _ : state) {
        pair.gl = measure(x.display(), Waveforms::OpenGL, playDeck1);
        pair.software = measure(x.display(), Waveforms::Software, playDeck1);
        if (playDeck1)
            pair.chosen = measure(x.display(), Waveforms::Chosen, playDeck1);
        state.SetIterationTime(kMeasureMs / 1000.0);
    }
    return true;
}

void BM_TwoPausedDecks(benchmark::State& state)
{
    Pair p;
    if (!measurePair(state, false, p))
        return;
    state.counters["gl_idle_cpu_pct"] = p.gl.cpuPercent;
    state.counters["software_idle_cpu_pct"] = p.software.cpuPercent;
    state.counters["bound_pct"] = kIdleBoundPercent;
    state.counters["gl_wakeups_per_s"] = p.gl.wakeups.rest;
    state.counters["software_wakeups_per_s"] = p.software.wakeups.rest;
    state.counters["wakeups_bound_per_s"] = kIdleWakeupsBound;
    const auto over = [](double value, double bound) { return value <= bound ? "" : " OVER THE BOUND"; };
    std::printf("idle, two paused decks: OpenGL waveforms %.2f %% of one core%s, software %.2f %%%s (bound %.1f %%)\n",
        p.gl.cpuPercent, over(p.gl.cpuPercent, kIdleBoundPercent), p.software.cpuPercent,
        over(p.software.cpuPercent, kIdleBoundPercent), kIdleBoundPercent);
    for (const auto& [drawing, f] : {std::pair {"OpenGL", &p.gl}, std::pair {"software", &p.software}})
        std::printf("  wake-ups, %s: %.0f/s besides the sound device's %.0f/s (bound %.0f/s)%s\n", drawing,
            f->wakeups.rest, f->wakeups.device, kIdleWakeupsBound, over(f->wakeups.rest, kIdleWakeupsBound));
    std::printf("  by thread, OpenGL: %s\n  by thread, software: %s\n", qPrintable(p.gl.threads),
        qPrintable(p.software.threads));
    std::printf("  wake-ups by thread, OpenGL: %s\n  wake-ups by thread, software: %s\n", qPrintable(p.gl.wakeups.threads),
        qPrintable(p.software.wakeups.threads));
}
BENCHMARK(BM_TwoPausedDecks)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_OneDeckPlaying(benchmark::State& state)
{
    Pair p;
    if (!measurePair(state, true, p))
        return;
    const double ratio = p.software.cpuPercent > 0.0 ? p.gl.cpuPercent / p.software.cpuPercent : 0.0;
    state.counters["gl_playing_cpu_pct"] = p.gl.cpuPercent;
    state.counters["software_playing_cpu_pct"] = p.software.cpuPercent;
    state.counters["gl_over_software"] = ratio;
    state.counters["chosen_playing_cpu_pct"] = p.chosen.cpuPercent;
    state.counters["chosen_bound_pct"] = kPlayingBoundPercent;
    std::printf("deck 1 playing, waveforms as chosen: %.2f %% of one core (bound %.1f %%)%s\n", p.chosen.cpuPercent,
        kPlayingBoundPercent, p.chosen.cpuPercent <= kPlayingBoundPercent ? "" : " OVER THE BOUND");
    std::printf("  renderer found: %s\n", p.chosen.drawing.isEmpty() ? "(the program logged no choice)" : qPrintable(p.chosen.drawing));
    std::printf("deck 1 playing, forced: OpenGL waveforms %.2f %% of one core, software %.2f %% (no bound; ratio %.2f)\n",
        p.gl.cpuPercent, p.software.cpuPercent, ratio);
    std::printf("  by thread, chosen: %s\n  by thread, OpenGL: %s\n  by thread, software: %s\n",
        qPrintable(p.chosen.threads), qPrintable(p.gl.threads), qPrintable(p.software.threads));
}
BENCHMARK(BM_OneDeckPlaying)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
