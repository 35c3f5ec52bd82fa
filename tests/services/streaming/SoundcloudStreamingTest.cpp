/*
 * Runs the SoundCloud streaming client against loopback servers: list paging, downloads into
 * channels, play beacons, background analysis and the Go+ offer. The helpers build the JSON a
 * server hands out; a test queues or routes such answers, calls the client, and then checks its
 * signals and the requests the server saw. A download takes two steps, a play answer that names
 * the media address and then the media itself, so a test that wants bytes sets a route for both.
 * Channels and counters keep their state between calls, so the order of calls inside a test
 * matters.
 */
#include "StreamingFixture.h"

#include "core/AudioRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <atomic>

using dj::streaming::SoundcloudStreaming;
using quvara::test::MockHttpServer;

namespace {

constexpr int kWaitMs = 20000;

// Titles and urns are numbered from first, so they differ within a page; the client delivers a
// QMap, where equal keys would merge and lower the count.
QByteArray playlistsPage(int count, int first = 0)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(QJsonObject {{"title", QString("List %1").arg(first + i)}, {"urn", QString("urn:%1").arg(first + i)}});
    return QJsonDocument(QJsonObject {{"collection", items}}).toJson(QJsonDocument::Compact);
}

// Ids run on from first, so a page of 50 from 200 holds 200 to 249 and does not overlap the page
// before it. A null next leaves next_href out altogether, which is how a last page looks.
QByteArray tracksPage(int count, int first, const QString& next = QString())
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(QJsonObject {{"title", QString("T%1").arg(first + i)}, {"id", first + i}});
    QJsonObject root {{"collection", items}};
    if (!next.isNull())
        root.insert("next_href", next);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Offers two addresses, the second with "-low" added. The download tests route just the first, so
// they also show that http_hq is the one fetched.
QByteArray playAnswer(const QString& media, const QString& beaconBase = QString())
{
    QJsonObject root {{"media", QJsonObject {{"http_hq", media}, {"http", media + "-low"}}}};
    // The beacon addresses already have a query, so whatever the client adds must be joined with
    // '&' and not with a second '?'.
    if (!beaconBase.isEmpty())
        root.insert("beacons", QJsonObject {{"play", beaconBase + "/beacon/play?x=1"},
                                   {"checkpoint", beaconBase + "/beacon/checkpoint?x=1"}});
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// The error is the third argument of mixFailed. QList::value gives an empty QVariant when the
// position does not exist, so a shorter list reads as a default error.
QString messageOf(const QList<QVariant>& arguments)
{
    return arguments.value(2).value<dj::UIDJError>().text;
}

} // namespace

class SoundcloudStreamingTest : public quvara::test::StreamingFixture
{
};

TEST_F(SoundcloudStreamingTest, OwnPlaylistsPageOnAt200AndReturnToOffsetZero)
{
    // A full page of 200 makes the client ask for more; the empty second page ends the gathering.
    api.enqueue(MockHttpServer::json(200, playlistsPage(200)));
    api.enqueue(MockHttpServer::json(200, playlistsPage(0)));
    QSignalSpy lists(client.get(), &SoundcloudStreaming::setSCPlaylists);
    client->getSCPlaylists(dj::dbase::SoundCloudService::kMyPlaylists);
    ASSERT_TRUE(lists.wait(kWaitMs));
    ASSERT_EQ(api.requests().size(), 2);
    // The space at the end is the one before the HTTP version in the request line, so the target
    // must stop at limit=200 and carry no offset.
    EXPECT_TRUE(api.requests()[0].startsWith("GET /api/users/soundcloud:users:77/playlists?limit=200 "));
    EXPECT_TRUE(api.requests()[1].contains("&offset=200 "));
    using Map = QMap<QString, QString>;
    // One signal delivers the pages together: 200 lists from the first and none from the second.
    EXPECT_EQ(lists[0][0].value<Map>().size(), 200);
    EXPECT_EQ(api.received()[0].headers.value("authorization"), "OAuth tok");

    // The offset is back at 0: the next gathering starts afresh.
    api.enqueue(MockHttpServer::json(200, playlistsPage(1)));
    client->getSCPlaylists(dj::dbase::SoundCloudService::kMyPlaylists);
    ASSERT_TRUE(lists.wait(kWaitMs));
    // Requests are counted over the whole test, so index 2 is the first one of the second
    // gathering.
    EXPECT_FALSE(api.requests()[2].contains("offset"));
    EXPECT_EQ(lists[1][0].value<Map>().size(), 1);
}

