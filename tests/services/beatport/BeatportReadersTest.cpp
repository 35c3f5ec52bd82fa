/*
 * Checks how BeatportManager brings the bytes of a track to decks, to the analysis and into the
 * offline locker. An online load takes two steps, an API request that returns a location and a
 * fetch of the media from there; its outcome arrives in loaded or failures, and the bytes are then
 * read through loadStream(). Decks hold a track between prepareStream() and unload(), the analysis
 * between downloadTrack() and releaseTrack(), a reader between loadStream() and closeStream().
 * entryCount() shows whether a track is still held, so the tests give back what they took and
 * check that it falls to 0.
 */
#include "services/beatport/BeatportManager.h"

#include "BeatportFixture.h"
#include "core/Crypto.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using quvara::test::BeatportFixture;
using quvara::test::MockHttpServer;

namespace {

// Adds one playable track, 42, to the shared fixture, together with lists that collect what the
// manager signals about loads.
class BeatportReadersTest : public BeatportFixture
{
protected:
    void SetUp() override
    {
        // Has to run first, as the routes and connections below use the mock and the manager that
        // are in place after it.
        BeatportFixture::SetUp();
        media = QByteArray(200000, 'x');
        // A pattern is used so that shifted data does not compare equal. The value wraps at 256:
        // position 36 gives 252 and position 37 gives 259 - 256 = 3. It repeats only every 256
        // bytes.
        for (int i = 0; i < media.size(); ++i)
            media[i] = char(i * 7);
        mock.route("/v4/catalog/tracks/42/stream/",
            MockHttpServer::json(200, "{\"location\": \"" + mock.url("/media/42").toUtf8() + "\"}"));
        mock.route("/media/42", MockHttpServer::Route(200, "audio/mpeg", media));
        QObject::connect(manager.get(), &BeatportManager::trackLoaded, &receiver, [this](int id) { loaded << id; });
        QObject::connect(manager.get(), &BeatportManager::failed, &receiver,
            [this](int id, int status, const QString& text) { failures << std::tuple(id, status, text); });
        QObject::connect(manager.get(), &BeatportManager::trackProgress, &receiver,
            [this](int, float fraction) { progress << fraction; });
    }

    QByteArray media;
    // Ids in the order they were reported. An id appears again when a further deck gets the same
    // track.
    QList<int> loaded;
    // Track id, status and message of each failed load.
    QList<std::tuple<int, int, QString>> failures;
    // Fractions only, without the id; after a complete load the last one is 1.
    QList<float> progress;
};

// Follows one buffer from the first deck to the last reader. Two decks and two readers hold it;
// unloading both decks leaves the entry in place, and only the second closeStream() brings
// entryCount() to 0.
TEST_F(BeatportReadersTest, TwoDecksShareOneBufferThatGoesWithTheLastReader)
{
    signIn();
    dj::dbase::BPTrackInfo known;
    known.id = 42;
    known.title = "Tone";
    // The title given here has to turn up in the stored record, which shows that the known track
    // information is used and not just the bare id.
    manager->addTrackInfoForTrackID(42, known);
    QStringList stored;
    // recordStore() is a static hook, so it is not tied to this test's manager. The lambda refers
    // to a local list and is therefore taken out again below, once the load is done.
    BeatportManager::recordStore() = [&stored](const QString& path, dj::dbase::BPTrackInfo info) {
        stored << path + '|' + info.title;
    };
    manager->prepareStream(1, 42);
    ASSERT_TRUE(waitFor([this] { return loaded.size() == 1; }));
    BeatportManager::recordStore() = nullptr;
    EXPECT_EQ(stored, QStringList {"BEATPORT://42|Tone"}) << "the deck's record goes to the library";
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_FLOAT_EQ(progress.last(), 1.0f);
    // Only the API request carries the token; the media location is fetched without it.
    EXPECT_FALSE(requestsTo("/media/42")[0].headers.contains("authorization"));

    BeatportReaderData* first = manager->loadStream(42);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->length, media.size());
    manager->prepareStream(2, 42);
    ASSERT_TRUE(waitFor([this] { return loaded.size() == 2; }));
    EXPECT_EQ(requestsTo("/media/42").size(), 1) << "the track in memory is not fetched again";
    BeatportReaderData* second = manager->loadStream(42);
    // Compares pointers, not contents: both readers look into the same buffer, so closing one must
    // leave it intact for the other.
    EXPECT_EQ(second->data, first->data);
    EXPECT_EQ(manager->entryCount(), 1);

