// The Beatport service's figures, each printed beside its bound: a reply of 1,000 tracks in
// the catalogue and in the search form (about 1.5 MB) read into a track list and the
// information cache (25 ms, and 3 times a bare JSON parse of the same bytes); a cached list
// of 10,000 tracks answered by its request (1 ms; the cache lock is held within the call,
// bound 100 us); a 30 MB track from the mock to deck 1's open (1.3 times a bare download of
// the same bytes plus 150 ms), the memory it holds (2 times its size) and a second deck on it
// (no second buffer); decoding a whole 30 MB track through the Beatport file procedures
// against the memory-file procedures (1.1 times); the longest gap of the GUI thread's event
// loop while locker, analysis and deck downloads run and a 1,000-track page is read (30 ms);
// the accounts page built and first opened, all services signed out (80 ms). The mock
// serves from a thread of its own, so its sending is not counted as the client's work.
#include "BenchSupport.h"
#include "app/BeatportWiring.h"
#include "audio/control/BassControl.h"
#include "audio/engine/CreateBassStream.h"
#include "bench/services/StreamingBenchSupport.h"
#include "core/SettingsCategory_enum.h"
#include "core/SettingsWindowBase.h"
#include "core/settings_manager.h"
#include "platform/bass/bass.h"
#include "services/beatport/BeatportManager.h"
#include "services/beatport/kit/BeatportNetworkClient.h"
#include "tests/services/beatport/ScriptedBeatportClient.h"
#include "tests/support/MockHttpServer.h"
#include "tests/support/WavFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace {

// HOME is private, and secrets go to a file there, before anything reads them.
const bool g_headless = [] {
    ::setenv("QUVARA_SECRET_STORE", "file", 1);
    return !quvara::bench::privateHome().path().isEmpty();
}();

namespace kit = dj::beatport::kit;
using quvara::test::MockHttpServer;
using quvara::test::ScriptedBeatportClient;

QApplication& application()
{
    return quvara::bench::widgetApplication();
}

using quvara::bench::ServedMock;

