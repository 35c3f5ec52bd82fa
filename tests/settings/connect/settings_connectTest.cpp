/*
 * Drives a real settings_connect page against a settings store, the Beatport and Mixcloud managers
 * and a local HTTP mock, then checks the widgets, the stored keys and the requests sent. A test
 * writes its settings first and builds the page afterwards, because the page picks up stored
 * values when it is constructed, and then waits on the event loop until the mock's replies have
 * changed the state. Browser addresses are captured instead of opened, and redirects are fed back
 * through RedirectRegistry with the state read from the captured address. The managers and
 * global_settings outlive a single page, so their state has to be put back between tests and
 * between theme passes.
 */
#include "settings/connect/settings_connect.h"

#include "core/RedirectRegistry.h"
#include "core/SimpleCrypt.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/beatport/BeatportManager.h"
#include "services/streaming/SoundCloudProfile.h"
#include "services/streaming/StreamingEndpoints.h"
#include "services/streaming/TidalManager.h"
#include "services/streaming/TidalProfile.h"
#include "services/upload/MixCloudManager.h"
#include "settings/settings_window.h"
#include "support/Gallery.h"
#include "support/MockHttpServer.h"
#include "view/streaming/BeatportLoginWidget.h"
#include "view/streaming/TidalWidget.h"
#include "view/widgets/SvgCheckBox.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QUrlQuery>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

using dj::settings_connect;
using dj::settings_manager;
using quvara::test::MockHttpServer;

namespace {

// Tests that use `page` and find() must call makePage first. Tests that show a whole window keep
// their own page pointer instead, and `page` stays null there.
class AccountsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before instance() below, so the new store finds the variable from its first use on.
        qputenv("QUVARA_SECRET_STORE", "file");
        // Drops a store left by an earlier test in the same process, so instance() starts a new
        // one.
        settings_manager::release();
        store = settings_manager::instance();
        // The lambda captures the fixture, so TearDown has to take it out again before the fixture
        // is destroyed.
        dj::auth::NativeAppAuthorization::setBrowserOpener([this](const QUrl& url) { opened.append(url); });
    }
    void TearDown() override
    {
        // The page goes first, while the manager and the store it works with still exist. The
        // store is released last.
        page.reset();
        // Deleting the singleton and clearing its pointer makes the next instance() call build a
        // manager for the next test's settings. When a test never created one the pointer is null
        // and the delete does nothing.
        delete BeatportManager::_instance;
        BeatportManager::_instance = nullptr;
        dj::auth::NativeAppAuthorization::setBrowserOpener(nullptr);
        settings_manager::release();
    }
    // Writes into whichever store is current, so it has to run again after the store is replaced
    // and before the page is built.
    void pointBeatportAtMock()
    {
        // This key takes host and port without a scheme, while the token key below is given the
        // address that mock.url builds.
        store->set_property(dj::SETTINGS_CONNECT, "beatport-api-host", QStringLiteral("127.0.0.1:%1").arg(mock.port()));
        store->set_property(dj::SETTINGS_CONNECT, "beatport-token-url", mock.url("/token"));
        store->set_property(dj::SETTINGS_CONNECT, "beatport-client-id", "bp-client");
        mock.route("/token", MockHttpServer::json(200, R"({"access_token": "a1", "refresh_token": "r2", "expires_in": 60})"));
        // The 4 comes back later as "Maximum decks: 4" in the widget's connection info.
        mock.route("/v4/my/account/", MockHttpServer::json(200, R"({"subscription": {"offline_supported": true, "max_decks": 4}})"));
        mock.route("/v4/my/carts/default/", MockHttpServer::json(200, R"({"tracks": []})"));
        // Only the second entry is marked current, so the quality box should end with two items
        // and "High" selected.
        mock.routeTarget("/v4/my/streaming-quality/?available", MockHttpServer::json(200, R"({"results": [
            {"quality": "128", "display_name": "Standard", "available": true},
            {"quality": "256", "display_name": "High", "current": true, "available": true}]})"));
    }
    // The new page is constructed before the assignment destroys the old one, so loops reset
    // `page` first to avoid two pages on one store.
    void makePage() { page = std::make_unique<settings_connect>(); }
    // A fresh store in the theme, with a settings window and Beatport pointed at the mock.
    void freshStoreWithWindow(bool light)
    {
        settings_manager::release();
        // Set before the new store exists, so that the factory is in place when
        // show_settings_window needs a window.
        settings_manager::setWindowFactory([] { return new dj::settings_window; });
        // The pointer from SetUp belongs to the released store, so it must be replaced before
        // anything else is written.
        store = settings_manager::instance();
        // The theme is set twice, as a stored key and as a global flag. The flag outlives the
        // store, so the rendering tests set it back to false when they finish.
        store->set_property(dj::SETTINGS_GENERAL, "light-color-theme", light ? "1" : "0");
        dj::global_settings.lightTheme = light;
        pointBeatportAtMock();
    }
    // The page as the accounts tab of a window sized for the gallery; null when it failed.
    dj::settings_window* showAccountsTab(settings_connect* connectPage)
    {
        // Registered before the window is shown and selected after it. Callers create the page
        // with new and never delete it themselves.
        store->register_settings_panel(dj::SETTINGS_CONNECT, connectPage);
        store->show_settings_window(true);
        store->show_settings_panel(dj::SETTINGS_CONNECT);
        // The cast gives null both for a missing window and for one of another type, so callers
        // assert on the result.
        auto* window = qobject_cast<dj::settings_window*>(store->settingsWindow());
        if (window) {
            window->resize(1280, 800);
            window->applyStyles();
        }
        return window;
    }
    // Leaves `store` holding the old pointer: use it again only after freshStoreWithWindow or the
    // next SetUp has assigned it. TearDown may still run afterwards, since the manager pointer is
    // null by then.
    void closeStoreWithWindow()
    {
        settings_manager::release();
        settings_manager::setWindowFactory(nullptr);
        delete BeatportManager::_instance;
        BeatportManager::_instance = nullptr;
    }
    // Looks the widget up by object name, so renaming one in the page gives null here at run time
    // and no compile error.
    template <typename T>
    T* find(const char* name) const
    {
        return page->findChild<T*>(QLatin1String(name));
    }
    // Reads the plain property. For a key kept in the secret store this gives kSecretMarker, while
    // get_secret_property gives the value itself.
    QString connectKey(const char* key) const { return store->get_property(dj::SETTINGS_CONNECT, QLatin1String(key)); }
    // Processes events while it polls, so signals and network replies can arrive. It returns as
    // soon as the condition holds, and false after 20 seconds.
    static bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }

    // Not owned by the fixture: settings_manager::release ends its life.
    settings_manager* store = nullptr;
    MockHttpServer mock;
    // Grows through a test in the order the addresses were opened, so a test that reads opened[0]
    // first clears the list or checks that its size is 1.
    QList<QUrl> opened;
    std::unique_ptr<settings_connect> page;
};

