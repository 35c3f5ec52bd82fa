/*
 * Takes the SoundCloud account manager through sign-in, token refresh and teardown against two
 * loopback servers, one for the token endpoint and one for the API. The fixture stores the
 * endpoints and client values first, then builds a profile and a manager that writes what it reads
 * into that profile. Each server test sets routes, starts a request and runs the event loop until
 * a signal or a condition, then compares the profile with the requests the servers recorded. No
 * real browser opens: the fixture catches the addresses meant for it, and redirectBrowser fetches
 * the redirect URI in its place.
 */
#include "services/streaming/SoundCloudManager.h"

#include "core/settings_manager.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/streaming/SoundcloudStreaming.h"
#include "support/MockHttpServer.h"
#include "SignInBrowser.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

using dj::auth::NativeAppAuthorization;
using dj::streaming::SoundCloudManager;
using dj::streaming::SoundCloudProfile;
using quvara::test::formOf;
using quvara::test::MockHttpServer;
using quvara::test::redirectBrowser;

namespace {

// Upper limit for a wait, not a delay: the waits end as soon as their signal or condition arrives.
constexpr int kWaitMs = 20000;

// Members are destroyed in reverse order of declaration, so the manager goes before the profile,
// and both before the servers and the list the browser opener writes to.
class SoundCloudManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* store = dj::settings_manager::instance();
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-signin-endpoint", signin.url());
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-api-endpoint", api.url());
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-partner-endpoint", api.url("/partner/"));
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-client-id", "cid");
        store->set_property(dj::SETTINGS_CONNECT, "soundcloud-redirect-uri", QString());
        store->set_secret_property(dj::SETTINGS_CONNECT, "soundcloud-client-secret", "shh");
        // The opener captures the fixture, so TearDown has to take it out again; left in place, it
        // would append to a destroyed list.
        NativeAppAuthorization::setBrowserOpener([this](const QUrl& url) { opened.append(url); });
        profile = std::make_unique<SoundCloudProfile>();
        manager = std::make_unique<SoundCloudManager>(nullptr, profile.get());
    }
    void TearDown() override
    {
        // The manager goes first because it holds a pointer to the profile. The test that deletes
        // the profile early makes the second reset a no-op.
        manager.reset();
        profile.reset();
        NativeAppAuthorization::setBrowserOpener(nullptr);
        dj::streaming::SoundcloudStreaming::releaseInstance();
    }
    // Picks the token requests out of everything the sign-in server has received. gtest builds a
    // new fixture for each test, so the count starts at zero.
    QList<MockHttpServer::Request> tokenRequests()
    {
        QList<MockHttpServer::Request> found;
        for (const auto& request : signin.received())
            if (request.target == "/oauth/token")
                found << request;
        return found;
    }

    MockHttpServer signin;
    MockHttpServer api;
    QList<QUrl> opened;
    std::unique_ptr<SoundCloudProfile> profile;
    std::unique_ptr<SoundCloudManager> manager;
};

TEST_F(SoundCloudManagerTest, LoopbackSignInExchangesOneCodeThenReadsFeaturesProfileAndAvatar)
{
    signin.route("/oauth/token",
        MockHttpServer::json(200, R"({"access_token":"tok-1","refresh_token":"ref-1","expires_in":3600})"));
    api.route("/me/features", MockHttpServer::json(200, R"({"features":{"content_high_tier":true}})"));
    api.route("/me.json", MockHttpServer::json(200,
        R"({"kind":"user","username":"dj","id":12345678901,"avatar_url":")" + api.url("/avatar.png").toLatin1() + "\"}"));
    api.route("/me/connections.json",
        MockHttpServer::json(200, R"([{"kind":"connection","id":"7","display_name":"Site","type":"web"}])"));
    // A real encoded PNG is needed, because the test ends by checking that the avatar became a
    // pixmap.
    QImage avatar(4, 4, QImage::Format_RGB32);
    avatar.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        avatar.save(&buffer, "PNG");
    }
    api.route("/avatar.png", MockHttpServer::Route(200, "image/png", png));
    // The spy is in place before the first redirect, as it records nothing emitted before it was
    // connected.
    QSignalSpy updated(manager.get(), &SoundCloudManager::ProfileUpdated);

    const QUrl authorize = manager->GetAuthentificationUrl();
    ASSERT_EQ(opened.size(), 0); // the login window opens it
    const QUrlQuery query(authorize);
    EXPECT_EQ(authorize.path(), "/authorize");
    EXPECT_EQ(query.queryItemValue("client_id"), "cid");
    // An S256 challenge is a SHA-256 hash in unpadded base64url: 256 bits at 6 bits a character
    // need 43 characters.
    EXPECT_EQ(query.queryItemValue("code_challenge").size(), 43);
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    EXPECT_GE(query.queryItemValue("state").size(), 22); // at least 128 bits
    // The redirect URI is percent-encoded as a value inside the authorise address and must be
    // decoded fully before it can be read as a URL.
    const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    EXPECT_EQ(redirect.host(), "127.0.0.1");
    EXPECT_GT(redirect.port(), 0);

    // A stranger's redirect, then the matching one, then a replay: one exchange.
    redirectBrowser(authorize, "code=evil&state=wrong");
    redirectBrowser(authorize, "code=abc&state=" + query.queryItemValue("state"));
    redirectBrowser(authorize, "code=again&state=" + query.queryItemValue("state"));
    ASSERT_TRUE(updated.wait(kWaitMs));
    const auto exchanges = tokenRequests();
    ASSERT_EQ(exchanges.size(), 1);
    const QUrlQuery form = formOf(exchanges[0]);
    EXPECT_EQ(form.queryItemValue("code"), "abc");
    EXPECT_EQ(form.queryItemValue("client_secret"), "shh");
    EXPECT_EQ(form.queryItemValue("grant_type"), "authorization_code");
    // Ties the two halves of the exchange together: the verifier sent with the code must hash to
    // the challenge sent at the start.
    EXPECT_EQ(NativeAppAuthorization::challengeFor(form.queryItemValue("code_verifier")),
        query.queryItemValue("code_challenge"));

    EXPECT_EQ(profile->getToken(), "tok-1");
    EXPECT_EQ(profile->getRefresh(), "ref-1");
    EXPECT_TRUE(profile->getGo());
    EXPECT_TRUE(profile->IsConnected());
    EXPECT_EQ(profile->getUsername(), "dj");
    EXPECT_EQ(profile->getId(), 12345678901ull);
    EXPECT_FALSE(profile->getAvatarPixmap().isNull());
    ASSERT_EQ(profile->getShareConnections().size(), 1);
    EXPECT_EQ(profile->getShareConnections()[0].id, 7);
    // Half of the token's life: 3600 s is 3600000 ms, so the refresh comes after 1800000 ms.
    EXPECT_EQ(manager->refreshIntervalMs(), 1800000);
    // API requests carry the token and the avatar download does not; value() gives an empty text
    // for a header that is absent.
    for (const auto& request : api.received())
        EXPECT_EQ(request.headers.value("authorization"), request.target == "/avatar.png" ? "" : "OAuth tok-1");
}

