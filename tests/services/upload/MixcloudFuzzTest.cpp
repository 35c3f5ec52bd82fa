// Seeded mutation runs over the Mixcloud client's answer readers: the token exchange's and the
// profile's JSON, each mutant served by the local mock servers with one of the statuses the
// service answers. Beyond no crash and no sanitizer report: the token changes only with an
// answer that holds one, and every profile answer ends in exactly one outcome.
#include "services/upload/MixCloudManager.h"

#include "MixcloudMock.h"
#include "core/settings_manager.h"
#include "services/auth/NativeAppAuthorization.h"
#include "support/MockHttpServer.h"
#include "support/Mutations.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

using namespace dj::upload;
using quvara::test::MockHttpServer;

namespace {

// The labelled run's count for each reader; QUVARA_FUZZ_MUTANTS sets another.
int mutantCount()
{
    return qEnvironmentVariableIsSet("QUVARA_FUZZ_MUTANTS") ? qEnvironmentVariableIntValue("QUVARA_FUZZ_MUTANTS")
                                                            : 300;
}

// Half the answers succeed; the others fail as the service fails.
int anyStatus(std::mt19937& random)
{
    constexpr int kFailures[] = {400, 403, 429, 500};
    return random() % 2 ? 200 : kFailures[random() % std::size(kFailures)];
}

class MixcloudFuzz : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quvara::test::pointMixcloudAt(web, api, &opened);
        manager()->disconnectFromMixCloud();
    }
    void TearDown() override
    {
        manager()->disconnectFromMixCloud();
        dj::auth::NativeAppAuthorization::setBrowserOpener(nullptr);
    }
    static MixCloudManager* manager() { return MixCloudManager::instance(); }

    MockHttpServer web;
    MockHttpServer api;
    QList<QUrl> opened;
};

// What a reader should take from an answer: the object when it parses as one.
QJsonObject objectIn(const QByteArray& body)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError && doc.isObject() ? doc.object() : QJsonObject();
}

TEST_F(MixcloudFuzz, DISABLED_MutatedTokenAnswersChangeTheTokenOnlyWhenTheyHoldOne)
{
    const QByteArray seed = R"({"access_token":"tok-1","token_type":"bearer","scope":"upload"})";
    // A token that arrives loads the profile: always a good one here.
    api.route("/me/", MockHttpServer::json(200, R"({"name":"DJ","username":"dj","pictures":{"medium":""}})"));
    std::mt19937 random(20261219);
    const int mutants = mutantCount();
    int taken = 0;
    QElapsedTimer clock;
    clock.start();
    for (int m = 0; m < mutants; ++m) {
        const QByteArray body = m == 0 ? seed : quvara::test::mutate(seed, random);
        web.route("/oauth/access_token", MockHttpServer::json(anyStatus(random), body));
        manager()->disconnectFromMixCloud();
        QSignalSpy finished(manager()->network(), &QNetworkAccessManager::finished);
        QSignalSpy token(manager(), &MixCloudManager::receivedAccessToken);
        QSignalSpy profile(manager(), &MixCloudManager::profileUpdated);
        manager()->getAccessTokenFromeCode(QStringLiteral("code"), QStringLiteral("verifier"),
            QStringLiteral("http://127.0.0.1/desktop"));
        // The reader runs in the emission that finishes the reply.
        ASSERT_TRUE(finished.wait(20000)) << "mutant " << m;
        const QJsonObject answer = objectIn(body);
        const bool holdsToken = answer.contains(QStringLiteral("access_token"));
        ASSERT_EQ(token.count(), holdsToken ? 1 : 0) << "mutant " << m << ": " << body.toStdString();
        const QString expected = answer.value(QStringLiteral("access_token")).toVariant().toString();
        EXPECT_EQ(manager()->accessToken(), holdsToken ? expected : QString()) << "mutant " << m;
        if (!manager()->accessToken().isEmpty()) {
            ++taken;
            // Its profile request ends before the next mutant goes out.
            ASSERT_TRUE(profile.count() > 0 || profile.wait(20000)) << "mutant " << m;
        }
    }
    std::cout << mutants << " token answers in " << clock.elapsed() << " ms, " << taken
              << " gave a token (bound: no crash, no sanitizer report)\n";
}

TEST_F(MixcloudFuzz, DISABLED_MutatedProfileAnswersEndInOneOutcome)
{
    const QByteArray seeds[] = {
        R"({"name":"DJ \"Ü\" 🎧","username":"dj","city":"Lyon","pictures":{"medium":"","large":""},"follower_count":3})",
        R"({"error":{"type":"RateLimitException","message":"slow down","retry_after":30}})",
        R"({"error":{"type":"OAuthException","message":"Invalid access token"}})",
    };
    std::mt19937 random(20261220);
    const int mutants = mutantCount();
    int profiles = 0, messages = 0, disconnects = 0;
    QElapsedTimer clock;
    clock.start();
    for (int m = 0; m < mutants; ++m) {
        const QByteArray& seed = seeds[m % std::size(seeds)];
        const QByteArray body = m < int(std::size(seeds)) ? seed : quvara::test::mutate(seed, random);
        const int status = anyStatus(random);
        api.route("/me/", MockHttpServer::json(status, body));
        QSignalSpy profile(manager(), &MixCloudManager::profileUpdated);
        QSignalSpy disconnected(manager(), &MixCloudManager::disconnectedFromService);
        manager()->setAccessToken(QStringLiteral("tok"));
        QElapsedTimer waited;
        waited.start();
        while (profile.isEmpty() && disconnected.isEmpty() && waited.elapsed() < 20000)
            profile.wait(50);
        ASSERT_EQ(profile.count() + disconnected.count(), 1) << "mutant " << m << ": " << body.toStdString();
        if (!disconnected.isEmpty()) {
            ++disconnects;
            EXPECT_TRUE(manager()->accessToken().isEmpty()) << "mutant " << m;
        } else if (profile[0][0].toString().isEmpty()) {
            ++profiles;
            EXPECT_EQ(status, 200) << "mutant " << m;
            EXPECT_EQ(manager()->profile(), objectIn(body).toVariantMap()) << "mutant " << m;
        } else {
            ++messages;
        }
    }
    std::cout << mutants << " profile answers in " << clock.elapsed() << " ms: " << profiles << " profiles, "
              << messages << " messages, " << disconnects << " disconnects (bound: no crash, no sanitizer report)\n";
}

} // namespace