TEST_F(AccountsPageTest, FirstStartWritesNoOptInsAndKeepsTokensOutOfTheFile)
{
    makePage();
    // Compared with "1" rather than with "0", so a key that was never written passes too.
    EXPECT_NE(store->get_property(dj::SETTINGS_GENERAL, "analytics"), "1");
    EXPECT_NE(store->get_property(dj::SETTINGS_GENERAL, "quvara-tracker"), "1");
    EXPECT_FALSE(find<SvgCheckBox>("googleOptIn")->isChecked());
    EXPECT_FALSE(find<SvgCheckBox>("trackerOptIn")->isChecked());
    EXPECT_EQ(connectKey("tidal-quality"), "2");
    EXPECT_EQ(connectKey("default-share-service"), "0");
    for (const char* key : {"SC-refresh", "SC-userName", "SC-ID", "SC-avatar-url", "tidal-token", "MIXCLOUD-token"}) {
        SCOPED_TRACE(key);
        const QString stored = connectKey(key);
        // Two results are fine: nothing stored, or the marker. Token text in the plain property
        // fails.
        EXPECT_TRUE(stored.isEmpty() || stored == settings_manager::kSecretMarker) << stored.toStdString();
    }
    // No SoundCloud token: no login window and so no refresh.
    EXPECT_EQ(page->getSoundCloudWidget(), nullptr);
    // Beatport is not set up in this profile: its button says so and opens nothing.
    auto* beatport = find<QPushButton>("beatportConnect");
    EXPECT_FALSE(beatport->isEnabled());
    const QString beatportReason = "Beatport is not set up in this installation: it needs beatport-api-host and "
                                   "beatport-client-id in the connect settings of config.xml.";
    EXPECT_EQ(beatport->toolTip(), beatportReason);
    EXPECT_FALSE(find<QPushButton>("tidalConnect")->isEnabled());
    // The reasons are on the page, not on hover only: one line per service not set up.
    auto* note = find<QLabel>("notSetUpNote");
    ASSERT_TRUE(note);
    EXPECT_FALSE(note->isHidden());
    // The Beatport line is compared whole, so it must match the tooltip word for word. For the
    // other services only the start of a line is checked.
    const QStringList lines = note->text().split('\n');
    EXPECT_TRUE(lines.contains(beatportReason)) << note->text().toStdString();
    for (const char* service : {"SoundCloud", "TIDAL", "Mixcloud"})
        EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(service); }))
            << service;
}

