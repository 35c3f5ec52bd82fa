// The video child in its own window on a private X display: two generated clips mixed at
// rate 1 for 10 s (shown frames per second, the CPU share, how soon a command takes effect),
// and the resident memory of the real child process (the program started with "-video")
// playing two 1920 × 1080 clips; each figure beside its bound. The time per frame outside
// decoding is VideoMixBench's.
#include "VideoBenchSupport.h"
#include "platform/video/VideoWriter.h"
#include "visuals/video_child/Video.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

using quvara::bench::display;

QApplication* application()
{
    return quvara::bench::xvfbApplication();
}

struct Run
{
    int64_t shown = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    std::vector<double> commandMs;
    long residentKiB = 0;
    long writerKiB = 0; // after writing the clips, before the child starts
};

// Plays two clips of this size for `seconds`, sending an "alpha" every 500 ms.
Run play(QSize size, double seconds, QString& error)
{
    Run run;
    QTemporaryDir dir;
    const QString clip0 = dir.filePath("a.avi");
    const QString clip1 = dir.filePath("b.avi");
    using quvara::video::VideoWriter;
    if (!VideoWriter::writeSolidClip(clip0, "MJPG", 30, size, 60, [](int i) { return qRgb(255, 4 * i, 0); })
        || !VideoWriter::writeSolidClip(clip1, "MJPG", 30, size, 60, [](int i) { return qRgb(0, 4 * i, 255); })) {
        error = "the clips could not be written";
        return run;
    }
    run.writerKiB = quvara::bench::residentKiB();
    QLocalServer server;
    server.listen("quvara-video-bench-" + QUuid::createUuid().toString(QUuid::Id128));
    QLocalSocket* socket = nullptr;
    QObject::connect(&server, &QLocalServer::newConnection, [&] { socket = server.nextPendingConnection(); });
    const QString argument = QStringList {server.fullServerName(), "0", "1280", "720", "0", "0", clip0, "1", "1", "0",
        "1", clip1, "1", "1", "0", "1", "0.25"}
                                 .join('\t');
    dj::video::Video video(argument);
    // The parent's side, run from the child's own waits: an opacity every 500 ms, and a
    // 1 ms watch for the moment it takes effect.
    QElapsedTimer clock;
    double sentAt = -1;
    double expected = 0.25;
    int sent = 0;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (sentAt >= 0 && video.slot(0).opacity == expected) {
            run.commandMs.push_back(now - sentAt);
            sentAt = -1;
        }
        if (!socket)
            return;
        if (now >= seconds * 1000.0) {
            socket->write("hide\n");
            socket->flush();
            watch.stop();
        } else if (sentAt < 0 && now >= 500.0 * (sent + 1)) {
            expected = sent % 2 == 0 ? 0.75 : 0.25;
            socket->write(QStringLiteral("alpha\t%1\n").arg(expected).toUtf8());
            socket->flush();
            sentAt = now;
            ++sent;
        }
    });
    clock.start();
    watch.start(1);
    const double cpu0 = quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    video.run();
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.cpuSeconds = quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    run.shown = video.framesShown();
    run.residentKiB = quvara::bench::residentKiB();
    return run;
}

// One run of `play` as the benchmark's iteration; false (the benchmark skipped) when it
// could not run.
bool measure(benchmark::State& state, QSize size, double seconds, Run& run)
{
    if (!display()) {
        state.SkipWithError("Xvfb did not start");
        return false;
    }
    application();
    QString error;
    for (auto _ : state)
        run = play(size, seconds, error);
    if (!error.isEmpty())
        state.SkipWithError(error.toStdString().c_str());
    return error.isEmpty();
}

void BM_TwoClipsMixedUnderXvfb(benchmark::State& state)
{
    Run run;
    if (!measure(state, {1280, 720}, 10.0, run))
        return;
    std::sort(run.commandMs.begin(), run.commandMs.end());
    state.counters["shown_fps"] = double(run.shown) / run.seconds;
    state.counters["bound_fps"] = 29;
    state.counters["cpu_share"] = run.cpuSeconds / run.seconds;
    state.counters["command_median_ms"] = run.commandMs.empty() ? -1 : run.commandMs[run.commandMs.size() / 2];
    state.counters["command_max_ms"] = run.commandMs.empty() ? -1 : run.commandMs.back();
    state.counters["bound_command_ms"] = 1000.0 / 30 + 5;
}
BENCHMARK(BM_TwoClipsMixedUnderXvfb)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A figure of /proc/<pid>/status ("VmRSS", "VmHWM"), in KiB; 0 when it cannot be read.
long statusKiB(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLong();
    return 0;
}

void BM_ChildResidentWithTwoFullHdClips(benchmark::State& state)
{
    if (!display()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    application();
    QTemporaryDir dir;
    const QString clip0 = dir.filePath("a.avi");
    const QString clip1 = dir.filePath("b.avi");
    using quvara::video::VideoWriter;
    if (!VideoWriter::writeSolidClip(clip0, "MJPG", 30, {1920, 1080}, 60, [](int i) { return qRgb(255, 4 * i, 0); })
        || !VideoWriter::writeSolidClip(clip1, "MJPG", 30, {1920, 1080}, 60, [](int i) { return qRgb(0, 4 * i, 255); })) {
        state.SkipWithError("the clips could not be written");
        return;
    }
    long peakKiB = 0;
    long highWaterKiB = 0;
    long anonKiB = 0; // of the peak: the child's own allocations, the rest mapped files
    long threads = 0;
    for (auto _ : state) {
        QLocalServer server;
        server.listen("quvara-video-bench-" + QUuid::createUuid().toString(QUuid::Id128));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display()->display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(QUVARA_BINARY),
            {"-video",
                QStringList {server.fullServerName(), "0", "1280", "720", "0", "0", clip0, "1", "1", "0", "1", clip1, "1",
                    "1", "0", "1", "0.25"}
                    .join('\t')});
        if (!child.waitForStarted(10000) || !server.waitForNewConnection(30000)) {
            state.SkipWithError("the child did not connect");
            return;
        }
        QLocalSocket* socket = server.nextPendingConnection();
        // Three seconds of both clips mixed, the child's own memory read every 100 ms.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            child.waitForFinished(100);
            const long resident = statusKiB(child.processId(), "VmRSS");
            if (resident > peakKiB) {
                peakKiB = resident;
                anonKiB = statusKiB(child.processId(), "RssAnon");
                threads = statusKiB(child.processId(), "Threads");
            }
        }
        highWaterKiB = statusKiB(child.processId(), "VmHWM");
        socket->write("hide\n");
        socket->flush();
        child.waitForFinished(10000);
    }
    state.counters["child_resident_mb"] = double(peakKiB) / 1024.0;
    state.counters["child_high_water_mb"] = double(highWaterKiB) / 1024.0;
    state.counters["child_anonymous_mb"] = double(anonKiB) / 1024.0;
    state.counters["child_threads"] = double(threads);
    state.counters["bound_mb"] = 150;
}
BENCHMARK(BM_ChildResidentWithTwoFullHdClips)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