TEST_F(SoundcloudStreamingTest, TrackListFollowsNextPagesOnlyOnTheApiOrigin)
{
    // A second server has another port and therefore another origin; its path looks like the
    // API's, so the origin is all that sets it apart.
    MockHttpServer other;
    api.enqueue(MockHttpServer::json(200, tracksPage(200, 0, api.url("/api/page2"))));
    api.enqueue(MockHttpServer::json(200, tracksPage(50, 200, other.url("/api/page3"))));
    QSignalSpy tracks(client.get(), &SoundcloudStreaming::setSCTracks);
    client->getSCTracks("SoundCloud Liked Tracks", false);
    ASSERT_TRUE(tracks.wait(kWaitMs));
    // 200 tracks from the first page and 50 from the second; the second page's next address is
    // dropped, but its tracks are kept.
    EXPECT_EQ(tracks[0][0].value<QList<dj::dbase::TrackPtr>>().size(), 250);
    ASSERT_EQ(api.requests().size(), 2);
    EXPECT_TRUE(api.requests()[0].startsWith("GET /api/users/soundcloud:users:77/likes/tracks?limit=200 "));
    EXPECT_TRUE(other.received().isEmpty());

    // A later page that fails still delivers what was gathered.
    api.enqueue(MockHttpServer::json(200, tracksPage(3, 0, api.url("/api/page2"))));
    api.enqueue(MockHttpServer::json(503));
    client->getSCTracks("SoundCloud Tracks", false);
    ASSERT_TRUE(tracks.wait(kWaitMs));
    EXPECT_EQ(tracks[1][0].value<QList<dj::dbase::TrackPtr>>().size(), 3);
}

TEST_F(SoundcloudStreamingTest, AnAuthenticatedListDoesNotFollowARedirectToAnotherOrigin)
{
    MockHttpServer other;
    // The last argument is the address the 302 points to, on a server that must never see the
    // token.
    api.enqueue(MockHttpServer::Route(302, "text/plain", {}, 0, other.url("/api/playlists/x").toLatin1()));
    QSignalSpy hidden(client.get(), &SoundcloudStreaming::hideWheel);
    client->getSCTracks("soundcloud:playlists:5", false);
    hidden.clear();
    ASSERT_TRUE(hidden.wait(kWaitMs));
    // hideWheel is taken as the sign that the fetch is over; the further 100 ms give a followed
    // redirect time to arrive.
    QTest::qWait(100);
    EXPECT_TRUE(other.received().isEmpty());
}

TEST_F(SoundcloudStreamingTest, DeckLoadDownloadsIntoItsChannelAndServesItAgainWithoutARequest)
{
    // Bytes that differ along the body, so a chunk out of place or taken twice shows.
    QByteArray media(3 << 20, Qt::Uninitialized);
    // The pattern repeats every 251 bytes, which does not divide the usual power-of-two chunk
    // sizes: byte 4096 holds 4096 % 251 = 80, not the 0 of byte 0.
    for (qsizetype i = 0; i < media.size(); ++i)
        media[i] = char(i % 251);
    // Three bytes replace three, so the body keeps its length.
    media.replace(0, 3, "ID3");
    api.route("/api/tracks/soundcloud:tracks:123/play", MockHttpServer::json(200, playAnswer(api.url("/media/123"))));
    api.route("/media/123", MockHttpServer::Route(200, "audio/mpeg", media));
    QSignalSpy finished(client.get(), &SoundcloudStreaming::downloadFinished);
    QSignalSpy progress(client.get(), &SoundcloudStreaming::downloadProgress);
    client->getMedia("SOUNDCLOUD://tracks/123", 0, SoundcloudStreaming::MediaRequest, false);
    // The download has begun but not finished, and a track in that state reads as empty, not as a
    // partial file.
    EXPECT_TRUE(client->getFile("SOUNDCLOUD://tracks/123").isEmpty());
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_EQ(finished[0][0].toString(), "SOUNDCLOUD://tracks/123");
    EXPECT_EQ(client->getFile("SOUNDCLOUD://tracks/123"), media);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_FLOAT_EQ(progress.last()[1].toFloat(), 1.0f);

    const auto play = sent(api, "/api/tracks/soundcloud:tracks:123/play");
    ASSERT_EQ(play.size(), 1);
    EXPECT_EQ(play[0].headers.value("authorization"), "OAuth tok");
    // With an account the token goes in the header and the query has no client_id; the anonymous
    // test further down checks the opposite pair.
    EXPECT_TRUE(play[0].target.contains("anonymous_id="));
    EXPECT_FALSE(play[0].target.contains("client_id"));
    const auto download = sent(api, "/media/123");
    ASSERT_EQ(download.size(), 1);
    // The media comes from the same server as the API here, so the token is missing because of the
    // kind of request and not because of a different origin.
    EXPECT_FALSE(download[0].headers.contains("authorization"));

    const qsizetype before = api.received().size();
    client->getMedia("SOUNDCLOUD://tracks/123", 0, SoundcloudStreaming::MediaRequest, false);
    // No event loop has run since the call, so the signal for a track already in its channel comes
    // from inside getMedia.
    EXPECT_EQ(finished.size(), 2);
    QTest::qWait(50);
    EXPECT_EQ(api.received().size(), before);

    // Another track on the same channel never answers with the old bytes.
    api.route("/api/tracks/soundcloud:tracks:9/play", MockHttpServer::json(200, "{\"media\":{}}"));
    // The channel gives up its old track as soon as a new request takes it; the check below does
    // not wait for the answer, which names no media anyway.
    client->getMedia("SOUNDCLOUD://tracks/9", 0, SoundcloudStreaming::MediaRequest, false);
    EXPECT_TRUE(client->getFile("SOUNDCLOUD://tracks/123").isEmpty());
}

