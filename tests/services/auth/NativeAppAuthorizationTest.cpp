/*
 * Checks the browser sign-in from the address it opens to the code it hands on. Each sign-in
 * begins with start, which makes the state that a redirect has to bring back; handleRedirect then
 * judges an address and codeReceived carries the result. The tests feed redirects directly, as
 * seeded mutants, and over HTTP to the loopback listener. Signals are counted with spies, so a
 * second code from one sign-in would show.
 */
#include "services/auth/NativeAppAuthorization.h"

#include "support/Mutations.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <iostream>
#include <random>

using dj::auth::NativeAppAuthorization;

namespace {

// Values are percent-encoded before they are added, so "c&x=1" travels as "c%26x%3D1" and stays
// one value instead of splitting into a second item at the ampersand.
QUrl redirectWith(const QString& base, const QList<std::pair<QString, QString>>& items)
{
    QUrl url(base);
    QUrlQuery query;
    for (const auto& [k, v] : items)
        query.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
    url.setQuery(query);
    return url;
}

TEST(NativeAppAuthorizationTest, TheAuthoriseUrlCarriesStateAndAnS256Challenge)
{
    NativeAppAuthorization auth;
    const QUrl url = auth.start(QUrl("https://web.example/oauth/authorize"), "client 1", "quvaramixcloud://x/desktop");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("client_id", QUrl::FullyDecoded), "client 1");
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), "quvaramixcloud://x/desktop");
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    EXPECT_EQ(query.queryItemValue("state"), auth.state());
    EXPECT_GE(auth.state().size(), 40);
    // A SHA-256 digest has 256 bits and a base64 character holds 6, so 43 characters are needed
    // once the padding is dropped.
    EXPECT_EQ(query.queryItemValue("code_challenge").size(), 43);
    // SHA-256 of the verifier, base64url without padding.
    EXPECT_EQ(NativeAppAuthorization::challengeFor("dBjftJeZ4CVP-mJ92K1s5Q-ZCGbG4JW7W7fU-xFkPrM"),
        "yGmT--k3OqxSa3AmhbASVNSmooaJd3e2agWte2cn2Jg");
}

TEST(NativeAppAuthorizationTest, OnlyTheMatchingRedirectOfAPendingSignInGivesOneCode)
{
    NativeAppAuthorization auth;
    QSignalSpy codes(&auth, &NativeAppAuthorization::codeReceived);
    const QString base = "quvaramixcloud://x/desktop";
    EXPECT_FALSE(auth.handleRedirect(redirectWith(base, {{"code", "c0"}, {"state", "s"}}))); // none pending
    auth.start(QUrl("https://web.example/oauth/authorize"), "id", base);
    // Read after start, because each redirect below has to carry the state of the sign-in now
    // pending.
    const QString state = auth.state();
    struct Case
    {
        const char* name;
        QUrl url;
        bool taken;
    };
    // Each address misses in one respect and is right in the others, so a refusal can be put down
    // to that one check.
    const Case refused[] = {
        {"no state", redirectWith(base, {{"code", "c1"}}), false},
        {"wrong state", redirectWith(base, {{"code", "c1"}, {"state", state + "x"}}), false},
        {"other path", redirectWith("quvaramixcloud://x/other", {{"code", "c1"}, {"state", state}}), false},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(auth.handleRedirect(c.url), c.taken);
        // A refused redirect leaves the sign-in open; the matching one further down depends on
        // that.
        EXPECT_TRUE(auth.isPending());
    }
    // The path matches despite its capitals, and so does the key "Code". It comes before "code",
    // and the first of the two supplies the value, so "c2" is ignored.
    EXPECT_TRUE(auth.handleRedirect(
        redirectWith("quvaramixcloud://x/DESKTOP", {{"Code", "c&x=1"}, {"code", "c2"}, {"state", state}})));
    ASSERT_EQ(codes.count(), 1);
    EXPECT_EQ(codes[0][0].toString(), "c&x=1");
    // The signal's second argument is the verifier, the text whose challenge went out in the
    // authorise address.
    EXPECT_EQ(NativeAppAuthorization::challengeFor(codes[0][1].toString()).size(), 43);
    EXPECT_FALSE(auth.isPending());
    EXPECT_FALSE(auth.handleRedirect(redirectWith(base, {{"code", "c3"}, {"state", state}}))); // used up

    // An "error" redirect (or a key holding both words) ends the sign-in with nothing exchanged.
    auth.start(QUrl("https://web.example/oauth/authorize"), "id", base);
    // Made after the earlier sign-in has finished, so the count covers this one alone.
    QSignalSpy ended(&auth, &NativeAppAuthorization::ended);
    EXPECT_TRUE(auth.handleRedirect(redirectWith(base, {{"error_code", "x"}, {"state", auth.state()}})));
    EXPECT_EQ(ended.count(), 1);
    // Still the single code from the first sign-in: the word "error" in the key outweighs "code".
    EXPECT_EQ(codes.count(), 1);
}

