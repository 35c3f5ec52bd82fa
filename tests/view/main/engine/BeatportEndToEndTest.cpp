// A Beatport track loaded on decks through the program's own wiring: the manager and the
// accounts page installed as the application installs them, a local mock as the service.
#include "MainWindowEngineFixture.h"

#include "app/BeatportWiring.h"
#include "audio/deck/BassStream.h"
#include "browser/ExplorerTreeView.h"
#include "core/SettingsConnectPageBase.h"
#include "dbase/LibraryServices.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/beatport/BeatportManager.h"
#include "support/MockHttpServer.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>


namespace {

using dj::UIActionEnum;
using dj::control_value;
using quvara::test::MockHttpServer;

class BeatportEndToEndTest : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        MainWindowEngineFixture::SetUp();
        qputenv("QUVARA_SECRET_STORE", "file");
        // The host is given without a scheme, while the token setting below takes a full URL.
        setConnect("beatport-api-host", QStringLiteral("127.0.0.1:%1").arg(mock.port()));
        setConnect("beatport-token-url", mock.url("/token"));
        setConnect("beatport-client-id", "bp-client");
        mock.route("/token", MockHttpServer::json(200, R"({"access_token": "a1", "refresh_token": "r2", "expires_in": 3600})"));
        mock.route("/v4/my/account/", MockHttpServer::json(200, R"({"subscription": {"max_decks": 4}})"));
        mock.route("/v4/my/carts/default/", MockHttpServer::json(200, R"({"tracks": []})"));
        // Sign-in addresses are recorded here and no browser is opened. The lambda captures this,
        // so TearDown() removes it.
        dj::auth::NativeAppAuthorization::setBrowserOpener([this](const QUrl& url) { opened << url; });
        // Installed last, when the settings and routes are in place, so whatever the service asks
        // for first already goes to the mock. It also needs the engine that the base SetUp() made.
        dj::main::installBeatportService(engine.get());
    }
    void TearDown() override
    {
        // The window and engine fixture comes down first, while the service is still installed;
        // the settings page and the service follow.
        MainWindowEngineFixture::TearDown();
        dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_CONNECT);
        dj::main::removeBeatportService();
        dj::auth::NativeAppAuthorization::setBrowserOpener(nullptr);
    }
    int mediaRequests() const
    {
        int count = 0;
        // The space after 42 ends the path in the request line, so a longer one such as /media/421
        // is not counted. Each match adds 1.
        for (const QByteArray& line : mock.requests())
            count += line.startsWith("GET /media/42 ");
        return count;
    }

    MockHttpServer mock;
    QList<QUrl> opened;
};

// Follows one track from sign-in to release: two decks load it with a single download, deck 1
// plays it and reports its position, and closing both streams frees the buffer.
TEST_F(BeatportEndToEndTest, SignedInTrackLoadsOnTwoDecksFromOneBuffer)
{
    const QString wav = QDir::home().filePath("tone.wav");
    ASSERT_TRUE(quvara::test::writeSine(wav, 440.0, 20.0, 0.5));
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Loading takes two requests: the stream route answers with a location, and the audio is then
    // fetched from there, on the same mock.
    mock.route("/v4/catalog/tracks/42/stream/",
        MockHttpServer::json(200, "{\"location\": \"" + mock.url("/media/42").toUtf8() + "\"}"));
    mock.route("/media/42", MockHttpServer::Route(200, "audio/wav", file.readAll()));

    // Signed out: the browser's "Connect" opens the sign-in, once the manager has heard.
    dj::main::buildAccountsPage(nullptr);
    auto* page = dj::settings_manager::instance()->getSettingsPannel(dj::SETTINGS_CONNECT);
    ASSERT_NE(dynamic_cast<dj::SettingsConnectPageBase*>(page), nullptr);
    auto* connect = page->findChild<QPushButton*>("beatportConnect");
    ASSERT_TRUE(connect && connect->isEnabled());
    ASSERT_TRUE(runUntil([] { return !BeatportManager::instance()->getAuthentificationUrl().isEmpty(); }));
    // Emptied so that the count of 1 below covers only the address opened by the sign-in call.
    opened.clear();
    // The first call returns the installed handler, the second pair of parentheses runs it.
    dj::view::ExplorerTreeView::beatportSignIn()();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path(), "/v4/auth/o/authorize");

    // The stored session signs in without the browser.
    dj::settings_manager::instance()->set_secret_property(dj::SETTINGS_CONNECT, "beatport-session", "r1");
    BeatportManager::instance()->login();
    ASSERT_TRUE(runUntil([&] { return connect->text() == "Disconnect"; }));
    ASSERT_TRUE(dj::dbase::LibraryServices::beatportService());
    EXPECT_TRUE(dj::dbase::LibraryServices::beatportService()->isConnected());

    // Atomic because the direct connection runs the lambda on whichever thread emits the signal,
    // while the test reads the count from its own.
    std::atomic<int> percents {0};
    QObject::connect(engine->stream(1), &dj::audio::BassStream::received_download_progress, engine.get(),
        [&](int, int) { ++percents; }, Qt::DirectConnection);
    window->receive_action(UIActionEnum::load, 1, control_value::string("BEATPORT://42"));
    ASSERT_TRUE(runUntil([&] { return deckLoaded(1); }));
    EXPECT_GE(percents.load(), 1);
    window->receive_action(UIActionEnum::load, 2, control_value::string("BEATPORT://42"));
    ASSERT_TRUE(runUntil([&] { return deckLoaded(2); }));
    EXPECT_EQ(mediaRequests(), 1) << "the second deck reads the buffer in memory";
    // One entry with at least two readers shows that the decks share the buffer and do not hold a
    // copy each.
    EXPECT_EQ(BeatportManager::instance()->entryCount(), 1);
    EXPECT_GE(BeatportManager::instance()->readerCount(42), 2);

    // Deck 1 plays from memory: the master carries the tone, and the engine's tick tells the
    // service where the deck plays.
    const QString positions = QStringLiteral("/v4/my/playback/position/");
    // Routed before play, so that the first position report already finds an answer.
    mock.route(positions, MockHttpServer::json(200));
    window->receive_action(UIActionEnum::play, 1, control_value(dj::CONTROL_AUTO));
    const Tone tone = measureMaster();
    EXPECT_NEAR(tone.hz, Tone::kHz, 2.0);
    EXPECT_NEAR(tone.rms, Tone::expectedRms(), 0.05);
    QJsonObject report;
    ASSERT_TRUE(runUntil([&] {
        // Later matches overwrite earlier ones, so the report kept is the last one received when
        // the poll succeeds.
        for (const MockHttpServer::Request& request : mock.received()) {
            if (request.target == positions.toLatin1())
                report = QJsonDocument::fromJson(request.body).object();
        }
        return !report.isEmpty();
    }));
    EXPECT_EQ(report.value("track_id").toInteger(), 42);
    EXPECT_EQ(report.value("deck").toInt(), 1);
    EXPECT_GE(report.value("position_ms").toInt(), 0) << "the first report comes as the deck starts";
    // The tone lasts 20 seconds, so a position in milliseconds must stay below 20000.
    EXPECT_LT(report.value("position_ms").toInt(), 20000);

    // Both decks let go: the buffer goes with their streams.
    engine->invokeAndWait([&] {
        engine->stream(1)->close();
        engine->stream(2)->close();
    });
    ASSERT_TRUE(runUntil([] { return BeatportManager::instance()->entryCount() == 0; }));
}

