// The cost of a usage report on the reporting thread, with its channel closed (the default)
// and open, and of closing and posting a 20-event tracker payload on the GUI thread. Each
// benchmark prints its bound beside its figure.
#include "BenchSupport.h"
#include "core/UsageEvents.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "services/usage/TrackingManager.h"
#include "services/usage/UsageReporting.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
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
    state.counters["ns_bound"] = 50; // for the two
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
    double total = 0;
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
        total += seconds;
        QCoreApplication::processEvents();
    }
    // The time column is that of 1,000 reports.
    state.counters["reports"] = kReports;
    state.counters["us_per_report"] = total / double(state.iterations()) / kReports * 1e6;
    state.counters["us_bound_per_report"] = 5;
    dj::usage::uninstallReporters();
    QFile::remove(dj::TrackingManager::eventsFilePath());
}
BENCHMARK(BM_ReportChannelOpenFromAnotherThread)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Only the event that fills the payload is timed: it closes the payload and posts it. The
// sink drops each connection, so the post in flight fails and is stored before the next one,
// untimed; each timed post then really leaves.
void BM_ClosePayloadOf20Events(benchmark::State& state)
{
    QTcpServer sink;
    QObject::connect(&sink, &QTcpServer::newConnection, &sink, [&sink] {
        while (QTcpSocket* socket = sink.nextPendingConnection()) {
            socket->abort();
            socket->deleteLater();
        }
    });
    openTracker(sink);
    dj::TrackingManager* tracker = dj::TrackingManager::getInstance();
    tracker->timer()->stop();
    const QString label = QStringLiteral("a label");
    const QString value = QStringLiteral("12");
    int posted = 0;
    for (auto _ : state) {
        while (tracker->hasRequestInFlight())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        QFile::remove(dj::TrackingManager::eventsFilePath());
        for (int i = 0; i + 1 < dj::TrackingManager::kEventsPerPayload; ++i)
            tracker->ReceiveEvent(42, 1, unsigned(i), label, value);
        state.SetIterationTime(quvara::bench::secondsOf([&] { tracker->ReceiveEvent(42, 1, 19, label, value); }));
        posted += tracker->hasRequestInFlight() ? 1 : 0;
    }
    state.counters["posted"] = posted;
    state.counters["us_bound"] = 100;
    dj::usage::uninstallReporters();
    QFile::remove(dj::TrackingManager::eventsFilePath());
}
BENCHMARK(BM_ClosePayloadOf20Events)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
