/*
 * Drives a BeatportManager against a mock HTTP server and checks both what it sends and what it
 * reports: sign-in and the stored session, offline mode, catalogue lists, playlists, the cart and
 * streaming quality. A test sets replies on mock, calls the manager and then uses waitFor until a
 * result shows up in connections, tracks, playlists or refreshes, because answers arrive after the
 * call has returned. The recorded requests are read back to check method, query, body and number.
 * The suite names are aliases of one fixture, so they group the tests without changing their
 * set-up. Session tokens live in the process-wide settings manager, so a test that needs a
 * particular one stores it there before calling login().
 */
#include "services/beatport/BeatportManager.h"

#include "BeatportFixture.h"
#include "core/SecretStore.h"
#include "core/paths.h"

#include <QFile>
#include <QUrlQuery>

using quvara::test::BeatportFixture;
using quvara::test::catalogueTrack;
using quvara::test::MockHttpServer;
using quvara::test::pageOf;
using dj::dbase::BPTrackInfoList;

namespace {

using BeatportSessionTest = BeatportFixture;

// Plays the browser's part of the sign-in: the authorize address supplies state, challenge and
// redirect, and the test hands redirect addresses back through login(url). The order matters, as
// the authorize address stays empty until login() without arguments has reported that there is no
// session to resume.
TEST_F(BeatportSessionTest, BrowserSignInExchangesOnlyTheMatchingCodeWithItsVerifier)
{
    EXPECT_TRUE(manager->getAuthentificationUrl().isEmpty()) << "no session event yet";
    manager->login(); // no stored session: event 1, the manager is ready
    ASSERT_TRUE(waitFor([this] { return !connections.isEmpty(); }));
    // The pair is (connected, message). The empty message keeps a missing session apart from one
    // that ended, which is reported with a text.
    EXPECT_EQ(connections[0], qMakePair(false, QString()));
    EXPECT_EQ(countOf("/token"), 0) << "nothing to refresh";

    const QUrl authorize = manager->getAuthentificationUrl();
    ASSERT_FALSE(authorize.isEmpty());
    EXPECT_EQ(authorize.path(), "/v4/auth/o/authorize");
    QStringList names;
    // Collects the names alone, so the comparison below fails on a missing, an additional or a
    // reordered parameter while the values stay out of it.
    for (const auto& item : QUrlQuery(authorize).queryItems())
        names << item.first;
    EXPECT_EQ(names, QStringList({"client_id", "code_challenge", "code_challenge_method", "redirect_uri",
                         "response_type", "state"}));
    const QUrlQuery query(authorize);
    // The redirect is an address inside a query value and is read fully decoded; a separator left
    // percent-encoded would keep QUrl from splitting it into host, port and path.
    const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    EXPECT_EQ(redirect.host(), "127.0.0.1");
    EXPECT_GT(redirect.port(), 0) << "an ephemeral port per sign-in";
    EXPECT_EQ(redirect.path(), "/desktop/beatport");

    // A wrong state signs nothing in; the matching one exactly once.
    QUrl forged = redirect;
    forged.setQuery("code=evil&state=wrong");
    manager->login(forged);
    QUrl right = redirect;
    right.setQuery("code=c1&state=" + query.queryItemValue("state"));
    manager->login(right);
    // The same redirect is handed in twice in a row. The single token request counted below covers
    // both this repeat and the redirect with the wrong state.
    manager->login(right);
    ASSERT_TRUE(waitFor([this] { return manager->isConnected(); }));
    const auto tokens = requestsTo("/token");
    ASSERT_EQ(tokens.size(), 1);
    const QUrlQuery form(QString::fromUtf8(tokens[0].body));
    EXPECT_EQ(form.queryItemValue("code"), "c1");
    EXPECT_EQ(form.queryItemValue("grant_type"), "authorization_code");
    // Ties the exchange to the start of the sign-in: the challenge derived from the verifier in
    // the token request has to equal the one sent in the authorize address. This is how PKCE shows
    // that both come from the same client.
    EXPECT_EQ(dj::auth::NativeAppAuthorization::challengeFor(form.queryItemValue("code_verifier", QUrl::FullyDecoded)),
        query.queryItemValue("code_challenge"));
    EXPECT_TRUE(manager->getConnectionInfoString().contains("Offline supported: yes"));
    EXPECT_TRUE(manager->getConnectionInfoString().contains("Maximum decks: 4"));
    // The session went to the secret store; config.xml holds only the marker.
    ASSERT_TRUE(waitFor([] {
        // The write is waited for, not taken as finished once isConnected() is true; the marker
        // checked next tells something only after the secret has been stored.
        return dj::settings_manager::instance()->get_secret_property(dj::SETTINGS_CONNECT, "beatport-session") == "r2";
    }));
    EXPECT_EQ(dj::settings_manager::instance()->get_property(dj::SETTINGS_CONNECT, "beatport-session"),
        dj::settings_manager::kSecretMarker);
    // The bearer token went to the API and nowhere else.
    for (const auto& request : mock.received()) {
        // Sorts the requests by path: targets under /v4/ are API calls and must carry the token,
        // while the others, the token request among them, must not.
        if (request.target.startsWith("/v4/"))
            EXPECT_EQ(request.headers.value("authorization"), "Bearer a1");
        else
            EXPECT_FALSE(request.headers.contains("authorization")) << request.target.constData();
    }
}

// Two quiet paths share one counter: a logout with nobody signed in, and a refresh that the
// service refuses. Neither may emit loggedOut, so the counter is checked once at the end.
TEST_F(BeatportSessionTest, RefusedRefreshEndsTheSessionAndLogoutWhileSignedOutIsSilent)
{
    // Context object of the connection below. The manager outlives this scope, so without it the
    // lambda could still run after the counter it refers to is gone.
    QObject watcher;
    int loggedOut = 0;
    QObject::connect(manager.get(), &BeatportManager::loggedOut, &watcher, [&loggedOut] { ++loggedOut; });
    manager->logout();

    mock.route("/token", MockHttpServer::json(400, R"({"error": "invalid_grant"})"));
    // A stored token has to exist before login(), because without one nothing is sent to /token
    // and the refusal would not be reached.
    dj::settings_manager::instance()->set_secret_property(dj::SETTINGS_CONNECT, "beatport-session", "stale");
    manager->login();
    ASSERT_TRUE(waitFor([this] { return !connections.isEmpty(); }));
    EXPECT_EQ(connections[0], qMakePair(false, QString("Your Beatport session has ended. Please sign in again.")));
    EXPECT_FALSE(manager->isConnected());
    // The refused token has to leave the store as well, or the next login() would present it
    // again.
    EXPECT_TRUE(waitFor([] {
        return dj::settings_manager::instance()->get_secret_property(dj::SETTINGS_CONNECT, "beatport-session").isEmpty();
    }));
    EXPECT_EQ(loggedOut, 0);
}

// Feeds token replies that must not lead to a session. In each case the manager reports false and
// empties the stored session, also where the reply has status 200, so the HTTP status alone does
// not decide.
TEST_F(BeatportSessionTest, HostileTokenAnswersSignNobodyIn)
{
    // One token reply per row, with a label for the trace. The two expiry rows lie on either side
    // of a usable lifetime: 0 seconds is over on arrival, and 1000000000000 seconds is more than
    // 31,000 years and does not fit a 32-bit integer.
    struct Case
    {
        const char* name;
        QByteArray body;
        int status;
    } cases[] = {
        {"no access token", R"({"refresh_token": "r9", "expires_in": 60})", 200},
        {"not JSON", "<html>", 200},
        {"expires at once", R"({"access_token": "a", "expires_in": 0})", 200},
        {"expires never", R"({"access_token": "a", "expires_in": 1000000000000})", 200},
        {"access token not text", R"({"access_token": 7})", 200},
        {"invalid grant", R"({"error": "invalid_grant"})", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from a known state: old reports would satisfy the wait below at once,
        // and the round before has left the store empty, so the token is written again.
        connections.clear();
        mock.route("/token", MockHttpServer::json(c.status, c.body));
        dj::settings_manager::instance()->set_secret_property(dj::SETTINGS_CONNECT, "beatport-session", "r1");
        manager->login();
        ASSERT_TRUE(waitFor([this] { return !connections.isEmpty(); }));
        EXPECT_FALSE(connections[0].first);
        EXPECT_FALSE(manager->isConnected());
        EXPECT_TRUE(waitFor([] {
            return dj::settings_manager::instance()->get_secret_property(dj::SETTINGS_CONNECT, "beatport-session").isEmpty();
        }));
    }
}

// The stored token must be spent in exactly one refresh. After that an API call runs into a 401,
// and the receiver of the genres should notice nothing of it: the first entry it gets has no error
// and holds the one genre.
TEST_F(BeatportSessionTest, StoredSessionSignsInWithOneRefreshAndA401IsRepeatedOnce)
{
    signIn();
    EXPECT_EQ(requestsTo("/token").size(), 1);
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(requestsTo("/token")[0].body)).queryItemValue("refresh_token"), "r1");

