// Seeded mutations of valid answers through the SoundCloud and TIDAL parsers and the sign-in's readers
// of the token, features, profile and connections answers: whatever the bytes, they return
// (the sanitizers watch for the rest).
#include "core/settings_manager.h"
#include "services/streaming/SoundCloudManager.h"
#include "services/streaming/SoundcloudParsers.h"
#include "services/streaming/SoundcloudStreaming.h"
#include "services/streaming/TidalParsers.h"
#include "support/MockHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>
#include <gtest/gtest.h>

namespace sc = dj::streaming::soundcloud;

namespace {

// Works on its own copy of the body, so the caller's valid answer stays intact from round to
// round. The generator is shared by reference and moves on with each draw, so a failing round is
// reached again by running its test from the seed, not by starting at that round.
QByteArray mutate(QByteArray body, QRandomGenerator& random)
{
    // bounded(8) gives 0 to 7, so a body gets one to eight edits, and later edits work on what
    // earlier ones left.
    const int edits = 1 + int(random.bounded(8));
    // A removal or a cut can empty the body; an index into an empty array would be out of range,
    // so the edits stop there.
    for (int i = 0; i < edits && !body.isEmpty(); ++i) {
        const qsizetype at = qsizetype(random.bounded(quint32(body.size())));
        switch (random.bounded(4)) {
        case 0:
            body[at] = char(random.bounded(256));
            break;
        case 1:
            // Takes out 1 to 16 bytes. QByteArray::remove stops at the end by itself: 10 bytes
            // from position 5 of an 8-byte body leave the first 5.
            body.remove(at, 1 + qsizetype(random.bounded(16)));
            break;
        case 2:
            // Copies up to 12 bytes from one place of the body to another, which repeats quotes,
            // brackets and member names where the grammar does not expect them.
            body.insert(at, body.mid(qsizetype(random.bounded(quint32(body.size()))), 12));
            break;
        default:
            // Cuts the body as a broken transfer would. Position 0 leaves nothing, so the parsers
            // meet empty answers too.
            body.truncate(at);
        }
    }
    return body;
}

// Runs events until the manager has handled every answer; without QTRY's polling sleeps, which
// would dominate hundreds of loopback rounds.
bool settle(const dj::streaming::SoundCloudManager& manager)
{
    QTimer wake; // a wait for events never outlasts the deadline by much
    wake.start(100);
    const QDeadlineTimer deadline(20000);
    while (manager.hasRequestsInFlight()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // processEvents alone leaves objects given to deleteLater waiting for an enclosing event
        // loop, and a test body runs in none; without this line they would pile up over the
        // rounds.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace

TEST(ParserMutationTest, MutatedAnswersNeverBreakTheParsers)
{
    // Holds both shapes of a list entry, the bare track and the one wrapped in "item", so the
    // edits reach the code for each.
    const QByteArray tracks = R"({"urn":"soundcloud:playlists:962904907","title":"P","user":{"username":"u"},
        "tracks":[{"title":"A","user":{"username":"b"},"duration":1000,"key_signature":"Eb:min",
        "audio_analysis":{"bpm":120.5,"key":"C:maj"},"media_href":"https://x/tracks/soundcloud:tracks:1/play",
        "release_year":1999,"purchase_url":"https://s"},{"entry_type":"track","item":{"id":2}}],
        "next_href":"https://x/next"})";
    const QByteArray playlists = R"({"collection":[{"title":"A","urn":"u:1"},
        {"entry_type":"playlist:repost","item":{"title":"B","urn":"u:2"}}]})";
    QRandomGenerator random(20261218);
    int parsed = 0;
    for (int i = 0; i < 500; ++i) {
        // Validity is counted for the printed line and not checked, since an edit inside a title
        // can leave a perfectly good answer.
        parsed += sc::parseTracks(mutate(tracks, random), "https://x/").valid ? 1 : 0;
        // The flag alternates with the round, so both of its settings meet damaged bodies.
        parsed += sc::parsePlaylists(mutate(playlists, random), i % 2 == 0).valid ? 1 : 0;
        sc::keyIndex(QString::fromLatin1(mutate("Gb:maj", random)));
    }
    std::printf("parsed %d of 1000 mutated answers\n", parsed);
    // Getting here is the result: a crash or a hang in a parser would have ended the run earlier.
    SUCCEED();
}

TEST(ParserMutationTest, MutatedTidalAnswersNeverBreakItsParsers)
{
    namespace tidal = dj::streaming::tidal;
    const QByteArray tracks = R"({"totalNumberOfItems":120,"items":[{"item":{"id":7,"title":"S","explicit":true,
        "duration":215,"bpm":124,"streamStartDate":"2019-05-01","trackNumber":3,"copyright":"C",
        "album":{"id":9,"title":"A","cover":"aa-bb"},"artist":{"id":4,"name":"N"}}},{"id":8}]})";
    const QByteArray lists = R"({"totalNumberOfItems":60,"items":[{"uuid":"u-1","title":"P","lastUpdated":"2026"},
        {"item":{"id":12,"title":"Al"}},{"id":"s","name":"Ar"}]})";
    // The manifest is JSON inside base64 inside JSON. Base64 text has no quotes or backslashes, so
    // it can be spliced into the outer string as it is, and an edit may damage either layer.
    const QByteArray manifest = QByteArray(R"({"mimeType":"audio/flac","urls":["https://cdn/x.flac"]})").toBase64();
    const QByteArray info = R"({"trackId":7,"manifestMimeType":"application/vnd.tidal.bts","manifest":")" + manifest
        + R"("})";
    QRandomGenerator random(20261220);
    int parsed = 0;
    for (int i = 0; i < 500; ++i) {
        parsed += tidal::parseTracks(mutate(tracks, random), "https://img/", tidal::coverSuffix(1)).valid ? 1 : 0;
        parsed += tidal::parseLists(mutate(lists, random)).valid ? 1 : 0;
        parsed += tidal::parsePlaybackInfo(mutate(info, random)).valid ? 1 : 0;
        tidal::trackId(QString::fromLatin1(mutate("TIDAL://tracks/12345", random)));
    }
    // Three counted parsers over 500 rounds make 1500; the trackId calls give no validity and are
    // left out.
    std::printf("parsed %d of 1500 mutated answers\n", parsed);
    SUCCEED();
}