// Runs the loop until done() or the timeout; whether done() came true.
bool runUntil(const std::function<bool()>& done, int timeoutMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// One track in the catalogue form, the members the reader takes and the many it does not,
// about 1.5 KB.
QJsonObject catalogueTrack(int i)
{
    const QString id = QString::number(100000 + i);
    const QJsonObject artist {{"id", 5000 + i % 37}, {"name", QStringLiteral("Producer %1").arg(i % 37)},
        {"slug", QStringLiteral("producer-%1").arg(i % 37)},
        {"url", "https://api.example/v4/catalog/artists/" + QString::number(5000 + i % 37) + "/"},
        {"image", QJsonObject {{"id", 900 + i}, {"uri", "https://images.example/artist/" + id + ".jpg"}}}};
    return QJsonObject {
        {"id", 100000 + i},
        {"name", QStringLiteral("Generated track number %1").arg(i)},
        {"mix_name", "Extended Mix"},
        {"slug", "generated-track-number-" + id},
        {"bpm", 118 + i % 20},
        {"length_ms", 215999 + i * 1000},
        {"length", "3:36"},
        {"is_available_for_streaming", true},
        {"tombstoned", false},
        {"new_release_date", "2024-05-01"},
        {"publish_date", "2024-05-01"},
        {"encoded_date", "2024-04-20T10:11:12"},
        {"isrc", "QZ" + id + "00"},
        {"catalog_number", "GEN" + id},
        {"exclusive", false},
        {"genre",
            QJsonObject {
                {"id", 5}, {"name", "House"}, {"slug", "house"}, {"url", "https://api.example/v4/catalog/genres/5/"}}},
        {"sub_genre", QJsonValue()},
        {"key",
            QJsonObject {{"id", 1 + i % 24}, {"name", "A Minor"}, {"camelot_number", 1 + i % 12},
                {"camelot_letter", i % 2 ? "A" : "B"}, {"chord_type", QJsonObject {{"id", 1}, {"name", "Minor"}}}}},
        {"release",
            QJsonObject {{"id", 700000 + i}, {"name", QStringLiteral("Generated release %1").arg(i)},
                {"slug", "generated-release-" + id},
                {"image",
                    QJsonObject {{"id", 800000 + i}, {"uri", "https://images.example/release/" + id + ".jpg"},
                        {"dynamic_uri", "https://images.example/release/{w}x{h}/" + id + ".jpg"}}},
                {"label", QJsonObject {{"id", 42}, {"name", "Generated Records"}, {"slug", "generated-records"}}}}},
        {"artists", QJsonArray {artist, artist}},
        {"remixers", QJsonArray {}},
        {"price", QJsonObject {{"code", "USD"}, {"symbol", "$"}, {"value", 1.49}, {"display", "$1.49"}}},
        {"sample_url", "https://samples.example/" + id + ".LOFI.mp3"},
        {"sample_start_ms", 86400},
        {"sample_end_ms", 206400},
        {"url", "https://api.example/v4/catalog/tracks/" + id + "/"},
        {"available_worldwide", true},
        {"hype", false},
        {"is_hype", false},
        {"pre_order", false},
        {"was_ever_exclusive", false},
    };
}

// The same track in the search form.
QJsonObject searchTrack(int i)
{
    const QString id = QString::number(100000 + i);
    const QJsonObject artist {{"artist_id", 5000 + i % 37}, {"artist_name", QStringLiteral("Producer %1").arg(i % 37)},
        {"artist_type_name", "Artist"}};
    return QJsonObject {
        {"track_id", 100000 + i},
        {"track_name", QStringLiteral("Generated track number %1").arg(i)},
        {"mix_name", "Extended Mix"},
        {"bpm", 118 + i % 20},
        {"length", 215999 + i * 1000},
        {"is_available_for_streaming", 1},
        {"tombstoned", false},
        {"release_date", "2024-05-01"},
        {"publish_date", "2024-05-01"},
        {"key_name", i % 2 ? "A Minor" : "Bb Major"},
        {"isrc", "QZ" + id + "00"},
        {"catalog_number", "GEN" + id},
        {"exclusive", false},
        {"release",
            QJsonObject {{"release_id", 700000 + i}, {"release_name", QStringLiteral("Generated release %1").arg(i)},
                {"release_image_uri", "https://images.example/release/" + id + ".jpg"},
                {"release_image_dynamic_uri", "https://images.example/release/{w}x{h}/" + id + ".jpg"}}},
        {"label", QJsonObject {{"label_id", 42}, {"label_name", "Generated Records"}}},
        {"artists", QJsonArray {artist, artist}},
        {"genre", QJsonArray {QJsonObject {{"genre_id", 5}, {"genre_name", "House"}}}},
        {"sub_genre", QJsonValue()},
        {"price", QJsonObject {{"code", "USD"}, {"symbol", "$"}, {"value", 1.49}, {"display", "$1.49"}}},
        {"sample_url", "https://samples.example/" + id + ".LOFI.mp3"},
        {"sample_start_ms", 86400},
        {"sample_end_ms", 206400},
        {"track_image_uri", "https://images.example/track/" + id + ".jpg"},
        {"score", 12.5 + i},
        {"downloads", 1000 + i},
        {"plays", 20000 + i},
        {"available_worldwide", 1},
        {"label_manager", "Generated Label Group"},
        {"current_status", QJsonObject {{"id", 10}, {"name", "General Content"}}},
        {"was_ever_exclusive", false},
    };
}

QByteArray cataloguePage(int count)
{
    QJsonArray results;
    for (int i = 0; i < count; ++i)
        results.append(catalogueTrack(i));
    return QJsonDocument(QJsonObject {{"results", results}, {"page", "1/1"}, {"count", count}, {"per_page", count},
                             {"next", QJsonValue()}, {"previous", QJsonValue()}})
        .toJson(QJsonDocument::Compact);
}

QByteArray searchAnswer(int count)
{
    QJsonArray data;
    for (int i = 0; i < count; ++i)
        data.append(searchTrack(i));
    return QJsonDocument(QJsonObject {{"data", data}, {"count", count}}).toJson(QJsonDocument::Compact);
}

// The reply read as our client reads it, then its tracks as the manager reads them into the
// list and the information cache. The parse and the bare JSON pass in turn within each
// iteration, so load from elsewhere meets both alike; the time column is the parse's.
void parseBench(benchmark::State& state, const QByteArray& body, bool search)
{
    application();
    BeatportManager manager(std::unique_ptr<kit::Client> {});
    std::vector<double> parse, bare;
    int tracks = 0;
    for (auto _ : state) {
        bare.push_back(quvara::bench::secondsOf([&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(body)); }));
        parse.push_back(quvara::bench::secondsOf([&] {
            bool parsed = false;
            const kit::QueryReply reply = kit::readQueryReply(body, &parsed);
            dj::dbase::BPTrackInfoList list;
            const QJsonArray elements
                = search ? reply.reply.value(QLatin1String("data")).toArray() : reply.json.toArray();
            for (const QJsonValue& element : elements) {
                if (search)
                    manager.addTrackToListFromJSON2(&list, element.toObject());
                else
                    manager.addTrackToListFromJSON(&list, element.toObject());
            }
            tracks = int(list.tracks.size());
        }));
        state.SetIterationTime(parse.back());
    }
    if (tracks != 1000 || manager.getTrackInfoForTrackID(100999).id != 100999)
        state.SkipWithError("the reply did not give 1000 tracks");
    quvara::bench::reportParse(state, parse, bare, body.size(), 25, 3);
}

