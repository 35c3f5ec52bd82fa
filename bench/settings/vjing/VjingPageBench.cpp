// The video-mixing page: building it at start-up with an empty Videos folder and with 200
// catalogue records and 200 downloaded loops with thumbnails; the lists rebuilt over 1,000
// records once their cards exist; a catalogue of 1,000 videos parsed; and a 100 MB loop
// downloaded from the local mock server against a bare network download to a file in the
// same run, with the memory each adds. Each figure is printed beside its bound.
#include "BenchSupport.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "platform/video/VideoWriter.h"
#include "settings/vjing/SettingsVjing.h"
#include "settings/vjing/VjingItem.h"
#include "support/MockHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <unistd.h>
#include <vector>

using dj::settings_manager;
using dj::SettingsVjing;
using dj::VjingItem;

namespace {

void app()
{
    static int argc = 1;
    static char name[] = "quvara_settings_vjing_bench";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> instance = [] {
        quvara::bench::privateHome();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
}

QString videos()
{
    return VjingItem::loopsFolder();
}

// A fresh store holding only these vjing keys, and a Videos folder holding nothing.
void freshProfile(const QMap<QString, QString>& keys = {})
{
    QDir(videos()).removeRecursively();
    QDir().mkpath(videos());
    settings_manager::release();
    dj::global_settings.vjing.set(dj::cfg_vjing());
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        settings_manager::instance()->set_property(dj::SETTINGS_VJING, it.key(), it.value());
}

// `count` catalogue records in collections of 20, stored as the page stores them, and
// (when `files`) each one's loop with its thumbnail in the Videos folder, every loop a copy of
// one generated clip. The first `selected` loops are the stored selection.
QMap<QString, QString> downloadedLoops(int count, bool files, int selected)
{
    QString xml;
    QStringList chosen;
    for (int id = 1; id <= count; ++id) {
        if ((id - 1) % 20 == 0)
            xml += (id > 1 ? QStringLiteral("</folder>") : QString()) + QStringLiteral("<folder name=\"COLLECTION %1\">").arg(id / 20 + 1);
        const QString path = VjingItem::loopFile(id, ".mp4");
        xml += QStringLiteral("<video name=\"Loop %1\" path=\"%2\"/>").arg(id).arg(path.toHtmlEscaped());
        if (id <= selected)
            chosen << path;
    }
    xml += QStringLiteral("</folder>");
    return {{"downloads", QString::fromLatin1(xml.toUtf8().toPercentEncoding())},
        {"videos", chosen.isEmpty() ? QStringLiteral(" ") : chosen.join('\n')}};
}

void writeLoops(int count)
{
    static QTemporaryDir source;
    const QString clip = source.filePath("loop.mp4");
    const QString thumb = source.filePath("loop.png");
    if (!QFile::exists(clip)) {
        quvara::video::VideoWriter::writeSolidClip(clip, "mp4v", 30, {320, 180}, 10,
            [](int i) { return qRgb(20 * i, 80, 160); });
        QImage picture(320, 180, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
        picture.save(thumb);
    }
    for (int id = 1; id <= count; ++id) {
        QFile::copy(clip, VjingItem::loopFile(id, ".mp4"));
        QFile::copy(thumb, VjingItem::loopFile(id, ".png"));
    }
}

// Building the page as the program does at start-up, first and then again; the page is
// dropped after each build, its store kept.
void construct(benchmark::State& state, double bound)
{
    std::vector<double> ms;
    int cards = 0;
    for (auto _ : state) {
        for (int i = 0; i < 9; ++i) {
            std::unique_ptr<SettingsVjing> page;
            ms.push_back(1e3 * quvara::bench::secondsOf([&] { page = std::make_unique<SettingsVjing>(); }));
            cards = int(page->videoItems().size());
            page.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    state.counters["first_ms"] = ms.front();
    state.counters["median_ms"] = quvara::bench::median(ms);
    state.counters["bound_ms"] = bound;
    state.counters["cards"] = cards;
}

void BM_PageAtStartUpWithEmptyVideosFolder(benchmark::State& state)
{
    app();
    freshProfile();
    construct(state, 80);
}
BENCHMARK(BM_PageAtStartUpWithEmptyVideosFolder)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PageWith200RecordsAnd200Loops(benchmark::State& state)
{
    app();
    freshProfile(downloadedLoops(200, true, 20));
    writeLoops(200);
    construct(state, 400);
}
BENCHMARK(BM_PageWith200RecordsAnd200Loops)->Unit(benchmark::kMillisecond)->Iterations(1);

// The lists rebuilt over 1,000 records (50 collections, 100 of them selected) once their
// cards exist: what addVideos costs beyond the cards it creates.
void BM_AddVideosOver1000Records(benchmark::State& state)
{
    app();
    freshProfile(downloadedLoops(1000, true, 100));
    writeLoops(1000);
    SettingsVjing page;
    std::vector<double> lists;
    std::vector<double> withSelection;
    for (auto _ : state) {
        for (int i = 0; i < 9; ++i) {
            lists.push_back(1e3 * quvara::bench::secondsOf([&] { page.addVideos(false); }));
            withSelection.push_back(1e3 * quvara::bench::secondsOf([&] { page.addVideos(true); }));
        }
    }
    state.counters["records"] = double(page.videos().size());
    state.counters["cards"] = double(page.videoItems().size());
    state.counters["listing_rows"] = page.listingModel()->rowCount();
    state.counters["selection_rows"] = page.selectionModel()->rowCount();
    state.counters["lists_median_ms"] = quvara::bench::median(lists);
    state.counters["with_selection_median_ms"] = quvara::bench::median(withSelection);
    state.counters["bound_ms"] = 100;
}
BENCHMARK(BM_AddVideosOver1000Records)->Unit(benchmark::kMillisecond)->Iterations(1);

QByteArray catalogue(int count, const QString& base)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog><videos>";
    for (int id = 1; id <= count; ++id) {
        if ((id - 1) % 100 == 0)
            xml += QByteArray(id > 1 ? "</collection>" : "") + "<collection name=\"Collection "
                + QByteArray::number(id / 100 + 1) + "\">";
        const QByteArray n = QByteArray::number(id);
        xml += "<video id=\"" + n + "\" name=\"Loop " + n + "\" artist=\"Artist " + n + "\" size=\"" + QByteArray::number(10 + id % 40)
            + " MB\"><url>" + base.toUtf8() + "/loops/" + n + ".mp4</url><preview>" + base.toUtf8() + "/previews/" + n
            + ".png</preview></video>";
    }
    return xml + "</collection></videos></catalog>";
}

// 1,000 videos in ten collections whose previews are on disk (a later page start): the
// parse and the look for each preview, no request.
void BM_CatalogueOf1000Parsed(benchmark::State& state)
{
    app();
    freshProfile();
    for (int id = 1; id <= 1000; ++id)
        QFile(VjingItem::loopFile(id, ".png")).open(QIODevice::WriteOnly);
    SettingsVjing page;
    const QByteArray body = catalogue(1000, QStringLiteral("https://loops.invalid"));
    std::vector<double> ms;
    for (auto _ : state)
        for (int i = 0; i < 15; ++i)
            ms.push_back(1e3 * quvara::bench::secondsOf([&] { page.parseCatalogue(body); }));
    state.counters["videos"] = double(page.videos().size());
    state.counters["document_kb"] = double(body.size()) / 1024.0;
    state.counters["median_ms"] = quvara::bench::median(ms);
    state.counters["bound_ms"] = 30;
}
BENCHMARK(BM_CatalogueOf1000Parsed)->Unit(benchmark::kMillisecond)->Iterations(1);

// The mock server on a thread of its own, so that serving and fetching do not share one loop.
struct ServerThread
{
    ServerThread()
    {
        thread.start();
        QMetaObject::invokeMethod(
            &anchor, [this] { server = std::make_unique<quvara::test::MockHttpServer>(); }, Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(&anchor, [this] { server.reset(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    template<typename F> void run(F&& work) { QMetaObject::invokeMethod(&anchor, std::forward<F>(work), Qt::BlockingQueuedConnection); }

    QThread thread;
    QObject anchor;
    std::unique_ptr<quvara::test::MockHttpServer> server;
    bool moved = [this] {
        anchor.moveToThread(&thread);
        return true;
    }();
};

// Runs the event loop until done(), looked at every 5 ms, or the timeout; false on the timeout.
bool waitFor(auto&& done, int timeoutMs = 120000)
{
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, [&] { loop.exit(1); });
    if (done())
        return true;
    poll.start(5);
    return loop.exec() == 0;
}

struct Transfer
{
    double seconds = 0;
    long extraKiB = 0; // the peak resident above the resident before
};

Transfer measured(auto&& start, auto&& done)
{
    QCoreApplication::processEvents();
    const long before = quvara::bench::residentKiB();
    quvara::bench::resetPeakResident();
    Transfer t;
    t.seconds = quvara::bench::secondsOf([&] {
        start();
        if (!waitFor(done))
            t.seconds = -1;
    });
    t.extraKiB = quvara::bench::peakResidentKiB() - before;
    return t;
}

void BM_Download100MbLoop(benchmark::State& state)
{
    app();
    constexpr qint64 kBytes = 100ll << 20;
    ServerThread serving;
    QString base;
    serving.run([&] {
        serving.server->setStreamed(true);
        base = serving.server->url();
        serving.server->route("/download/quvara/quvara.xml", {200, "text/xml", catalogue(1, base)});
        serving.server->route("/previews/1.png", {200, "image/png", "not a picture"});
        serving.server->route("/loops/1.mp4", {200, "video/mp4", QByteArray(kBytes, 'v')});
    });
    freshProfile({{"video-catalogue-host", base}});
    SettingsVjing page;
    if (!waitFor([&] { return page.videos().contains(1) && !page.videoItems().isEmpty(); }, 30000)) {
        state.SkipWithError("the catalogue did not arrive");
        return;
    }
    const QString loop = VjingItem::loopFile(1, ".mp4");
    const QString bareFile = videos() + "/bare.bin";
    std::vector<double> pageMbps, bareMbps, ratio, syncedRatio, syncMs;
    long pageKiB = 0, bareKiB = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            // The bare form: one reply, its chunks written to a file as they come.
            QFile::remove(bareFile);
            QNetworkAccessManager network;
            QFile file(bareFile);
            QNetworkReply* reply = nullptr;
            const Transfer bare = measured(
                [&] {
                    file.open(QIODevice::WriteOnly);
                    reply = network.get(QNetworkRequest(QUrl(base + "/loops/1.mp4")));
                    QObject::connect(reply, &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
                },
                [&] { return reply->isFinished(); });
            // The page's file is synced to disk before it takes the loop's name: the same
            // step timed after the bare download, for the comparison at equal safety.
            const double syncSeconds = quvara::bench::secondsOf([&] {
                file.write(reply->readAll());
                file.flush();
                ::fdatasync(file.handle());
            });
            file.close();
            reply->deleteLater();
            QFile::remove(loop);
            const Transfer own = measured([&] { page.download(1); },
                [&] { return QFileInfo(loop).size() == kBytes; });
            if (bare.seconds <= 0 || own.seconds <= 0 || QFileInfo(bareFile).size() != kBytes) {
                state.SkipWithError("a download did not complete");
                return;
            }
            bareMbps.push_back(100.0 / bare.seconds);
            pageMbps.push_back(100.0 / own.seconds);
            ratio.push_back(bare.seconds / own.seconds);
            syncedRatio.push_back((bare.seconds + syncSeconds) / own.seconds);
            syncMs.push_back(syncSeconds * 1e3);
            bareKiB = std::max(bareKiB, bare.extraKiB);
            pageKiB = std::max(pageKiB, own.extraKiB);
        }
    }
    state.counters["page_mb_per_s"] = quvara::bench::median(pageMbps);
    state.counters["bare_mb_per_s"] = quvara::bench::median(bareMbps);
    state.counters["speed_ratio_median"] = quvara::bench::median(ratio);
    state.counters["bound_ratio"] = 0.8;
    state.counters["ratio_to_bare_synced"] = quvara::bench::median(syncedRatio);
    state.counters["bare_sync_ms"] = quvara::bench::median(syncMs);
    state.counters["page_peak_mb"] = double(pageKiB) / 1024.0;
    state.counters["bare_peak_mb"] = double(bareKiB) / 1024.0;
    state.counters["extra_mb"] = double(pageKiB - bareKiB) / 1024.0;
    state.counters["bound_extra_mb"] = 16;
}
BENCHMARK(BM_Download100MbLoop)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