    // One 401: refreshed once and asked again.
    mock.routeTarget("/v4/catalog/genres/?per_page=100", MockHttpServer::json(401, "{}"));
    // A zero timer fires only when the event loop turns, so the swap is queued here and takes
    // effect after updateGenres() has been called below. From then on the same target answers with
    // the genre.
    QTimer::singleShot(0, [this] {
        mock.routeTarget("/v4/catalog/genres/?per_page=100", MockHttpServer::json(200, pageOf({R"({"id": 1, "name": "House"})"}, 1, 1)));
    });
    manager->updateGenres();
    ASSERT_TRUE(waitFor([this] { return !playlists.isEmpty(); }));
    EXPECT_EQ(playlists[0].error, "");
    EXPECT_EQ(playlists[0].items.size(), 1);
    EXPECT_TRUE(manager->isConnected());
}

// Builds a second manager on the session that the first one left behind, with a token address that
// nobody answers. No answer differs from a refusal: the stored session survives, and the account's
// limits are still known, so the manager counts as connected in offline mode.
TEST_F(BeatportSessionTest, UnreachableServiceWithAnOfflineAccountGoesOnOffline)
{
    signIn(); // the account summary allows offline playback
    // The first manager goes before the address is changed and the second is built. Its signal
    // connections end with it, which is why connected has to be wired up again for the new one.
    manager.reset();
    // Nothing listens on port 1: the refresh gets no answer.
    dj::settings_manager::instance()->set_property(dj::SETTINGS_CONNECT, "beatport-token-url", "http://127.0.0.1:1/token");
    manager = std::make_unique<BeatportManager>(true);
    QObject::connect(manager.get(), &BeatportManager::connected, &receiver,
        [this](bool on, const QString& text) { connections.append({on, text}); });
    manager->login();
    ASSERT_TRUE(waitFor([this] { return !connections.isEmpty(); }));
    EXPECT_TRUE(connections[0].first);
    EXPECT_TRUE(manager->isConnectedInOfflineMode());
    EXPECT_TRUE(manager->getConnectionInfoString().contains("Maximum decks: 4"));
    // The server's log already holds the requests of signIn(), so a before and after count is
    // compared where a check for an empty log would fail.
    const int before = int(mock.requests().size());
    EXPECT_EQ(manager->updateGenres().kind, 7);
    EXPECT_EQ(manager->updateTop100ForGenre(5).kind, 7);
    EXPECT_TRUE(manager->pendingKeys().isEmpty()) << "nothing cached or sent offline";
    EXPECT_EQ(int(mock.requests().size()), before);
    EXPECT_EQ(dj::settings_manager::instance()->get_secret_property(dj::SETTINGS_CONNECT, "beatport-session"), "r2")
        << "the session stays for the next start";
}