void BM_CataloguePage1000(benchmark::State& state)
{
    parseBench(state, cataloguePage(1000), false);
}
BENCHMARK(BM_CataloguePage1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchAnswer1000(benchmark::State& state)
{
    parseBench(state, searchAnswer(1000), true);
}
BENCHMARK(BM_SearchAnswer1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A top 100 of 10,000 tracks cached, then asked for again and again.
void BM_CachedTenThousand(benchmark::State& state)
{
    application();
    auto owned = std::make_unique<ScriptedBeatportClient>(ScriptedBeatportClient::Mode::Synchronous);
    owned->state = kit::kSignedIn;
    owned->answer(QStringLiteral("/catalog/genres/5/top/100/?per_page=100"), cataloguePage(10000));
    BeatportManager manager(std::move(owned));
    manager.updateTop100ForGenre(5); // answered at once: cached
    std::vector<double> calls;
    qsizetype tracks = 0;
    for (auto _ : state) {
        dj::dbase::BPTrackInfoList list;
        calls.push_back(quvara::bench::secondsOf([&] { list = manager.updateTop100ForGenre(5); }));
        tracks = list.tracks.size();
    }
    if (tracks != 10000)
        state.SkipWithError("the cached list did not hold 10000 tracks");
    std::sort(calls.begin(), calls.end());
    state.counters["median_us"] = quvara::bench::median(calls) * 1e6;
    state.counters["p99_us"] = calls[calls.size() * 99 / 100] * 1e6;
    state.counters["us_bound"] = 1000;
    // The call is the lock's hold and a little more: looking the key up and copying a handle.
    state.counters["lock_us_bound"] = 100;
}
BENCHMARK(BM_CachedTenThousand)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The stream location and the media of a track.
void serveTrack(ServedMock& api, int id, const QByteArray& media)
{
    const QString path = QStringLiteral("/media/%1").arg(id);
    api.route(QStringLiteral("/v4/catalog/tracks/%1/stream/").arg(id),
        MockHttpServer::json(
            200, QJsonDocument(QJsonObject {{"location", api.url(path)}}).toJson(QJsonDocument::Compact)));
    api.route(path, MockHttpServer::Route(200, "audio/wav", media));
}

// The settings of a stored session at the mock's service, with the token and account answers.
void serveAccount(ServedMock& api)
{
    auto* store = dj::settings_manager::instance();
    store->set_property(dj::SETTINGS_CONNECT, "beatport-api-host", QStringLiteral("127.0.0.1:%1").arg(api.port()));
    store->set_property(dj::SETTINGS_CONNECT, "beatport-token-url", api.url("/token"));
    store->set_property(dj::SETTINGS_CONNECT, "beatport-client-id", "bp-client");
    store->set_secret_property(dj::SETTINGS_CONNECT, "beatport-session", "r1");
    api.route(
        "/token", MockHttpServer::json(200, R"({"access_token": "a1", "refresh_token": "r1", "expires_in": 3600})"));
    api.route("/v4/my/account/", MockHttpServer::json(200, R"({"subscription": {"offline_supported": true,
        "max_decks": 4, "max_offline_tracks": 1000}})"));
    api.route("/v4/my/carts/default/", MockHttpServer::json(200, R"({"tracks": []})"));
}

bool signIn(BeatportManager& manager)
{
    manager.login();
    return runUntil([&] { return manager.isConnected(); }, 30000);
}

// A WAV tone of about megabytes MB (16-bit stereo at 44.1 kHz).
QByteArray toneOf(double megabytes)
{
    QTemporaryDir folder;
    const QString wav = folder.filePath("tone.wav");
    if (!quvara::test::writeSine(wav, 440.0, megabytes * 1e6 / 176400.0, 0.5))
        return {};
    QFile file(wav);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// From deck 1's load action to its open, for a 30 MB WAV served by the mock, through the
// program's own wiring of the manager to the engine; beside a bare download of the same bytes.
void BM_DeckLoadThirtyMegabytes(benchmark::State& state)
{
    constexpr int kRate = 44100;
    ServedMock api;
    serveAccount(api);
    const QByteArray media = toneOf(30.0);
    if (media.isEmpty()) {
        state.SkipWithError("the tone could not be written");
        return;
    }
    auto engine = quvara::bench::startNullEngine(kRate);
    dj::main::installBeatportService(engine.get());
    BeatportManager* manager = BeatportManager::instance();
    if (!signIn(*manager)) {
        state.SkipWithError("the manager did not sign in");
        engine.reset();
        dj::main::removeBeatportService();
        return;
    }

    auto load = [&](int deck, const QString& path) { return quvara::bench::msToOpen(*engine, deck, path); };

    std::vector<double> loads, bare;
    double heldRatio = 0;
    double localRatio = 0;
    double bareRatio = 0; // resident after a bare download, its body and reply gone
    QTemporaryDir folder;
    double secondDeckMb = 0;
    double analysisMb = 0;
    int entries = 0;
    int id = 0;
    for (auto _ : state) {
        ++id;
        serveTrack(api, id, media);
        // The bare download: one GET of the same bytes on this thread.
        const long bareBefore = quvara::bench::residentKiB();
        bare.push_back(quvara::bench::bareDownloadMs(api.url(QStringLiteral("/media/%1").arg(id)), media.size()));
        if (bare.back() < 0) {
            state.SkipWithError("the bare download failed");
            break;
        }
        bareRatio
            = std::max(bareRatio, double(quvara::bench::residentKiB() - bareBefore) * 1024.0 / double(media.size()));
        const QString path = QStringLiteral("BEATPORT://%1").arg(id);
        const long before = quvara::bench::residentKiB();
        const double took = load(1, path);
        if (took < 0) {
            state.SkipWithError("deck 1 did not open the track");
            break;
        }
        loads.push_back(took);
        const long held = quvara::bench::residentKiB();
        heldRatio = std::max(heldRatio, double(held - before) * 1024.0 / double(media.size()));
        if (load(2, path) < 0) {
            state.SkipWithError("deck 2 did not open the track");
            break;
        }
        secondDeckMb = std::max(secondDeckMb, double(quvara::bench::residentKiB() - held) / 1024.0);
        // An analysis of the same track reads the same buffer.
        const long beforeAnalysis = quvara::bench::residentKiB();
        int analysed = 0;
        const auto analysis
            = QObject::connect(manager, &BeatportManager::analyzeTrack, engine.get(), [&] { ++analysed; });
        manager->downloadTrack(id);
        const bool reached = runUntil([&] { return analysed > 0; }, 30000);
        QObject::disconnect(analysis);
        if (!reached) {
            state.SkipWithError("the analysis did not get the track");
            break;
        }
        analysisMb = std::max(analysisMb, double(quvara::bench::residentKiB() - beforeAnalysis) / 1024.0);
        manager->releaseTrack(id);
        if (id == 1)
            entries = manager->entryCount(); // later rounds may still be letting the last track go
        // What the deck itself holds for any track of this size: the same bytes from a file.
        const QString wav = folder.filePath(QStringLiteral("local-%1.wav").arg(id));
        {
            QFile file(wav);
            file.open(QIODevice::WriteOnly);
            file.write(media);
        }
        const long local = quvara::bench::residentKiB();
        if (load(3, wav) < 0) {
            state.SkipWithError("deck 3 did not open the file");
            break;
        }
        localRatio = std::max(localRatio, double(quvara::bench::residentKiB() - local) * 1024.0 / double(media.size()));
    }
    // The decks close their readers first, as at the program's shutdown.
    engine.reset();
    dj::main::removeBeatportService();
    if (loads.empty() || bare.empty())
        return;
    const double loaded = quvara::bench::median(loads);
    const double download = quvara::bench::median(bare);
    state.counters["load_ms"] = loaded;
    state.counters["bare_download_ms"] = download;
    state.counters["load_ms_bound"] = 1.3 * download + 150.0;
    state.counters["held_per_size"] = heldRatio;
    // The mock serves from this process: a bare download leaves bare_held_per_size resident
    // once its body is gone (the mock's send buffers, the network's chunks). What the load
    // holds beyond that:
    state.counters["held_beyond_mock_per_size"] = heldRatio - bareRatio;
    state.counters["held_bound"] = 2;
    state.counters["file_held_per_size"] = localRatio;
    state.counters["bare_held_per_size"] = bareRatio;
    state.counters["second_deck_MB"] = secondDeckMb;
    state.counters["analysis_MB"] = analysisMb;
    state.counters["entries"] = entries;
    state.counters["entries_bound"] = 1;
}
BENCHMARK(BM_DeckLoadThirtyMegabytes)->Iterations(5)->Unit(benchmark::kMillisecond);

// Decodes the whole stream; the milliseconds it took, -1 when nothing was decoded.
double decodeAll(unsigned int handle)
{
    if (handle == 0)
        return -1.0;
    std::vector<float> buffer(16384);
    qint64 decoded = 0;
    const double seconds = quvara::bench::secondsOf([&] {
        for (;;) {
            const DWORD got
                = BASS_ChannelGetData(handle, buffer.data(), DWORD(buffer.size() * sizeof(float)) | BASS_DATA_FLOAT);
            if (got == DWORD(-1) || got == 0)
                break;
            decoded += got;
        }
    });
    BASS_StreamFree(handle);
    return decoded > 0 ? seconds * 1e3 : -1.0;
}

// A whole 30 MB track decoded through the Beatport file procedures (a deck's reader on the
// manager's shared buffer) and through the memory-file procedures over the same bytes.
void BM_ReadThroughTheBeatportProcedures(benchmark::State& state)
{
    application();
    BASS_Init(0, 44100, 0);
    const QByteArray media = toneOf(30.0);
    auto owned = std::make_unique<ScriptedBeatportClient>(ScriptedBeatportClient::Mode::Synchronous);
    owned->state = kit::kSignedIn;
    owned->media(42, {.bytes = media});
    BeatportManager manager(std::move(owned));
    static BeatportManager* s_manager = nullptr;
    s_manager = &manager;
    dj::audio::IBeatportStreams::registerInstance([]() -> dj::audio::IBeatportStreams* { return s_manager; });
    manager.prepareStream(1, 42);
    const bool ready = runUntil(
        [&] {
            BeatportReaderData* probe = manager.loadStream(42);
            const bool whole = probe && probe->length == media.size();
            manager.closeStream(probe);
            return whole;
        },
        30000);
    if (!ready) {
        state.SkipWithError("the track did not reach memory");
        dj::audio::IBeatportStreams::registerInstance(nullptr);
        return;
    }
    const BASS_FILEPROCS memoryProcs = {&dj::audio::ramfile::RAMFileCloseProc, &dj::audio::ramfile::RAMFileLenProc,
        &dj::audio::ramfile::RAMFileReadProc, &dj::audio::ramfile::RAMFileSeekProc};
    std::vector<double> beatport, memory;
    auto throughMemory = [&] {
        memory.push_back(decodeAll(BASS_StreamCreateFileUser(STREAMFILE_NOBUFFER,
            BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, &memoryProcs, dj::audio::ramfile::fromBytes(media))));
    };
    auto throughBeatport = [&] {
        beatport.push_back(decodeAll(dj::audio::CreateBassStream(
            0, QStringLiteral("BEATPORT://42"), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT)));
    };
    bool memoryFirst = true;
    for (auto _ : state) {
        // Each goes first in turn: neither always meets the caches the other warmed.
        if (memoryFirst) {
            throughMemory();
            throughBeatport();
        } else {
            throughBeatport();
            throughMemory();
        }
        memoryFirst = !memoryFirst;
        state.SetIterationTime(beatport.back() * 1e-3);
        if (beatport.back() < 0 || memory.back() < 0) {
            state.SkipWithError("a stream did not decode");
            break;
        }
    }
    manager.unload(1, 42);
    dj::audio::IBeatportStreams::registerInstance(nullptr);
    const double through = quvara::bench::median(beatport);
    const double bare = quvara::bench::median(memory);
    state.counters["beatport_ms"] = through;
    state.counters["memory_file_ms"] = bare;
    state.counters["ratio"] = through / std::max(bare, 1e-9);
    state.counters["ratio_bound"] = 1.1;
}
BENCHMARK(BM_ReadThroughTheBeatportProcedures)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Three locker downloads, four analysis downloads and two deck loads of 10 MB each, and a
// top 100 of 1,000 tracks; a 1 ms timer probes the GUI thread's loop.
void BM_GuiThreadGapWhileDownloading(benchmark::State& state)
{
    ServedMock api;
    serveAccount(api);
    const QByteArray media(10 * 1000 * 1000, 'm');
    api.routeTarget("/v4/catalog/genres/5/top/100/?per_page=100", MockHttpServer::json(200, cataloguePage(1000)));
    std::vector<double> gaps;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const int base = round * 100;
        for (int id = base + 1; id <= base + 9; ++id)
            serveTrack(api, id, media);
        BeatportManager manager(true);
        if (!signIn(manager)) {
            state.SkipWithError("the manager did not sign in");
            break;
        }
        int loaded = 0;
        int analysed = 0;
        int lists = 0;
        QObject receiver;
        QObject::connect(&manager, &BeatportManager::trackLoaded, &receiver, [&] { ++loaded; });
        QObject::connect(&manager, &BeatportManager::analyzeTrack, &receiver, [&] { ++analysed; });
        QObject::connect(&manager, &BeatportManager::sendTrackList, &receiver,
            [&](const dj::dbase::BPTrackInfoList& list) { lists += list.tracks.size() == 1000; });
        quvara::bench::LoopGapProbe probe;
        probe.start();
        for (int id = base + 1; id <= base + 3; ++id)
            manager.addFileToLocker(id);
        for (int id = base + 4; id <= base + 7; ++id)
            manager.downloadTrack(id);
        manager.prepareStream(1, base + 8);
        manager.prepareStream(2, base + 9);
        manager.updateTop100ForGenre(5);
        const bool done = runUntil(
            [&] { return loaded >= 6 && analysed == 4 && lists == 1 && manager.getFullDownloadQueue().isEmpty(); });
        const double longest = probe.stop();
        if (!done) {
            state.SkipWithError("the downloads did not finish");
            break;
        }
        gaps.push_back(longest);
        for (int id = base + 4; id <= base + 7; ++id)
            manager.releaseTrack(id);
        manager.unload(1, base + 8);
        manager.unload(2, base + 9);
        for (int id = base + 1; id <= base + 3; ++id)
            manager.removeFileFromLocker(id);
        manager.ClearMyPlaylistsCache();
    }
    if (gaps.empty())
        return;
    state.counters["gap_ms"] = quvara::bench::median(gaps);
    state.counters["worst_gap_ms"] = *std::max_element(gaps.begin(), gaps.end());
    state.counters["gap_ms_bound"] = 30;
}
BENCHMARK(BM_GuiThreadGapWhileDownloading)->Iterations(5)->Unit(benchmark::kMillisecond);

// The accounts page built and first opened with every service signed out, as the program
// builds it; the first build in the process apart (it loads fonts and pictures once).
void BM_AccountsPageBuild(benchmark::State& state)
{
    application();
    auto* store = dj::settings_manager::instance();
    store->set_secret_property(dj::SETTINGS_CONNECT, "beatport-session", QString());
    auto build = [store] {
        return quvara::bench::secondsOf([store] {
            dj::main::buildAccountsPage(nullptr);
            store->getSettingsPannel(dj::SETTINGS_CONNECT)->open_settings();
        }) * 1e3;
    };
    const double first = build();
    store->unregister_settings_panel(dj::SETTINGS_CONNECT);
    std::vector<double> builds;
    for (auto _ : state) {
        builds.push_back(build());
        state.SetIterationTime(builds.back() * 1e-3);
        store->unregister_settings_panel(dj::SETTINGS_CONNECT);
        QCoreApplication::processEvents();
    }
    delete BeatportManager::_instance;
    BeatportManager::_instance = nullptr;
    state.counters["build_ms"] = quvara::bench::median(builds);
    state.counters["first_build_ms"] = first;
    state.counters["ms_bound"] = 80;
}
BENCHMARK(BM_AccountsPageBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
