// A track upload of a 2 GiB recording to a local server: the body streams from the file, so
// resident memory rises by little (bound 32 MiB) whatever the size. real_time is bytes per
// second on the loopback.
#include "BenchSupport.h"
#include "core/SettingsCategory_enum.h"
#include "core/settings_manager.h"
#include "services/upload/CommandLineInfo.h"
#include "services/upload/TrackUploader.h"
#include "tests/support/MockHttpServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// HOME is private before anything reads it.
const bool g_headless = !quvara::bench::privateHome().path().isEmpty();

void BM_UploadMemory(benchmark::State& state)
{
    quvara::bench::coreApplication("quvara_services_bench");
    const qint64 bytes = state.range(0) << 20;
    const QString path = quvara::bench::privateHome().path() + "/long.wav";
    {
        QFile sparse(path);
        sparse.open(QIODevice::WriteOnly);
        sparse.resize(bytes);
    }
    long peakKb = 0;
    for (auto _ : state) {
        quvara::test::MockHttpServer server;
        server.setBodyKeepLimit(4096);
        server.enqueue(quvara::test::MockHttpServer::json(200, R"({"permalink_url":"https://x/p"})"));
        dj::settings_manager::instance()->set_property(dj::SETTINGS_CONNECT, "soundcloud-api-endpoint", server.url());
        dj::upload::CommandLineInfo info;
        info.setProperty("track[title]", "Long");
        info.setProperty("track[asset_data]", path);
        dj::upload::TrackUploader uploader(nullptr, &info);
        QEventLoop loop;
        bool ok = false;
        QObject::connect(&uploader, &dj::upload::TrackUploader::uploadFinished, &loop, [&](bool success, QString) {
            ok = success;
            loop.quit();
        });
        const long before = quvara::bench::residentKiB();
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { peakKb = std::max(peakKb, quvara::bench::residentKiB() - before); });
        sampler.start(50);
        uploader.UploadTrack();
        loop.exec();
        if (!ok)
            state.SkipWithError("the upload failed");
    }
    state.counters["real_time"] = benchmark::Counter(double(state.iterations()) * double(bytes), benchmark::Counter::kIsRate);
    state.counters["resident_rise_MiB"] = double(peakKb) / 1024.0; // bound 32
    QFile::remove(path);
}
BENCHMARK(BM_UploadMemory)->Arg(2048)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