TEST_F(SoundCloudManagerTest, FailedRefreshesNeverScheduleBelowTheFloor)
{
    signin.route("/oauth/token", MockHttpServer::json(200, R"({"access_token":"t","expires_in":100})"));
    api.route("/me/features", MockHttpServer::json(200, R"({"features":{}})"));
    manager->sendRequestForToken("r");
    // A life of 100 s gives 50000 ms by the same halving, a starting period from which the
    // failures below can go down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->refreshIntervalMs() == 50000; }, kWaitMs));

    signin.route("/oauth/token", MockHttpServer::json(500));
    QSignalSpy updated(manager.get(), &SoundCloudManager::ProfileUpdated);
    int lowest = manager->refreshIntervalMs();
    for (int attempt = 0; attempt < 10; ++attempt) {
        manager->sendRequestForToken("r");
        // ProfileUpdated also comes after a failed refresh, so one wait per attempt keeps the
        // attempts from overlapping.
        ASSERT_TRUE(updated.wait(kWaitMs));
        lowest = std::min(lowest, manager->refreshIntervalMs());
    }
    std::printf("lowest refresh period %d ms (floor %d ms)\n", lowest, SoundCloudManager::kMinRefreshMs);
    // Equality checks two things: ten failures are enough to reach the floor, and none of them
    // went below it.
    EXPECT_EQ(lowest, SoundCloudManager::kMinRefreshMs);
    EXPECT_FALSE(profile->IsConnected());
}

TEST_F(SoundCloudManagerTest, A401RefreshesOnceExceptFromTheTokenEndpointOrWithoutARefreshToken)
{
    profile->setToken("t");
    profile->setRefresh("r");
    api.route("/me.json", MockHttpServer::json(401));
    signin.route("/oauth/token", MockHttpServer::json(401));
    manager->SendRequestForProfile(QStringLiteral("t"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tokenRequests().size() == 1; }, kWaitMs));
    // Nothing signals that a request was not made, so the test allows 300 ms for an unwanted
    // second one to show up.
    QTest::qWait(300);
    EXPECT_EQ(tokenRequests().size(), 1); // the token endpoint's own 401 asks for nothing more

    // With the refresh token gone, the profile's 401 leaves nothing to refresh with, and the count
    // has to stay at 1.
    profile->setRefresh(QString());
    manager->SendRequestForProfile(QStringLiteral("t"));
    QTest::qWait(300);
    EXPECT_EQ(tokenRequests().size(), 1);
}

TEST_F(SoundCloudManagerTest, ADeletedProfileIsNotWrittenByRepliesInFlight)
{
    // The last argument holds the answer back for 200 ms, which leaves time to delete the profile
    // while the reply is under way.
    signin.route("/oauth/token", MockHttpServer::Route(200, "application/json", R"({"access_token":"late"})", 200));
    manager->sendRequestForToken("r");
    // Waits until the server has the request, so the deletion falls between request and answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return signin.received().size() == 1; }, kWaitMs));
    profile.reset();
    // 500 ms outlasts the 200 ms delay, so the late token does reach a manager without a profile.
    QTest::qWait(500);
    EXPECT_EQ(manager->GetCurrentProfile(), nullptr);
}

TEST_F(SoundCloudManagerTest, PkceTextsAreLongAndUrlSafe)
{
    // Whether plain base64 shows a '+' or '/' depends on the bytes, so a single pair could hide a
    // wrong alphabet; fifty make that unlikely.
    for (int i = 0; i < 50; ++i) {
        QString challenge;
        // Returns the verifier and writes its challenge into the argument.
        const QString verifier = SoundCloudManager::getChallenge(challenge);
        ASSERT_EQ(verifier.size(), 43);
        ASSERT_EQ(challenge.size(), 43);
        ASSERT_FALSE(challenge.contains('+') || challenge.contains('/') || challenge.contains('='));
        ASSERT_EQ(challenge, NativeAppAuthorization::challengeFor(verifier));
    }
}

} // namespace