TEST_F(AccountsPageTest, StoredValuesOutsideTheirRangesKeepDefaults)
{
    // Row by row: "7" is out of range, so the box keeps 2. "abc" is no number and ends at index 0.
    // Share "1" ticks Mixcloud, "0" ticks SoundCloud, and "2" stands for neither, so both boxes
    // stay off.
    struct Case
    {
        const char* tidal;
        const char* share;
        int tidalIndex;
        bool soundcloudDefault;
        bool mixcloudDefault;
    } cases[] = {
        {"7", "1", 2, false, true},
        {"abc", "2", 0, false, false},
        {"1", "0", 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tidal);
        // The store is kept from row to row, so each row writes both keys before its page is
        // built.
        store->set_property(dj::SETTINGS_CONNECT, "tidal-quality", c.tidal);
        store->set_property(dj::SETTINGS_CONNECT, "default-share-service", c.share);
        makePage();
        EXPECT_EQ(find<QComboBox>("tidalQuality")->currentIndex(), c.tidalIndex);
        EXPECT_EQ(find<SvgCheckBox>("soundcloudDefault")->isChecked(), c.soundcloudDefault);
        EXPECT_EQ(find<SvgCheckBox>("mixcloudDefault")->isChecked(), c.mixcloudDefault);
        page.reset();
    }
}

TEST_F(AccountsPageTest, OlderObfuscatedTokensMoveToTheSecretStore)
{
    const SimpleCrypt legacy(settings_connect::kLegacyKey);
    // Goes into the plain property, encrypted with the page's own key constant. Building the page
    // then decrypts it, puts the clear text in the secret store and leaves the marker here.
    store->set_property(dj::SETTINGS_CONNECT, "tidal-token", legacy.encryptToString("tidal-refresh"));
    makePage();
    EXPECT_EQ(store->get_secret_property(dj::SETTINGS_CONNECT, "tidal-token"), "tidal-refresh");
    EXPECT_EQ(connectKey("tidal-token"), settings_manager::kSecretMarker);
    EXPECT_EQ(page->record().tidalToken, "tidal-refresh");
}

TEST_F(AccountsPageTest, SoundCloudDisconnectThenCancelLeavesNoKey)
{
    store->set_secret_property(dj::SETTINGS_CONNECT, "SC-refresh", "sc-token");
    store->set_secret_property(dj::SETTINGS_CONNECT, "SC-userName", "dj");
    makePage();
    ASSERT_NE(page->getSoundCloudWidget(), nullptr) << "a stored token is renewed";
    // Opened before the disconnect, so that Cancel has a signed-in state it could bring back. The
    // empty keys below show that neither Cancel nor the closing save restores it.
    page->open_settings();
    page->SoundCloudDisconnect();
    page->cancel_settings();
    page->close_settings();
    EXPECT_EQ(store->get_secret_property(dj::SETTINGS_CONNECT, "SC-refresh"), "");
    EXPECT_EQ(store->get_secret_property(dj::SETTINGS_CONNECT, "SC-userName"), "");
    EXPECT_EQ(page->getSoundCloudProfile(), nullptr);
}

TEST_F(AccountsPageTest, QualityListShowsEachItemOnceWithTheCurrentOneSelected)
{
    makePage();
    // The third field marks the current quality and the fourth its availability: b and c both
    // claim to be current, and b is not available.
    BeatportManager::instance()->setMyQualities({{"a", "Standard", false, true}, {"b", "High", true, false},
        {"c", "Lossless", true, true}});
    page->receivedQuality();
    // The second call shows that the list is rebuilt and not appended to: three items, not six.
    page->receivedQuality();
    auto* box = find<QComboBox>("beatportQuality");
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentIndex(), 2) << "the last current one";
    // Flags can be read per item because a QComboBox uses a QStandardItemModel by default.
    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->item(1)->flags(), Qt::ItemIsEnabled) << "unavailable: listed, not selectable";
}