// Clears the session while its refresh is still on the way. The reply is held back for 500 ms, and
// the session is removed only once the server has the request. The reply is a good one, so what is
// tested is that clearing wins over a sign-in that would otherwise succeed.
TEST_F(BeatportSessionTest, ClearingTheSessionDuringASignInKeepsItCleared)
{
    MockHttpServer::Route slow = MockHttpServer::json(200, R"({"access_token": "a1", "refresh_token": "r2", "expires_in": 3600})");
    slow.delayMs = 500;
    mock.route("/token", slow);
    dj::settings_manager::instance()->set_secret_property(dj::SETTINGS_CONNECT, "beatport-session", "r1");
    manager->login();
    ASSERT_TRUE(waitFor([this] { return requestsTo("/token").size() == 1; }));
    QString message;
    EXPECT_TRUE(manager->removeCachedLoginFiles(message));
    ASSERT_TRUE(waitFor([this] { return !connections.isEmpty(); }));
    // The overtaken sign-in still ends with a report, false and without text, so whoever waits for
    // connected is not left hanging.
    EXPECT_EQ(connections[0], qMakePair(false, QString()));
    EXPECT_FALSE(manager->isConnected());
    EXPECT_TRUE(dj::settings_manager::instance()->get_secret_property(dj::SETTINGS_CONNECT, "beatport-session").isEmpty())
        << "the late token answer stores nothing";
    // A sign-in that had gone on would have asked for the account next. No such request shows that
    // it stopped at the token reply.
    EXPECT_EQ(countOf("/v4/my/account/"), 0);
}

