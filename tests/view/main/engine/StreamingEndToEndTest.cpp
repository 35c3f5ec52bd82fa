// A streamed track loaded on a deck through the program's own wiring: the SoundCloud and
// TIDAL clients installed as the application installs them, a local mock as the service.
#include "MainWindowEngineFixture.h"

#include "../../../services/streaming/TidalFixture.h"
#include "app/StreamingWiring.h"
#include "audio/deck/BassStream.h"
#include "dbase/models/BrowserModel.h"
#include "services/streaming/SoundcloudStreaming.h"
#include "services/streaming/TidalStreaming.h"
#include "support/AudioFileFixture.h"
#include "support/MockHttpServer.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>


namespace {

using dj::UIActionEnum;
using dj::control_value;
using dj::streaming::SoundcloudStreaming;
using quvara::test::MockHttpServer;

// Starts the real streaming clients against an engine and window, then drives decks with the load
// and play actions a user's input would send. A request leaves the window, reaches the deck's
// stream and goes on to the service client, which answers with either a failure signal or audio
// data for the deck. The mock server stands in for the service, so the tests can check which
// requests were made as well as what the deck does. Service settings may be written after the
// clients are installed, but must be in place before a load is sent.
class StreamingEndToEndTest : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        MainWindowEngineFixture::SetUp();
        setConnect("soundcloud-partner-endpoint", QString());
        setConnect("soundcloud-client-id", QString());
        setConnect("tidal-api-endpoint", QString());
        setConnect("tidal-client-id", QString());
        // Needs the engine that the base SetUp creates, so it cannot move above that call.
        dj::main::installStreamingServices(engine.get());
        client = SoundcloudStreaming::instanceIfCreated().data();
    }
    void TearDown() override
    {
        // The base goes first, so the services are still installed while it runs. The panel is
        // unregistered last, also after a test that registered none.
        MainWindowEngineFixture::TearDown();
        dj::main::removeStreamingServices();
        dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_CONNECT);
    }

    // Plays deck 1 and checks the tone on the null output, then pauses it.
    void playAndMeasure()
    {
        // The same action with the same value starts the deck here and pauses it at the end, so
        // the deck must be stopped on entry.
        window->receive_action(UIActionEnum::play, 1, dj::control_value(dj::CONTROL_AUTO));
        ASSERT_TRUE(runUntil([&] {
            bool playing = false;
            // Waits for the engine to run the lambda, which is why a local can be captured by
            // reference and returned straight after.
            engine->invokeAndWait([&] { playing = engine->stream(1)->isTrackPlaying(); });
            return playing;
        }));
        const Tone tone = measureMaster();
        // The tests generate their media at 440 Hz; another pitch there would fail here. The level
        // check catches a deck that reports playing but gives no sound.
        EXPECT_NEAR(tone.hz, Tone::kHz, 2.0);
        EXPECT_NEAR(tone.rms, Tone::expectedRms(), 0.05);
        window->receive_action(UIActionEnum::play, 1, dj::control_value(dj::CONTROL_AUTO));
    }

    // Not owned. It is null if the installation created no client, so a test asserts it before
    // use.
    SoundcloudStreaming* client = nullptr;
};

