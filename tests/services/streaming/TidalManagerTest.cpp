/*
 * Drives TidalManager through sign-in, token refresh, session, subscription and logout against two
 * mock servers, one for the login service and one for the API. A successful token reply leads to a
 * session request, whose user id leads to a subscription request, and profileUpdated follows at
 * the end. The tests feed in redirects or start at a single step, wait until nothing is in flight,
 * and then check the requests logged, the signals and the profile. Settings, the browser opener
 * and the sign-in relay are shared by the whole process, so the fixture sets the first two up
 * afresh for each test.
 */
#include "services/streaming/TidalManager.h"

#include "core/settings_manager.h"
#include "services/auth/NativeAppAuthorization.h"
#include "services/streaming/TidalProfile.h"
#include "services/streaming/TidalSignInRelay.h"
#include "support/MockHttpServer.h"
#include "SignInBrowser.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

using dj::auth::NativeAppAuthorization;
using dj::streaming::TidalManager;
using dj::streaming::TidalProfile;
using dj::streaming::TidalSignInRelay;
using quvara::test::formOf;
using quvara::test::MockHttpServer;
using quvara::test::redirectBrowser;

namespace {

constexpr int kWaitMs = 20000;

// Keeps the order and any duplicates of the query, so comparing with a list checks the exact set
// of parameters and their order, not just their presence.
QStringList keysOf(const QUrlQuery& query)
{
    QStringList keys;
    for (const auto& [key, value] : query.queryItems())
        keys << key;
    return keys;
}

class TidalManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* store = dj::settings_manager::instance();
        // The login page and the token endpoint share one server and the API has another, so a
        // test can tell from the log alone which service was called.
        store->set_property(dj::SETTINGS_CONNECT, "tidal-login-endpoint", login.url());
        store->set_property(dj::SETTINGS_CONNECT, "tidal-token-endpoint", login.url());
        store->set_property(dj::SETTINGS_CONNECT, "tidal-api-endpoint", api.url("/v1/"));
        store->set_property(dj::SETTINGS_CONNECT, "tidal-client-id", "tcid");
        store->set_property(dj::SETTINGS_CONNECT, "tidal-redirect-uri", QString());
        // Records the URL instead of starting a browser. The lambda holds a pointer to this
        // fixture, which is why TearDown() has to remove it.
        NativeAppAuthorization::setBrowserOpener([this](const QUrl& url) { opened.append(url); });
        profile = std::make_unique<TidalProfile>();
        manager = std::make_unique<TidalManager>(nullptr, profile.get());
    }
    void TearDown() override
    {
        // The manager was given a raw pointer to the profile, so it goes first and does not see
        // the profile disappear during cleanup.
        manager.reset();
        profile.reset();
        NativeAppAuthorization::setBrowserOpener(nullptr);
    }
    static QList<MockHttpServer::Request> sentTo(MockHttpServer& server, const QByteArray& target)
    {
        QList<MockHttpServer::Request> found;
        for (const auto& request : server.received())
            if (request.target == target)
                found << request;
        return found;
    }
    QList<MockHttpServer::Request> tokenRequests() { return sentTo(login, "/v1/oauth2/token"); }
    // Every answer sent for so far, and what it led to, has been handled.
    bool settled() { return QTest::qWaitFor([&] { return !manager->hasRequestsInFlight(); }, kWaitMs); }
    // A signed-in account whose access token the service may refuse.
    void signedIn()
    {
        // Tests look for these values again in requests: the access token in the Bearer header,
        // the refresh token in the refresh form and the session in the logout header.
        profile->setToken("tok");
        profile->setRefresh("ref");
        profile->setSession("sess");
    }

    MockHttpServer login;
    MockHttpServer api;
    // URLs the manager tried to open by itself; the loopback test expects none.
    QList<QUrl> opened;
    std::unique_ptr<TidalProfile> profile;
    std::unique_ptr<TidalManager> manager;
};