TEST_F(SoundcloudStreamingTest, PlayStartsTheCheckpointBeaconsAndBeaconsElsewhereGoWithoutTheToken)
{
    // The beacons point to a server of their own, so any token on them would have left the API's
    // origin.
    MockHttpServer other;
    api.route("/api/tracks/soundcloud:tracks:5/play", MockHttpServer::json(200, playAnswer(api.url("/m"), other.url())));
    client->getMedia("SOUNDCLOUD://tracks/5", 1, SoundcloudStreaming::PlayBeacon, false);
    // Two requests are enough to see the order: the play beacon, then the first checkpoint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.received().size() >= 2; }, kWaitMs));
    EXPECT_TRUE(other.received()[0].target.startsWith("/beacon/play?x=1&ts="));
    EXPECT_TRUE(other.received()[1].target.startsWith("/beacon/checkpoint?x=1&ts="));
    EXPECT_FALSE(other.received()[0].headers.contains("authorization"));

    // The pause asks for the play answer once and stops the checkpoints.
    const qsizetype beforePause = api.received().size();
    client->getMedia("SOUNDCLOUD://tracks/5", 1, SoundcloudStreaming::PauseBeacon, false);
    // The play answer is fetched again for the pause, which accounts for the one extra API
    // request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.received().size() == beforePause + 1; }, kWaitMs));
    const qsizetype afterPause = api.received().size();
    QTest::qWait(500);
    EXPECT_EQ(api.received().size(), afterPause);
    // A pause while no checkpoint runs sends nothing.
    client->getMedia("SOUNDCLOUD://tracks/5", 1, SoundcloudStreaming::PauseBeacon, false);
    QTest::qWait(50);
    EXPECT_EQ(api.received().size(), afterPause);
}

