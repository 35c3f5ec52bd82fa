// The cost of a usage report on the reporting thread, with its channel closed (the default)
// and open, and of closing and posting a 20-event tracker payload on the GUI thread.
#include "core/UsageEvents.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "services/usage/TrackingManager.h"
#include "services/usage/UsageReporting.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace {

QTemporaryDir& home()
{
    static QTemporaryDir folder;
    return folder;
}

// A tracker switched on, posting to a loopback listener that never answers.
void openTracker(QTcpServer& sink)
{
    sink.listen(QHostAddress::LocalHost);
    auto* settings = dj::settings_manager::instance();
    settings->set_property(dj::SETTINGS_GENERAL, "tracker-endpoint",
        QStringLiteral("http://127.0.0.1:%1/trackers.php").arg(sink.serverPort()));
    settings->set_property(dj::SETTINGS_GENERAL, "quvara-tracker", "1");
    dj::usage::installReporters();
}

void BM_ReportChannelClosed(benchmark::State& state)
{
    dj::usage::installReporters(); // defaults: both channels closed
    for (auto _ : state) {
        dj::trackUsageEvent(60, 1, 16, QString(), QString());
        dj::reportUsageEvent(16, QString());
    }
    state.counters["reports"] = 2;
    dj::usage::uninstallReporters();
}
BENCHMARK(BM_ReportChannelClosed)->Unit(benchmark::kNanosecond);

// From another thread, as the engine reports: the event is queued to the GUI thread.
void BM_ReportChannelOpenFromAnotherThread(benchmark::State& state)
{
    QTcpServer sink;
    openTracker(sink);
    const QString label = QStringLiteral("deck");
    constexpr int kReports = 1000;
    for (auto _ : state) {
        double seconds = 0;
        std::thread reporter([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kReports; ++i)
                dj::trackUsageEvent(42, 1, 0, label, QString());
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        reporter.join();
        state.SetIterationTime(seconds);
        QCoreApplication::processEvents();
    }
    // The time column is that of 1,000 reports.
    state.counters["reports"] = kReports;
    dj::usage::uninstallReporters();
    QFile::remove(dj::TrackingManager::eventsFilePath());
}
BENCHMARK(BM_ReportChannelOpenFromAnotherThread)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ClosePayloadOf20Events(benchmark::State& state)
{
    QTcpServer sink;
    openTracker(sink);
    dj::TrackingManager* tracker = dj::TrackingManager::getInstance();
    tracker->timer()->stop();
    const QString label = QStringLiteral("a label");
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i)
            tracker->ReceiveEvent(42, 1, unsigned(i), label, QStringLiteral("12"));
        state.PauseTiming();
        // Each payload after the first meets the one in flight and goes to the file.
        QFile::remove(dj::TrackingManager::eventsFilePath());
        state.ResumeTiming();
    }
    dj::usage::uninstallReporters();
    QFile::remove(dj::TrackingManager::eventsFilePath());
}
BENCHMARK(BM_ClosePayloadOf20Events)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion("6.8.1 build 7279384ac");
    qputenv("QT_LOGGING_RULES", "*.info=false;*.warning=false");
    dj::setUserDirectoryOverride(home().path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dj::settings_manager::release();
    return 0;
}
