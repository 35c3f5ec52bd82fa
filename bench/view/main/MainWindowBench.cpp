// The main window's costs beside their floors, measured in the same run: building the
// four-deck window (constructor, stored layout, init, first layout pass), repainting it
// whole at 1920 x 1080 in both themes against one fill of an image of that size, and the
// resident memory the window adds to a bare application.
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "view/main/DJMainWindow.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using dj::view::DJMainWindow;

QApplication& app()
{
    static QTemporaryDir home;
    static int argc = 1;
    static char name[] = "quvara_view_main_bench";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> instance = [] {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_LOGGING_RULES", "quvara.*=false");
        auto created = std::make_unique<QApplication>(argc, argv);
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