TEST_F(SoundcloudStreamingTest, AFetchThatCannotGoOnTellsTheDeckWhy)
{
    // One row per reason a fetch fails: setUp spoils a single thing in a fresh fixture, and
    // message is the beginning of the text the deck must show.
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"no endpoint", [] { setConnect("soundcloud-partner-endpoint", ""); }, "SOUNDCLOUD://tracks/1",
            "SoundCloud is not set up in this installation"},
        {"no client id", [] { setConnect("soundcloud-client-id", ""); }, "SOUNDCLOUD://tracks/1",
            "SoundCloud is not set up in this installation"},
        {"no accounts page",
            [] { dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_CONNECT); },
            "SOUNDCLOUD://tracks/1", "SoundCloud is not signed in."},
        {"anonymous refusal",
            [this] {
                // Without an account the request goes out anonymously, and a 401 then reads as
                // "not signed in" and not as an unplayable track.
                page->connected = false;
                api.route("/api/tracks/soundcloud:tracks:1/play", MockHttpServer::json(401));
            },
            "SOUNDCLOUD://tracks/1", "SoundCloud is not signed in."},
        {"server error",
            [this] { api.route("/api/tracks/soundcloud:tracks:1/play", MockHttpServer::json(500)); },
            "SOUNDCLOUD://tracks/1", "SoundCloud: this track cannot be played (500)."},
        {"no media member",
            [this] { api.route("/api/tracks/soundcloud:tracks:1/play", MockHttpServer::json(200, "{\"a\":1}")); },
            "SOUNDCLOUD://tracks/1", "SoundCloud: this track cannot be played"},
        {"media not over https",
            [this] {
                // The play answer itself is in order; the address inside it is what has to be
                // refused.
                api.route("/api/tracks/soundcloud:tracks:1/play",
                    MockHttpServer::json(200, playAnswer("http://media.example/1")));
            },
            "SOUNDCLOUD://tracks/1", "SoundCloud: this track cannot be played"},
        {"segmented media",
            [this] {
                // The media request succeeds with 200, but the body is a playlist naming segments,
                // so a status check alone would pass text on as audio.
                api.route("/api/tracks/soundcloud:tracks:1/play", MockHttpServer::json(200, playAnswer(api.url("/hls"))));
                api.route("/hls", MockHttpServer::Route(200, "audio/x-mpegurl", "#EXTM3U\n#EXTINF:10\nseg.ts\n"));
            },
            "SOUNDCLOUD://tracks/1", "SoundCloud: this track cannot be played"},
        {"empty media",
            [this] {
                api.route("/api/tracks/soundcloud:tracks:1/play", MockHttpServer::json(200, playAnswer(api.url("/cut"))));
                // A 200 with no bytes has to count as a failure, or the deck would be told that an
                // empty file is ready.
                api.route("/cut", MockHttpServer::Route(200, "audio/mpeg", {}, 0, {}, "X-Pad: 1\r\n"));
            },
            "SOUNDCLOUD://tracks/1", "SoundCloud: this track cannot be played"},
        {"not a track path", [] { }, "SOUNDCLOUD://tracks/1/../../x", "SoundCloud: this track cannot be played"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest calls SetUp once per test, so each row rebuilds the fixture itself; otherwise a
        // blanked endpoint or a removed accounts page would spoil the rows after it. The last
        // row's fixture is left to gtest's own TearDown.
        TearDown();
        SetUp();
        c.setUp();
        // The spies are made inside the loop because they must watch the client of this row.
        QSignalSpy messages(client.get(), &SoundcloudStreaming::mixFailed);
        QSignalSpy failed(client.get(), &SoundcloudStreaming::downloadFailed);
        client->getMedia(c.path, 2, SoundcloudStreaming::MediaRequest, false);
        // Some rows can fail inside getMedia itself. QSignalSpy::wait looks for a new emission
        // only, so waiting after the signal has come would run into the time limit.
        if (failed.isEmpty()) {
            ASSERT_TRUE(failed.wait(kWaitMs));
        }
        EXPECT_EQ(failed[0][0].toString(), c.path);
        ASSERT_EQ(messages.size(), 1);
        // The message counts decks from one: channel 2 is reported as 3.
        EXPECT_EQ(messages[0][1].toInt(), 3);
        EXPECT_TRUE(messageOf(messages[0]).startsWith(c.message)) << messageOf(messages[0]).toStdString();
    }
}

TEST_F(SoundcloudStreamingTest, FreeTrackPlaysAnonymouslyWithTheClientId)
{
    // The account is off, so the play request has to identify itself by client id in place of a
    // token.
    page->connected = false;
    api.route("/api/tracks/soundcloud:tracks:8/play", MockHttpServer::json(200, playAnswer(api.url("/m8"))));
    api.route("/m8", MockHttpServer::Route(200, "audio/mpeg", "ID3data"));
    QSignalSpy finished(client.get(), &SoundcloudStreaming::downloadFinished);
    client->getMedia("SOUNDCLOUD://free/tracks/8", 0, SoundcloudStreaming::MediaRequest, false);
    ASSERT_TRUE(finished.wait(kWaitMs));
    const auto play = sent(api, "/api/tracks/soundcloud:tracks:8/play");
    ASSERT_EQ(play.size(), 1);
    EXPECT_TRUE(play[0].target.contains("client_id=cid"));
    EXPECT_FALSE(play[0].headers.contains("authorization"));
}

