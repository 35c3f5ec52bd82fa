// The main window's costs beside their floors, measured in the same run: building the
// four-deck window (constructor, stored layout, init, first layout pass), repainting it
// whole at 1920 x 1080 in both themes against one fill of an image of that size, and the
// resident memory the window adds to a bare application.
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "view/main/DJMainWindow.h"
#include "view/skin/EngineFeed.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <memory>
#include <time.h>

namespace {

using dj::view::DJMainWindow;

QApplication& app()
{
    static QTemporaryDir home;
    static int argc = 1;
    static char name[] = "quvara_view_main_bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the library's SQL connections are torn down by Qt's own exit
    // routines, which must not run under an application object already gone (the process
    // ends here anyway).
    static QApplication* instance = [] {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_LOGGING_RULES", "quvara.*=false");
        auto* created = new QApplication(argc, argv);
        dj::registerCoreMetaTypes();
        return created;
    }();
    return *instance;
}

std::unique_ptr<DJMainWindow> buildFourDecks()
{
    auto window = std::make_unique<DJMainWindow>();
    DecksConfig config;
    config.loaded = true;
    config.mode = DecksConfig::MODE_4H;
    window->loadDeckConfig(config);
    window->init();
    window->setMinimumSize(0, 0);
    window->resize(1920, 1080);
    window->setLayout(3);
    QCoreApplication::processEvents();
    return window;
}

double residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

void BM_BuildFourDeckWindow(benchmark::State& state)
{
    app();
    for (auto _ : state) {
        auto window = buildFourDecks();
        benchmark::DoNotOptimize(window.get());
    }
    state.counters["target_ms"] = 300;
}
BENCHMARK(BM_BuildFourDeckWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RepaintWindow(benchmark::State& state)
{
    app();
    dj::global_settings.lightTheme = state.range(0) == 1;
    auto window = buildFourDecks();
    for (int deck = 1; deck <= 4; ++deck)
        if (QWidget* view = window->waveformView(deck))
            view->hide();
    QImage image(1920, 1080, QImage::Format_ARGB32);
    for (auto _ : state) {
        window->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    dj::global_settings.lightTheme = false;
    state.SetLabel(state.range(0) ? "light" : "dark");
    state.counters["target_ms"] = 8;
}
BENCHMARK(BM_RepaintWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FillFloor(benchmark::State& state)
{
    QImage image(1920, 1080, QImage::Format_ARGB32);
    for (auto _ : state) {
        image.fill(Qt::black);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_FillFloor)->Unit(benchmark::kMillisecond);

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Four decks playing as the engine reports them: positions (moving play, bar and sampler
// positions) and visuals (levels) every 33 ms, the window's own 16 ms repaint tick running;
// the GUI thread's CPU over 10 s after 2 s of warm-up, waveform views hidden.
void BM_SteadyStateFourDecksPlaying(benchmark::State& state)
{
    app();
    auto window = buildFourDecks();
    for (int deck = 1; deck <= 4; ++deck)
        if (QWidget* view = window->waveformView(deck))
            view->hide();
    window->show();
    auto* feed = dj::view::EngineFeed::instance();
    double busy = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QTimer engine;
        engine.setTimerType(Qt::PreciseTimer);
        QObject::connect(&engine, &QTimer::timeout, [&] {
            const double seconds = double(clock.elapsed()) / 1000.0;
            dj::AudioSongPos pos;
            dj::VisualsSource visuals;
            for (int d = 0; d < 4; ++d) {
                pos.deckPositions[size_t(d)] = 30.0 + seconds + d;
                pos.deckBeatProgress[size_t(d)] = std::fmod(seconds * 2.0, 1.0);
                pos.deckBarPositions[size_t(d)] = std::fmod(seconds * 2.0 + d, 4.0);
                pos.slotPositions[size_t(d)] = {seconds, 0.0, 0.0, 0.0};
                visuals.left[size_t(d + 1)] = visuals.right[size_t(d + 1)]
                    = float(0.5 + 0.4 * std::sin(seconds * 7 + d));
                visuals.beatIntensity[size_t(d)] = float(1.0 - std::fmod(seconds * 2.0, 1.0));
            }
            pos.masterBarPosition = std::fmod(seconds * 2.0, 4.0);
            emit feed->send_audio_position_changed(dj::AUDIO_POSITION, 0, QVariant::fromValue(pos));
            emit feed->send_audio_visuals_changed(dj::AUDIO_PROPERTY_38, 1, QVariant::fromValue(visuals));
        });
        engine.start(33);
        double cpuAtStart = 0;
        QEventLoop loop;
        QTimer::singleShot(2000, [&] { cpuAtStart = threadCpuSeconds(); });
        QTimer::singleShot(12000, &loop, &QEventLoop::quit);
        loop.exec();
        busy = (threadCpuSeconds() - cpuAtStart) / 10.0;
    }
    state.counters["gui_cpu_percent"] = busy * 100.0;
    state.counters["target_percent"] = 10;
}
BENCHMARK(BM_SteadyStateFourDecksPlaying)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WindowMemory(benchmark::State& state)
{
    app();
    double added = 0;
    for (auto _ : state) {
        const double before = residentKiB();
        auto window = buildFourDecks();
        window->show();
        QCoreApplication::processEvents();
        added = residentKiB() - before;
        benchmark::DoNotOptimize(window.get());
    }
    state.counters["added_MB"] = added / 1024.0;
    state.counters["target_MB"] = 80;
}
BENCHMARK(BM_WindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