TEST_F(AccountsPageTest, ThePageAloneKeepsTheMixcloudToken)
{
    auto* mixcloud = dj::upload::MixCloudManager::instance();
    // This manager is a singleton that the fixture does not reset, so a token held since an
    // earlier test is dropped before the stored one is written.
    mixcloud->disconnectFromMixCloud();
    store->set_secret_property(dj::SETTINGS_CONNECT, "MIXCLOUD-token", "from-last-run");
    makePage();
    EXPECT_EQ(mixcloud->accessToken(), "from-last-run") << "the stored token is handed over at start";

    // A sign-in (from this page or the upload dialog) is stored at once, in the secret store only.
    mixcloud->setAccessToken("fresh");
    // Emitted by hand in place of a finished web sign-in. The checks follow without a wait, so the
    // page has to store the token and change its button within the emit.
    emit mixcloud->receivedAccessToken("fresh");
    EXPECT_EQ(store->get_secret_property(dj::SETTINGS_CONNECT, "MIXCLOUD-token"), "fresh");
    EXPECT_EQ(connectKey("MIXCLOUD-token"), settings_manager::kSecretMarker);
    EXPECT_EQ(find<QPushButton>("mixcloudConnect")->text(), "Disconnect");

    // Called on the manager, not on the page: the page has to follow by emptying the secret key
    // and changing its button.
    mixcloud->disconnectFromMixCloud();
    EXPECT_TRUE(store->get_secret_property(dj::SETTINGS_CONNECT, "MIXCLOUD-token").isEmpty());
    EXPECT_EQ(find<QPushButton>("mixcloudConnect")->text(), "Connect");
    page->close_settings(); // the save keeps what the manager holds: nothing
    EXPECT_TRUE(store->get_secret_property(dj::SETTINGS_CONNECT, "MIXCLOUD-token").isEmpty());
}

TEST_F(AccountsPageTest, RedirectsReachTheirSignInOnlyWithTheRightState)
{
    pointBeatportAtMock();
    // The redirects dispatched below start with this same address, which is how they reach the
    // Beatport sign-in.
    store->set_property(dj::SETTINGS_CONNECT, "beatport-redirect-uri", "quvara://quvara.app/desktop/beatport");
    makePage();
    // The sign-in address may not be there right after the page is built, and the button press
    // below needs it.
    ASSERT_TRUE(waitFor([] { return !BeatportManager::instance()->getAuthentificationUrl().isEmpty(); }));
    // A SoundCloud redirect without its window is dropped; Mixcloud's widget exists from the start.
    EXPECT_TRUE(dj::RedirectRegistry::dispatch("quvarasoundcloud://x?code=1&state=2"));
    ASSERT_NE(page->mixcloudWidget(), nullptr);
    EXPECT_TRUE(dj::RedirectRegistry::dispatch("quvaramixcloud://x?code=1&state=2"));

    auto* connect = find<QPushButton>("beatportConnect");
    ASSERT_TRUE(connect->isEnabled());
    // Makes opened[0] the address of the press that follows.
    opened.clear();
    page->buttonBeatportConnectPressed();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(page->isServicePageShown());
    // The state belongs to this one sign-in, so it can only be learned from the address that was
    // opened.
    const QString state = QUrlQuery(opened[0]).queryItemValue("state");
    // The result is true even for a wrong state: it tells that a handler took the address, not
    // that the code was accepted.
    EXPECT_TRUE(dj::RedirectRegistry::dispatch("quvara://quvara.app/desktop/beatport?code=evil&state=wrong"));
    EXPECT_TRUE(dj::RedirectRegistry::dispatch("quvara://quvara.app/desktop/beatport?code=c1&state=" + state));
    // The same redirect again, as when a browser hands it over twice. The state is used up by
    // then, so no second exchange may follow.
    EXPECT_TRUE(dj::RedirectRegistry::dispatch("quvara://quvara.app/desktop/beatport?code=c1&state=" + state));
    ASSERT_TRUE(waitFor([&] { return connect->text() == "Disconnect"; }));
    // Three Beatport redirects went in: a wrong state, the right one and its repeat. Only the
    // right one may reach /token, so the count is 1.
    int tokenRequests = 0;
    for (const auto& request : mock.received())
        tokenRequests += request.target == "/token";
    EXPECT_EQ(tokenRequests, 1);
    // Clearing is offered only while signed out; ClearCacheWhileSignedOutForgetsTheStoredSession
    // covers the enabled side.
    EXPECT_FALSE(find<QPushButton>("clearCache")->isEnabled());
    // The qualities come with a reply of their own, so "Disconnect" on the button does not mean
    // that the list is filled.
    ASSERT_TRUE(waitFor([this] { return find<QComboBox>("beatportQuality")->count() == 2; }));
    EXPECT_EQ(find<QComboBox>("beatportQuality")->currentText(), "High");
    ASSERT_TRUE(waitFor([this] { return page->beatportWidget()->isSignedInShown(); }));
    EXPECT_TRUE(page->beatportWidget()->connectionInfo().contains("Maximum decks: 4"));

    page->hideServiceWindow();
    EXPECT_FALSE(page->isServicePageShown());
}