// Seeded mutants of a sign-in's redirect: no crash, at most one code a sign-in, and a code
// only from an address that still carries the sign-in's state.
TEST(NativeAppAuthorizationTest, MutatedRedirectsGiveACodeOnlyWithTheirState)
{
    const QString base = "quvaramixcloud://x/desktop";
    // A variable that is set but is not a number reads as 0, and the loop then runs no mutants at
    // all.
    const int mutants = qEnvironmentVariableIsSet("QUVARA_FUZZ_MUTANTS")
        ? qEnvironmentVariableIntValue("QUVARA_FUZZ_MUTANTS")
        : 500;
    // The fixed seed gives the same sequence of random numbers on each run, so a failure can be
    // repeated with the same number of mutants.
    std::mt19937 random(20261222);
    int codesGiven = 0;
    for (int m = 0; m < mutants; ++m) {
        NativeAppAuthorization auth;
        QSignalSpy codes(&auth, &NativeAppAuthorization::codeReceived);
        auth.start(QUrl("https://web.example/oauth/authorize"), "id", base);
        const QString state = auth.state();
        const QByteArray seed = redirectWith(base, {{"code", "c1"}, {"state", state}}).toEncoded();
        // The first round sends the address unchanged, as a starting point that is known to be
        // well formed.
        const QByteArray text = m == 0 ? seed : quvara::test::mutate(seed, random);
        auth.handleRedirect(QUrl::fromEncoded(text));
        auth.handleRedirect(QUrl::fromEncoded(text)); // the same address again gives nothing more
        ASSERT_LE(codes.count(), 1) << "mutant " << m << ": " << text.toStdString();
        if (codes.count() == 1) {
            ++codesGiven;
            // The text is decoded first, since a mutation may leave a letter of the state
            // percent-encoded and yet equal in value.
            EXPECT_TRUE(QUrl::fromPercentEncoding(text).contains(state)) << "mutant " << m << ": " << text.toStdString();
        }
    }
    std::cout << mutants << " mutated redirects, " << codesGiven << " gave a code (bound: at most one each)\n";
}

TEST(NativeAppAuthorizationTest, TheLoopbackListenerAnswersTheOneMatchingGet)
{
    NativeAppAuthorization auth;
    QSignalSpy codes(&auth, &NativeAppAuthorization::codeReceived);
    // The address given has no port; after start, redirectUri returns it with the port the
    // listener got, and the requests below must go there.
    auth.start(QUrl("https://web.example/oauth/authorize"), "id", "http://127.0.0.1/desktop");
    const QUrl redirect(auth.redirectUri());
    ASSERT_GT(redirect.port(), 0);
    const auto fetch = [&](const QUrl& url) {
        QNetworkAccessManager network; // a browser's new connection each time
        QNetworkReply* reply = network.get(QNetworkRequest(url));
        QSignalSpy done(reply, &QNetworkReply::finished);
        // Waiting runs the event loop, which the request needs to make progress. On a timeout the
        // status attribute is missing and reads as 0, matching neither 404 nor 200.
        done.wait(10000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    };
    QUrl wrong = redirect;
    wrong.setPath("/elsewhere");
    // The wrong path and, after it, the wrong state both get 404 and neither uses up the sign-in,
    // so the correct request that follows still gets 200.
    EXPECT_EQ(fetch(redirectWith(wrong.toString(), {{"code", "c"}, {"state", auth.state()}})), 404);
    EXPECT_EQ(fetch(redirectWith(redirect.toString(), {{"code", "c"}, {"state", "bad"}})), 404);
    EXPECT_EQ(codes.count(), 0);
    EXPECT_EQ(fetch(redirectWith(redirect.toString(), {{"code", "good"}, {"state", auth.state()}})), 200);
    ASSERT_EQ(codes.count(), 1);
    EXPECT_EQ(codes[0][0].toString(), "good");
    // The third argument is the redirect address with its actual port and without the query.
    EXPECT_EQ(codes[0][2].toString(), redirect.toString());
}

} // namespace