TEST_F(TidalManagerTest, LoopbackSignInExchangesOneCodeThenReadsSessionAndSubscription)
{
    // The three answers feed one another: the access token is the Bearer value for the API, and
    // userId 4242 becomes part of the subscription path.
    login.route("/v1/oauth2/token", MockHttpServer::json(200,
        R"({"access_token":"tok-1","refresh_token":"ref-1","expires_in":3600,"user":{"username":"dj"}})"));
    api.route("/v1/sessions", MockHttpServer::json(200, R"({"sessionId":"s-1","countryCode":"DE","userId":4242})"));
    api.route("/v1/users/4242/subscription", MockHttpServer::json(200, R"({"subscription":{"type":"PREMIUM_PLUS"}})"));
    QSignalSpy updated(manager.get(), &TidalManager::profileUpdated);
    QSignalSpy checked(TidalSignInRelay::instance(), &TidalSignInRelay::subscriptionRead);

    const QUrl authorize = manager->getAuthentificationUrl();
    EXPECT_TRUE(opened.isEmpty()); // the login window opens it
    const QUrlQuery query(authorize);
    EXPECT_EQ(authorize.path(), "/authorize");
    EXPECT_EQ(keysOf(query), QStringList({"client_id", "code_challenge", "code_challenge_method", "lang", "redirect_uri",
                                 "response_type", "restrictSignup", "state"}));
    EXPECT_EQ(query.queryItemValue("client_id"), "tcid");
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    EXPECT_EQ(query.queryItemValue("lang"), "en");
    EXPECT_EQ(query.queryItemValue("response_type"), "code");
    EXPECT_EQ(query.queryItemValue("restrictSignup"), "true");
    const QString challenge = query.queryItemValue("code_challenge");
    // A SHA-256 digest has 32 bytes, or 256 bits. At six bits a character that takes 43 characters
    // without padding, and the URL-safe alphabet has no plus or slash.
    EXPECT_EQ(challenge.size(), 43);
    EXPECT_FALSE(challenge.contains('=') || challenge.contains('+') || challenge.contains('/'));
    const QString state = query.queryItemValue("state");
    // At six bits a character, 22 characters carry 132 bits, while 21 would carry just 126.
    EXPECT_GE(state.size(), 22); // at least 128 bits
    // The redirect address is percent-encoded inside the query, so it needs full decoding before
    // it can be parsed as a URL.
    const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    EXPECT_EQ(redirect.host(), "127.0.0.1");
    EXPECT_GT(redirect.port(), 0);
    EXPECT_EQ(redirect.path(), "/desktop");

    // A stranger's redirect, one without state, the matching one, then a replay: one exchange.
    redirectBrowser(authorize, "code=evil&state=wrong");
    redirectBrowser(authorize, "code=evil");
    redirectBrowser(authorize, "code=abc&state=" + state);
    redirectBrowser(authorize, "code=again&state=" + state);
    // profileUpdated comes after the subscription has been read, so by now the whole chain has run
    // and the profile can be checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updated.size() == 1; }, kWaitMs));
    const auto exchanges = tokenRequests();
    ASSERT_EQ(exchanges.size(), 1);
    const QUrlQuery form = formOf(exchanges[0]);
    EXPECT_EQ(keysOf(form), QStringList({"client_id", "code", "code_challenge_method", "code_verifier", "grant_type",
                                "redirect_uri", "restrictSignup", "scope", "state"}));
    EXPECT_EQ(form.queryItemValue("code"), "abc");
    EXPECT_EQ(form.queryItemValue("grant_type"), "authorization_code");
    EXPECT_EQ(form.queryItemValue("scope", QUrl::FullyDecoded), "r_usr w_usr");
    EXPECT_EQ(form.queryItemValue("redirect_uri", QUrl::FullyDecoded), redirect.toString());
    // Ties the two halves of PKCE together: hashing the verifier sent in the exchange must give
    // the challenge that was in the authorize URL.
    EXPECT_EQ(NativeAppAuthorization::challengeFor(form.queryItemValue("code_verifier")), challenge);
    // The client identifies itself by client_id in the form, so no Authorization header may go out
    // with the exchange.
    EXPECT_FALSE(exchanges[0].headers.contains("authorization"));

    EXPECT_EQ(profile->getToken(), "tok-1");
    EXPECT_EQ(profile->getRefresh(), "ref-1");
    EXPECT_EQ(profile->getUsername(), "dj");
    EXPECT_EQ(profile->getSession(), "s-1");
    EXPECT_EQ(profile->getCode(), "DE");
    EXPECT_EQ(profile->getId(), 4242u);
    EXPECT_EQ(profile->getSubscription(), "LOSSLESS");
    EXPECT_EQ(checked.size(), 1);
    // The order matters, because the subscription path cannot be built until the session reply has
    // supplied the user id.
    ASSERT_EQ(api.received().size(), 2);
    EXPECT_EQ(api.received()[0].target, "/v1/sessions");
    EXPECT_EQ(api.received()[1].target, "/v1/users/4242/subscription");
    for (const auto& request : api.received()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.headers.value("authorization"), "Bearer tok-1");
    }
}

