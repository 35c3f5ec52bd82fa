// What the Effects page adds to the program's start-up: the pane makers' registration before
// the engine is made, and the page the settings step builds over the engine's effect list
// and registers (no pane is built). The first build in the process is the start-up figure;
// the later ones, with the page unregistered and deleted between them, show what is left
// once the process is warm. Each figure is printed beside its bound.
#include "BenchSupport.h"
#include "app/EffectsPageWiring.h"
#include "audio/control/BassControl.h"
#include "core/settings_manager.h"
#include "settings/effects/settings_effects.h"

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr double kBoundMs = 20.0;

QApplication& app()
{
    static int argc = 1;
    static char name[] = "quvara_effects_page_wiring_bench";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> instance = [] {
        quvara::bench::privateHome();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto made = std::make_unique<QApplication>(argc, argv);
        // Widgets exist before the settings step: the first of them pays Qt's own set-up.
        QTreeWidget tree;
        QPushButton button(QStringLiteral("OK"), &tree);
        tree.ensurePolished();
        return made;
    }();
    return *instance;
}

void BM_EffectsPageAtStartup(benchmark::State& state)
{
    app();
    const double installMs = quvara::bench::secondsOf([] { dj::main::installEffectPanes(); }) * 1e3;
    dj::audio::BassControl engine;
    double firstMs = -1.0;
    double warmMs = 1e300;
    for (auto _ : state) {
        const double ms = quvara::bench::secondsOf([&] {
            benchmark::DoNotOptimize(dj::main::buildEffectsPage(&engine));
        }) * 1e3;
        if (firstMs < 0.0)
            firstMs = ms;
        else
            warmMs = std::min(warmMs, ms);
        state.PauseTiming();
        dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_EFFECTS); // deletes the page
        state.ResumeTiming();
    }
    std::printf("effects page at start-up: pane makers %.3f ms, first page build and registration %.2f ms, "
                "warm %.2f ms (bound %.0f ms for the makers and the first build together)\n",
        installMs, firstMs, warmMs, kBoundMs);
    state.counters["makers_ms"] = installMs;
    state.counters["first_ms"] = firstMs;
    state.counters["warm_ms"] = warmMs;
    state.counters["ms_bound"] = kBoundMs;
}
BENCHMARK(BM_EffectsPageAtStartup)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
