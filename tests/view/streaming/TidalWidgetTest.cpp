/*
 * Tests the TIDAL sign-in widget and the popup that starts a sign-in from elsewhere. For the
 * widget, a mock server takes the login, token and API addresses and a captured browser opener
 * collects the pages; the tests feed redirects back by hand and count the token exchanges. For the
 * popup, a small accounts page is registered in the settings store, and the tests emit the login
 * window's signals themselves to see when the popup asks for a reload. The store keeps its
 * settings between tests, so each popup test writes the values it depends on.
 */
#include "view/streaming/TidalWidget.h"

#include "core/SettingsWindowBase.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/streaming/StreamingAccounts.h"
#include "services/streaming/TidalManager.h"
#include "services/streaming/TidalProfile.h"
#include "support/Gallery.h"
#include "support/MockHttpServer.h"
#include "view/streaming/StreamingAccountsView.h"
#include "view/streaming/StreamingStyle.h"
#include "view/streaming/TidalPopup.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

using dj::auth::NativeAppAuthorization;
using dj::streaming::TidalProfile;
using dj::view::TidalPopup;
using dj::view::TidalWidget;
using quvara::test::MockHttpServer;

namespace {

class TidalWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One mock server answers for login, token and API addresses, so its list of requests
        // mixes all three kinds. That is why exchanges() filters by target.
        auto* store = dj::settings_manager::instance();
        store->set_property(dj::SETTINGS_CONNECT, "tidal-login-endpoint", login.url());
        store->set_property(dj::SETTINGS_CONNECT, "tidal-token-endpoint", login.url());
        store->set_property(dj::SETTINGS_CONNECT, "tidal-api-endpoint", login.url("/v1/"));
        store->set_property(dj::SETTINGS_CONNECT, "tidal-client-id", "tcid");
        store->set_property(dj::SETTINGS_CONNECT, "tidal-redirect-uri", "quvaratidal://app/desktop");
        NativeAppAuthorization::setBrowserOpener([this](const QUrl& url) { opened.append(url); });
        dj::setUsageEventSink([this](unsigned code, unsigned char, unsigned, const QString&, const QString&) {
            if (code == unsigned(dj::TrackingEvents::TIDAL_login))
                ++logins;
        });
        profile = std::make_unique<TidalProfile>();
        window = std::make_unique<TidalWidget>(profile.get());
    }
    void TearDown() override
    {
        // The widget was given a raw pointer to the profile and goes first. The sink and the
        // opener capture the fixture, so they are cleared before it disappears.
        window.reset();
        profile.reset();
        dj::setUsageEventSink(nullptr);
        NativeAppAuthorization::setBrowserOpener(nullptr);
    }
    int exchanges()
    {
        int count = 0;
        // The comparison adds 1 for a token request and 0 for anything else, such as calls to the
        // API.
        for (const auto& request : login.received())
            count += request.target == "/v1/oauth2/token";
        return count;
    }
    // Every answer sent for so far has been handled.
    bool settled()
    {
        // Gives false if requests are still running after 20 s, hence the ASSERT_TRUE around its
        // calls. Counting before this point could miss a request that an answer sets off.
        return QTest::qWaitFor([&] { return !window->manager()->hasRequestsInFlight(); }, 20000);
    }
    // Opens the authorise page and returns its state.
    QString authenticate()
    {
        window->authenticateToTidal();
        // The state comes from the newest page on record. It is empty when no page has been opened
        // at all, and it belongs to an earlier page if this call opened none.
        return opened.isEmpty() ? QString() : QUrlQuery(opened.last()).queryItemValue("state");
    }

    MockHttpServer login;
    QList<QUrl> opened;
    int logins = 0;
    std::unique_ptr<TidalProfile> profile;
    std::unique_ptr<TidalWidget> window;
};

