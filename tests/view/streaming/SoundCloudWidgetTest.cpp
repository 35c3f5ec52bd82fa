#include "view/streaming/SoundCloudWidget.h"

#include "core/UsageEvents.h"
#include "core/settings_manager.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/streaming/SoundCloudManager.h"
#include "services/streaming/SoundCloudProfile.h"
#include "services/streaming/SoundcloudStreaming.h"
#include "support/MockHttpServer.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>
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
        auto* store = dj::settings_manager::instance();
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-signin-endpoint", signin.url());
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-client-id", "cid");
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-checkout-page", "https://checkout.example");
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-redirect-uri", "quvarasoundcloud://app/desktop");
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
        window.reset();
        profile.reset();
        dj::setUsageEventSink(nullptr);
        NativeAppAuthorization::setBrowserOpener(nullptr);
        dj::streaming::SoundcloudStreaming::releaseInstance();
    }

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
    EXPECT_TRUE(window->AuthenticateToSoundCloud(true));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].path(), "/authorize");
    EXPECT_FALSE(window->AuthenticateToSoundCloud(true));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].toString(), "https://checkout.example/go/buy/go-plus");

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
    window->ReceivedCallBackLogin(QUrl("quvarasoundcloud://app/other?code=a&state=" + state));
    window->ReceivedCallBackLogin(QUrl("quvarasoundcloud://app/desktop?code=a&state=wrong"));
    window->ReceivedCallBackLogin(QUrl("quvarasoundcloud://app/Desktop?code=good&state=" + state));
    window->ReceivedCallBackLogin(QUrl("quvarasoundcloud://app/desktop?code=again&state=" + state));
    QTRY_COMPARE_WITH_TIMEOUT(signin.received().size(), 1, 20000);
    EXPECT_EQ(QUrlQuery(QString::fromLatin1(signin.received()[0].body)).queryItemValue("code"), "good");
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(canceled.isEmpty());

    // An error ends the sign-in: a code after it is not exchanged.
    ASSERT_TRUE(window->AuthenticateToSoundCloud(false));
    const QString second = QUrlQuery(opened.last()).queryItemValue("state");
    window->ReceivedCallBackLogin(QUrl("quvarasoundcloud://app/DESKTOP?error=access_denied&state=" + second));
    EXPECT_EQ(canceled.size(), 1);
    EXPECT_EQ(window->getCurrentProfile(), nullptr);
    window->ReceivedCallBackLogin(QUrl("quvarasoundcloud://app/desktop?code=late&state=" + second));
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
    window->SetCurrentProfile(profile.get(), true);
    EXPECT_TRUE(after->isHidden()); // Go+ asked for, none held
    window->SetCurrentProfile(profile.get(), false);
    EXPECT_FALSE(after->isHidden());
    EXPECT_EQ(window->getWidget()->findChild<QLabel*>("_usernameLabel")->text(), "Connected as: dj");
}

} // namespace
