/*
 * Drives the Mixcloud sign-in widget against three local mock servers: the web site, the API and a
 * picture host. The manager is a singleton shared by the whole process, so the fixture signs it
 * out before and after a test. Replies are queued on the mocks before the step that asks for them,
 * and a spy then waits for the manager's signal. One test follows the redirect sign-in through to
 * the disconnect, the other a failed profile and its refresh.
 */
#include "view/record/MixCloudLoginWidget.h"

#include "services/upload/MixCloudManager.h"
#include "support/Gallery.h"
#include "../../services/upload/MixcloudMock.h"
#include "support/MockHttpServer.h"

#include <QBuffer>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>

using dj::upload::MixCloudManager;
using dj::view::MixCloudLoginWidget;
using quvara::test::MockHttpServer;

namespace {

// Encodes the picture in memory, so the avatar reply holds a real PNG. QPixmap needs a running GUI
// application, so this can't be used to initialise a static.
QByteArray pngBytes()
{
    QPixmap picture(100, 100);
    picture.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

class MixCloudLoginWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quvara::test::pointMixcloudAt(web, api, &opened);
        MixCloudManager::instance()->disconnectFromMixCloud();
    }
    void TearDown() override
    {
        // The first test ends with a sign-in still waiting for its redirect; it must not reach
        // into the next test.
        MixCloudManager::instance()->authorization().cancel();
        MixCloudManager::instance()->disconnectFromMixCloud();
        // pointMixcloudAt() was given the address of opened, which dies with the fixture, so the
        // opener is cleared.
        dj::auth::NativeAppAuthorization::setBrowserOpener(nullptr);
    }
    template<typename W> W* find(MixCloudLoginWidget& w, const char* name)
    {
        W* child = w.getWidget()->findChild<W*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    MockHttpServer web;
    MockHttpServer api;
    MockHttpServer pictures;
    QList<QUrl> opened;
};

TEST_F(MixCloudLoginWidgetTest, SignInThroughTheRedirectShowsTheUserAndTheAvatar)
{
    MixCloudLoginWidget widget;
    widget.getWidget()->show();
    EXPECT_TRUE(find<QPushButton>(widget, "_profileRefreshPushButton")->isHidden());
    widget.authenticate();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(find<QWidget>(widget, "_afterLoginWidget")->isHidden());
    // The state is known only from the opened address, and a redirect must bring the same one back
    // to be accepted.
    const QString state = QUrlQuery(opened[0]).queryItemValue("state");
    ASSERT_FALSE(state.isEmpty());

    web.enqueue(MockHttpServer::json(200, R"({"access_token":"tok"})"));
    api.enqueue(MockHttpServer::json(200, R"({"name":"DJ Ex","username":"djex","pictures":{"medium":")"
            + pictures.url("/a.png").toUtf8() + R"("}})"));
    pictures.route("/a.png", {200, "image/png", pngBytes()});
    QSignalSpy avatar(MixCloudManager::instance(), &MixCloudManager::avatarLoaded);
    // A redirect with a wrong state is ignored; the matching one is exchanged once.
    const QString redirect = MixCloudManager::instance()->authorization().redirectUri();
    widget.ReceivedCallBackLogin(QUrl(redirect + "?code=evil&state=wrong"));
    widget.ReceivedCallBackLogin(QUrl(redirect + "?code=abc&state=" + state));
    ASSERT_TRUE(avatar.wait(20000));
    EXPECT_TRUE(avatar.first().at(0).toBool());
    // One token request in total, with code=abc: the redirect with state=wrong caused none.
    ASSERT_EQ(web.received().size(), 1);
    EXPECT_TRUE(web.received()[0].target.contains("code=abc"));
    EXPECT_EQ(find<QLabel>(widget, "_usernameLabel")->text(), "Connected as DJ Ex ( djex )");
    EXPECT_FALSE(find<QWidget>(widget, "_afterLoginWidget")->isHidden());
    EXPECT_FALSE(find<QLabel>(widget, "_avatarImage")->pixmap().isNull());
    quvara::test::saveToGallery(widget.getWidget()->grab().toImage(), "mixcloud_login_connected");

    // Connected: "Connect" shows the connected view without a new sign-in.
    widget.authenticate();
    EXPECT_EQ(opened.size(), 1);

    // The signal is counted right after click() with no wait, so the disconnect has to finish
    // within the click.
    QSignalSpy gone(MixCloudManager::instance(), &MixCloudManager::disconnectedFromService);
    find<QPushButton>(widget, "_disconnectButton")->click();
    EXPECT_EQ(gone.size(), 1);
    EXPECT_TRUE(MixCloudManager::instance()->accessToken().isEmpty());
    widget.authenticate();
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(MixCloudLoginWidgetTest, AFailedProfileOffersRefreshUntilItIsPressed)
{
    MixCloudLoginWidget widget;
    widget.getWidget()->show();
    auto* refresh = find<QPushButton>(widget, "_profileRefreshPushButton");
    // Must be queued before setAccessToken(), which is enough to request the profile.
    api.enqueue(MockHttpServer::json(500, "not json"));
    QSignalSpy profile(MixCloudManager::instance(), &MixCloudManager::profileUpdated);
    MixCloudManager::instance()->setAccessToken("tok");
    ASSERT_TRUE(profile.wait(20000));
    EXPECT_FALSE(profile.first().at(0).toString().isEmpty());
    EXPECT_FALSE(refresh->isHidden());
    EXPECT_EQ(find<QLabel>(widget, "_usernameLabel")->text(), "Connected as:");

    api.enqueue(MockHttpServer::json(200, R"({"name":"DJ","username":"dj"})"));
    refresh->click();
    // Read before the wait: the button has to vanish on the press, not when the answer comes.
    EXPECT_TRUE(refresh->isHidden());
    ASSERT_TRUE(profile.wait(20000));
    EXPECT_EQ(find<QLabel>(widget, "_usernameLabel")->text(), "Connected as DJ ( dj )");
}

} // namespace
