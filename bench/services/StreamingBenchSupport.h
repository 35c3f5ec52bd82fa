#pragma once

// What the streaming services' benchmarks share: the widget application, a mock service on a
// thread of its own (so its sending is not counted as the client's work), the engine on the
// null output, a deck's load timed to its open report, a bare download to compare with, and
// the counters of a reader timed against a bare JSON parse.
#include "BenchSupport.h"
#include "NullEngine.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioElement.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"
#include "tests/support/MockHttpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace quvara::bench {

// The accounts pages are widgets.
inline QApplication& widgetApplication()
{
    static int argc = 1;
    static char name[] = "quvara_streaming_bench";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

// The mock on a thread of its own; routes are set there.
class ServedMock
{
public:
    ServedMock()
    {
        widgetApplication();
        m_context.moveToThread(&m_thread);
        m_thread.start();
        run([this] {
            m_server = std::make_unique<quvara::test::MockHttpServer>();
            m_server->setBodyKeepLimit(4096);
        });
    }
    ~ServedMock()
    {
        run([this] { m_server.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    void run(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }
    QString url(const QString& path) const { return m_server->url(path); }
    quint16 port() const { return m_server->port(); }
    void route(const QString& path, const quvara::test::MockHttpServer::Route& answer)
    {
        run([this, path, answer] { m_server->route(path, answer); });
    }
    void routeTarget(const QString& target, const quvara::test::MockHttpServer::Route& answer)
    {
        run([this, target, answer] { m_server->routeTarget(target, answer); });
    }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<quvara::test::MockHttpServer> m_server;
};

// From the deck's load action to its open report (the track's length), in milliseconds; -1
// when it did not open within a minute.
inline double msToOpen(dj::audio::BassControl& engine, int deck, const QString& path)
{
    std::atomic<qint64> openedNs {-1};
    QElapsedTimer clock;
    QEventLoop loop;
    const auto opened = QObject::connect(
        engine.stream(deck), &dj::audio::BassStream::stream_property_changed, &engine,
        [&](dj::AUDIOEnum property, int, const QVariant&) {
            if (property != dj::AUDIO_PROPERTY_1 || openedNs.load() >= 0)
                return;
            openedNs = clock.nsecsElapsed();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    clock.start();
    engine.received_ui_action(dj::UIActionEnum::load, deck, dj::control_value::string(path));
    loop.exec();
    QObject::disconnect(opened);
    return openedNs.load() < 0 ? -1.0 : double(openedNs.load()) * 1e-6;
}

// One GET of url on this thread, in milliseconds; -1 when the body was not of the size.
inline double bareDownloadMs(const QString& url, qsizetype size)
{
    QNetworkAccessManager network;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const qsizetype received = reply->readAll().size();
    const double ms = double(clock.nsecsElapsed()) * 1e-6;
    delete reply;
    return received == size ? ms : -1.0;
}

// The longest gap between two turns of the calling thread's event loop while it runs, probed
// by a 1 ms timer.
class LoopGapProbe
{
public:
    LoopGapProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestMs = std::max(m_longestMs, double(now - m_last) * 1e-6);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longestMs = 0;
        m_timer.start(1);
    }
    // The longest gap since start, in milliseconds; the time since the last tick counts too,
    // so work that held the loop from start to stop is not missed.
    double stop()
    {
        m_timer.stop();
        return std::max(m_longestMs, double(m_clock.nsecsElapsed() - m_last) * 1e-6);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_longestMs = 0;
};

// A reader's timings beside a bare JSON parse of the same bytes, taken in turn.
inline void reportParse(benchmark::State& state, const std::vector<double>& parse, const std::vector<double>& bare,
    qsizetype bytes, double msBound, double ratioBound)
{
    const double parseMedian = median(parse);
    const double bareMedian = median(bare);
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["parse_ms"] = parseMedian * 1e3;
    state.counters["ms_bound"] = msBound;
    state.counters["bare_ms"] = bareMedian * 1e3;
    state.counters["ratio"] = parseMedian / std::max(bareMedian, 1e-12);
    state.counters["ratio_bound"] = ratioBound;
}

} // namespace quvara::bench
