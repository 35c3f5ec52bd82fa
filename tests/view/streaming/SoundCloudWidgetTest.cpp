/*
 * Drives the SoundCloud sign-in widget without a real browser: a captured opener collects the
 * pages it would open, and a mock HTTP server plays the token endpoint. The fixture fills the
 * settings store, then builds a profile and a widget on top of it. A sign-in runs by reading the
 * state out of the captured authorise URL and handing it back in a redirect, which makes the
 * widget send the code to the server. The remaining tests look at the connected view, and at its
 * render in both themes.
 */
#include "view/streaming/SoundCloudWidget.h"

#include "core/UsageEvents.h"
#include "core/settings_manager.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/streaming/SoundCloudManager.h"
#include "services/streaming/SoundCloudProfile.h"
#include "services/streaming/SoundcloudStreaming.h"
#include "support/Gallery.h"
#include "support/MockHttpServer.h"
#include "view/streaming/StreamingStyle.h"
#include "StreamingPictures.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

using dj::auth::NativeAppAuthorization;
using dj::streaming::SoundCloudProfile;
using dj::view::SoundCloudWidget;
using quvara::test::MockHttpServer;

namespace {

class SoundCloudWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings, browser opener and event sink are in place before the profile and widget are
        // built, so whatever these two read or report while being constructed already meets the
        // test's values.
        auto* store = dj::settings_manager::instance();
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-signin-endpoint", signin.url());
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-client-id", "cid");
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-checkout-page", "https://checkout.example");
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-redirect-uri", "quvarasoundcloud://app/desktop");
        // The opener and the sink below capture the fixture and are held outside it, so TearDown
        // has to clear both before the fixture goes.
        NativeAppAuthorization::setBrowserOpener([this](const QUrl& url) { opened.append(url); });
        dj::setUsageEventSink([this](unsigned code, unsigned char, unsigned, const QString&, const QString&) {
            if (code == 80)
                ++logins;
        });
        profile = std::make_unique<SoundCloudProfile>();
        window = std::make_unique<SoundCloudWidget>(profile.get());
    }
    void TearDown() override
    {
        // The widget was handed a raw pointer to the profile, so it is destroyed before the
        // profile.
        window.reset();
        profile.reset();
        dj::setUsageEventSink(nullptr);
        NativeAppAuthorization::setBrowserOpener(nullptr);
        dj::streaming::SoundcloudStreaming::releaseInstance();
    }

    // Declared before the widget and so destroyed after it: the server is still there while the
    // widget is taken down.
    MockHttpServer signin;
    QList<QUrl> opened;
    int logins = 0;
    std::unique_ptr<SoundCloudProfile> profile;
    std::unique_ptr<SoundCloudWidget> window;
};

TEST_F(SoundCloudWidgetTest, GoPlusAsksOnceForTheAuthorisePageThenOpensThePurchasePage)
{
    profile->setIsConnected(true);
    EXPECT_TRUE(window->AuthenticateToSoundCloud(false)); // connected: nothing to do
    EXPECT_TRUE(opened.isEmpty());
    // Connected without Go+, the first request opens the authorise page and returns true. The
    // second opens the purchase page and returns false, so the result tells the caller which of
    // the two happened.
    EXPECT_TRUE(window->AuthenticateToSoundCloud(true));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path(), "/authorize");
    EXPECT_FALSE(window->AuthenticateToSoundCloud(true));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].toString(), "https://checkout.example/go/buy/go-plus");

    // With Go+ held, the same call returns true and opens nothing, so the count stays at 2.
    profile->setGo(true);
    EXPECT_TRUE(window->AuthenticateToSoundCloud(true));
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(SoundCloudWidgetTest, RedirectsCountOnlyOnTheDesktopPathWithTheStateOfThePendingSignIn)
{
    signin.route("/oauth/token", MockHttpServer::json(200, R"({"access_token":"t"})"));
    QSignalSpy canceled(window.get(), &SoundCloudWidget::loginCanceled);
    ASSERT_TRUE(window->AuthenticateToSoundCloud(false));
    ASSERT_EQ(opened.size(), 1);
    const QString state = QUrlQuery(opened[0]).queryItemValue("state");
    // Four redirects, one valid: the first has the wrong path and the second the wrong state. The
    // third is accepted although it spells Desktop with a capital, and the fourth comes too late
    // because the state has been used up.
    window->ReceivedCallBackLogin(QUrl("quvarasoundcloud://app/other?code=a&state=" + state));
    window->ReceivedCallBackLogin(QUrl("quvarasoundcloud://app/desktop?code=a&state=wrong"));
    window->ReceivedCallBackLogin(QUrl("quvarasoundcloud://app/Desktop?code=good&state=" + state));
    window->ReceivedCallBackLogin(QUrl("quvarasoundcloud://app/desktop?code=again&state=" + state));
    // The exchange runs through the event loop, so the request has to be waited for. The body then
    // shows which of the four codes was sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return signin.received().size() == 1; }, 20000));
    EXPECT_EQ(QUrlQuery(QString::fromLatin1(signin.received()[0].body)).queryItemValue("code"), "good");
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(canceled.isEmpty());

    // An error ends the sign-in: a code after it is not exchanged.
    ASSERT_TRUE(window->AuthenticateToSoundCloud(false));
    // The second sign-in opens a page of its own, so its state is read from the last URL.
    const QString second = QUrlQuery(opened.last()).queryItemValue("state");
    window->ReceivedCallBackLogin(QUrl("quvarasoundcloud://app/DESKTOP?error=access_denied&state=" + second));
    EXPECT_EQ(canceled.size(), 1);
    EXPECT_EQ(window->getCurrentProfile(), nullptr);
    window->ReceivedCallBackLogin(QUrl("quvarasoundcloud://app/desktop?code=late&state=" + second));
    // Nothing signals that a request was not sent, so the test leaves 300 ms for one to turn up
    // before it checks that the count is still 1.
    QTest::qWait(300);
    EXPECT_EQ(signin.received().size(), 1);
}