// Goes offline and comes back without another login(). While offline, ordinary requests double as
// retries of the refresh, and the first retry that succeeds reports connected and stores the new
// token.
TEST_F(BeatportSessionTest, OfflineModeEndsWhenTheServiceAnswersAgain)
{
    signIn();
    // The token endpoint gives no answer (503): the next sign-in goes on offline.
    mock.route("/token", MockHttpServer::json(503, "{}"));
    manager->login();
    ASSERT_TRUE(waitFor([this] { return !connections.isEmpty(); }));
    ASSERT_TRUE(manager->isConnectedInOfflineMode());
    connections.clear();

    // Requests are answered offline at once and try the service behind them; a retry goes
    // only after the one before has ended, so two retries mean the first left offline mode as it was.
    const qsizetype before = requestsTo("/token").size();
    EXPECT_EQ(manager->updateGenres().kind, 7);
    ASSERT_TRUE(waitFor([&] { return requestsTo("/token").size() == before + 1; }));
    // The condition calls updateMyPlaylists() on every pass on purpose, as a call made while the
    // first retry is still open starts no other and a single call could be lost. If before is 2,
    // the first wait ends at 3 token requests and this one at 4 or more.
    ASSERT_TRUE(waitFor([&] {
        manager->updateMyPlaylists(); // refused by the client for offline mode
        return requestsTo("/token").size() >= before + 2;
    }));
    EXPECT_TRUE(manager->isConnectedInOfflineMode());
    // A failed retry is not reported, so connections, cleared above, has to be empty still.
    EXPECT_TRUE(connections.isEmpty());

    // The service answers again: the next request leaves offline mode.
    mock.route("/token", MockHttpServer::json(200, R"({"access_token": "a3", "refresh_token": "r3", "expires_in": 3600})"));
    // Asks again on each pass, but only until connected has been reported, since the check for
    // kind 7 concerns calls made while still offline.
    ASSERT_TRUE(waitFor([this] {
        // Answered at once while offline; a retry still under way lets this one go by.
        if (connections.isEmpty()) {
            EXPECT_EQ(manager->updateTop100ForGenre(5).kind, 7);
        }
        return !connections.isEmpty();
    }));
    EXPECT_EQ(connections[0], qMakePair(true, QString()));
    EXPECT_TRUE(manager->isConnected());
    EXPECT_FALSE(manager->isConnectedInOfflineMode());
    EXPECT_TRUE(waitFor([] {
        return dj::settings_manager::instance()->get_secret_property(dj::SETTINGS_CONNECT, "beatport-session") == "r3";
    }));
    // The genre reply is set and playlists cleared only now, so the entry awaited below has to
    // come from a request made after the return to the service.
    mock.routeTarget("/v4/catalog/genres/?per_page=100", MockHttpServer::json(200, pageOf({R"({"id": 1, "name": "House"})"}, 1, 1)));
    playlists.clear();
    manager->updateGenres();
    ASSERT_TRUE(waitFor([this] { return !playlists.isEmpty(); }));
    EXPECT_EQ(playlists[0].items.size(), 1) << "the catalogue reaches the service again";
}

using BeatportQueryTest = BeatportFixture;