TEST_F(SoundcloudStreamingTest, BackgroundRequestsWaitForAChannelAndAreReleasedOneByOne)
{
    // One background channel (5 channels): the second and third requests wait.
    for (int id : {1, 2, 3}) {
        api.route(QString("/api/tracks/soundcloud:tracks:%1/play").arg(id),
            MockHttpServer::json(200, playAnswer(api.url(QString("/m%1").arg(id)))));
        // Each body is 1000 copies of the track's own digit, so the final comparison shows whose
        // bytes the channel holds.
        api.route(QString("/m%1").arg(id), MockHttpServer::Route(200, "audio/mpeg", QByteArray(1000, char('0' + id))));
    }
    QSignalSpy finished(client.get(), &SoundcloudStreaming::downloadFinished);
    for (int id : {1, 2, 3})
        client->getMedia(QString("SOUNDCLOUD://tracks/%1").arg(id), 4, SoundcloudStreaming::MediaRequest, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 3; }, kWaitMs));
    QStringList order;
    for (const auto& arguments : finished) {
        order << arguments[0].toString();
        // The second argument hands back the background flag given to getMedia.
        EXPECT_TRUE(arguments[1].toBool());
    }
    // Waiting requests are served in the order they were made.
    EXPECT_EQ(order, QStringList({"SOUNDCLOUD://tracks/1", "SOUNDCLOUD://tracks/2", "SOUNDCLOUD://tracks/3"}));
    // The three tracks took turns in one channel, so the last one is still there to be read.
    EXPECT_EQ(client->getFile("SOUNDCLOUD://tracks/3"), QByteArray(1000, '3'));
}

TEST_F(SoundcloudStreamingTest, StoppingTheAnalysisFailsRunningBackgroundDownloads)
{
    api.route("/api/tracks/soundcloud:tracks:4/play", MockHttpServer::json(200, playAnswer(api.url("/slow"))));
    // The body is held back for 60 s, far longer than the test waits, so the download can end only
    // by being stopped.
    api.route("/slow", MockHttpServer::Route(200, "audio/mpeg", "late", 60000));
    QSignalSpy progress(client.get(), &SoundcloudStreaming::downloadProgress);
    QSignalSpy failed(client.get(), &SoundcloudStreaming::downloadFailed);
    QSignalSpy messages(client.get(), &SoundcloudStreaming::mixFailed);
    client->getMedia("SOUNDCLOUD://tracks/4", 4, SoundcloudStreaming::MediaRequest, true);
    // Aborting before the media request is out would test a different state; the download must be
    // running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sent(api, "/slow").isEmpty(); }, kWaitMs));
    client->abortAnalysis();
    // The failure is reported from inside abortAnalysis, as no event loop has run in between.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toString(), "SOUNDCLOUD://tracks/4");
    // Progress is put to 1 even though nothing arrived, so an indicator following it does not stay
    // half full.
    EXPECT_FLOAT_EQ(progress.last()[1].toFloat(), 1.0f);
    // Stopping the analysis is no playback error, so the deck gets no message.
    EXPECT_TRUE(messages.isEmpty());

    // The next download on that channel gets its own bytes, and nothing of the stopped one
    // arrives later (its body comes 300 ms late).
    api.route("/api/tracks/soundcloud:tracks:5/play", MockHttpServer::json(200, playAnswer(api.url("/late"))));
    api.route("/api/tracks/soundcloud:tracks:6/play", MockHttpServer::json(200, playAnswer(api.url("/m6"))));
    api.route("/late", MockHttpServer::Route(200, "audio/mpeg", QByteArray(1000, '5'), 300));
    api.route("/m6", MockHttpServer::Route(200, "audio/mpeg", QByteArray(1000, '6')));
    QSignalSpy finished(client.get(), &SoundcloudStreaming::downloadFinished);
    client->getMedia("SOUNDCLOUD://tracks/5", 4, SoundcloudStreaming::MediaRequest, true);
    // Track 5 must have its media request out before the abort, so that its late body really
    // competes with track 6 for the channel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sent(api, "/late").isEmpty(); }, kWaitMs));
    client->abortAnalysis();
    client->getMedia("SOUNDCLOUD://tracks/6", 4, SoundcloudStreaming::MediaRequest, true);
    ASSERT_TRUE(finished.wait(kWaitMs));
    // 600 ms outlasts the 300 ms delay of the stopped body; a leftover handler would have shown
    // itself as a second finished signal or as wrong bytes.
    QTest::qWait(600);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toString(), "SOUNDCLOUD://tracks/6");
    EXPECT_EQ(client->getFile("SOUNDCLOUD://tracks/6"), QByteArray(1000, '6'));
    EXPECT_TRUE(client->getFile("SOUNDCLOUD://tracks/5").isEmpty());
    // One failure each for tracks 4 and 5; track 6 adds none.
    EXPECT_EQ(failed.size(), 2);
}