    manager->unload(1, 42);
    manager->unload(2, 42);
    manager->closeStream(first);
    EXPECT_EQ(manager->entryCount(), 1) << "a reader is still open";
    manager->closeStream(second);
    EXPECT_EQ(manager->entryCount(), 0);
    manager->reportDeckPosition(1, 42, 3.0); // after the last reader: nothing to report to
}

// A position is sent only for a signed-in account and a deck that holds the track, and not for
// every report. Calls that must send nothing are mixed with calls that must, and the number of
// requests tells them apart.
TEST_F(BeatportReadersTest, PlayPositionsReachTheServiceForDecksThatHoldTheTrack)
{
    const QString path = QStringLiteral("/v4/my/playback/position/");
    mock.route(path, MockHttpServer::json(200));
    signIn();
    // Reads the three fields of one report as a tuple. value(index) gives an empty request if
    // there is none, so a missing report fails the comparison and does not index out of range.
    auto reportAt = [this, &path](int index) {
        const QJsonObject body = QJsonDocument::fromJson(requestsTo(path).value(index).body).object();
        return std::tuple(body.value("track_id").toInteger(), body.value("deck").toInt(), body.value("position_ms").toInt());
    };

    manager->reportDeckPosition(1, 42, 3.0); // no deck holds the track yet
    manager->prepareStream(1, 42);
    ASSERT_TRUE(waitFor([this] { return loaded.size() == 1; }));
    // 3.2567 seconds are 3256.7 milliseconds, a value at which cutting off and rounding differ:
    // 3256 against 3257.
    manager->reportDeckPosition(1, 42, 3.2567);
    ASSERT_TRUE(waitFor([&] { return requestsTo(path).size() == 1; }));
    EXPECT_EQ(requestsTo(path)[0].method, "POST");
    EXPECT_TRUE(requestsTo(path)[0].headers.value("authorization").startsWith("Bearer "));
    EXPECT_EQ(reportAt(0), std::tuple(qint64(42), 1, 3256)) << "milliseconds, truncated";

    // Every engine tick reports; the service hears a deck's track at a gentler pace.
    manager->reportDeckPosition(1, 42, 3.29);
    manager->reportDeckPosition(2, 42, 1.0); // deck 2 does not hold it
    manager->reportDeckPosition(1, 7, 1.0); // nor does deck 1 hold track 7
    manager->prepareStream(2, 42);
    ASSERT_TRUE(waitFor([this] { return loaded.size() == 2; }));
    // Goes through although deck 1 has just reported, so the pace is kept per deck. What is held
    // back is the 3.29 of deck 1, and the second request is the 1500 ms of deck 2.
    manager->reportDeckPosition(2, 42, 1.5);
    // Waits for at least two and then checks for exactly two, so a surplus request fails with its
    // number and not with a timeout.
    ASSERT_TRUE(waitFor([&] { return requestsTo(path).size() >= 2; }));
    EXPECT_EQ(requestsTo(path).size(), 2);
    EXPECT_EQ(reportAt(1), std::tuple(qint64(42), 2, 1500));

    manager->unload(1, 42);
    manager->unload(2, 42);
    // Loads the track once more so that deck 1 does hold it when the session ends. The missing
    // sign-in is then the only thing that can stop the last report.
    manager->prepareStream(1, 42);
    ASSERT_TRUE(waitFor([this] { return loaded.size() == 3; }));
    manager->logout();
    ASSERT_TRUE(waitFor([this] { return !manager->isConnected(); }));
    manager->reportDeckPosition(1, 42, 4.0); // signed out: nothing goes
    // A request that must not come gives no event to wait for, so a fixed time is allowed for a
    // stray one to arrive.
    QTest::qWait(300);
    EXPECT_EQ(requestsTo(path).size(), 2);
    manager->unload(1, 42);
}

