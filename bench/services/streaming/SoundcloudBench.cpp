// The SoundCloud client's figures, each printed beside its bound: a collection page and a
// playlist answer of 1,000 tracks (about 1.5 MB) parsed into library records (bounds 40 ms
// and 4 times a bare JSON parse of the same bytes), and getFile's call time, lock included,
// with 12 channels holding 20 MB each (bound 20 us: a shared handle, no byte copied).
#include "BenchSupport.h"
#include "core/SettingsCategory_enum.h"
#include "core/SettingsWindowBase.h"
#include "core/settings_manager.h"
#include "services/streaming/SoundCloudProfile.h"
#include "services/streaming/SoundcloudParsers.h"
#include "services/streaming/SoundcloudStreaming.h"
#include "services/streaming/StreamingAccounts.h"
#include "tests/support/MockHttpServer.h"

#include <QApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// HOME is private before anything reads it.
const bool g_headless = !quvara::bench::privateHome().path().isEmpty();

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
// meets both alike; the time column is the parse's.
void parseBench(benchmark::State& state, const QByteArray& body)
{
    std::vector<double> parse, bare;
    int tracks = 0;
    for (auto _ : state) {
        bare.push_back(quvara::bench::secondsOf([&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(body)); }));
        parse.push_back(quvara::bench::secondsOf([&] {
            const soundcloud::TrackPage page = soundcloud::parseTracks(body, kEndpoint);
            tracks = int(page.tracks.size());
        }));
        state.SetIterationTime(parse.back());
    }
    if (tracks != 1000)
        state.SkipWithError("the page did not give 1000 tracks");
    const double parseMedian = quvara::bench::median(parse);
    const double bareMedian = quvara::bench::median(bare);
    state.counters["MB"] = double(body.size()) / 1e6;
    state.counters["parse_ms"] = parseMedian * 1e3;
    state.counters["ms_bound"] = 40;
    state.counters["bare_ms"] = bareMedian * 1e3;
    state.counters["ratio"] = parseMedian / std::max(bareMedian, 1e-12);
    state.counters["ratio_bound"] = 4;
}

void BM_CollectionPage1000(benchmark::State& state)
{
    parseBench(state, collectionPage(1000));
}
BENCHMARK(BM_CollectionPage1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlaylistAnswer1000(benchmark::State& state)
{
    parseBench(state, playlistAnswer(1000));
}
BENCHMARK(BM_PlaylistAnswer1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
    bool isTidalConnected() const override { return false; }
};

// Twelve channels (four decks, eight background) each holding a distinct 20 MB track from
// the mock, then getFile for each held track and for one held by none.
void BM_GetFileTwelveChannels(benchmark::State& state)
{
    // The accounts page is a widget.
    static int argc = 1;
    static char name[] = "quvara_services_streaming_bench";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    constexpr int kChannels = 12;
    constexpr int kBytes = 20 * 1000 * 1000;
    quvara::test::MockHttpServer api;
    api.setBodyKeepLimit(4096);
    auto* store = dj::settings_manager::instance();
    store->set_property(dj::SETTINGS_CONNECT, "soundcloud-partner-endpoint", api.url("/api/"));
    store->set_property(dj::SETTINGS_CONNECT, "soundcloud-client-id", "cid");
    auto* page = new AccountsPage; // the store owns it
    page->profile.setToken("tok");
    page->profile.setId(7);
    page->profile.setGo(true);
    store->register_settings_panel(dj::SETTINGS_CONNECT, page);
    for (int id = 1; id <= kChannels; ++id) {
        const QString media = api.url(QStringLiteral("/m%1").arg(id));
        api.route(QStringLiteral("/api/tracks/soundcloud:tracks:%1/play").arg(id),
            quvara::test::MockHttpServer::json(200,
                QJsonDocument(QJsonObject {{"media", QJsonObject {{"http_hq", media}, {"http", media}}}})
                    .toJson(QJsonDocument::Compact)));
        api.route(QStringLiteral("/m%1").arg(id),
            quvara::test::MockHttpServer::Route(200, "audio/mpeg", QByteArray(kBytes, char('a' + id))));
    }
    {
        SoundcloudStreaming client(kChannels);
        int finished = 0;
        QEventLoop loop;
        QObject::connect(&client, &SoundcloudStreaming::downloadFinished, &loop, [&](const QString&, bool) {
            if (++finished == kChannels)
                loop.quit();
        });
        for (int id = 1; id <= kChannels; ++id) {
            const bool background = id > 4;
            client.getMedia(QStringLiteral("SOUNDCLOUD://tracks/%1").arg(id), background ? 4 : id - 1,
                SoundcloudStreaming::MediaRequest, background);
        }
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        if (finished != kChannels) {
            state.SkipWithError("the channels were not filled");
        } else {
            std::vector<double> calls;
            qint64 held = 0;
            for (auto _ : state) {
                for (int id = 1; id <= kChannels + 1; ++id) {
                    const QString path = QStringLiteral("SOUNDCLOUD://tracks/%1").arg(id);
                    QByteArray bytes;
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
    }
    store->unregister_settings_panel(dj::SETTINGS_CONNECT);
}
BENCHMARK(BM_GetFileTwelveChannels)->Iterations(1000)->Unit(benchmark::kMicrosecond);

} // namespace