TEST_F(SoundcloudStreamingTest, GetFileFromOtherThreadsNeverAnswersAnotherTracksBytes)
{
    // The GUI thread keeps moving tracks through the channels while readers ask for them.
    for (int id : {1, 2})
        api.route(QString("/api/tracks/soundcloud:tracks:%1/play").arg(id),
            MockHttpServer::json(200, playAnswer(api.url(QString("/m%1").arg(id)))));
    // Each track's file is a single digit repeated, so one byte from the other track makes the
    // comparison fail.
    api.route("/m1", MockHttpServer::Route(200, "audio/mpeg", QByteArray(4096, '1')));
    api.route("/m2", MockHttpServer::Route(200, "audio/mpeg", QByteArray(4096, '2')));
    std::atomic<bool> stop {false};
    std::atomic<int> wrong {0};
    std::atomic<int> answers {0};
    QList<QThread*> readers;
    for (int t = 0; t < 4; ++t) {
        // The loop variable is captured by value because it changes while the threads start; the
        // counters and the flag are shared by reference. Readers 0 and 2 ask for track 1, readers
        // 1 and 3 for track 2.
        readers << QThread::create([&, t] {
            const char digit = char('1' + t % 2);
            const QString path = QString("SOUNDCLOUD://tracks/") + QChar(digit);
            while (!stop.load()) {
                const QByteArray bytes = client->getFile(path);
                // Empty is a correct answer whenever the other track holds the channel, so it
                // counts neither as an answer nor as a wrong one.
                if (bytes.isEmpty())
                    continue;
                ++answers;
                if (bytes != QByteArray(4096, digit))
                    ++wrong;
            }
        });
        readers.last()->start();
    }
    QSignalSpy finished(client.get(), &SoundcloudStreaming::downloadFinished);
    for (int round = 0; round < 20; ++round) {
        // Rounds alternate between tracks 1 and 2 on channel 0, so each download replaces the
        // bytes the readers may be asking for.
        client->getMedia(QString("SOUNDCLOUD://tracks/%1").arg(1 + round % 2), 0, SoundcloudStreaming::MediaRequest, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == round + 1; }, kWaitMs));
    }
    // The flag must be set before the waits, since the readers loop until they see it; they have
    // to be finished before the totals are read and the client is torn down.
    stop = true;
    for (QThread* reader : readers) {
        reader->wait();
        delete reader;
    }
    std::printf("getFile answers %d, wrong %d (bound 0)\n", answers.load(), wrong.load());
    EXPECT_EQ(wrong.load(), 0);
    // Without this check the test would also pass if the readers had never caught a finished file.
    EXPECT_GT(answers.load(), 0);
}

TEST_F(SoundcloudStreamingTest, GoPlusIsOfferedOnEveryThirdMediaRequestWithoutIt)
{
    page->go = false;
    QSignalSpy upsell(client.get(), &SoundcloudStreaming::showUpsell);
    QList<int> offeredAt;
    for (int request = 1; request <= 7; ++request) {
        if (request == 5)
            page->go = true; // one request with Go+ starts the count again
        else if (request == 6)
            page->go = false;
        client->getMedia(QString("SOUNDCLOUD://tracks/%1").arg(request), 0, SoundcloudStreaming::MediaRequest, false);
        // The offer is made inside getMedia, so comparing the counts right after the call shows
        // which request caused it.
        if (upsell.size() > offeredAt.size())
            offeredAt << request;
    }
    // Requests 1, 2 and 3 reach the first offer and request 4 starts a new count. Request 5 has
    // Go+ and clears it, so 6 and 7 count as one and two; a count carried over from 4 would have
    // made an offer by 7.
    EXPECT_EQ(offeredAt, QList<int>({3}));
    client->getMedia("SOUNDCLOUD://tracks/8", 0, SoundcloudStreaming::MediaRequest, false);
    EXPECT_EQ(upsell.size(), 2); // the third since the Go+ request
}