// The rows fail at different steps: in the media bytes, in the location reply, and at the address
// it names. After each failure the entry must still be usable: loadStream() gives a reader of
// length 0, and closing and unloading bring entryCount() back to 0 for the next round.
TEST_F(BeatportReadersTest, FailedDownloadsConcernTheirTrackOnly)
{
    struct Case
    {
        const char* name;
        MockHttpServer::Route location;
        MockHttpServer::Route bytes;
        int status;
    } cases[] = {
        {"short read", MockHttpServer::json(200, "{\"location\": \"" + mock.url("/media/42").toUtf8() + "\"}"),
            [this] {
                // Built in a lambda that is called on the spot, because sentBytes is set after
                // construction. The route has 200000 bytes of media but sends 1000, so the
                // download ends short.
                MockHttpServer::Route cut(200, "audio/mpeg", media);
                cut.sentBytes = 1000;
                return cut;
            }(),
            11},
        {"not found", MockHttpServer::json(404, "{}"), MockHttpServer::Route(), 10},
        {"media not over https", MockHttpServer::json(200, R"({"location": "http://media.example/42.mp3"})"),
            MockHttpServer::Route(), 11},
    };
    signIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only failures is cleared between the rounds; loaded has to stay empty through all of
        // them.
        failures.clear();
        mock.route("/v4/catalog/tracks/42/stream/", c.location);
        mock.route("/media/42", c.bytes);
        manager->prepareStream(1, 42);
        ASSERT_TRUE(waitFor([this] { return !failures.isEmpty(); }));
        EXPECT_EQ(std::get<0>(failures[0]), 42);
        EXPECT_EQ(std::get<1>(failures[0]), c.status);
        EXPECT_TRUE(std::get<2>(failures[0]).endsWith(" (L)"));
        EXPECT_TRUE(loaded.isEmpty());
        BeatportReaderData* reader = manager->loadStream(42);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->length, 0) << "nothing recorded of a failed download";
        manager->closeStream(reader);
        manager->unload(1, 42);
        EXPECT_EQ(manager->entryCount(), 0);
    }
}

TEST_F(BeatportReadersTest, SignedOutLoadFailsAtOnceAndAnalysisHoldsTheTrackUntilReleased)
{
    manager->prepareStream(1, 42);
    ASSERT_TRUE(waitFor([this] { return !failures.isEmpty(); }));
    EXPECT_EQ(std::get<1>(failures[0]), 2);
    // Deck 1 lets the track go before the second part, so that entryCount() there counts only what
    // the analysis holds.
    manager->unload(1, 42);

    signIn();
    QStringList analysed;
    QObject::connect(manager.get(), &BeatportManager::analyzeTrack, &receiver,
        [&analysed](const QString& path) { analysed << path; });
    // Asked for twice, the track has one entry and is announced once. Both calls are matched by a
    // release below, after which the entry is gone.
    manager->downloadTrack(42);
    manager->downloadTrack(42);
    ASSERT_TRUE(waitFor([&analysed] { return analysed.size() == 1; }));
    EXPECT_EQ(analysed[0], "BEATPORT://42");
    EXPECT_EQ(manager->entryCount(), 1);
    manager->releaseTrack(42);
    manager->releaseTrack(42);
    EXPECT_EQ(manager->entryCount(), 0);
}