TEST_F(TidalManagerTest, CustomSchemeRedirectTakesACodeFromTheFragmentOnlyWithItsState)
{
    dj::settings_manager::instance()->set_property(dj::SETTINGS_CONNECT, "tidal-redirect-uri", "quvaratidal://app/desktop");
    // Without an access_token the chain stops after the exchange, so this test needs no API
    // routes.
    login.route("/v1/oauth2/token", MockHttpServer::json(200, R"({"refresh_token":"r"})"));
    const QString state = QUrlQuery(manager->getAuthentificationUrl()).queryItemValue("state");
    // A redirect that is turned down must not use up the pending sign-in, since the matching one
    // below still has to succeed.
    EXPECT_FALSE(manager->sendRequestForProfile(QUrl("quvaratidal://app/desktop#code=x&state=wrong")));
    EXPECT_FALSE(manager->sendRequestForProfile(QUrl("quvaratidal://app/desktop#code=x")));
    // The capital C shows that the parameter name is matched without regard to case, and the
    // fragment is read as if it were a query.
    EXPECT_TRUE(manager->sendRequestForProfile(QUrl("quvaratidal://app/desktop#Code=frag&state=" + state)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tokenRequests().size() == 1; }, kWaitMs));
    EXPECT_EQ(formOf(tokenRequests()[0]).queryItemValue("code"), "frag");
    // The exchange has to repeat the redirect address of the authorize request, here the custom
    // scheme from the settings.
    EXPECT_EQ(formOf(tokenRequests()[0]).queryItemValue("redirect_uri", QUrl::FullyDecoded), "quvaratidal://app/desktop");

    // Without a profile nothing is taken.
    manager->getAuthentificationUrl();
    manager->setCurrentProfile(nullptr);
    EXPECT_FALSE(manager->sendRequestForProfile(QUrl("quvaratidal://app/desktop?code=y&state=" + state)));
}

