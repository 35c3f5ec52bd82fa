// The lyrics page's costs: fitting a song's lines for the hand-over, and one script's round
// trip over the loopback bridge, each printed beside its bound.
#include "platform/webui/WebServer.h"
#include "visuals/lyrics/LyricsPage.h"

#include "support/WebSocketTestPage.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

void ensureGuiApplication()
{
    // Fitting measures text: fonts need a GUI application, offscreen is enough.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

// 120 lines, every one long enough to need several of the six sizes before it fits.
dj::lyrics::TimedLines song()
{
    dj::lyrics::TimedLines lines;
    for (int i = 0; i < 120; ++i)
        lines.insert(qint64(i) * 2000, {2000, QStringLiteral("line %1 of a song that runs on and on until it wraps\nand a second part").arg(i)});
    return lines;
}

void BM_HandOver120Lines(benchmark::State& state)
{
    ensureGuiApplication();
    const dj::lyrics::TimedLines lines = song();
    for (auto _ : state)
        benchmark::DoNotOptimize(dj::lyrics::handOverScript(lines, QSize(1600, 900)));
    state.counters["bound_ms"] = 150;
}
BENCHMARK(BM_HandOver120Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page that answers every script with "1" at once, on its own thread.
struct AnsweringPage {
    std::atomic<bool> open = false;
    std::atomic<bool> done = false;
    std::thread thread;
    AnsweringPage(quint16 port, QByteArray path, QByteArray origin)
        : thread([=, this] {
            quvara::test::WebSocketTestPage page;
            open = page.open(port, path, origin);
            while (open && !done) {
                const QByteArray frame = page.receive();
                const qsizetype tab = frame.indexOf('\t');
                if (tab > 0 && frame.left(tab) != "0")
                    page.sendText(frame.left(tab) + "\t1");
            }
        })
    {
    }
    ~AnsweringPage()
    {
        done = true;
        thread.join();
    }
};

void BM_BridgeRoundTrip(benchmark::State& state)
{
    ensureGuiApplication();
    quvara::webui::WebServer server;
    if (!server.start()) {
        state.SkipWithError("the page server did not start");
        return;
    }
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(server.port());
    std::vector<double> ms;
    {
        AnsweringPage page(quint16(server.port()), ('/' + server.token() + "/ws").toUtf8(), origin);
        if (!server.waitShown(10000)) {
            state.SkipWithError("the page did not connect");
            return;
        }
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(server.script(QStringLiteral("1"), 1000));
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        server.stop(); // ends the page's wait
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["bound_ms"] = 10;
}
BENCHMARK(BM_BridgeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(500);

} // namespace