// The limit counts different tracks, not decks. With max_decks at 1, deck 2 may open 42 beside
// deck 1, but 43 on deck 3 would be a second track and is refused.
TEST_F(BeatportReadersTest, DecksBeyondTheAccountsLimitAreRefused)
{
    // Routed before signIn(), since the limit comes with the account reply of the sign-in.
    mock.route("/v4/my/account/", MockHttpServer::json(200, R"({"subscription": {"max_decks": 1}})"));
    // Track 43 gets the media of 42, as only its id matters here.
    mock.route("/v4/catalog/tracks/43/stream/",
        MockHttpServer::json(200, "{\"location\": \"" + mock.url("/media/42").toUtf8() + "\"}"));
    signIn();
    manager->prepareStream(1, 42);
    // Waiting for either outcome ends the wait at once on a failure; the check of failures below
    // then tells the two apart.
    ASSERT_TRUE(waitFor([this] { return loaded.size() == 1 || !failures.isEmpty(); }));
    manager->prepareStream(2, 42); // the same track on a second deck opens no further track
    ASSERT_TRUE(waitFor([this] { return loaded.size() == 2 || !failures.isEmpty(); }));
    ASSERT_TRUE(failures.isEmpty());

    manager->prepareStream(3, 43);
    ASSERT_TRUE(waitFor([this] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures[0], std::tuple(43, 6,
        QString("Too many tracks are open, beyond the maximum decks limit allowed by user's current license. (L)")));
    EXPECT_TRUE(requestsTo("/v4/catalog/tracks/43/stream/").isEmpty()) << "a refused deck downloads nothing";
    // Deck 3 is unloaded although it was refused, so that nobody holds 43 when deck 1 asks for it.
    manager->unload(3, 43);

    // A deck that takes another track gives up its own: deck 1 may load 43 once deck 2 let 42 go.
    manager->unload(2, 42);
    failures.clear();
    manager->prepareStream(1, 43);
    ASSERT_TRUE(waitFor([this] { return loaded.contains(43) || !failures.isEmpty(); }));
    EXPECT_TRUE(failures.isEmpty());
    // Deck 1 gave up 42 on taking 43, so this call names a track that it no longer holds. The
    // count below has to come out at 0 all the same.
    manager->unload(1, 42);
    manager->unload(1, 43);
    EXPECT_EQ(manager->entryCount(), 0);
}

// A download goes on only while someone holds its track. Waiting for the media request puts
// unload() in the middle of the transfer, and the delay of 3000 ms leaves room for the cancel to
// come before the bytes.
TEST_F(BeatportReadersTest, ADownloadNobodyHoldsAnyMoreIsCancelled)
{
    signIn();
    MockHttpServer::Route slow(200, "audio/mpeg", media);
    slow.delayMs = 3000;
    mock.route("/media/42", slow);
    manager->prepareStream(1, 42);
    ASSERT_TRUE(waitFor([this] { return requestsTo("/media/42").size() == 1; }));
    manager->unload(1, 42);
    ASSERT_TRUE(waitFor([this] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures[0], std::tuple(42, 14, QString("Download was canceled (L)")));
    EXPECT_EQ(manager->entryCount(), 0);
    EXPECT_TRUE(loaded.isEmpty());

    // Let go and taken again at once: the deck gets the track, whether or not the cancel came first.
    mock.route("/media/42", MockHttpServer::Route(200, "audio/mpeg", media, 300));
    manager->prepareStream(1, 42);
    // The server's log is not cleared in between, so the media request of this second part is
    // number 2.
    ASSERT_TRUE(waitFor([this] { return requestsTo("/media/42").size() == 2; }));
    manager->unload(1, 42);
    manager->prepareStream(1, 42);
    // Compared as a whole list, so the wait ends on exactly one report for 42 and not on two for
    // the two prepareStream() calls.
    ASSERT_TRUE(waitFor([this] { return loaded == QList<int> {42}; }));
    BeatportReaderData* reader = manager->loadStream(42);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->length, media.size());
    manager->closeStream(reader);
    manager->unload(1, 42);
    EXPECT_EQ(manager->entryCount(), 0);
}

// Fills the locker with 42, then breaks the media address while the session stays up, so only the
// locker can supply a track. The account's flag and the locker's content decide: 42 plays with the
// flag, fails with 8 without it, and 43, which has no copy, fails with 4.
TEST_F(BeatportReadersTest, WithoutAConnectionOnlyAnOfflineAccountPlaysTheLocker)
{
    struct Case
    {
        const char* name;
        bool offlineSupported;
        int trackId;
        int status; // 0: plays from the locker
    } cases[] = {
        {"offline account, copy in the locker", true, 42, 0},
        {"account without offline playback", false, 42, 8},
        {"track not in the locker", false, 43, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mock.route("/v4/my/account/", MockHttpServer::json(200,
            c.offlineSupported ? R"({"subscription": {"offline_supported": true}})" : R"({"subscription": {}})"));
        // Set again in every round, because the round before ended with an address that does not
        // answer and the locker can only be filled from a working one.
        mock.route("/v4/catalog/tracks/42/stream/",
            MockHttpServer::json(200, "{\"location\": \"" + mock.url("/media/42").toUtf8() + "\"}"));
        dj::settings_manager::instance()->set_secret_property(dj::SETTINGS_CONNECT, "beatport-session", "r1");
        manager->login();
        // isConnected() alone does not tell which account reply has been read, so the flag is
        // awaited together with it.
        ASSERT_TRUE(waitFor([&] {
            return manager->isConnected() && manager->client()->account().offlineSupported == c.offlineSupported;
        }));
        // Downloads the copy only if an earlier round has not left one. The queue has to be empty
        // too, so that no locker download is under way when the address is broken.
        if (!BeatportManager::lockerHolds(42)) {
            manager->addFileToLocker(42);
            ASSERT_TRUE(waitFor([this] { return BeatportManager::lockerHolds(42) && manager->getFullDownloadQueue().isEmpty(); }));
        }
        // Nothing listens on port 1: the media gets no answer.
        for (int id : {42, 43})
            mock.route(QStringLiteral("/v4/catalog/tracks/%1/stream/").arg(id),
                MockHttpServer::json(200, R"({"location": "http://127.0.0.1:1/media"})"));
        loaded.clear();
        failures.clear();
        manager->prepareStream(1, c.trackId);
        ASSERT_TRUE(waitFor([this] { return !loaded.isEmpty() || !failures.isEmpty(); }));
        if (c.status == 0) {
            EXPECT_EQ(loaded, QList<int> {c.trackId});
        } else {
            ASSERT_EQ(failures.size(), 1);
            EXPECT_EQ(std::get<1>(failures[0]), c.status);
        }
        manager->unload(1, c.trackId);
        manager->logout();
    }
}

} // namespace

namespace {

using BeatportLockerTest = BeatportReadersTest;

// Asks for five different tracks, one of them twice, with room for four. The delay of 400 ms keeps
// the first three downloads open long enough to see the other two wait. Once the queue has
// drained, one track has been refused with status 12.
TEST_F(BeatportLockerTest, ThreeDownloadsAtOnceIntoEncryptedCopiesUntilTheLockerIsFull)
{
    mock.route("/v4/my/account/", MockHttpServer::json(200, R"({"subscription": {"max_offline_tracks": 4}})"));
    signIn();
    MockHttpServer::Route slow(200, "audio/mpeg", media);
    slow.delayMs = 400;
    for (int id = 1; id <= 5; ++id) {
        mock.route(QStringLiteral("/v4/catalog/tracks/%1/stream/").arg(id),
            MockHttpServer::json(200, "{\"location\": \"" + mock.url("/media/42").toUtf8() + "\"}"));
    }
    mock.route("/media/42", slow);
    QList<std::tuple<int, int, QString>> lockerFailures;
    QObject::connect(manager.get(), &BeatportManager::addOfflinefailed, &receiver,
        [&lockerFailures](int id, int status, const QString& text) { lockerFailures << std::tuple(id, status, text); });
    for (int id : {1, 2, 3, 4, 5, 5})
        manager->addFileToLocker(id);
    ASSERT_TRUE(waitFor([this] { return requestsTo("/media/42").size() == 3; }));
    EXPECT_EQ(manager->getFullDownloadQueue().size(), 5) << "the same id twice is queued once";
    EXPECT_EQ(requestsTo("/media/42").size(), 3) << "three at once, two wait";
    ASSERT_TRUE(waitFor([&] { return manager->getFullDownloadQueue().isEmpty(); }));
    ASSERT_EQ(lockerFailures.size(), 1);
    EXPECT_EQ(std::get<1>(lockerFailures[0]), 12);
    EXPECT_EQ(std::get<2>(lockerFailures[0]),
        "The locker is full. You'll need to remove an offline track before adding another. (L)");

    QFile copy(BeatportManager::lockerFolder() + "/1.bin");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray sealed = copy.readAll();
    // Checked in both directions: the file must not be the plain media, and decrypting it must
    // give the media back byte for byte.
    EXPECT_NE(sealed, media);
    EXPECT_EQ(dj::common::Crypto::decrypt(sealed), media);

    // A file that is not ours and a record without media are not listed.
    QFile stray(BeatportManager::lockerFolder() + "/notes.json");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("{}");
    stray.close();
    // Track 2 loses only its media file, without the manager being told, while track 3 is removed
    // through the manager. Of four copies that leaves two to be listed.
    QFile::remove(BeatportManager::lockerFolder() + "/2.bin");
    manager->removeFileFromLocker(3);
    tracks.clear();
    manager->updateOfflineTracks();
    ASSERT_TRUE(waitFor([this] { return !tracks.isEmpty(); }));
    EXPECT_EQ(tracks[0].kind, dj::dbase::BPTrackInfoList::kOffline);
    QList<qint64> ids;
    for (const auto& track : tracks[0].tracks)
        ids << track.id;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids.size(), 2);
    EXPECT_FALSE(ids.contains(2));
    EXPECT_FALSE(ids.contains(3));
}

} // namespace

namespace {

// After the logout the copy in the locker is the only source of 42. The second half overwrites
// that copy and loads again; with no session to fetch a new one, the load ends with status 2, as
// it does when signed out without any copy.
TEST_F(BeatportLockerTest, ALockerTrackPlaysWithoutASessionAndABadCopyIsDropped)
{
    signIn();
    manager->addFileToLocker(42);
    // The file alone is not enough; the queue also has to be empty, so that the download has ended
    // before logout() closes the session.
    ASSERT_TRUE(waitFor([this] { return QFile::exists(BeatportManager::lockerFolder() + "/42.bin")
                                     && manager->getFullDownloadQueue().isEmpty(); }));
    manager->logout();

    manager->prepareStream(1, 42);
    ASSERT_TRUE(waitFor([this] { return loaded.size() == 1 || !failures.isEmpty(); }));
    ASSERT_EQ(loaded, QList<int> {42});
    BeatportReaderData* reader = manager->loadStream(42);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(QByteArray(reader->data, reader->length), media);
    manager->closeStream(reader);
    // Reader and deck let go before the file is changed. A track still in memory is served from
    // there, and the damaged copy would not be read.
    manager->unload(1, 42);

    // A copy that does not decrypt is removed and the load fails as before.
    QFile copy(BeatportManager::lockerFolder() + "/42.bin");
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write("not a sealed file");
    copy.close();
    manager->prepareStream(1, 42);
    ASSERT_TRUE(waitFor([this] { return !failures.isEmpty(); }));
    EXPECT_EQ(std::get<1>(failures[0]), 2);
    EXPECT_FALSE(QFile::exists(BeatportManager::lockerFolder() + "/42.bin"));
    manager->unload(1, 42);
}

} // namespace