TEST_F(TidalManagerTest, AnExpiredTokenRefreshesOnceButNotFromTheExchange)
{
    signedIn();
    const QByteArray expired = R"({"status":401,"subStatus":11003,"userMessage":"expired"})";
    // The route keeps answering 401, so the retry with the new token is refused as well; that
    // second refusal would expose an endless refresh loop.
    api.route("/v1/sessions", MockHttpServer::json(401, expired));
    login.route("/v1/oauth2/token", MockHttpServer::json(200, R"({"access_token":"tok-2"})"));
    // The expected path is a session request with tok, a 401 with subStatus 11003, a refresh with
    // ref that yields tok-2, and a second session request with tok-2, where it ends.
    manager->sendRequestForFeatures("tok");
    // The refresh, then the session again, which the service still refuses: no loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentTo(api, "/v1/sessions").size() == 2; }, kWaitMs));
    ASSERT_TRUE(settled());
    ASSERT_EQ(tokenRequests().size(), 1);
    const QUrlQuery form = formOf(tokenRequests()[0]);
    // A refresh carries no code, verifier or redirect address, unlike the exchange of a sign-in.
    EXPECT_EQ(keysOf(form), QStringList({"client_id", "grant_type", "refresh_token", "scope"}));
    EXPECT_EQ(form.queryItemValue("refresh_token"), "ref");
    EXPECT_EQ(form.queryItemValue("grant_type"), "refresh_token");
    EXPECT_EQ(sentTo(api, "/v1/sessions")[1].headers.value("authorization"), "Bearer tok-2");

    // The exchange's own expiry answer asks for nothing.
    login.route("/v1/oauth2/token", MockHttpServer::json(401, expired));
    const QUrl authorize = manager->getAuthentificationUrl();
    // Emitting the signal directly starts the exchange without a browser redirect.
    emit manager->authorization()->codeReceived("c", "v", "r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tokenRequests().size() == 2; }, kWaitMs));
    ASSERT_TRUE(settled());
    // Two is the earlier refresh plus this exchange. A third request would mean that the
    // exchange's 401 had set off a refresh, although its body is the same expiry answer that did
    // so for the session.
    EXPECT_EQ(tokenRequests().size(), 2);
    EXPECT_EQ(profile->getToken(), "tok-2");
}

TEST_F(TidalManagerTest, TheCatalogueClientsExpiredTokenIsRefreshedOncePerSignIn)
{
    signedIn();
    // The refresh itself succeeds, but /v1/sessions has no route here, so the sign-in stays
    // incomplete and the second request for the same refresh token must be ignored.
    login.route("/v1/oauth2/token", MockHttpServer::json(200, R"({"access_token":"tok-2"})"));
    // Two lists answered "expired", the second after the refresh the first asked for; the
    // sign-in has not completed since (its session is not answered).
    emit TidalSignInRelay::instance()->refreshRequested("ref");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tokenRequests().isEmpty(); }, kWaitMs));
    ASSERT_TRUE(settled());
    emit TidalSignInRelay::instance()->refreshRequested("ref");
    // There is no event to wait for when nothing should happen, so the event loop runs for a
    // moment to let an unwanted second refresh show up.
    QTest::qWait(100);
    ASSERT_TRUE(settled());
    EXPECT_EQ(tokenRequests().size(), 1);
}