// Serves three genres on three pages, each page naming the next. The manager follows the chain by
// itself and announces each page as it comes, while a later call gets the joined list from the
// cache.
TEST_F(BeatportQueryTest, GenresAreAskedOnceAndTheirPagesJoinInTheCache)
{
    signIn();
    const QString key = "/v4/catalog/genres/?per_page=100";
    mock.routeTarget(key, MockHttpServer::json(200, pageOf({R"({"id": 1, "name": "House"})"}, 1, 3,
                                                     apiUrl("/catalog/genres/?page=2&per_page=100"))));
    mock.routeTarget("/v4/catalog/genres/?page=2&per_page=100",
        MockHttpServer::json(200, pageOf({R"({"id": 2, "name": "Techno"})"}, 2, 3,
                                      apiUrl("/catalog/genres/?page=3&per_page=100"))));
    mock.routeTarget("/v4/catalog/genres/?page=3&per_page=100",
        MockHttpServer::json(200, pageOf({R"({"name": "No id"})"}, 3, 3)));
    EXPECT_EQ(manager->updateGenres().kind, 7);
    // Made while the first query is still open. The first page's target is counted once below, so
    // this call has joined the running query and sent none of its own.
    EXPECT_EQ(manager->updateGenres().kind, 7);
    ASSERT_TRUE(waitFor([this] { return playlists.size() == 3; }));
    EXPECT_EQ(countOf(key), 1);
    // An announced page knows its place, here 1 of 3. The joined list further down has 0 for both
    // numbers, as it is not a single page.
    EXPECT_EQ(playlists[0].page, 1);
    EXPECT_EQ(playlists[0].pageCount, 3);
    const auto cached = manager->updateGenres();
    EXPECT_EQ(cached.kind, dj::dbase::BPPlaylistList::kGenres);
    EXPECT_EQ(cached.items.size(), 3);
    // The third genre came without an id. It is kept in its position with -1 and not dropped, so
    // the joined list still has three entries.
    EXPECT_EQ(cached.items[2].second, -1);
    EXPECT_EQ(cached.page, 0);
    EXPECT_EQ(cached.pageCount, 0);
    EXPECT_TRUE(manager->pendingKeys().isEmpty());
    EXPECT_EQ(countOf(key), 1);
}

// Neither a failed nor an unwanted reply may leave its query marked as running or its list in the
// cache, as a later call with the same key would then not reach the service.
TEST_F(BeatportQueryTest, FailedAndDroppedRepliesLeaveNothingBehind)
{
    signIn();
    const QString top = "/v4/catalog/genres/5/top/100/?per_page=100";
    mock.routeTarget(top, MockHttpServer::json(503, "{}"));
    manager->updateTop100ForGenre(5);
    ASSERT_TRUE(waitFor([this] { return tracks.size() == 1; }));
    EXPECT_EQ(tracks[0].error, "Unknown error: 503 (Q)");
    EXPECT_EQ(manager->updateTop100ForGenre(5).kind, 7);
    // Both numbers are awaited together: countOf() grows when the server has the request, tracks
    // only when the reply has been handled.
    ASSERT_TRUE(waitFor([&] { return countOf(top) == 2 && tracks.size() == 2; })) << "a failure is asked again";

    // A reply that comes after the sign-out is dropped and ends its query.
    MockHttpServer::Route slow = MockHttpServer::json(200, pageOf({catalogueTrack(1)}, 1, 1));
    // The 300 ms keep the reply open across the logout below, and the wait for the request makes
    // sure that it has been sent by then.
    slow.delayMs = 300;
    mock.routeTarget("/v4/catalog/genres/9/top/100/?per_page=100", slow);
    tracks.clear();
    manager->updateTop100ForGenre(9);
    ASSERT_TRUE(waitFor([this] { return countOf("/v4/catalog/genres/9/top/100/?per_page=100") == 1; }));
    manager->logout();
    // pendingKeys() holds keys without the /v4 prefix that the server sees, so the spelling here
    // differs from the routed target.
    ASSERT_TRUE(waitFor([this] { return !manager->pendingKeys().contains("/catalog/genres/9/top/100/?per_page=100"); }));
    // Delivers events that are still queued, so that an empty tracks is not merely the result of
    // looking too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tracks.isEmpty());
}