TEST_F(TidalWidgetTest, RedirectsCountOnlyOnTheDesktopPathWithTheStateOfThePendingSignIn)
{
    login.route("/v1/oauth2/token", MockHttpServer::json(200, R"({"refresh_token":"r"})"));
    QSignalSpy canceled(window.get(), &TidalWidget::loginCanceled);
    const QString state = authenticate();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path(), "/authorize");
    // The first three redirects fail on the path, on a wrong state and on a missing state. None of
    // them uses up the pending sign-in, so the fourth can still complete it.
    window->receivedCallBackLogin(QUrl("quvaratidal://app/other?code=a&state=" + state));
    window->receivedCallBackLogin(QUrl("quvaratidal://app/desktop?code=a&state=wrong"));
    window->receivedCallBackLogin(QUrl("quvaratidal://app/desktop?code=a"));
    // The path matches whatever its case, and of two code parameters the first is taken: the
    // server must see good, not second.
    window->receivedCallBackLogin(QUrl("quvaratidal://app/Desktop?code=good&code=second&state=" + state));
    window->receivedCallBackLogin(QUrl("quvaratidal://app/desktop?code=again&state=" + state));
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchanges() == 1; }, 20000));
    ASSERT_TRUE(settled());
    EXPECT_EQ(exchanges(), 1);
    // The token request must also be the last one received, so this line fails if the reply leads
    // to a further call.
    EXPECT_EQ(QUrlQuery(QString::fromLatin1(login.received().last().body)).queryItemValue("code"), "good");
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(canceled.isEmpty());

    // An error ends the sign-in and the window lets go of the profile: a code after it is
    // not exchanged, and the window opens nothing until it is given a profile again.
    const QString second = authenticate();
    // The redirect carries both an error and a code. The error wins: the sign-in is cancelled and
    // the code is not exchanged.
    window->receivedCallBackLogin(QUrl("quvaratidal://app/DESKTOP?error=access_denied&code=late&state=" + second));
    EXPECT_EQ(canceled.size(), 1);
    EXPECT_EQ(window->getCurrentProfile(), nullptr);
    window->receivedCallBackLogin(QUrl("quvaratidal://app/desktop?code=late&state=" + second));
    // The count is taken after the cancel, so the comparison shows that a widget without a profile
    // opens no page.
    const qsizetype pages = opened.size();
    window->authenticateToTidal();
    EXPECT_EQ(opened.size(), pages);
    ASSERT_TRUE(settled());
    EXPECT_EQ(exchanges(), 1);
    EXPECT_EQ(logins, 1);
}

TEST_F(TidalWidgetTest, AFailedRefreshOpensTheSignInAgain)
{
    login.route("/v1/oauth2/token", MockHttpServer::json(400, R"({"error":"invalid_grant"})"));
    QSignalSpy updated(window.get(), &TidalWidget::profileUpdated);
    window->setCurrentProfile(profile.get());
    // The server refuses the token with a 400. The widget then reports profileUpdated and has
    // opened one authorise page by itself, without a call to authenticateToTidal from the test.
    window->sendRequestForToken("stale");
    ASSERT_TRUE(updated.wait(20000));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path(), "/authorize");
}

TEST_F(TidalWidgetTest, SignedOutAndConnectedRenderInBothThemes)
{
    double connectedGrey[2] = {};
    for (bool light : {false, true}) {
        dj::global_settings.lightTheme = light;
        const QString theme = light ? "light" : "dark";
        QWidget host;
        host.setStyleSheet(dj::view::streamingStyleSheet(QStringLiteral("background: #000000;"), false));
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        TidalProfile shown;
        auto themed = std::make_unique<TidalWidget>(&shown); // leaves the host before it goes
        EXPECT_EQ(themed->getWidget()->objectName(), "tidalConnect");
        layout->addWidget(themed->getWidget());
        host.resize(430, 425);
        host.show();

        // A name without a session is not an account.
        shown.setUsername("dj_quvara");
        // The view depends on the session, not on the name: with the username alone the connected
        // part stays hidden, and it appears once a session is set and the profile is handed over
        // again.
        themed->setCurrentProfile(&shown);
        auto* after = themed->getWidget()->findChild<QWidget*>("_afterLoginWidget");
        ASSERT_TRUE(after);
        EXPECT_TRUE(after->isHidden());
        QCoreApplication::processEvents();
        const QImage signedOut = host.grab().toImage();
        quvara::test::saveToGallery(signedOut, "tidal_login_signed_out_" + theme);

        shown.setSession("s");
        themed->setCurrentProfile(&shown);
        EXPECT_FALSE(after->isHidden());
        EXPECT_EQ(themed->getWidget()->findChild<QLabel*>("_usernameLabel")->text(), "Connected as: dj_quvara");
        QCoreApplication::processEvents();
        const QImage connected = host.grab().toImage();
        quvara::test::saveToGallery(connected, "tidal_login_connected_" + theme);
        EXPECT_NE(connected, signedOut) << theme.toStdString();
        connectedGrey[light] = quvara::test::meanGreyLevel(connected);
    }
    // Puts the global theme flag back, since tests that run later read the same one.
    dj::global_settings.lightTheme = false;
    std::cout << "connected login mean grey dark " << connectedGrey[0] << " light " << connectedGrey[1]
              << " (> dark)\n";
    EXPECT_GT(connectedGrey[1], connectedGrey[0]);
}