TEST_F(StreamingEndToEndTest, WithoutServiceSettingsTheDeckSaysSoAndCloses)
{
    ASSERT_TRUE(client);
    // Created before the load so that an early failure is not missed. In each recorded signal,
    // argument 1 is the deck and argument 2 the error.
    QSignalSpy messages(client, &SoundcloudStreaming::mixFailed);
    QElapsedTimer clock;
    clock.start();
    // From the deck's request on: the window's own way to the deck is not this client's.
    std::atomic<qint64> askedAtMs {-1};
    // The direct connection takes the time in the emitting thread at the moment of the request,
    // not when an event loop gets round to it; hence the atomic.
    QObject::connect(engine->stream(1), &dj::audio::BassStream::getSoundCloudMedia, engine.get(),
        [&] { askedAtMs = clock.elapsed(); }, Qt::DirectConnection);
    window->receive_action(UIActionEnum::load, 1, control_value::string("SOUNDCLOUD://tracks/1"));
    ASSERT_TRUE(runUntil([&] { return !messages.isEmpty(); }));
    // If the deck asked at 1100 ms and the message was seen at 1400 ms, this gives 300. The -1
    // start value means the deck never asked, which the assertion below rejects.
    const qint64 elapsedMs = clock.elapsed() - askedAtMs.load();
    // "At once" set apart from any network wait, which would last the 30 s transfer timeout;
    // a loaded machine running the sanitizer build takes well over a second for the hops alone.
    std::printf("message %lld ms after the deck asked, %lld ms after the load (bound 5000 ms)\n",
        static_cast<long long>(elapsedMs), static_cast<long long>(clock.elapsed()));
    ASSERT_GE(askedAtMs.load(), 0);
    EXPECT_LE(elapsedMs, 5000);
    EXPECT_EQ(messages[0][1].toInt(), 1);
    EXPECT_TRUE(messages[0][2].value<dj::UIDJError>().text.startsWith("SoundCloud is not set up in this installation"));
    // The condition is never true, so this only lets events run until the limit. A load arriving
    // after the message would then still be caught by the next check.
    runUntil([] { return false; }, 300);
    EXPECT_FALSE(deckLoaded(1));

    auto* tidal = dj::streaming::TidalStreaming::instanceIfCreated().data();
    ASSERT_TRUE(tidal);
    QSignalSpy tidalMessages(tidal, &dj::streaming::TidalStreaming::mixFailed);
    // Deck 2 is used so that the deck number in the message cannot be confused with the earlier
    // one.
    window->receive_action(UIActionEnum::load, 2, control_value::string("TIDAL://tracks/1"));
    ASSERT_TRUE(runUntil([&] { return !tidalMessages.isEmpty(); }));
    EXPECT_EQ(tidalMessages[0][1].toInt(), 2);
    EXPECT_TRUE(
        tidalMessages[0][2].value<dj::UIDJError>().text.startsWith("TIDAL is not set up in this installation"));
    runUntil([] { return false; }, 300);
    EXPECT_FALSE(deckLoaded(2));
}

TEST_F(StreamingEndToEndTest, ADeckDownloadsTheTrackIntoMemoryAndPlaysIt)
{
    MockHttpServer api;
    const QString wav = QDir::home().filePath("tone.wav");
    ASSERT_TRUE(quvara::test::writeSine(wav, 440.0, 20.0, 0.5));
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    api.route("/api/tracks/soundcloud:tracks:123/play",
        MockHttpServer::json(200, "{\"media\":{\"http_hq\":\"" + api.url("/media/123").toLatin1() + "\"}}"));
    api.route("/media/123", MockHttpServer::Route(200, "audio/wav", file.readAll()));
    setConnect("soundcloud-partner-endpoint", api.url("/api/"));
    setConnect("soundcloud-client-id", "cid");
    auto* page = new quvara::test::TestAccountsPage;
    page->profile.setToken("tok");
    dj::settings_manager::instance()->register_settings_panel(dj::SETTINGS_CONNECT, page);

    std::atomic<int> percents {0};
    QObject::connect(engine.get()->stream(1), &dj::audio::BassStream::received_download_progress, engine.get(),
        [&](int, int) { ++percents; }, Qt::DirectConnection);
    window->receive_action(UIActionEnum::load, 1, control_value::string("SOUNDCLOUD://tracks/123"));
    ASSERT_TRUE(runUntil([&] { return deckLoaded(1); }));
    EXPECT_GE(percents.load(), 1);
    // One lookup and one media request. The size is asserted because the next lines index both
    // entries.
    ASSERT_EQ(api.received().size(), 2);
    EXPECT_EQ(api.received()[0].headers.value("authorization"), "OAuth tok");
    // The token belongs to the API request only and must not follow to the media address.
    EXPECT_FALSE(api.received()[1].headers.contains("authorization"));

    // Played from memory: the master on the null output carries the tone.
    playAndMeasure();
}