TEST_F(AccountsPageTest, ClearCacheWhileSignedOutForgetsTheStoredSession)
{
    pointBeatportAtMock();
    // Replaces the 200 answer that pointBeatportAtMock has just set, so it has to come after that
    // call.
    mock.route("/token", MockHttpServer::json(503)); // the service does not answer the sign-in
    // Stored before the page is built, which makes the start try to renew this session without a
    // button press.
    store->set_secret_property(dj::SETTINGS_CONNECT, "beatport-session", "r1");
    makePage();
    auto* manager = BeatportManager::instance();
    // Counts from the mock's log at each call, so it can serve as a wait condition and as a check
    // later.
    auto tokenRequests = [this] {
        int count = 0;
        for (const auto& request : mock.received())
            count += request.target == "/token";
        return count;
    };
    // Both parts are needed: the count alone would already hold while the 503 is still on its way.
    ASSERT_TRUE(waitFor([&] { return tokenRequests() == 1 && manager->client()->getState() == 0; }));
    EXPECT_EQ(find<QPushButton>("beatportConnect")->text(), "Connect");
    EXPECT_EQ(store->get_secret_property(dj::SETTINGS_CONNECT, "beatport-session"), "r1")
        << "no answer is no refusal: the session stays until the user clears it";

    auto* clear = find<QPushButton>("clearCache");
    ASSERT_TRUE(clear->isEnabled());
    clear->click();
    EXPECT_FALSE(clear->isChecked());
    EXPECT_TRUE(store->get_secret_property(dj::SETTINGS_CONNECT, "beatport-session").isEmpty());
    EXPECT_NE(connectKey("beatport-session"), "r1") << "nothing in the clear";

    // The next sign-in has no session to try: it asks the user and sends nothing.
    QList<bool> connections;
    QObject::connect(manager, &BeatportManager::connected, page.get(), [&](bool on, const QString&) { connections << on; });
    manager->login();
    ASSERT_TRUE(waitFor([&] { return !connections.isEmpty(); }));
    EXPECT_FALSE(connections.last());
    // Still the one request from the start, so the second login sent nothing to /token.
    EXPECT_EQ(tokenRequests(), 1);
    EXPECT_EQ(find<QPushButton>("beatportConnect")->text(), "Connect");
}

// The TIDAL service answering the sign-in on the fixture's mock.
class TidalAccountsTest : public AccountsPageTest
{
protected:
    void pointTidalAtMock()
    {
        // The login and token keys take the bare address, to which the client adds /authorize and
        // /v1/oauth2/token. The API key already carries /v1/.
        store->set_property(dj::SETTINGS_CONNECT, "tidal-login-endpoint", mock.url());
        store->set_property(dj::SETTINGS_CONNECT, "tidal-token-endpoint", mock.url());
        store->set_property(dj::SETTINGS_CONNECT, "tidal-api-endpoint", mock.url("/v1/"));
        store->set_property(dj::SETTINGS_CONNECT, "tidal-client-id", "tcid");
        store->set_property(dj::SETTINGS_CONNECT, "tidal-redirect-uri", "quvaratidal://app/desktop");
        // One answer serves both the code exchange and the renewal. It hands out r1, so a stored
        // r0 that turns into r1 proves a renewal took place.
        mock.route("/v1/oauth2/token",
            MockHttpServer::json(200, R"({"access_token":"t1","refresh_token":"r1","user":{"username":"dj"}})"));
        // The userId 7 becomes part of the next request's path, so it must agree with the
        // subscription route below.
        mock.route("/v1/sessions", MockHttpServer::json(200, R"({"sessionId":"s1","countryCode":"NL","userId":7})"));
        mock.route("/v1/users/7/subscription", MockHttpServer::json(200, R"({"subscription":{"type":"PREMIUM"}})"));
        mock.route("/v1/logout", MockHttpServer::json(204, ""));
    }
    // Compares the whole target, query included, and returns copies in the order of arrival, so
    // callers can count requests and read their bodies.
    QList<MockHttpServer::Request> sentTo(const QByteArray& target)
    {
        QList<MockHttpServer::Request> found;
        for (const auto& request : mock.received())
            if (request.target == target)
                found << request;
        return found;
    }
};

