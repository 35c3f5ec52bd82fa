// The streaming clients' figures, each printed beside its bound: a SoundCloud collection page
// and playlist answer and a TIDAL page of 1,000 tracks (about 1.5 MB) parsed into library
// records (bounds 40 ms and 4 times a bare JSON parse of the same bytes); writing the
// encrypted offline copy of a 50 MB TIDAL track (bound: twice a plain write of the same
// bytes through QSaveFile plus the cipher's own pass); getFile's call time, lock included,
// with 12 channels holding 20 MB each (bound 20 us: a shared handle, no byte copied); the
// longest gap of the GUI thread's event loop while eight channels download 50 MB each and
// two list pages arrive (bound 30 ms); the resident growth after 30 loads of distinct 20 MB
// tracks on deck 1, each analysed on a background channel too (bound channels x 20 MB +
// 64 MB); the GUI thread's longest gap while a 50 MB TIDAL offline copy is written and read
// (bound 30 ms). The mock serves from a thread of its own, so its sending is not counted as the
// client's GUI work.
#include "BenchSupport.h"
#include "bench/services/StreamingBenchSupport.h"
#include "app/StreamingWiring.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioElement.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"
#include "core/SettingsCategory_enum.h"
#include "core/SettingsWindowBase.h"
#include "core/settings_manager.h"
#include "services/streaming/SoundCloudProfile.h"
#include "services/streaming/SoundcloudParsers.h"
#include "services/streaming/SoundcloudStreaming.h"
#include "services/streaming/StreamingAccounts.h"
#include "services/streaming/TidalParsers.h"
#include "services/streaming/TidalProfile.h"
#include "services/streaming/TidalStreaming.h"
#include "core/Crypto.h"
#include "tests/support/MockHttpServer.h"
#include "tests/support/WavFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// HOME is private before anything reads it, and debug output is off as in the program.
const bool g_headless = !quvara::bench::privateHome().path().isEmpty();
const bool g_quiet = qputenv("QT_LOGGING_RULES", "*.debug=false");

using dj::streaming::SoundcloudStreaming;
namespace soundcloud = dj::streaming::soundcloud;

const QString kEndpoint = QStringLiteral("https://partner.example/");

// One track object as the service sends it, the fields the parser reads and the many it
// does not, about 1.5 KB.
QJsonObject trackObject(int i)
{
    const QString id = QString::number(100000 + i);
    const char* keys[] = {"Gb:maj", "F#:min", "C:maj", "Bb:min"};
    return QJsonObject {
        {"id", 100000 + i},
        {"urn", "soundcloud:tracks:" + id},
        {"kind", "track"},
        {"title", QStringLiteral("Generated track number %1 (extended mix)").arg(i)},
        {"user",
            QJsonObject {{"id", 5000 + i % 37}, {"username", QStringLiteral("producer_%1").arg(i % 37)},
                {"avatar_url", "https://images.example/avatars-000" + id + "-large.jpg"},
                {"permalink_url", "https://soundcloud.example/producer_" + QString::number(i % 37)}}},
        {"duration", 215999 + i * 1000},
        {"genre", i % 2 ? "Tech House" : "Drum & Bass"},
        {"description", QString(420, QLatin1Char('d'))},
        {"artwork_url", "https://images.example/artworks-000" + id + "-t500x500.jpg"},
        {"bpm", 118.0 + i % 20},
        {"key_signature", keys[i % 4]},
        {"release_year", 2000 + i % 25},
        {"purchase_url", i % 3 ? QJsonValue("https://store.example/t/" + id) : QJsonValue()},
        {"media_href", kEndpoint + "tracks/soundcloud:tracks:" + id + "/play"},
        {"permalink_url", "https://soundcloud.example/producer/track-" + id},
        {"waveform_url", "https://wave.example/" + id + "_m.json"},
        {"created_at", "2024-05-01T12:00:00Z"},
        {"tag_list", "house deep \"late night\" club"},
        {"playback_count", 12345 + i},
        {"favoritings_count", 321 + i},
        {"comment_count", 12},
        {"reposts_count", 44},
        {"streamable", true},
        {"downloadable", false},
        {"license", "all-rights-reserved"},
        {"label_name", "Generated Records"},
        {"isrc", "QZ" + id + "00"},
        {"policy", "ALLOW"},
        {"monetization_model", "NOT_APPLICABLE"},
    };
}

QByteArray collectionPage(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(trackObject(i));
    return QJsonDocument(QJsonObject {{"collection", items}, {"next_href", kEndpoint + "me/likes?cursor=abc"}})
        .toJson(QJsonDocument::Compact);
}