TEST(ParserMutationTest, MutatedSignInAnswersNeverBreakTheAccountReaders)
{
    using dj::streaming::SoundCloudManager;
    using quvara::test::MockHttpServer;
    // Both servers are declared ahead of the manager and so outlive it; a request it still has
    // open at the end does not lose its server first.
    MockHttpServer signin;
    MockHttpServer api;
    auto* store = dj::settings_manager::instance();
    // The addresses are stored before the manager is built, so whenever it reads them it finds the
    // loopback servers.
    store->set_property(dj::SETTINGS_CONNECT, "soundcloud-signin-endpoint", signin.url());
    store->set_property(dj::SETTINGS_CONNECT, "soundcloud-api-endpoint", api.url());
    store->set_property(dj::SETTINGS_CONNECT, "soundcloud-partner-endpoint", api.url());
    store->set_property(dj::SETTINGS_CONNECT, "soundcloud-client-id", "cid");
    const QByteArray token = R"({"access_token":"tok","refresh_token":"ref","expires_in":3600,"scope":""})";
    const QByteArray features = R"({"features":{"content_high_tier":true,"offline_sync":false},"plan":"go"})";
    // The avatar address is no fetchable one: a mutated loopback port could reach another
    // program's server.
    const QByteArray me = R"({"kind":"user","username":"dj","id":12345678901,"avatar_url":"avatar:none"})";
    const QByteArray connections = R"([{"kind":"connection","id":"7","display_name":"Site","type":"web"},
        {"kind":"connection","id":7,"display_name":"","type":"x"}])";
    // Sets the four answers for the next round. The final clean pass relies on a new route taking
    // the place of the earlier one for the same path.
    const auto serve = [&](const QByteArray& t, const QByteArray& f, const QByteArray& m, const QByteArray& c) {
        signin.route("/oauth/token", MockHttpServer::json(200, t));
        api.route("/me/features", MockHttpServer::json(200, f));
        api.route("/me.json", MockHttpServer::json(200, m));
        api.route("/me/connections.json", MockHttpServer::json(200, c));
    };

    dj::streaming::SoundCloudProfile profile;
    {
        // The inner block destroys the manager before the profile it was given a pointer to, and
        // before the streaming instance is released below.
        SoundCloudManager manager(nullptr, &profile);
        QRandomGenerator random(20261219);
        QElapsedTimer clock;
        clock.start();
        constexpr int kRounds = 500;
        int signedIn = 0;
        for (int i = 0; i < kRounds; ++i) {
            serve(mutate(token, random), mutate(features, random), mutate(me, random), mutate(connections, random));
            // Each reader directly, and whatever the answers go on to ask for.
            manager.sendRequestForToken("ref");
            manager.sendRequestForFeatures("tok");
            manager.SendRequestForProfile(QStringLiteral("tok"));
            manager.SendRequestForConnections("tok");
            // The round has to run dry before serve changes the routes, or a request from this
            // round could be given the next round's answers.
            ASSERT_TRUE(settle(manager)) << "round " << i;
            // The profile is carried from round to round, so this counts rounds that ended with an
            // account connected, not fresh sign-ins.
            signedIn += profile.IsConnected() ? 1 : 0;
        }
        std::printf("%d rounds of mutated sign-in answers in %lld ms, %d left an account connected\n", kRounds,
            static_cast<long long>(clock.elapsed()), signedIn);

        // The manager still signs in from clean answers.
        serve(token, features, me, connections);
        // Just the token is asked for by hand; the features, profile and connections requests
        // follow from its answer.
        manager.sendRequestForToken("ref");
        ASSERT_TRUE(settle(manager));
        EXPECT_EQ(profile.getToken(), "tok");
        EXPECT_TRUE(profile.getGo());
        EXPECT_TRUE(profile.IsConnected());
        EXPECT_EQ(profile.getUsername(), "dj");
        // The id is above 4294967295, the largest unsigned 32-bit value, so a reader that narrowed
        // it would fail here.
        EXPECT_EQ(profile.getId(), 12345678901ull);
        // Both connections count, the one with a text id and the one with a number id and an empty
        // name. It is an ASSERT because the next check indexes the list.
        ASSERT_EQ(profile.getShareConnections().size(), 2);
        EXPECT_EQ(profile.getShareConnections()[0].id, 7);
    }
    dj::streaming::SoundcloudStreaming::releaseInstance();
}