TEST_F(TidalAccountsTest, ConnectThroughTheAccountsTabThenDisconnectClearsTheKeyAtOnce)
{
    // The store is replaced first, because the TIDAL keys go into the current one. The other order
    // would lose them with the old store.
    freshStoreWithWindow(false);
    pointTidalAtMock();
    auto* connectPage = new settings_connect;
    ASSERT_NE(showAccountsTab(connectPage), nullptr);
    auto* button = connectPage->findChild<QPushButton*>("tidalConnect");
    auto* quality = connectPage->findChild<QComboBox*>("tidalQuality");
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), "Connect");
    EXPECT_TRUE(quality->isHidden());

    button->click();
    EXPECT_TRUE(connectPage->isServicePageShown());
    // The list is not cleared before the click, so a size of 1 also shows that building the page
    // opened no browser.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path(), "/authorize");
    const QString state = QUrlQuery(opened[0]).queryItemValue("state");
    // The redirect comes back as the program's single-instance message hands it on.
    EXPECT_TRUE(dj::RedirectRegistry::dispatch("quvaratidal://app/desktop?code=evil&state=wrong"));
    // A redirect with no state at all must be refused just like one with a wrong state.
    EXPECT_TRUE(dj::RedirectRegistry::dispatch("quvaratidal://app/desktop?code=evil"));
    EXPECT_TRUE(dj::RedirectRegistry::dispatch("quvaratidal://app/desktop?code=c1&state=" + state));
    ASSERT_TRUE(waitFor([&] { return connectPage->isTidalConnected() && !sentTo("/v1/users/7/subscription").isEmpty(); }));
    // Arrives after the profile is connected, hence the second wait. The mock's "PREMIUM" is
    // reported by the profile as "HIGH".
    ASSERT_TRUE(waitFor([&] { return connectPage->getTidalProfile()->getSubscription() == "HIGH"; }));
    ASSERT_EQ(sentTo("/v1/oauth2/token").size(), 1);
    // The code in the only exchange is c1, so neither "evil" redirect got as far as the service.
    EXPECT_EQ(QUrlQuery(QString::fromLatin1(sentTo("/v1/oauth2/token")[0].body)).queryItemValue("code"), "c1");
    EXPECT_EQ(button->text(), "Disconnect");
    EXPECT_TRUE(button->isChecked());
    EXPECT_FALSE(quality->isHidden());
    auto* login = qobject_cast<dj::view::TidalWidget*>(connectPage->getTidalWidget());
    ASSERT_NE(login, nullptr);
    auto* label = login->getWidget()->findChild<QLabel*>("_usernameLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Connected as: dj");
    // The refresh token only in the secret store.
    EXPECT_EQ(store->get_secret_property(dj::SETTINGS_CONNECT, "tidal-token"), "r1");
    EXPECT_EQ(connectKey("tidal-token"), settings_manager::kSecretMarker);

    // The quality the client asks for is the box's at once; the key follows with the next save.
    emit quality->activated(1);
    EXPECT_EQ(dj::global_settings.accounts.get().tidalQuality, dj::cfg_connect::TIDAL_HIGH);
    // Emitting activated does not move the box by itself, so the index 1 checked next was set by
    // the page after the first emit and kept after this one.
    emit quality->activated(7);
    EXPECT_EQ(quality->currentIndex(), 1) << "an index out of range keeps the quality";
    connectPage->saveSettings();
    EXPECT_EQ(connectKey("tidal-quality"), "1");

    auto* disconnect = login->getWidget()->findChild<QPushButton*>("_disconnectButton");
    ASSERT_NE(disconnect, nullptr);
    // isVisible needs each parent to be shown too, so this also proves that the service page is
    // still open after the sign-in.
    ASSERT_TRUE(disconnect->isVisible());
    disconnect->click();
    ASSERT_TRUE(waitFor([&] { return connectPage->getTidalProfile() == nullptr; }));
    ASSERT_EQ(sentTo("/v1/logout").size(), 1);
    // The s1 comes from the /v1/sessions answer, so the logout names the session opened above.
    EXPECT_EQ(sentTo("/v1/logout")[0].headers.value("x-tidal-sessionid"), "s1");
    EXPECT_TRUE(store->get_secret_property(dj::SETTINGS_CONNECT, "tidal-token").isEmpty());
    EXPECT_EQ(button->text(), "Connect");
    EXPECT_TRUE(quality->isHidden());
    EXPECT_FALSE(connectPage->isServicePageShown());
    connectPage->cancel_settings();
    connectPage->close_settings();
    EXPECT_TRUE(store->get_secret_property(dj::SETTINGS_CONNECT, "tidal-token").isEmpty()) << "a Cancel signs nobody in";
    closeStoreWithWindow();
}