// Hostile or refusing answers on each step; the profile starts signed in each time.
TEST_F(TidalManagerTest, RefusedAndBrokenRepliesChangeOnlyWhatTheirStepOwns)
{
    // Names the request a case starts with, and thereby the server that receives it: Refresh goes
    // to login, the other two to api.
    enum Step { Refresh, Session, Subscription };
    struct Case
    {
        const char* name;
        Step step;
        MockHttpServer::Route answer;
        bool cleared; // signed out, a new sign-in asked for
        // How often profileUpdated fires: once when the account is cleared or a 200 session or
        // subscription object is accepted, even with fields missing, and not at all when the reply
        // is discarded. For example, a session reply without userId counts 1, while a 503 to a
        // refresh counts 0 and leaves the account signed in.
        int updates;
    } cases[] = {
        {"refresh refused", Refresh, MockHttpServer::json(400, R"({"error":"invalid_grant"})"), true, 1},
        {"refresh 201", Refresh, MockHttpServer::json(201, R"({"access_token":"x"})"), true, 1},
        {"refresh server error", Refresh, MockHttpServer::json(503, R"({"error":"busy"})"), false, 0},
        {"refresh not JSON", Refresh, MockHttpServer::json(401, "<html>"), false, 0},
        {"refresh array", Refresh, MockHttpServer::json(200, "[1]"), false, 0},
        {"refresh truncated", Refresh, MockHttpServer::json(200, R"({"access_token":")"), false, 0},
        {"session invalid token", Session, MockHttpServer::json(401, R"({"subStatus":11002})"), true, 1},
        {"session 403 no subStatus", Session, MockHttpServer::json(403, R"({"error":"x"})"), false, 0},
        {"session other subStatus", Session, MockHttpServer::json(401, R"({"subStatus":4005})"), false, 0},
        {"session without user", Session, MockHttpServer::json(200, R"({"sessionId":"s2"})"), false, 1},
        {"session id of wrong type", Session, MockHttpServer::json(200, R"({"sessionId":"s2","userId":{}})"), false, 1},
        {"subscription missing", Subscription, MockHttpServer::json(200, R"({"status":"x"})"), false, 1},
        {"subscription empty", Subscription, MockHttpServer::json(200, R"({"subscription":{}})"), false, 1},
        {"subscription invalid", Subscription, MockHttpServer::json(401, R"({"subStatus":11101})"), true, 1},
        {"subscription 500", Subscription, MockHttpServer::json(500, "{}"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One manager and one profile serve the whole table, so the logs are emptied and the
        // account signed in again, or a case that clears it would spoil the next.
        login.received().clear();
        api.received().clear();
        signedIn();
        profile->setSubscription("PREMIUM");
        // Steps other than the one under test answer 500, so a chain that runs on cannot change
        // the profile by succeeding.
        login.route("/v1/oauth2/token", c.step == Refresh ? c.answer : MockHttpServer::json(500));
        api.route("/v1/sessions", c.step == Session ? c.answer : MockHttpServer::json(500));
        api.route("/v1/users/7/subscription", c.answer);
        // New spies for each case start their counts at zero.
        QSignalSpy updated(manager.get(), &TidalManager::profileUpdated);
        QSignalSpy again(manager.get(), &TidalManager::loginAgain);
        if (c.step == Refresh)
            manager->sendRequestForToken("ref");
        else if (c.step == Session)
            manager->sendRequestForFeatures("tok");
        else
            manager->sendRequestForSubscription("7", "tok");
        MockHttpServer& server = c.step == Refresh ? login : api;
        // Waits for the request to arrive first and then for its handling to end; after that the
        // counts of signals are final.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received().isEmpty(); }, kWaitMs));
        ASSERT_TRUE(settled());
        EXPECT_EQ(updated.size(), c.updates);
        // Clearing the account and asking for a new sign-in go together, so loginAgain fires once
        // in the cleared cases and not otherwise.
        EXPECT_EQ(again.size(), c.cleared ? 1 : 0);
        // In the cases that are not cleared the session is either the old sess or the s2 of the
        // reply, so just emptiness is compared.
        EXPECT_EQ(profile->getSession().isEmpty(), c.cleared);
        EXPECT_EQ(profile->getRefresh().isEmpty(), c.cleared);
        // PREMIUM was set above and reads back as HIGH. Neither a reply without a type nor the
        // clearing of the account may overwrite it.
        EXPECT_EQ(profile->getSubscription(), "HIGH") << "kept in every case";
        // For the Refresh step the one request is the call under test; for the others a token
        // request would mean that the refusal was taken for an expired token.
        EXPECT_EQ(tokenRequests().size(), c.step == Refresh ? 1 : 0) << "no refresh asked for";
    }
}

TEST_F(TidalManagerTest, ATokenReplyWithoutAccessTokenKeepsWhatItCarriesAndGoesNoFurther)
{
    login.route("/v1/oauth2/token", MockHttpServer::json(200, R"({"refresh_token":"r2","user":{"username":"dj"}})"));
    QSignalSpy updated(manager.get(), &TidalManager::profileUpdated);
    manager->sendRequestForToken("r1");
    // The new refresh token is the sign that the reply was handled, as this path emits no
    // profileUpdated to wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return profile->getRefresh() == "r2"; }, kWaitMs));
    ASSERT_TRUE(settled());
    EXPECT_EQ(profile->getUsername(), "dj");
    // With no access token there is nothing to authorize a session request with, so the API must
    // stay untouched.
    EXPECT_TRUE(api.received().isEmpty());
    EXPECT_TRUE(updated.isEmpty());
}

TEST_F(TidalManagerTest, LogoutSendsTheSessionAndReportsWhateverTheAnswer)
{
    signedIn();
    // A success and a server error must look the same to the caller: disconnectReleased fires
    // either way, so a failing service cannot block the logout.
    for (const MockHttpServer::Route& answer : {MockHttpServer::json(204, ""), MockHttpServer::json(500, "")}) {
        api.received().clear();
        api.route("/v1/logout", answer);
        // The spy exists before the request is sent, so the signal cannot slip past it.
        QSignalSpy released(manager.get(), &TidalManager::disconnectReleased);
        manager->sendRequestForLogout("tok");
        ASSERT_TRUE(released.wait(kWaitMs));
        ASSERT_EQ(api.received().size(), 1);
        const auto& request = api.received()[0];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/v1/logout");
        EXPECT_EQ(request.headers.value("authorization"), "Bearer tok");
        // The session is taken from the profile, while the access token is the one passed in as
        // argument.
        EXPECT_EQ(request.headers.value("x-tidal-sessionid"), "sess");
        EXPECT_EQ(request.headers.value("content-type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(profile->getSession(), "sess") << "the page forgets the account, not the manager";
    }
}

TEST_F(TidalManagerTest, ADeletedProfileIsNotWrittenByRepliesInFlight)
{
    api.route("/v1/sessions",
        MockHttpServer::Route(200, "application/json", R"({"sessionId":"late","userId":5})", 300));
    manager->sendRequestForFeatures("tok");
    // Waits until the server has logged the request, so that the profile is deleted after sending
    // and not before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.received().size() == 1; }, kWaitMs));
    profile.reset();
    ASSERT_TRUE(settled());
    // The manager does not own the profile, yet it must notice the deletion and report null
    // instead of a dangling pointer.
    EXPECT_EQ(manager->getCurrentProfile(), nullptr);
    // The late reply names user 5, which would normally lead to a second request for that user's
    // subscription.
    EXPECT_EQ(api.received().size(), 1) << "no subscription request for a deleted account";
}

TEST_F(TidalManagerTest, NotSetUpSendsNothing)
{
    dj::settings_manager::instance()->set_property(dj::SETTINGS_CONNECT, "tidal-client-id", QString());
    // Both checks count: the caller gets no URL to open, and no authorization is left waiting for
    // a redirect.
    EXPECT_TRUE(manager->getAuthentificationUrl().isEmpty());
    EXPECT_FALSE(manager->authorization()->isPending());
}

TEST(TidalProfileTest, SubscriptionQualityAndClear)
{
    // The setter takes the service's type and the getter returns a quality. The match is exact, so
    // lowercase premium falls back to LOW like an unknown type.
    const std::pair<const char*, const char*> types[] = {
        {"PREMIUM_PLUS", "LOSSLESS"}, {"PREMIUM", "HIGH"}, {"HIFI", "LOW"}, {"premium", "LOW"}, {"", "LOW"}};
    TidalProfile profile("r");
    EXPECT_EQ(profile.getRefresh(), "r");
    for (const auto& [type, quality] : types) {
        profile.setSubscription(type);
        EXPECT_EQ(profile.getSubscription(), quality) << type;
    }
    EXPECT_EQ(profile.getQuality(dj::cfg_connect::TidalQuality(2)), "LOSSLESS");
    EXPECT_EQ(profile.getQuality(dj::cfg_connect::TidalQuality(1)), "HIGH");
    // Values outside 1 and 2, negative ones included, fall back to LOW, so an odd number in the
    // settings still gives a usable quality.
    for (int other : {0, -1, 3})
        EXPECT_EQ(profile.getQuality(dj::cfg_connect::TidalQuality(other)), "LOW") << other;

    // Each field gets a value first, so that the checks after clear() cannot pass on defaults.
    profile.setId(9);
    profile.setToken("t");
    profile.setUsername("u");
    profile.setCode("DE");
    profile.setSession("s");
    profile.setSubscription("PREMIUM");
    profile.clear();
    EXPECT_EQ(profile.getId(), 0u);
    for (const QString& field :
        {profile.getToken(), profile.getUsername(), profile.getCode(), profile.getRefresh(), profile.getSession()})
        EXPECT_TRUE(field.isEmpty());
    // The subscription is the one field here that survives clear(): PREMIUM still reads back as
    // HIGH. The manager test above relies on this when an account is signed out.
    EXPECT_EQ(profile.getSubscription(), "HIGH");
}

} // namespace
