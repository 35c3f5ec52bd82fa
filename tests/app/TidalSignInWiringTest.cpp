// The TIDAL sign-in as the program wires it: the browser's request reaches the hidden popup
// of the main window, the popup the accounts page, and the redirect forwarded by another
// instance the page's login window.
#include "app/MainController.h"
#include "app/StreamingWiring.h"

#include "browser/browser_view.h"
#include "core/settings_manager.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/beatport/BeatportManager.h"
#include "services/streaming/TidalProfile.h"
#include "services/streaming/TidalStreaming.h"
#include "settings/connect/settings_connect.h"
#include "support/MockHttpServer.h"
#include "view/streaming/TidalPopup.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using dj::auth::NativeAppAuthorization;
using quvara::test::MockHttpServer;

// One process plays all parts: a mock server answers for the login, token and API endpoints, a
// list stands in for the web browser, and direct calls replace the messages of another instance.
TEST(TidalSignInWiringTest, TheBrowsersSignInEndsThroughARedirectForwardedByAnotherInstance)
{
    qputenv("QUVARA_SECRET_STORE", "file");
    MockHttpServer tidal;
    auto* store = dj::settings_manager::instance();
    store->set_property(dj::SETTINGS_CONNECT, "tidal-login-endpoint", tidal.url());
    store->set_property(dj::SETTINGS_CONNECT, "tidal-token-endpoint", tidal.url());
    store->set_property(dj::SETTINGS_CONNECT, "tidal-api-endpoint", tidal.url("/v1/"));
    store->set_property(dj::SETTINGS_CONNECT, "tidal-client-id", "tcid");
    store->set_property(dj::SETTINGS_CONNECT, "tidal-redirect-uri", "quvaratidal://app/desktop");
    // The code exchange and the later refresh get this same answer, so only the request bodies
    // tell them apart.
    tidal.route("/v1/oauth2/token", MockHttpServer::json(200, R"({"access_token":"t1","refresh_token":"r1"})"));
    tidal.route("/v1/sessions", MockHttpServer::json(200, R"({"sessionId":"s1","countryCode":"NL","userId":7})"));
    // The 7 in this path is the userId of the session answer, and PREMIUM_PLUS is expected to
    // appear as LOSSLESS in the profile.
    tidal.route("/v1/users/7/subscription", MockHttpServer::json(200, R"({"subscription":{"type":"PREMIUM_PLUS"}})"));
    QList<QUrl> opened;
    // The opener holds a reference to the local list, so it has to be replaced before the test
    // returns.
    NativeAppAuthorization::setBrowserOpener([&](const QUrl& url) { opened.append(url); });

    bool vulkan = false;
    QSurfaceFormat format;
    auto controller = std::make_unique<dj::main::MainController>(nullptr, vulkan, format);
    // The popup and the browser are looked up below as children of the main window, so the window
    // must exist first.
    controller->recreateMainWindow();
    controller->loadSettingsPages();
    ASSERT_TRUE(controller->isWired());
    auto* popup = controller->mainWindow()->findChild<dj::view::TidalPopup*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isVisible());
    auto* browser = controller->mainWindow()->findChild<dj::view::browser_view*>();
    ASSERT_NE(browser, nullptr);
    auto* page = dynamic_cast<dj::settings_connect*>(store->getSettingsPannel(dj::SETTINGS_CONNECT));
    ASSERT_NE(page, nullptr);

    // The spy is attached before the sign-in starts, so a reload asked for at any point of it is
    // counted.
    QSignalSpy reload(popup, &dj::view::TidalPopup::refreshTidal);
    emit browser->showTidal();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path(), "/authorize");
    const QString state = QUrlQuery(opened[0]).queryItemValue("state");
    // The redirect with a foreign state comes first: it must neither cause an exchange nor end the
    // pending sign-in, or the correct one after it would fail. The single exchange counted below
    // confirms both.
    controller->receivedMessageFromAnotherQuvaraInstance("quvara|quvaratidal://app/desktop?code=c1&state=wrong");
    controller->receivedMessageFromAnotherQuvaraInstance("quvara|quvaratidal://app/desktop?code=c1&state=" + state);
    // qWaitFor keeps the event loop running, which the mock server in this process needs to
    // answer. The profile may be null until the sign-in is through, so it is tested first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->getTidalProfile() && page->getTidalProfile()->getSubscription() == "LOSSLESS"; }, 20000));
    EXPECT_TRUE(page->isTidalConnected());
    int exchanges = 0;
    for (const auto& request : tidal.received())
        exchanges += request.target == "/v1/oauth2/token";
    EXPECT_EQ(exchanges, 1);
    // The stored secret is the refresh token r1, not the access token t1.
    EXPECT_EQ(store->get_secret_property(dj::SETTINGS_CONNECT, "tidal-token"), "r1");
    EXPECT_TRUE(reload.isEmpty()) << "the update that ends the sign-in asks for no reload";

    // The client's request for a fresh token reaches the sign-in.
    dj::main::installStreamingServices(nullptr);
    // The services are installed before the signal is emitted, since a signal without a receiver
    // is lost.
    emit dj::streaming::TidalStreaming::getInstance()->sendRequestForToken("r1");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            int tokens = 0;
            for (const auto& request : tidal.received())
                tokens += request.target == "/v1/oauth2/token";
            // One request from the sign-in plus one for the refresh.
            return tokens == 2;
        },
        20000));
    // The form body has the syntax of a URL query, so QUrlQuery can read it.
    EXPECT_EQ(QUrlQuery(QString::fromLatin1(tidal.received().last().body)).queryItemValue("grant_type"), "refresh_token");

    controller.reset();
    dj::main::removeStreamingServices();
    NativeAppAuthorization::setBrowserOpener(nullptr);
    // The instance outlives the controller, so it is deleted by hand, and the pointer is cleared
    // so that nothing later in the process finds a deleted object. Deleting null does nothing if
    // it was never created.
    delete BeatportManager::_instance;
    BeatportManager::_instance = nullptr;
}