TEST_F(StreamingEndToEndTest, ATidalTrackDownloadsIntoMemoryPlaysAndPlaysAgainFromItsOfflineCopy)
{
    using quvara::test::AudioFileKind;
    if (!quvara::test::canEncode(AudioFileKind::Flac))
        GTEST_SKIP() << "no FLAC encoder in this FFmpeg";
    qputenv("QUVARA_SECRET_STORE", "file");
    const QString flac = QDir::home().filePath("tone.flac");
    ASSERT_TRUE(quvara::test::writeAudioFile(flac, AudioFileKind::Flac, 20.0, 440.0));
    QFile file(flac);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray media = file.readAll();
    // Held by pointer so that the service can be taken away in the middle of the test.
    auto api = std::make_unique<MockHttpServer>();
    api->route("/v1/tracks/12345/playbackinfopostpaywall",
        MockHttpServer::json(200, quvara::test::TidalFixture::playbackInfo(api->url("/cdn/12345"))));
    api->route("/cdn/12345", MockHttpServer::Route(200, "audio/flac", media));
    quvara::test::TidalFixture::configure(api->url("/v1/"), "tid");
    auto* page = new quvara::test::TestAccountsPage;
    page->tidalConnected = true;
    page->tidalProfile.setToken("ttok");
    page->tidalProfile.setSession("sid");
    page->tidalProfile.setSubscription("PREMIUM_PLUS");
    dj::settings_manager::instance()->register_settings_panel(dj::SETTINGS_CONNECT, page);
    auto* tidal = dj::streaming::TidalStreaming::instanceIfCreated().data();
    ASSERT_TRUE(tidal);
    // The browser and the test must share one client, or the playlists requested below would never
    // show in the model.
    ASSERT_EQ(dj::dbase::LibraryServices::tidalService().get(), tidal);

    // The browser's TIDAL node shows its sub-trees, and a genre's playlists come from the service.
    api->route("/v1/genres/indie/playlists",
        MockHttpServer::json(200, R"({"items":[{"uuid":"u2","title":"B list"},{"uuid":"u1","title":"A list"}]})"));
    dj::dbase::BrowserModel model;
    const auto names = [&](const QModelIndex& parent) {
        QStringList out;
        for (int r = 0; r < model.rowCount(parent); ++r)
            out << model.data(model.index(r, 0, parent)).toString();
        return out;
    };
    const auto child = [&](const QModelIndex& parent, const QString& name) {
        // An unknown name gives row -1; the validity check after the lookup is there for that
        // case.
        return model.index(int(names(parent).indexOf(name)), 0, parent);
    };
    // Depends on TIDAL being the sixth root node; the list of names below fails if the order
    // changes.
    const QModelIndex top = model.index(5, 0);
    EXPECT_EQ(names(top), QStringList({"Search", "Home", "Genres", "Moods", "Tidal Rising", "My Collection"}));
    const QModelIndex indiePlaylists = child(child(child(top, "Genres"), "Alternative"), "Playlists");
    ASSERT_TRUE(indiePlaylists.isValid());
    model.rowCount(indiePlaylists);
    // What the tree view asks when the node opens.
    tidal->getTidalPlaylists(dj::streaming::TidalStreaming::GenrePlaylists, "indie/playlists");
    // The service sends B list first, so this passes only once the answer has arrived and been put
    // in order.
    ASSERT_TRUE(runUntil([&] { return names(indiePlaylists) == QStringList({"A list", "B list"}); }));
    // Drops the playlist request, so that the count of two below covers the track load alone.
    api->received().clear();

    std::atomic<int> percents {0};
    QObject::connect(engine.get()->stream(1), &dj::audio::BassStream::received_download_progress, engine.get(),
        [&](int, int) { ++percents; }, Qt::DirectConnection);
    window->receive_action(UIActionEnum::load, 1, control_value::string("TIDAL://tracks/12345"));
    ASSERT_TRUE(runUntil([&] { return deckLoaded(1); }));
    EXPECT_GE(percents.load(), 1);
    ASSERT_EQ(api->received().size(), 2);
    EXPECT_EQ(api->received()[0].headers.value("authorization"), "Bearer ttok");
    EXPECT_TRUE(api->received()[0].target.endsWith("audioquality=LOSSLESS"));
    EXPECT_FALSE(api->received()[1].headers.contains("authorization"));

    playAndMeasure();

    // Kept offline, then signed out with the service gone: the deck plays the copy.
    tidal->download({"TIDAL://tracks/12345"});
    // The copy must be on disk before the server is destroyed.
    ASSERT_TRUE(runUntil([] { return QFile::exists(dj::streaming::TidalStreaming::offlineFile("TIDAL://tracks/12345")); }));
    api.reset();
    page->tidalConnected = false;
    // Track 1 has no offline copy, so this load empties the deck. Otherwise the wait after the
    // next load could be met by the track still loaded from before.
    window->receive_action(UIActionEnum::load, 1, control_value::string("TIDAL://tracks/1"));
    ASSERT_TRUE(runUntil([&] { return !deckLoaded(1); }));
    tidal->abort(-1, true);
    window->receive_action(UIActionEnum::load, 1, control_value::string("TIDAL://tracks/12345"));
    ASSERT_TRUE(runUntil([&] { return deckLoaded(1); }));
    playAndMeasure();
}

} // namespace