TEST_F(SoundCloudWidgetTest, ConnectedViewShowsOnlyWhatWasAskedFor)
{
    auto* after = window->getWidget()->findChild<QWidget*>("_afterLoginWidget");
    ASSERT_TRUE(after);
    EXPECT_EQ(window->getWidget()->objectName(), "connect_SoundCloud");
    profile->setIsConnected(true);
    profile->setUsername("dj");
    // The second argument asks for Go+. A profile that is connected but lacks it keeps the
    // connected view hidden, and the same profile shows it once plain SoundCloud is asked for.
    window->SetCurrentProfile(profile.get(), true);
    EXPECT_TRUE(after->isHidden()); // Go+ asked for, none held
    window->SetCurrentProfile(profile.get(), false);
    // The window is never shown in this test, so isVisible would be false either way; isHidden
    // reports the widget's own flag.
    EXPECT_FALSE(after->isHidden());
    EXPECT_EQ(window->getWidget()->findChild<QLabel*>("_usernameLabel")->text(), "Connected as: dj");
}

TEST_F(SoundCloudWidgetTest, SignedOutAndConnectedRenderInBothThemes)
{
    // The form is transparent: it is shown over a host's black page (the Go+ panel's sign-in
    // page), so the render does the same. Styles are set at construction, hence one window per
    // theme.
    double connectedGrey[2] = {};
    for (bool light : {false, true}) {
        dj::global_settings.lightTheme = light;
        const QString theme = light ? "light" : "dark";
        QWidget host;
        host.setStyleSheet(dj::view::streamingStyleSheet(QStringLiteral("background: #000000;"), false));
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        SoundCloudProfile shown;
        auto themed = std::make_unique<SoundCloudWidget>(&shown); // leaves the host before it goes
        layout->addWidget(themed->getWidget());
        host.resize(430, 425);
        host.show();

        themed->SetCurrentProfile(&shown, false);
        QCoreApplication::processEvents(); // the layout as the next paint finds it
        const QImage signedOut = host.grab().toImage();
        quvara::test::saveToGallery(signedOut, "soundcloud_login_signed_out_" + theme);

        shown.setIsConnected(true);
        shown.setUsername("dj_quvara");
        shown.formAvatarPixmap(quvara::test::avatarPng());
        themed->SetCurrentProfile(&shown, false);
        auto* disconnect = themed->getWidget()->findChild<QPushButton*>("_disconnectButton");
        ASSERT_TRUE(disconnect);
        EXPECT_TRUE(disconnect->isVisible());
        QCoreApplication::processEvents();
        const QImage connected = host.grab().toImage();
        quvara::test::saveToGallery(connected, "soundcloud_login_connected_" + theme);
        EXPECT_NE(connected, signedOut) << theme.toStdString();
        // The bool serves as the index: 0 holds the dark figure, 1 the light one.
        connectedGrey[light] = quvara::test::meanGreyLevel(connected);
    }
    // The theme flag is global, so it is put back for the tests that run later.
    dj::global_settings.lightTheme = false;
    std::cout << "connected login mean grey dark " << connectedGrey[0] << " light " << connectedGrey[1]
              << " (> dark)\n";
    EXPECT_GT(connectedGrey[1], connectedGrey[0]);
}

} // namespace
