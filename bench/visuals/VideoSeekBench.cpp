// Seeking in the video child on a private X display: a 300-frame clip whose frames carry
// their index in their colour plays at rate 1 while the parent sends a "pos" every 400 ms to
// a frame far from the one showing; the time until the window's picture is that frame (or one
// of the next two, the clip playing on), beside its bound of two frame periods.
#include "VideoBenchSupport.h"
#include "platform/video/VideoWriter.h"
#include "visuals/video_child/Video.h"
#include "visuals/video_child/VideoWindow.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

constexpr int kFrames = 300;
constexpr double kFramesPerSecond = 30;

// Frame i: red in steps of 8 for i % 30, green in steps of 25 for i / 30, far apart enough
// for the MJPG error.
QRgb indexColour(int i)
{
    return qRgb((i % 30) * 8, (i / 30) * 25, 128);
}

// The frame index a colour carries; -1 when it carries none.
int indexOf(QRgb colour)
{
    const int low = int(std::lround(qRed(colour) / 8.0));
    const int high = int(std::lround(qGreen(colour) / 25.0));
    if (low > 29 || high > 9 || std::abs(qBlue(colour) - 128) > 12)
        return -1;
    return high * 30 + low;
}

void BM_SeekShowsTheFrame(benchmark::State& state)
{
    if (!quvara::bench::display()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    quvara::bench::xvfbApplication();
    QTemporaryDir dir;
    const QString clip = dir.filePath("index.avi");
    if (!quvara::video::VideoWriter::writeSolidClip(clip, "MJPG", kFramesPerSecond, {1280, 720}, kFrames, indexColour)) {
        state.SkipWithError("the clip could not be written");
        return;
    }
    std::vector<double> ms;
    int missed = 0;
    for (auto _ : state) {
        QLocalServer server;
        server.listen("quvara-video-seek-" + QUuid::createUuid().toString(QUuid::Id128));
        QLocalSocket* socket = nullptr;
        QObject::connect(&server, &QLocalServer::newConnection, [&] { socket = server.nextPendingConnection(); });
        dj::video::Video video(QStringList {server.fullServerName(), "0", "1280", "720", "0", "0", clip, "1", "1",
            "0", "1", "", "0", "1", "0", "0", "0.5"}
                                   .join('\t'));
        QElapsedTimer clock;
        double sentAt = -1;
        int target = -1;
        int sent = 0;
        unsigned seed = 12345;
        QTimer watch;
        watch.setTimerType(Qt::PreciseTimer);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            if (sentAt >= 0) {
                const QImage& shown = video.view()->shown();
                const int index = shown.isNull() ? -1 : indexOf(shown.pixel(shown.width() / 2, shown.height() / 2));
                if (index >= 0 && (index - target + kFrames) % kFrames <= 2) {
                    ms.push_back(now - sentAt);
                    sentAt = -1;
                } else if (now - sentAt > 1000) {
                    ++missed;
                    sentAt = -1;
                }
            }
            if (!socket)
                return;
            if (sent == 25 && sentAt < 0) {
                socket->write("hide\n");
                socket->flush();
                watch.stop();
            } else if (sentAt < 0 && now >= 400.0 * (sent + 1)) {
                // Half the clip away from the frame showing, give or take 50 frames.
                seed = seed * 1103515245u + 12345u;
                const QImage& shown = video.view()->shown();
                const int showing = shown.isNull() ? 0 : std::max(0, indexOf(shown.pixel(shown.width() / 2, shown.height() / 2)));
                target = (showing + 100 + int(seed >> 16) % 100) % kFrames;
                // The middle of the frame's 30 ms in the loop's 9,000 ms at rate 1.
                socket->write(QStringLiteral("pos\t%1\t0\n").arg(target * 30 + 15).toUtf8());
                socket->flush();
                sentAt = now;
                ++sent;
            }
        });
        clock.start();
        watch.start(1);
        video.run();
    }
    state.counters["seeks"] = double(ms.size());
    state.counters["missed"] = missed;
    state.counters["median_ms"] = quvara::bench::median(ms);
    state.counters["p90_ms"] = quvara::bench::percentile(ms, 0.9);
    state.counters["max_ms"] = ms.empty() ? -1 : *std::max_element(ms.begin(), ms.end());
    state.counters["bound_ms"] = 2 * 1000.0 / kFramesPerSecond;
}
BENCHMARK(BM_SeekShowsTheFrame)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
