/*
 * Signs in to Mixcloud, loads profiles and disconnects against two local mock servers, one for the
 * web endpoint and one for the API. The client under test is a singleton, so its token outlives a
 * test and the fixture clears it before each one. Control runs from authenticate() through a
 * redirect carrying a code and state to a token exchange on the web server, and from a new token
 * to a profile request on the API server. Replies are queued before the call that sets off their
 * request.
 */
#include "services/upload/MixCloudManager.h"

#include "core/RedirectRegistry.h"
#include "core/settings_manager.h"
#include "services/auth/NativeAppAuthorization.h"
#include "MixcloudMock.h"
#include "support/MockHttpServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace dj::upload;
using dj::auth::NativeAppAuthorization;
using quvara::test::MockHttpServer;

namespace {

class MixCloudManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quvara::test::pointMixcloudAt(web, api, &opened);
        dj::settings_manager::instance()->set_property(
            dj::SETTINGS_CONNECT, "mixcloud-redirect-uri", "quvaramixcloud://app/desktop");
        manager()->disconnectFromMixCloud();
    }
    // The opener installed in SetUp() keeps a pointer to this fixture's list, so it has to go
    // before the fixture is destroyed.
    void TearDown() override { NativeAppAuthorization::setBrowserOpener(nullptr); }
    static MixCloudManager* manager() { return MixCloudManager::instance(); }

    MockHttpServer web;
    MockHttpServer api;
    QList<QUrl> opened;
};

TEST_F(MixCloudManagerTest, SignInThroughTheForwardedRedirectExchangesOneCodeAndLoadsTheProfile)
{
    web.enqueue(MockHttpServer::json(200, R"({"access_token":"tok-1"})"));
    api.enqueue(MockHttpServer::json(200, R"({"name":"DJ","username":"dj","pictures":{"medium":""}})"));
    QSignalSpy profile(manager(), &MixCloudManager::profileUpdated);
    const QUrl authorize = manager()->authenticate();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], authorize);
    const QString state = QUrlQuery(authorize).queryItemValue("state");

    // A stranger's redirect is ignored; the matching one, forwarded by a second instance, counts.
    EXPECT_TRUE(dj::RedirectRegistry::dispatch("quvaramixcloud://app/desktop?code=evil&state=nope"));
    // Both dispatch calls return true, so the result does not tell whether the state was accepted.
    // The single exchange with code "abc" below does.
    EXPECT_TRUE(dj::RedirectRegistry::dispatch("quvaramixcloud://app/desktop?code=abc&state=" + state));
    ASSERT_TRUE(profile.wait(20000));
    // An empty text means the profile loaded; a failure carries its message here.
    EXPECT_EQ(profile[0][0].toString(), "");
    EXPECT_EQ(manager()->accessToken(), "tok-1");
    ASSERT_EQ(web.received().size(), 1);
    // The recorded target is a path with a query, so a dummy host turns it into a full URL for
    // parsing.
    const QUrlQuery exchange(QUrl("http://x" + QString::fromLatin1(web.received()[0].target)));
    EXPECT_EQ(exchange.queryItemValue("code"), "abc");
    EXPECT_EQ(exchange.queryItemValue("client_secret"), "shh");
    EXPECT_FALSE(exchange.queryItemValue("code_verifier").isEmpty());
    ASSERT_EQ(api.received().size(), 1);
    EXPECT_TRUE(api.received()[0].target.startsWith("/me/?access_token=tok-1"));
}

TEST_F(MixCloudManagerTest, ProfileFailures)
{
    struct Case
    {
        const char* name;
        MockHttpServer::Route reply;
        QString text; // empty: disconnected instead
    };
    const Case cases[] = {
        {"rate limit", MockHttpServer::json(429, R"({"error":{"type":"RateLimitException","retry_after":30}})"),
            "Rate limit exception, please retry after 30 seconds"},
        {"not JSON", MockHttpServer::json(200, "<html>"), "error parsing jsonResult:<html>"},
        {"OAuth", MockHttpServer::json(403, R"({"error":{"type":"OAuthException"}})"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api.enqueue(c.reply);
        QSignalSpy profile(manager(), &MixCloudManager::profileUpdated);
        QSignalSpy disconnected(manager(), &MixCloudManager::disconnectedFromService);
        // Setting a token starts the profile request by itself, so the reply and both spies must
        // be in place by now.
        manager()->setAccessToken("tok");
        if (c.text.isEmpty()) {
            ASSERT_TRUE(disconnected.wait(20000));
            EXPECT_EQ(profile.count(), 0);
            EXPECT_TRUE(manager()->accessToken().isEmpty());
        } else {
            ASSERT_TRUE(profile.wait(20000));
            EXPECT_EQ(profile[0][0].toString(), c.text);
            EXPECT_EQ(manager()->accessToken(), "tok");
        }
    }
    QSignalSpy profile(manager(), &MixCloudManager::profileUpdated);
    // Without a token, refreshProfile() emits its signal before it returns, which is why the count
    // is checked with no wait.
    manager()->disconnectFromMixCloud();
    manager()->refreshProfile();
    ASSERT_EQ(profile.count(), 1);
    EXPECT_EQ(profile[0][0].toString(), "not logged in");
}

TEST_F(MixCloudManagerTest, TheManagerHoldsItsTokenInMemoryOnly)
{
    // Keeping it from one run to the next is the accounts page's: nothing here writes it.
    web.enqueue(MockHttpServer::json(200, R"({"access_token":"tok-secret"})"));
    const QUrl authorize = manager()->authenticate();
    QSignalSpy token(manager(), &MixCloudManager::receivedAccessToken);
    manager()->ReceivedCallBackLogin(QUrl("quvaramixcloud://app/desktop?code=abc&state="
        + QUrlQuery(authorize).queryItemValue("state")));
    ASSERT_TRUE(token.wait(20000));
    EXPECT_EQ(manager()->accessToken(), "tok-secret");
    auto* store = dj::settings_manager::instance();
    // Both the secret and the plain settings are read, since a token in either would outlast the
    // manager.
    EXPECT_TRUE(store->get_secret_property(dj::SETTINGS_CONNECT, "MIXCLOUD-token").isEmpty());
    EXPECT_TRUE(store->get_property(dj::SETTINGS_CONNECT, "MIXCLOUD-token").isEmpty());
}

} // namespace