QByteArray playlistAnswer(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(trackObject(i));
    return QJsonDocument(QJsonObject {{"urn", "soundcloud:playlists:42"}, {"title", "Generated playlist"},
                             {"user", QJsonObject {{"username", "curator"}}}, {"tracks", items}})
        .toJson(QJsonDocument::Compact);
}

// The parse and the bare JSON pass in turn within each iteration, so load from elsewhere
// meets both alike; the time column is the parse's. parse gives the number of tracks.
void parseBench(benchmark::State& state, const QByteArray& body, const std::function<int(const QByteArray&)>& parse)
{
    std::vector<double> parsed, bare;
    int tracks = 0;
    for (auto _ : state) {
        bare.push_back(quvara::bench::secondsOf([&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(body)); }));
        parsed.push_back(quvara::bench::secondsOf([&] { tracks = parse(body); }));
        state.SetIterationTime(parsed.back());
    }
    if (tracks != 1000)
        state.SkipWithError("the page did not give 1000 tracks");
    quvara::bench::reportParse(state, parsed, bare, body.size(), 40, 4);
}

int soundcloudTracks(const QByteArray& body)
{
    return int(soundcloud::parseTracks(body, kEndpoint).tracks.size());
}

void BM_CollectionPage1000(benchmark::State& state)
{
    parseBench(state, collectionPage(1000), soundcloudTracks);
}
BENCHMARK(BM_CollectionPage1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlaylistAnswer1000(benchmark::State& state)
{
    parseBench(state, playlistAnswer(1000), soundcloudTracks);
}
BENCHMARK(BM_PlaylistAnswer1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One TIDAL track item as the service sends it, the members the parser reads and others,
// about 1.5 KB.
QJsonObject tidalItem(int i)
{
    return QJsonObject {{"type", "track"}, {"cut", QJsonValue()},
        {"item",
            QJsonObject {{"id", 100000 + i}, {"title", QStringLiteral("Generated track number %1 (extended mix)").arg(i)},
                {"duration", 215 + i % 90}, {"replayGain", -9.5}, {"peak", 0.99}, {"allowStreaming", true},
                {"streamReady", true}, {"streamStartDate", "2019-05-01T00:00:00.000+0000"}, {"premiumStreamingOnly", false},
                {"trackNumber", 1 + i % 12}, {"volumeNumber", 1}, {"version", QJsonValue()}, {"popularity", i % 100},
                {"copyright", QStringLiteral("(P) 2019 Generated Records %1").arg(i % 17)},
                {"bpm", 118 + i % 20}, {"url", "https://listen.example/track/" + QString::number(100000 + i)},
                {"isrc", "XX0000000" + QString::number(i % 1000)}, {"editable", false}, {"explicit", i % 9 == 0},
                {"audioQuality", "LOSSLESS"}, {"audioModes", QJsonArray {"STEREO"}},
                {"artist", QJsonObject {{"id", 5000 + i % 37}, {"name", QStringLiteral("producer_%1").arg(i % 37)},
                               {"type", "MAIN"}, {"picture", "1a2b3c4d-5e6f-7a8b-9c0d-1e2f3a4b5c6d"}}},
                {"artists", QJsonArray {QJsonObject {{"id", 5000 + i % 37}, {"name", "producer"}, {"type", "MAIN"}}}},
                {"album", QJsonObject {{"id", 9000 + i % 91}, {"title", QStringLiteral("Generated album %1").arg(i % 91)},
                              {"cover", "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d"}, {"vibrantColor", "#f8a1c3"},
                              {"videoCover", QJsonValue()}}},
                {"mixes", QJsonObject {{"TRACK_MIX", "0123456789abcdef0123456789abcd"}}},
                {"description", QString(300, QLatin1Char('d'))}}}};
}

QByteArray tidalPage(int count, int first = 0, int total = -1)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(tidalItem(first + i));
    return QJsonDocument(QJsonObject {{"limit", count}, {"offset", first},
                             {"totalNumberOfItems", total < 0 ? count : total}, {"items", items}})
        .toJson(QJsonDocument::Compact);
}

void BM_TidalTrackPage1000(benchmark::State& state)
{
    const QString suffix = dj::streaming::tidal::coverSuffix(1.0);
    parseBench(state, tidalPage(1000), [&](const QByteArray& body) {
        return int(dj::streaming::tidal::parseTracks(body, QStringLiteral("https://images.example/"), suffix).tracks.size());
    });
}
BENCHMARK(BM_TidalTrackPage1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The encrypted copy as the TIDAL client writes it (cipher, then QSaveFile) beside a plain
// QSaveFile write of the same 50 MB, in turn; the cipher's own pass is measured apart, since
// the bound allows for it.
void BM_TidalOfflineCopyFiftyMegabytes(benchmark::State& state)
{
    qputenv("QUVARA_SECRET_STORE", "file");
    QByteArray media(50 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < media.size(); ++i)
        media[i] = char((i * 131) % 251);
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QSaveFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    };
    benchmark::DoNotOptimize(dj::common::Crypto::encrypt(QByteArray(16, 'k'))); // the key, made once
    std::vector<double> sealed, plain, cipher;
    bool ok = true;
    for (auto _ : state) {
        plain.push_back(quvara::bench::secondsOf([&] { ok &= write("plain", media); }));
        QByteArray box;
        cipher.push_back(quvara::bench::secondsOf([&] { box = dj::common::Crypto::encrypt(media); }));
        benchmark::DoNotOptimize(box);
        sealed.push_back(quvara::bench::secondsOf([&] { ok &= write("12345", dj::common::Crypto::encrypt(media)); }));
        state.SetIterationTime(sealed.back());
    }
    if (!ok)
        state.SkipWithError("a write failed");
    const double sealedMedian = quvara::bench::median(sealed);
    const double plainMedian = quvara::bench::median(plain);
    const double cipherMedian = quvara::bench::median(cipher);
    state.counters["sealed_ms"] = sealedMedian * 1e3;
    state.counters["plain_ms"] = plainMedian * 1e3;
    state.counters["cipher_ms"] = cipherMedian * 1e3;
    state.counters["bound_ms"] = (2 * plainMedian + cipherMedian) * 1e3;
    state.counters["sealed_MBps"] = 50.0 / std::max(sealedMedian, 1e-12);
    state.counters["plain_MBps"] = 50.0 / std::max(plainMedian, 1e-12);
}
BENCHMARK(BM_TidalOfflineCopyFiftyMegabytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A signed-in account with Go+, so every track may be fetched whole.
class AccountsPage : public dj::SettingsPageBase, public dj::streaming::StreamingAccounts
{
public:
    dj::streaming::SoundCloudProfile profile;
    bool isScConnected() const override { return true; }
    bool isGoConnected() const override { return true; }
    dj::streaming::SoundCloudProfile* getSoundCloudProfile() const override
    {
        return const_cast<dj::streaming::SoundCloudProfile*>(&profile);
    }
    dj::streaming::TidalProfile tidal;
    bool isTidalConnected() const override { return !tidal.getSession().isEmpty(); }
    dj::streaming::TidalProfile* getTidalProfile() const override
    {
        return const_cast<dj::streaming::TidalProfile*>(&tidal);
    }
};

QApplication& application()
{
    return quvara::bench::widgetApplication();
}

using quvara::bench::ServedMock;

// The play answer and the media of track id.
void serveTrack(ServedMock& api, int id, const QByteArray& media)
{
    const QString address = api.url(QStringLiteral("/m%1").arg(id));
    api.route(QStringLiteral("/api/tracks/soundcloud:tracks:%1/play").arg(id),
        quvara::test::MockHttpServer::json(200,
            QJsonDocument(QJsonObject {{"media", QJsonObject {{"http_hq", address}, {"http", address}}}})
                .toJson(QJsonDocument::Compact)));
    api.route(QStringLiteral("/m%1").arg(id), quvara::test::MockHttpServer::Route(200, "audio/mpeg", media));
}

// The settings and the signed-in account a client of the mock reads; unregistered on leaving.
class SignedIn
{
public:
    explicit SignedIn(const ServedMock& api)
    {
        application();
        auto* store = dj::settings_manager::instance();
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-partner-endpoint", api.url("/api/"));
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-client-id", "cid");
        auto* page = new AccountsPage; // the store owns it
        page->profile.setToken("tok");
        page->profile.setId(7);
        page->profile.setGo(true);
        store->set_property(dj::SETTINGS_CONNECT, "tidal-api-endpoint", api.url("/v1/"));
        store->set_property(dj::SETTINGS_CONNECT, "tidal-client-id", "tid");
        page->tidal.setId(42);
        page->tidal.setToken("ttok");
        page->tidal.setCode("DE");
        page->tidal.setSession("sid");
        store->register_settings_panel(dj::SETTINGS_CONNECT, page);
    }
    ~SignedIn() { dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_CONNECT); }
};

QString trackPath(int id)
{
    return QStringLiteral("SOUNDCLOUD://tracks/%1").arg(id);
}

// Runs the loop until count downloads finished, or two minutes passed; the number finished.
int waitForDownloads(SoundcloudStreaming& client, int count)
{
    int finished = 0;
    QEventLoop loop;
    const auto connection =
        QObject::connect(&client, &SoundcloudStreaming::downloadFinished, &loop, [&](const QString&, bool) {
            if (++finished == count)
                loop.quit();
        });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return finished;
}

// Twelve channels (four decks, eight background) each holding a distinct 20 MB track from
// the mock, then getFile for each held track and for one held by none.
void BM_GetFileTwelveChannels(benchmark::State& state)
{
    constexpr int kChannels = 12;
    ServedMock api;
    SignedIn account(api);
    const QByteArray media(20 * 1000 * 1000, 'm');
    for (int id = 1; id <= kChannels; ++id)
        serveTrack(api, id, media);
    SoundcloudStreaming client(kChannels);
    for (int id = 1; id <= kChannels; ++id) {
        const bool background = id > 4;
        client.getMedia(trackPath(id), background ? 4 : id - 1, SoundcloudStreaming::MediaRequest, background);
    }
    if (waitForDownloads(client, kChannels) != kChannels) {
        state.SkipWithError("the channels were not filled");
        return;
    }
    std::vector<double> calls;
    qint64 held = 0;
    for (auto _ : state) {
        for (int id = 1; id <= kChannels + 1; ++id) {
            QByteArray bytes;
            const QString path = trackPath(id);
            calls.push_back(quvara::bench::secondsOf([&] { bytes = client.getFile(path); }));
            held += bytes.size();
        }
    }
    std::sort(calls.begin(), calls.end());
    state.counters["held_MB"] = double(held) / double(state.iterations()) / 1e6;
    state.counters["median_us"] = quvara::bench::median(calls) * 1e6;
    state.counters["p99_us"] = calls[calls.size() * 99 / 100] * 1e6;
    state.counters["max_us"] = calls.back() * 1e6; // a preempted call on a busy machine shows here
    state.counters["us_bound"] = 20;
}
BENCHMARK(BM_GetFileTwelveChannels)->Iterations(1000)->Unit(benchmark::kMicrosecond);


// Four decks and four background channels download 50 MB each while two search pages of
// 1,000 tracks arrive one after the other; a 1 ms timer probes the GUI thread's loop.
void BM_GuiThreadGapWhileDownloading(benchmark::State& state)
{
    ServedMock api;
    SignedIn account(api);
    const QByteArray media(50 * 1000 * 1000, 'm');
    for (int id = 1; id <= 8; ++id)
        serveTrack(api, id, media);
    QByteArray page = collectionPage(1000);
    page.replace(QByteArray(",\"next_href\":\"") + kEndpoint.toUtf8() + "me/likes?cursor=abc\"", "");
    api.route("/api/search/tracks", quvara::test::MockHttpServer::json(200, page));
    std::vector<double> gaps;
    int lists = 0;
    for (auto _ : state) {
        int arrived = 0;
        SoundcloudStreaming client(12);
        quvara::bench::LoopGapProbe probe;
        QObject::connect(&client, &SoundcloudStreaming::setSCTracks, [&](const QList<dj::dbase::TrackPtr>& tracks) {
            if (tracks.size() != 1000)
                return;
            ++lists;
            if (++arrived == 1)
                client.getSCTracks(QStringLiteral("second"), true);
        });
        QElapsedTimer clock;
        clock.start();
        probe.start();
        for (int id = 1; id <= 8; ++id) {
            const bool background = id > 4;
            client.getMedia(trackPath(id), background ? 4 : id - 1, SoundcloudStreaming::MediaRequest, background);
        }
        client.getSCTracks(QStringLiteral("first"), true);
        if (waitForDownloads(client, 8) != 8)
            state.SkipWithError("the downloads did not finish");
        while (arrived < 2 && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        gaps.push_back(probe.stop());
    }
    state.counters["lists"] = double(lists) / double(state.iterations());
    state.counters["gap_ms"] = quvara::bench::median(gaps);
    state.counters["gap_ms_bound"] = 30;
}
BENCHMARK(BM_GuiThreadGapWhileDownloading)->Iterations(5)->Unit(benchmark::kMillisecond);

// Thirty distinct 20 MB tracks loaded on deck 1, each analysed on a background channel as
// well; every channel keeps at most one track, so the growth stays near channels x 20 MB.
void BM_MemoryAfterThirtyLoads(benchmark::State& state)
{
    constexpr int kTracks = 30;
    constexpr int kChannels = 12;
    ServedMock api;
    SignedIn account(api);
    const QByteArray media(20 * 1000 * 1000, 'm'); // shared by the routes: the mock's copy counts once
    for (int id = 1; id <= kTracks; ++id)
        serveTrack(api, id, media);
    double growthMb = 0;
    for (auto _ : state) {
        SoundcloudStreaming client(kChannels);
        const long before = quvara::bench::residentKiB();
        long peak = 0;
        for (int id = 1; id <= kTracks; ++id) {
            client.getMedia(trackPath(id), 0, SoundcloudStreaming::MediaRequest, false);
            client.getMedia(trackPath(id), 4, SoundcloudStreaming::MediaRequest, true);
            if (waitForDownloads(client, 2) != 2) {
                state.SkipWithError("a download did not finish");
                break;
            }
            peak = std::max(peak, quvara::bench::residentKiB() - before);
        }
        growthMb = double(quvara::bench::residentKiB() - before) / 1024.0;
        state.counters["peak_growth_MB"] = double(peak) / 1024.0;
    }
    state.counters["growth_MB"] = growthMb;
    state.counters["growth_MB_bound"] = kChannels * 20.0 + 64.0;
}
BENCHMARK(BM_MemoryAfterThirtyLoads)->Iterations(1)->Unit(benchmark::kMillisecond);

// From deck 1's load action to its open, for a 20 MB WAV served by the mock, through the
// program's own wiring of the client to the engine; beside a bare download of the same bytes.
void BM_DeckLoadTwentyMegabytes(benchmark::State& state)
{
    constexpr int kRate = 44100;
    ServedMock api;
    SignedIn account(api);
    QTemporaryDir folder;
    const QString wav = folder.filePath("tone.wav");
    // 16-bit stereo: 20 MB is about 113 s.
    if (!quvara::test::writeSine(wav, 440.0, 113.0, 0.5)) {
        state.SkipWithError("the tone could not be written");
        return;
    }
    QFile file(wav);
    file.open(QIODevice::ReadOnly);
    const QByteArray media = file.readAll();
    auto engine = quvara::bench::startNullEngine(kRate);
    dj::main::installStreamingServices(engine.get());

    std::vector<double> loads, bare;
    int id = 0;
    for (auto _ : state) {
        ++id;
        serveTrack(api, id, media);
        // The bare download: one GET of the same bytes on this thread.
        bare.push_back(quvara::bench::bareDownloadMs(api.url(QStringLiteral("/m%1").arg(id)), media.size()));
        if (bare.back() < 0) {
            state.SkipWithError("the bare download failed");
            break;
        }
        const double opened = quvara::bench::msToOpen(*engine, 1, trackPath(id));
        if (opened < 0) {
            state.SkipWithError("the deck did not open the track");
            break;
        }
        loads.push_back(opened);
    }
    dj::main::removeStreamingServices();
    engine.reset();
    if (loads.empty() || bare.empty())
        return;
    const double load = quvara::bench::median(loads);
    const double download = quvara::bench::median(bare);
    state.counters["load_ms"] = load;
    state.counters["bare_download_ms"] = download;
    state.counters["load_ms_bound"] = 1.3 * download + 150.0;
}
BENCHMARK(BM_DeckLoadTwentyMegabytes)->Iterations(5)->Unit(benchmark::kMillisecond);

// A TIDAL favourites list of 1,000 tracks in 20 pages from the mock, from the request to the
// one setTidalTracks, beside 20 bare sequential GETs of the same bodies (bound 1.5 times),
// taken in turn.
void BM_TidalTwentyPagesToOneList(benchmark::State& state)
{
    ServedMock api;
    constexpr int kPages = 20;
    QStringList targets;
    for (int page = 0; page < kPages; ++page) {
        const QString target
            = QStringLiteral("/v1/users/42/favorites/tracks?limit=50&offset=%1&countryCode=DE").arg(page * 50);
        targets << target;
        const QByteArray body = tidalPage(50, page * 50, 50 * kPages);
        api.routeTarget(target, quvara::test::MockHttpServer::json(200, body));
    }
    const SignedIn account(api);
    dj::streaming::TidalStreaming client(5);
    QNetworkAccessManager bare;
    std::vector<double> paged, sequential;
    int tracks = 0;
    for (auto _ : state) {
        sequential.push_back(quvara::bench::secondsOf([&] {
            for (const QString& target : std::as_const(targets)) {
                QEventLoop loop;
                QNetworkReply* reply = bare.get(QNetworkRequest(QUrl(api.url(target))));
                QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
                loop.exec();
                benchmark::DoNotOptimize(reply->readAll());
                reply->deleteLater();
            }
        }));
        paged.push_back(quvara::bench::secondsOf([&] {
            QEventLoop loop;
            const auto done = QObject::connect(&client, &dj::streaming::TidalStreaming::setTidalTracks, &loop,
                [&](const QList<dj::dbase::TrackPtr>& list) {
                    tracks = int(list.size());
                    loop.quit();
                });
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            client.getTidalTracks(QString(), dj::streaming::TidalStreaming::FavoriteTracks);
            loop.exec();
            QObject::disconnect(done);
        }));
        state.SetIterationTime(paged.back());
    }
    if (tracks != 50 * kPages)
        state.SkipWithError("the list did not give 1000 tracks");
    const double pagedMedian = quvara::bench::median(paged);
    const double bareMedian = quvara::bench::median(sequential);
    state.counters["list_ms"] = pagedMedian * 1e3;
    state.counters["bare_ms"] = bareMedian * 1e3;
    state.counters["ratio"] = pagedMedian / std::max(bareMedian, 1e-12);
    state.counters["ratio_bound"] = 1.5;
}
BENCHMARK(BM_TidalTwentyPagesToOneList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The longest gap of the GUI thread's event loop (a 1 ms probe timer) while a 50 MB TIDAL
// track a deck holds is kept offline (encrypted and written), and while a deck then plays it
// from that copy (read and decrypted); bound 30 ms, as for the other GUI-thread figure.
void BM_TidalOfflineCopyGuiGap(benchmark::State& state)
{
    qputenv("QUVARA_SECRET_STORE", "file");
    ServedMock api;
    const SignedIn account(api);
    const QByteArray media(50 * 1000 * 1000, 'm');
    dj::streaming::TidalStreaming client(5);
    const auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return done();
    };
    std::vector<double> writeGaps, readGaps;
    int id = 100;
    for (auto _ : state) {
        ++id;
        const QString path = QStringLiteral("TIDAL://tracks/%1").arg(id);
        const QByteArray manifest = QJsonDocument(QJsonObject {{"mimeType", "audio/flac"},
            {"urls", QJsonArray {api.url(QStringLiteral("/t%1").arg(id))}}}).toJson(QJsonDocument::Compact);
        api.route(QStringLiteral("/v1/tracks/%1/playbackinfopostpaywall").arg(id),
            quvara::test::MockHttpServer::json(200,
                QJsonDocument(QJsonObject {{"manifestMimeType", "application/vnd.tidal.bts"},
                                  {"manifest", QString::fromLatin1(manifest.toBase64())}})
                    .toJson(QJsonDocument::Compact)));
        api.route(QStringLiteral("/t%1").arg(id), quvara::test::MockHttpServer::Route(200, "audio/flac", media));
        int finished = 0;
        const auto counted = QObject::connect(&client, &dj::streaming::TidalStreaming::downloadFinished,
            [&](const QString& done, bool) { finished += done == path ? 1 : 0; });
        client.getMedia(path, 0, false);
        if (!waitFor([&] { return finished == 1; })) {
            state.SkipWithError("the track did not download");
            break;
        }
        quvara::bench::LoopGapProbe probe;
        const QString copy = dj::streaming::TidalStreaming::offlineFile(path);
        probe.start();
        client.download({path});
        const bool written = waitFor([&] { return QFile::exists(copy); });
        writeGaps.push_back(probe.stop());
        client.abort(0, true);
        probe.start();
        client.getMedia(path, 0, false);
        const bool read = waitFor([&] { return finished == 2; });
        readGaps.push_back(probe.stop());
        QObject::disconnect(counted);
        if (!written || !read || client.getFile(path).size() != media.size()) {
            state.SkipWithError("the offline copy was not written or not read");
            break;
        }
    }
    if (writeGaps.empty() || readGaps.empty())
        return;
    state.counters["write_gap_ms"] = quvara::bench::median(writeGaps);
    state.counters["read_gap_ms"] = quvara::bench::median(readGaps);
    state.counters["gap_ms_bound"] = 30;
}
BENCHMARK(BM_TidalOfflineCopyGuiGap)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