TEST_F(TidalAccountsTest, AStoredTokenIsRenewedOnceAtStartAndOnlyWhenSetUp)
{
    // A renewal needs both a stored token and a complete setup; the second and third rows each
    // take one of them away.
    struct Case
    {
        const char* name;
        const char* stored;
        bool setUp;
        int refreshes;
    } cases[] = {
        {"stored token", "r0", true, 1},
        {"no token", "", true, 0},
        {"not set up", "r0", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log would otherwise still hold the earlier row's requests, and the counts below are
        // meant per row.
        mock.received().clear();
        // Writes all TIDAL keys again for each row. An empty client id is then enough to make the
        // service count as not set up.
        pointTidalAtMock();
        if (!c.setUp)
            store->set_property(dj::SETTINGS_CONNECT, "tidal-client-id", QString());
        store->set_secret_property(dj::SETTINGS_CONNECT, "tidal-token", c.stored);
        makePage();
        auto* button = find<QPushButton>("tidalConnect");
        EXPECT_EQ(button->isEnabled(), c.setUp);
        EXPECT_EQ(button->toolTip(), c.setUp ? QString()
                                             : dj::streaming::StreamingEndpoints::notSetUpText(
                                                 "TIDAL", dj::streaming::StreamingEndpoints::tidalSignInKeys()));
        EXPECT_EQ(find<QLabel>("notSetUpNote")->text().contains("TIDAL"), !c.setUp);
        if (c.refreshes > 0) {
            ASSERT_TRUE(waitFor([&] { return page->isTidalConnected(); }));
        }
        // Without a renewal there may be no TIDAL widget, so null counts as settled. Otherwise the
        // wait lasts until the manager has no request in flight.
        auto settled = [this] {
            auto* login = qobject_cast<dj::view::TidalWidget*>(page->getTidalWidget());
            return waitFor([login] { return !login || !login->manager()->hasRequestsInFlight(); });
        };
        ASSERT_TRUE(settled());
        page->open_settings(); // the settings window opened again: no further renewal
        // Waits again before counting, so that a second renewal started by open_settings would
        // show up as an extra request.
        ASSERT_TRUE(settled());
        const auto refreshes = sentTo("/v1/oauth2/token");
        ASSERT_EQ(refreshes.size(), c.refreshes);
        if (c.refreshes > 0) {
            EXPECT_EQ(QUrlQuery(QString::fromLatin1(refreshes[0].body)).queryItemValue("refresh_token"), "r0");
            EXPECT_EQ(store->get_secret_property(dj::SETTINGS_CONNECT, "tidal-token"), "r1") << "the renewed token kept";
            EXPECT_EQ(button->text(), "Disconnect");
        }
        page.reset();
    }
}

TEST_F(AccountsPageTest, ConnectedAccountsAndEachServicePageRenderDarkAndLight)
{
    auto* mixcloud = dj::upload::MixCloudManager::instance();
    for (bool light : {false, true}) {
        freshStoreWithWindow(light);
        // With a stored session and the mock answering, the page signs in to Beatport at start
        // without a click.
        store->set_secret_property(dj::SETTINGS_CONNECT, "beatport-session", "r1");
        // The manager outlives the store, so it is emptied before the new token is written and the
        // page hands that token over.
        mixcloud->disconnectFromMixCloud();
        store->set_secret_property(dj::SETTINGS_CONNECT, "MIXCLOUD-token", "mx-token");
        auto* connectPage = new settings_connect;
        auto* window = showAccountsTab(connectPage);
        ASSERT_NE(window, nullptr);
        // SoundCloud as its sign-in leaves the profile, and the update its window then reports.
        auto* profile = connectPage->getSoundCloudProfile();
        ASSERT_NE(profile, nullptr);
        profile->setUsername("dj");
        profile->setIsConnected(true);
        connectPage->receiveSoundCloudProfileUpdated();
        // Looks the button up again at each call, so it can be polled while the page changes the
        // text.
        auto button = [connectPage](const char* name) {
            return connectPage->findChild<QPushButton*>(QLatin1String(name))->text();
        };
        auto* quality = connectPage->findChild<QComboBox*>("beatportQuality");
        ASSERT_TRUE(waitFor([&] { return button("beatportConnect") == "Disconnect" && quality->count() == 2; }));
        EXPECT_EQ(button("soundcloudConnect"), "Disconnect");
        EXPECT_EQ(button("mixcloudConnect"), "Disconnect");
        EXPECT_TRUE(quality->isVisible());
        const QString theme = light ? "light" : "dark";
        quvara::test::saveToGallery(window->grab().toImage(), "settings_connect_connected_" + theme);

        connectPage->buttonBeatportConnectPressed();
        ASSERT_TRUE(waitFor([connectPage] { return connectPage->beatportWidget()->isSignedInShown(); }));
        quvara::test::saveToGallery(window->grab().toImage(), "settings_connect_beatport_signed_in_" + theme);
        connectPage->hideServiceWindow();
        connectPage->buttonSoundCloudConnectPressed();
        EXPECT_TRUE(connectPage->isServicePageShown());
        quvara::test::saveToGallery(window->grab().toImage(), "settings_connect_soundcloud_" + theme);
        connectPage->hideServiceWindow();
        connectPage->buttonMixCloudConnectPressed();
        EXPECT_TRUE(connectPage->isServicePageShown());
        quvara::test::saveToGallery(window->grab().toImage(), "settings_connect_mixcloud_" + theme);
        connectPage->hideServiceWindow();

        // Done while the page and the store still exist, so the page can clear its key, and the
        // next pass or test finds no token in the manager.
        mixcloud->disconnectFromMixCloud();
        closeStoreWithWindow();
    }
    // The flag is global and the last pass left it on light, which later tests would inherit.
    dj::global_settings.lightTheme = false;
}

TEST_F(AccountsPageTest, AccountsTabRendersDarkAndLightWithItsServicePage)
{
    // Indexed by the loop's bool: false is 0 for dark, true is 1 for light.
    double levels[2] = {};
    for (bool light : {false, true}) {
        freshStoreWithWindow(light);
        auto* window = showAccountsTab(new settings_connect);
        ASSERT_NE(window, nullptr);
        const QString theme = light ? "light" : "dark";
        const QImage image = window->grab().toImage();
        quvara::test::saveToGallery(image, "settings_connect_" + theme);
        levels[light] = quvara::test::meanGreyLevel(image);
        // Gets the page back from the store by its panel key, which also checks that the
        // registration kept it.
        auto* connectPage = qobject_cast<settings_connect*>(store->getSettingsPannel(dj::SETTINGS_CONNECT));
        ASSERT_NE(connectPage, nullptr);
        connectPage->buttonBeatportConnectPressed();
        EXPECT_TRUE(connectPage->isServicePageShown());
        quvara::test::saveToGallery(window->grab().toImage(), "settings_connect_beatport_" + theme);
        closeStoreWithWindow();
    }
    dj::global_settings.lightTheme = false;
    std::cout << "accounts tab mean grey dark " << levels[0] << " (> 1) light " << levels[1] << " (> dark)\n";
    // Rules out a window that rendered entirely black, which would otherwise let the comparison
    // below pass.
    EXPECT_GT(levels[0], 1.0);
    // A light window no brighter than the dark one would mean that the theme never reached the
    // widgets.
    EXPECT_GT(levels[1], levels[0]);
}

} // namespace