// With an account limited to one deck, the load on deck 2 must fail with the service's message and
// no download, then succeed for the same track once deck 1 has closed its stream.
TEST_F(BeatportEndToEndTest, ADeckBeyondTheAccountsLimitSaysWhyAndStaysEmpty)
{
    const QString wav = QDir::home().filePath("tone.wav");
    ASSERT_TRUE(quvara::test::writeSine(wav, 440.0, 5.0, 0.5));
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Takes the place of the fixture's answer of 4 decks, and has to do so before login() for the
    // limit of 1 to apply to this session.
    mock.route("/v4/my/account/", MockHttpServer::json(200, R"({"subscription": {"max_decks": 1}})"));
    // Both tracks lead to the same media path, so mediaRequests() would also count a download made
    // for track 43.
    for (int id : {42, 43})
        mock.route(QStringLiteral("/v4/catalog/tracks/%1/stream/").arg(id),
            MockHttpServer::json(200, "{\"location\": \"" + mock.url("/media/42").toUtf8() + "\"}"));
    mock.route("/media/42", MockHttpServer::Route(200, "audio/wav", file.readAll()));
    dj::main::buildAccountsPage(nullptr);
    dj::settings_manager::instance()->set_secret_property(dj::SETTINGS_CONNECT, "beatport-session", "r1");
    BeatportManager::instance()->login();
    ASSERT_TRUE(runUntil([] { return BeatportManager::instance()->isConnected(); }));

    QStringList errors;
    QObject::connect(engine->stream(2), &dj::audio::BassStream::stream_error, engine.get(),
        [&](dj::DJErrorEnum, int, const QVariant& error) { errors << error.value<dj::UIDJError>().text; },
        Qt::QueuedConnection);
    window->receive_action(UIActionEnum::load, 1, control_value::string("BEATPORT://42"));
    ASSERT_TRUE(runUntil([&] { return deckLoaded(1); }));
    window->receive_action(UIActionEnum::load, 2, control_value::string("BEATPORT://43"));
    // The error is awaited first; without that, deck 2 would look empty simply because its load
    // had not been handled yet.
    ASSERT_TRUE(runUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors[0], "Too many tracks are open, beyond the maximum decks limit allowed by user's current license. (L)");
    EXPECT_FALSE(deckLoaded(2));
    EXPECT_EQ(mediaRequests(), 1) << "the refused deck downloads nothing";

    // Once deck 1 lets its track go, deck 2 may open one.
    engine->invokeAndWait([&] { engine->stream(1)->close(); });
    // The same track that was refused is asked for again, so the only thing that has changed is
    // the place deck 1 gave up.
    window->receive_action(UIActionEnum::load, 2, control_value::string("BEATPORT://43"));
    ASSERT_TRUE(runUntil([&] { return deckLoaded(2); }));
    engine->invokeAndWait([&] { engine->stream(2)->close(); });
    ASSERT_TRUE(runUntil([] { return BeatportManager::instance()->entryCount() == 0; }));
}

} // namespace
