// Engine and controller threads read settings while the GUI thread changes them: a read
// must stay far below a millisecond even while writes hold the store's lock.
#include "core/settings_manager.h"

#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// A private HOME, so the benchmark never reads or writes the real settings.
dj::settings_manager* benchStore()
{
    static QTemporaryDir home;
    static dj::settings_manager* store = [] {
        const QByteArray path = home.path().toLocal8Bit();
        ::setenv("HOME", path.constData(), 1);
        ::setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
        ::setenv("XDG_DATA_HOME", (path + "/.local/share").constData(), 1);
        dj::settings_manager* s = dj::settings_manager::instance();
        for (int i = 0; i < 200; ++i)
            s->set_property(dj::SETTINGS_GENERAL, QString("key-%1").arg(i), QString::number(i));
        return s;
    }();
    return store;
}

// The bare cost: one read, nobody writing.
void BM_GetPropertyAlone(benchmark::State& state)
{
    dj::settings_manager* store = benchStore();
    const QString key = QStringLiteral("key-150");
    for (auto _ : state)
        benchmark::DoNotOptimize(store->get_property(dj::SETTINGS_GENERAL, key));
}

// One read on this (worker) thread while another thread writes; the argument is the
// writes per second, 0 meaning back-to-back writes (the worst case).
void BM_GetPropertyWhileWriting(benchmark::State& state)
{
    dj::settings_manager* store = benchStore();
    const int writesPerSecond = int(state.range(0));
    std::atomic<bool> stop {false};
    std::thread writer([&] {
        int n = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            store->set_property(dj::SETTINGS_GENERAL, QStringLiteral("counter"), QString::number(++n));
            if (writesPerSecond > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(1000000 / writesPerSecond));
        }
    });
    const QString key = QStringLiteral("key-150");
    for (auto _ : state)
        benchmark::DoNotOptimize(store->get_property(dj::SETTINGS_GENERAL, key));
    stop = true;
    writer.join();
}

} // namespace

BENCHMARK(BM_GetPropertyAlone)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetPropertyWhileWriting)->Arg(0)->Arg(1000)->Repetitions(5)->ReportAggregatesOnly(true);