// Covers three kinds of list that treat paging and caching differently. The parts share tracks
// without clearing it and address their results as 0, 1 and 2, so their order matters.
TEST_F(BeatportQueryTest, TopHundredSearchAndCuratedKeys)
{
    signIn();
    QList<QByteArray> hundred;
    for (int i = 1; i <= 100; ++i)
        hundred << catalogueTrack(i);
    const QString openFormat = "/v4/catalog/tracks/top/openformat/100/?per_page=100";
    // The reply says page 1 of 2 and names a next address, although these hundred tracks are all
    // that a top 100 needs. The empty pendingKeys() below shows that nothing more is asked.
    mock.routeTarget(openFormat, MockHttpServer::json(200, pageOf(hundred, 1, 2, apiUrl("/catalog/tracks/top/x/?page=2"))));
    manager->updateTop100ForGenre(BeatportManager::kOpenFormatGenre);
    ASSERT_TRUE(waitFor([this] { return tracks.size() == 1; }));
    EXPECT_EQ(tracks[0].tracks.size(), 100);
    EXPECT_EQ(tracks[0].kind, BPTrackInfoList::kTop100);
    // Tracks that arrived in a list can afterwards be looked up singly by id, here 42 out of 1 to
    // 100.
    EXPECT_EQ(manager->getTrackInfoForTrackID(42).title, "Track");
    EXPECT_TRUE(manager->pendingKeys().isEmpty()) << "a top 100 ends after its first page";

    // The search caches under the encoded text and sends the plain one.
    mock.route("/search", MockHttpServer::json(200, R"({"data": [{"track_id": 5, "track_name": "Found", "key_name": "Bb Minor"}]})"));
    manager->searchBeatportCatalog("a b");
    ASSERT_TRUE(waitFor([this] { return tracks.size() == 2; }));
    EXPECT_EQ(tracks[1].kind, BPTrackInfoList::kSearch);
    EXPECT_EQ(tracks[1].listId.toString(), "a b");
    ASSERT_EQ(tracks[1].tracks.size(), 1);
    // The search reply gives the musical key as text, and the reader turns it into a number: "Bb
    // Minor" becomes 13.
    EXPECT_EQ(tracks[1].tracks[0].key, 13);
    // The recorded target is only path and query, so a scheme and a host are put in front to give
    // QUrl a full address to split.
    const QUrlQuery search(QUrl("http://x" + QString::fromLatin1(requestsTo("/search")[0].target)));
    EXPECT_EQ(search.queryItemValue("q", QUrl::FullyDecoded), "a b");
    EXPECT_EQ(search.queryItemValue("count"), "200");
    EXPECT_EQ(search.queryItemValue("is_available_for_streaming"), "true");
    EXPECT_EQ(BeatportManager::searchKey("a b"), "/catalog/tracks/?name=a%20b&is_available_for_streaming=true&per_page=200");
    // The same text a second time returns the cached list directly, so its one track is there
    // without waiting.
    EXPECT_EQ(manager->searchBeatportCatalog("a b").tracks.size(), 1);

    // A curated list with no elements is cached empty with page 0; a "next" on another
    // origin is not followed.
    mock.routeTarget("/v4/curation/playlists/3/tracks/?is_available_for_streaming=true",
        MockHttpServer::json(200, R"({"results": [], "page": "1/1", "next": "https://evil.example/v4/x"})"));
    manager->updateCuratedTracksWithPlaylistID(3);
    ASSERT_TRUE(waitFor([this] { return tracks.size() == 3; }));
    // The reply says "1/1", which on a list with elements would be page 1 of 1.
    EXPECT_EQ(tracks[2].page, 0);
    EXPECT_EQ(tracks[2].pageCount, 0);
    // The kind is that of a real list and not 7, so an empty result counts as an answer and is not
    // taken for one still to come.
    EXPECT_EQ(manager->updateCuratedTracksWithPlaylistID(3).kind, BPTrackInfoList::kCuratedPlaylist);
    for (const QByteArray& line : mock.requests())
        EXPECT_FALSE(line.contains("evil")) << line.constData();
}

using BeatportPlaylistTest = BeatportFixture;

// Creating a playlist with tracks takes two requests, as the id needed by the second is known only
// from the reply to the first: the 201 reply gives 77, and the tracks go to the bulk address of
// 77. Each step ends in a refresh of its own, which is why two are awaited.
TEST_F(BeatportPlaylistTest, CreatingWithTracksAddsThemToTheNewPlaylist)
{
    signIn();
    mock.route("/v4/my/playlists/", MockHttpServer::json(201, R"({"id": 77, "name": "Set"})"));
    mock.route("/v4/my/playlists/77/tracks/bulk/", MockHttpServer::json(200, "{}"));
    manager->createNewPlaylist("Set", {"11", "12"});
    ASSERT_TRUE(waitFor([this] { return refreshes.size() == 2; }));
    EXPECT_EQ(refreshes[0], qMakePair(4, QVariant("Set")));
    EXPECT_EQ(refreshes[1].first, 3);
    // Compared as text, so the check holds whether the QVariant carries the id as a number or as a
    // string.
    EXPECT_EQ(refreshes[1].second.toString(), "77");
    const auto create = requestsTo("/v4/my/playlists/");
    ASSERT_EQ(create.size(), 1);
    EXPECT_EQ(create[0].method, "POST");
    EXPECT_EQ(QJsonDocument::fromJson(create[0].body).object().value("name").toString(), "Set");
    const auto add = requestsTo("/v4/my/playlists/77/tracks/bulk/");
    ASSERT_EQ(add.size(), 1);
    // The track ids come in as strings and have to leave as JSON numbers.
    EXPECT_EQ(QJsonDocument::fromJson(add[0].body).object().value("track_ids").toArray(), QJsonArray({11, 12}));

    mock.route("/v4/my/playlists/42/", MockHttpServer::json(200, "{}"));
    manager->renameMyPlaylist(42, "New");
    ASSERT_TRUE(waitFor([this] { return refreshes.size() == 3; }));
    EXPECT_EQ(refreshes[2], qMakePair(2, QVariant(qint64(42))));
}

// A playlist can hold a track twice, so a removal names track and row, and the manager has to find
// the item id that belongs to that row. Rows count from 0 over the whole list: row 120 is position
// 20 of the second page, whose item is 9120, while the same track in row 20 is item 9020.
TEST_F(BeatportPlaylistTest, RemovalsFindTheOccurrenceOfTheirRowAcrossPages)
{
    signIn();
    // 150 tracks in two pages; track 500 sits at rows 20 and 120 as items 9020 and 9120.
    auto element = [](int row) {
        const qint64 track = (row == 20 || row == 120) ? 500 : 1000 + row;
        // Item ids run from 9000 to 9149 and track ids from 1000 to 1149 besides 500, so a track
        // id sent in place of an item id would show.
        return "{\"id\": " + QByteArray::number(9000 + row) + ", \"track\": " + catalogueTrack(track) + '}';
    };
    QList<QByteArray> first;
    QList<QByteArray> second;
    for (int row = 0; row < 150; ++row)
        (row < 100 ? first : second) << element(row);
    mock.routeTarget("/v4/my/playlists/8/tracks/?page=1", MockHttpServer::json(200, pageOf(first, 1, 2)));
    mock.routeTarget("/v4/my/playlists/8/tracks/?page=2", MockHttpServer::json(200, pageOf(second, 2, 2)));
    mock.route("/v4/my/playlists/8/tracks/bulk/", MockHttpServer::json(200, "{}"));
    manager->updateTracksForMyPlaylistID(8);
    ASSERT_TRUE(waitFor([this] { return tracks.size() == 2; }));
    // The joined list of 150 is in memory before the removal, so a row beyond the first hundred
    // can be resolved.
    EXPECT_EQ(manager->updateTracksForMyPlaylistID(8).tracks.size(), 150);

    // The second entry has no match, as row 7 holds track 1007 and not 1001. It is left out, and
    // only 9120 is sent.
    manager->removeTracksfromMyPlaylistID("8", {{500, 120}, {1001, 7}});
    ASSERT_TRUE(waitFor([this] { return !requestsTo("/v4/my/playlists/8/tracks/bulk/").isEmpty(); }));
    const auto removal = requestsTo("/v4/my/playlists/8/tracks/bulk/")[0];
    EXPECT_EQ(removal.method, "DELETE");
    EXPECT_EQ(QJsonDocument::fromJson(removal.body).object().value("item_ids").toArray(), QJsonArray({9120}));
    ASSERT_TRUE(waitFor([this] { return !refreshes.isEmpty(); }));
    EXPECT_EQ(refreshes[0].first, 3);
    EXPECT_EQ(refreshes[0].second.toString(), "8");
}

// The cart arrives with the sign-in itself, without a call for it. Its reply is therefore routed
// first, and login() is called directly on a stored token.
TEST_F(BeatportPlaylistTest, CartListsItsTracksAndRemovesByItemId)
{
    mock.route("/v4/my/carts/default/",
        MockHttpServer::json(200, R"({"tracks": [{"item_id": 100, "id": 5}, {"item_id": 200, "id": 6}, {"item_id": 300}]})"));
    dj::settings_manager::instance()->set_secret_property(dj::SETTINGS_CONNECT, "beatport-session", "r1");
    manager->login();
    ASSERT_TRUE(waitFor([this] { return !tracks.isEmpty(); }));
    EXPECT_EQ(tracks[0].kind, BPTrackInfoList::kCart);
    ASSERT_EQ(tracks[0].tracks.size(), 3);
    // Two ids are crossed here: the listed track takes its id from item_id, while the element's
    // own id is what a removal needs. The map therefore leads from 100 to 5 and from 200 to 6. The
    // third element has no id of its own and gets no entry, although it is listed.
    EXPECT_EQ(tracks[0].tracks[1].id, 200);
    EXPECT_EQ(manager->cartItems(), (QMap<qint64, qint64> {{100, 5}, {200, 6}}));

    manager->removeTrackfromDefaultCart(300); // no item id: nothing is sent
    mock.route("/v4/my/carts/default/items/6/", MockHttpServer::json(204, ""));
    // Track 200 leads to item 6, hence the address with 6 in it. The second request to the cart's
    // own address is the list being loaded again after the removal.
    manager->removeTrackfromDefaultCart(200);
    ASSERT_TRUE(waitFor([this] { return requestsTo("/v4/my/carts/default/").size() == 2; }));
    EXPECT_EQ(requestsTo("/v4/my/carts/default/items/6/").size(), 1);
    EXPECT_EQ(requestsTo("/v4/my/carts/default/items/6/")[0].method, "DELETE");
}

// A quality is chosen by its position in the list that getQualities() returns, which is counted
// after incomplete elements have been dropped. Of the three elements served, the one without an
// identifier goes, and positions 0 and 1 remain.
TEST_F(BeatportPlaylistTest, QualitiesSkipBadElementsAndChoosingSendsValidJson)
{
    signIn();
    QObject watcher;
    int ready = 0;
    QObject::connect(manager.get(), &BeatportManager::sendQualityReady, &watcher, [&ready] { ++ready; });
    mock.routeTarget("/v4/my/streaming-quality/?available", MockHttpServer::json(200, R"({"results": [
        {"quality": "low", "display_name": "Low", "available": true},
        {"display_name": "No identifier"},
        {"quality": "hi\"fi", "display_name": "High", "current": true, "available": false}]})"));
    manager->getMyQuality();
    ASSERT_TRUE(waitFor([&ready] { return ready == 1; }));
    const auto qualities = manager->getQualities();
    ASSERT_EQ(qualities.size(), 2);
    // Position 1 is the third element of the reply. Being unavailable does not take it off the
    // list.
    EXPECT_TRUE(qualities[1].current);
    EXPECT_FALSE(qualities[1].available);

    // Both positions lie outside 0 to 1 and send nothing, which is why exactly two PATCH requests
    // are expected below.
    manager->setQuality(-1);
    manager->setQuality(2);
    mock.route("/v4/my/streaming-quality/", MockHttpServer::json(200, "{}"));
    manager->setQuality(0);
    manager->setQuality(1);
    // Keeps the PATCH requests only, since the list itself is fetched from the same path with a
    // query.
    auto patches = [this] {
        QList<MockHttpServer::Request> found;
        for (const auto& request : requestsTo("/v4/my/streaming-quality/"))
            if (request.method == "PATCH")
                found << request;
        return found;
    };
    ASSERT_TRUE(waitFor([&] { return patches().size() == 2; }));
    const auto sent = patches();
    // The plain identifier is compared byte for byte. The one with a quote in it is parsed below,
    // as its escaped form only has to be valid JSON that gives the identifier back.
    EXPECT_EQ(sent[0].body, R"({"quality": "low"})");
    EXPECT_EQ(sent[1].method, "PATCH");
    EXPECT_EQ(QJsonDocument::fromJson(sent[1].body).object().value("quality").toString(), "hi\"fi");

    mock.routeTarget("/v4/my/streaming-quality/?available", MockHttpServer::json(200, R"({"results": []})"));
    // An empty reply is announced like any other and replaces the two old entries, so no outdated
    // choice remains.
    manager->getMyQuality();
    ASSERT_TRUE(waitFor([&ready] { return ready == 2; }));
    EXPECT_TRUE(manager->getQualities().isEmpty());
}

} // namespace