// An accounts page with one TIDAL login window, as the popup finds it.
class TidalAccountsPage : public dj::SettingsPageBase,
                          public dj::streaming::StreamingAccounts,
                          public dj::view::StreamingAccountsView
{
public:
    // Must stay above login, whose initialiser takes its address. The order also makes login go
    // first on destruction.
    TidalProfile profile;
    TidalWidget login {&profile};
    int connects = 0;

    bool isScConnected() const override { return false; }
    bool isGoConnected() const override { return false; }
    dj::streaming::SoundCloudProfile* getSoundCloudProfile() const override { return nullptr; }
    // Derived from the session alone, so a test switches the account on with setSession("s").
    bool isTidalConnected() const override { return !profile.getSession().isEmpty(); }
    void SoundCloudConnect(bool) override { }
    // Counts and does nothing else. No sign-in really runs, which leaves the tests free to emit
    // the answers at moments they choose.
    void connectTidal() override { ++connects; }
    QObject* getSoundCloudWidget() const override { return nullptr; }
    // The getter is const but has to hand out a mutable QObject, so that callers can connect to
    // the login window's signals.
    QObject* getTidalWidget() const override { return const_cast<TidalWidget*>(&login); }
};

TEST(TidalPopupTest, TheUpdateThatAnswersASignInOnlyEndsItLaterOnesAskForAReload)
{
    auto* store = dj::settings_manager::instance();
    // These values only have to be present for the popup to go ahead. The page's connectTidal
    // merely counts, so nothing is sent to them.
    for (const char* key : {"tidal-login-endpoint", "tidal-token-endpoint", "tidal-api-endpoint"})
        store->set_property(dj::SETTINGS_CONNECT, key, "https://127.0.0.1:9/");
    store->set_property(dj::SETTINGS_CONNECT, "tidal-client-id", "tcid");
    TidalPopup popup;
    QSignalSpy refresh(&popup, &TidalPopup::refreshTidal);
    popup.signIn(); // no accounts page: nothing followed, nothing sent
    EXPECT_TRUE(refresh.isEmpty());

    auto* page = new TidalAccountsPage; // the store owns it
    store->register_settings_panel(dj::SETTINGS_CONNECT, page);
    popup.signIn();
    EXPECT_EQ(page->connects, 1);
    popup.signIn(); // a second sign-in follows the same window once
    EXPECT_EQ(page->connects, 2);

    // signIn leaves a flag that the next answer belongs to it. An update while not connected does
    // not use the flag up, so the first update after setSession is still taken as the answer and
    // the second one asks for a reload.
    emit page->login.profileUpdated(); // not connected: changes nothing, the flag included
    EXPECT_TRUE(refresh.isEmpty());
    page->profile.setSession("s");
    emit page->login.profileUpdated();
    EXPECT_TRUE(refresh.isEmpty()) << "the sign-in's own update";
    emit page->login.profileUpdated();
    EXPECT_EQ(refresh.size(), 1);

    // A new sign-in raises the flag again. The first cancel is its answer and leaves the count at
    // 1; the second has no sign-in to answer and brings it to 2.
    popup.signIn();
    emit page->login.loginCanceled();
    EXPECT_EQ(refresh.size(), 1) << "the cancel that answers a sign-in";
    emit page->login.loginCanceled();
    EXPECT_EQ(refresh.size(), 2);
    store->unregister_settings_panel(dj::SETTINGS_CONNECT);
}

TEST(TidalPopupTest, WithoutEndpointOrClientIdItSaysSoOnceAndStartsNothing)
{
    auto* store = dj::settings_manager::instance();
    for (const char* key : {"tidal-login-endpoint", "tidal-token-endpoint", "tidal-api-endpoint"})
        store->set_property(dj::SETTINGS_CONNECT, key, "https://127.0.0.1:9/");
    // Settings outlive a test, so the client id is cleared explicitly; a value written by an
    // earlier test would let the sign-in go ahead.
    store->set_property(dj::SETTINGS_CONNECT, "tidal-client-id", QString());
    auto* page = new TidalAccountsPage;
    store->register_settings_panel(dj::SETTINGS_CONNECT, page);
    QWidget window;
    auto* popup = new TidalPopup(&window);
    popup->signIn();
    QMessageBox* message = popup->notSetUpMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    // The message names all four settings, although the client id alone is missing here.
    EXPECT_EQ(message->text(), "TIDAL is not set up in this installation: it needs tidal-api-endpoint, "
                               "tidal-login-endpoint, tidal-token-endpoint and tidal-client-id in the connect settings "
                               "of config.xml.");
    popup->signIn();
    EXPECT_EQ(popup->notSetUpMessage(), message) << "one while it is shown";
    // The check comes before the accounts page is asked, so connectTidal was not called by either
    // attempt.
    EXPECT_EQ(page->connects, 0);
    store->unregister_settings_panel(dj::SETTINGS_CONNECT);
}

} // namespace
