// The manager on the scripted client, its callbacks at once (the manager's locks taken again
// inside its own client calls) and from the client's own thread.
#include "BeatportFixture.h"
#include "ScriptedBeatportClient.h"
#include "services/beatport/BeatportManager.h"
#include "services/beatport/BeatportStatus.h"

#include <QTest>
#include <gtest/gtest.h>

using dj::beatport::kit::QueryReply;
using quvara::test::catalogueTrack;
using quvara::test::pageOf;
using quvara::test::ScriptedBeatportClient;
using Mode = ScriptedBeatportClient::Mode;
namespace kit = dj::beatport::kit;

namespace {

// Each byte is seed + i * 7 cut to a char, so seed 3 gives 3, 10, 17 and so on. Neighbouring bytes
// differ and the pattern repeats after 256, so a read that starts one byte off is noticed. The
// loop writes the whole array, which is why it may start uninitialized.
QByteArray mediaOf(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

// Runs the manager against the scripted client and collects its signals in lists. The lists need
// no lock: receiver lives on the test's thread, so a signal emitted from another thread is queued
// and arrives when the test runs its event loop.
class BeatportScriptedTest : public ::testing::TestWithParam<Mode>
{
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<ScriptedBeatportClient>(GetParam());
        // The client moves into the manager on the next line; this raw pointer is how the test
        // goes on scripting and questioning it. It is good only as long as that manager lives.
        kit = owned.get();
        manager = std::make_unique<BeatportManager>(std::move(owned));
        QObject::connect(manager.get(), &BeatportManager::trackLoaded, &receiver, [this](int id) { loaded << id; });
        QObject::connect(manager.get(), &BeatportManager::failed, &receiver,
            [this](int id, int status, const QString& text) { failures << std::tuple(id, status, text); });
        QObject::connect(manager.get(), &BeatportManager::analyzeTrack, &receiver,
            [this](const QString& path) { analysed << path; });
        QObject::connect(manager.get(), &BeatportManager::connected, &receiver,
            [this](bool on, const QString& text) { connections << qMakePair(on, text); });
        QObject::connect(manager.get(), &BeatportManager::sendPlaylistList, &receiver,
            [this](const dj::dbase::BPPlaylistList& list) { playlists << list; });
    }
    // Destroys the manager while receiver and the lists still exist. Fields die in reverse order,
    // so leaving it to the destructor would take those away first. After this, kit must not be
    // used until SetUp assigns it again.
    void TearDown() override { manager.reset(); }

    // Processes events while it waits, so queued signals get through, and returns as soon as the
    // condition holds. The 20 seconds are a ceiling for slow runs, not a delay.
    static bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }
    // An ASSERT in a helper ends the helper, not the test calling it. The sign-in's own notice is
    // cleared at the end so that tests start with an empty list.
    void signIn()
    {
        manager->login();
        ASSERT_TRUE(waitFor([this] { return !connections.isEmpty(); }));
        ASSERT_TRUE(manager->isConnected());
        connections.clear();
    }
    // Loads the track on the deck and waits for its answer.
    void load(int deck, int trackId)
    {
        // Counted before the request, because in the synchronous mode the answer may arrive inside
        // prepareStream. Successes and failures both count as an answer, so a refused load ends
        // the wait too.
        const qsizetype before = loaded.size() + failures.size();
        manager->prepareStream(deck, trackId);
        ASSERT_TRUE(waitFor([&] { return loaded.size() + failures.size() > before; }));
    }

    ScriptedBeatportClient* kit = nullptr;
    std::unique_ptr<BeatportManager> manager;
    QObject receiver;
    QList<int> loaded;
    QList<std::tuple<int, int, QString>> failures;
    QStringList analysed;
    QList<QPair<bool, QString>> connections;
    QList<dj::dbase::BPPlaylistList> playlists;
};

TEST_P(BeatportScriptedTest, DecksShareTheBufferAndReadItWithoutTheClient)
{
    signIn();
    const QByteArray media = mediaOf(1000, 3);
    kit->media(42, {.bytes = media});
    load(1, 42);
    ASSERT_EQ(loaded, QList<int> {42});
    // An open reader keeps the track's entry alive, independent of the decks. It has to be closed
    // by closeStream, as the end of this test shows.
    BeatportReaderData* first = manager->loadStream(42);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->length, media.size());

    // Each case asks for 16 bytes of the 1000. From 996 only 1000 - 996 = 4 remain, and end is not
    // yet set; it is set by a read at 1000 that gets nothing. A negative position also gets
    // nothing but is not the end.
    struct Case
    {
        const char* name;
        int position;
        int bytes;
        bool end;
    } cases[] = {
        {"start", 0, 16, false},
        {"the last bytes", 996, 4, false},
        {"at the length", 1000, 0, true},
        {"before the start", -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[16] = {};
        bool end = false;
        EXPECT_EQ(manager->getStreamBytes(first, buffer, c.position, 16, &end), c.bytes);
        EXPECT_EQ(end, c.end);
        // Compares just the bytes reported as read; in the two cases that read nothing, both sides
        // are empty.
        EXPECT_EQ(QByteArray(buffer, c.bytes), media.mid(c.position, c.bytes));
    }
    bool end = false;
    // No reader gives -1, which a caller can tell from the 0 of a read at the end.
    EXPECT_EQ(manager->getStreamBytes(nullptr, nullptr, 0, 16, &end), -1);

    // A second deck on a track in memory: loaded at once, no second download, one buffer.
    load(2, 42);
    EXPECT_EQ(loaded, (QList<int> {42, 42}));
    EXPECT_EQ(kit->downloads(), QList<qint64> {42});
    BeatportReaderData* second = manager->loadStream(42);
    // The same address, not merely equal bytes: both readers look into one buffer.
    EXPECT_EQ(second->data, first->data);
    EXPECT_EQ(manager->entryCount(), 1);

    // Positions reach the client only while signed in and only for a deck holding the track.
    manager->reportDeckPosition(1, 42, 3.2567);
    // Deck 3 never loaded the track, and deck 1 holds 42 but not 7, so neither report may get
    // through.
    manager->reportDeckPosition(3, 42, 1.0);
    manager->reportDeckPosition(1, 7, 1.0);
    // Set directly, with no partner event, so the manager is not told of the change.
    kit->state = kit::kSignedOut;
    manager->reportDeckPosition(2, 42, 2.0);
    // Seconds become whole milliseconds by cutting off the rest: 3.2567 gives 3256, not 3257.
    EXPECT_EQ(kit->positions(), (QList<std::tuple<int, qint64, int>> {{1, 42, 3256}}));
    kit->state = kit::kSignedIn;

    // The entry has four holders here, two decks and two readers, and goes only when the last has
    // let go.
    manager->unload(1, 42);
    manager->unload(2, 42);
    manager->closeStream(first);
    EXPECT_EQ(manager->entryCount(), 1) << "a reader is still open";
    manager->closeStream(second);
    EXPECT_EQ(manager->entryCount(), 0);
}

TEST_P(BeatportScriptedTest, FourAnalysisReadersAtOnceInRequestOrder)
{
    signIn();
    // Held media keep their downloads running until finish() or a cancel, so the number running at
    // once stays under the test's control.
    for (int id = 1; id <= 6; ++id)
        kit->media(id, {.bytes = mediaOf(100, char(id)), .hold = true});
    for (int id = 1; id <= 6; ++id)
        manager->downloadTrack(id);
    ASSERT_TRUE(waitFor([this] { return kit->downloads().size() == 4; }));
    // Tracks 5 and 6 wait for a free place and have not reached the client.
    EXPECT_EQ(kit->downloads(), (QList<qint64> {1, 2, 3, 4}));

    manager->releaseTrack(6); // never started: nothing changes
    EXPECT_EQ(kit->downloads().size(), 4);
    EXPECT_EQ(kit->cancels(), 0);

    // Releasing a running one ends its download and starts the fifth.
    manager->releaseTrack(2);
    // The place becomes free through the cancelled download, so the start of track 5 may come from
    // the client's thread and has to be waited for.
    ASSERT_TRUE(waitFor([this] { return kit->downloads().size() == 5; }));
    EXPECT_EQ(kit->downloads().last(), 5);
    EXPECT_EQ(kit->cancels(), 1);
    ASSERT_TRUE(waitFor([this] { return failures.size() == 1; }));
    EXPECT_EQ(failures[0], std::tuple(2, int(kit::kLoadCancelled), QString("Download was canceled (L)")));

    // Track 6 was withdrawn while waiting, so the places freed here start nothing further.
    for (int id : {1, 3, 4, 5})
        kit->finish(id);
    ASSERT_TRUE(waitFor([this] { return analysed.size() == 4; }));
    // Compared as sets, since the order in which the analyses are announced is not part of what is
    // tested.
    EXPECT_EQ(QSet<QString>(analysed.begin(), analysed.end()),
        (QSet<QString> {"BEATPORT://1", "BEATPORT://3", "BEATPORT://4", "BEATPORT://5"}));
    // Track 2 was released while running and 6 before it started, so these four releases must
    // leave no entry.
    for (int id : {1, 3, 4, 5})
        manager->releaseTrack(id);
    EXPECT_EQ(manager->entryCount(), 0);
}

TEST_P(BeatportScriptedTest, FailuresConcernTheirOwnTrackAndOnlyTheSessionNoticeEveryDeck)
{
    signIn();
    // In the short read the client reports success and 600 bytes after announcing 1000, and a
    // network failure is expected. With no bytes and -1 announced the total is 0, so no progress
    // is reported and the empty result alone shows the failure. Status 13 must come through
    // unchanged.
    struct Case
    {
        const char* name;
        int deck; // 0: an analysis download
        kit::LoadStatus status;
        QByteArray bytes;
        qint64 announced;
        int expected;
    } cases[] = {
        // Fewer bytes than announced: no track, whatever the client says.
        {"short read", 1, kit::kLoadOk, mediaOf(600, 1), 1000, kit::kLoadNetwork},
        {"no bytes", 1, kit::kLoadOk, QByteArray(), -1, kit::kLoadNetwork},
        {"session on another device", 1, kit::LoadStatus(13), QByteArray(), 1000, 13},
        {"analysis without a connection", 0, kit::kLoadNoConnection, QByteArray(), 1000, kit::kLoadNoConnection},
    };
    const QString elsewhere = "A Beatport session is open on another device.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        failures.clear();
        kit->media(42, {.status = c.status, .bytes = c.bytes, .announced = c.announced});
        if (c.deck == 0)
            manager->downloadTrack(42);
        else
            manager->prepareStream(c.deck, 42);
        ASSERT_TRUE(waitFor([this] { return !failures.isEmpty(); }));
        // One failure per load, even where both the size and the status could give a reason.
        ASSERT_EQ(failures.size(), 1);
        // The track's own id: a deck playing another track pauses for none of these.
        EXPECT_EQ(std::get<0>(failures[0]), 42);
        EXPECT_EQ(std::get<1>(failures[0]), c.expected);
        EXPECT_EQ(std::get<2>(failures[0]), getBeatportLoadErrorAsString(c.expected));
        // A failed deck load leaves the entry in place, since the deck still holds it, so a reader
        // opens but has length 0. A failed analysis has no holder left and there is nothing to
        // open.
        BeatportReaderData* reader = manager->loadStream(42);
        if (c.deck != 0) {
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(reader->length, 0) << "nothing recorded of a failed download";
            // The reader and the deck are separate holders; both must let go for the count below
            // to reach 0.
            manager->closeStream(reader);
            manager->unload(c.deck, 42);
        } else {
            EXPECT_EQ(reader, nullptr) << "a failed analysis holds nothing";
        }
        EXPECT_EQ(manager->entryCount(), 0);
    }
    // A load error carries the suffix (L). The session notice further down has the same sentence
    // without it, which tells the two sources apart.
    EXPECT_EQ(getBeatportLoadErrorAsString(13), elsewhere + " (L)");
    EXPECT_TRUE(analysed.isEmpty());
    EXPECT_TRUE(loaded.isEmpty());

    // The session notice names no track and concerns every deck.
    failures.clear();
    // The notice comes with id -1 in place of a track id, and with status 4 rather than the 13 of
    // a refused load.
    kit->partner(kit::kEventOtherDevice);
    ASSERT_TRUE(waitFor([this] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures[0], std::tuple(-1, 4, elsewhere));
}

TEST_P(BeatportScriptedTest, TwoCompletionsAtOnceKeepOneBuffer)
{
    signIn();
    // The download is held so that a reader can be opened first; finish() then delivers it twice,
    // from two threads at the same moment.
    kit->media(42, {.bytes = mediaOf(5000, 9), .hold = true, .completions = 2});
    manager->prepareStream(1, 42);
    ASSERT_TRUE(waitFor([this] { return kit->heldTracks() == QList<qint64> {42}; }));
    BeatportReaderData* early = manager->loadStream(42); // opened before the bytes came
    kit->finish(42);
    // Both completions are announced, though just one of them may supply the buffer.
    ASSERT_TRUE(waitFor([this] { return loaded.size() == 2; }));
    EXPECT_TRUE(failures.isEmpty());
    BeatportReaderData* reader = manager->loadStream(42);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(QByteArray(reader->data, reader->length), mediaOf(5000, 9));
    EXPECT_EQ(manager->entryCount(), 1);
    // A reader opened before the bytes came keeps length 0 afterwards; the data need a new
    // loadStream.
    EXPECT_EQ(early->length, 0);
    manager->closeStream(early);
    manager->unload(1, 42);
    // The buffer outlives the deck while its reader is open (the sanitizers see any misuse).
    char byte = 0;
    // Reads the last of the 5000 bytes after the deck has unloaded. It also shows that the end
    // flag may be left out by passing null.
    EXPECT_EQ(manager->getStreamBytes(reader, &byte, 4999, 1, nullptr), 1);
    manager->closeStream(reader);
    EXPECT_EQ(manager->entryCount(), 0);
}

TEST_P(BeatportScriptedTest, ALoadLetGoWhileDownloadingEndsItsDownload)
{
    signIn();
    kit->media(42, {.bytes = mediaOf(100, 1), .hold = true});
    manager->prepareStream(1, 42);
    ASSERT_TRUE(waitFor([this] { return kit->heldTracks().size() == 1; }));
    // The deck was the sole holder, so its unload cancels the download at the client; the
    // cancellation then comes back as an ordinary failure.
    manager->unload(1, 42);
    ASSERT_TRUE(waitFor([this] { return !failures.isEmpty(); }));
    EXPECT_EQ(std::get<1>(failures[0]), int(kit::kLoadCancelled));
    EXPECT_EQ(kit->cancels(), 1);
    EXPECT_EQ(manager->entryCount(), 0);

    // Refused at once while signed out: the deck holds its reference until it unloads.
    kit->state = kit::kSignedOut;
    failures.clear();
    // The client answers inside downloadTrack in both modes here, before the manager has a
    // download id. Track 43 needs no script because the refusal comes before the media are looked
    // up.
    load(1, 43);
    EXPECT_EQ(failures[0], std::tuple(43, int(kit::kLoadNoSession), QString("There is no user signed in. (L)")));
    EXPECT_EQ(manager->entryCount(), 1);
    manager->unload(1, 43);
    EXPECT_EQ(manager->entryCount(), 0);
}

TEST_P(BeatportScriptedTest, PartnerEvents)
{
    const QString ended = "Your Beatport session has ended. Please sign in again.";
    // Each row gives an event and what must follow: the connected signals, the number of failures,
    // the removals of cached login files, and whether a sign-in address is available afterwards.
    struct Case
    {
        const char* name;
        int event;
        QString text;
        QList<QPair<bool, QString>> connections;
        int failures;
        int removals;
        bool ready;
    } cases[] = {
        {"signed in", kit::kEventSignedIn, {}, {{true, {}}}, 0, 0, true},
        {"sign-in needed, its text unused", kit::kEventSignInNeeded, "ignored", {{false, {}}}, 0, 0, true},
        {"event 2", 2, {}, {}, 0, 0, false},
        {"session ended", kit::kEventSessionEnded, ended, {{false, ended}}, 0, 1, true},
        {"session ended without a text", kit::kEventSessionEnded, {}, {{false, {}}}, 0, 1, true},
        {"another device", kit::kEventOtherDevice, {}, {}, 1, 0, false},
        {"signed out", kit::kEventSignedOut, {}, {{false, {}}}, 0, 0, true},
        {"unknown", 9, {}, {}, 0, 0, false},
    };
    dj::settings_manager::instance()->set_property(dj::SETTINGS_CONNECT, "beatport-api-host", "api.example");
    dj::settings_manager::instance()->set_property(dj::SETTINGS_CONNECT, "beatport-client-id", "bp-client");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, so that nothing learnt from the previous event carries
        // over. The lists are cleared between the two calls, which also drops what the old manager
        // emitted while being destroyed.
        TearDown();
        connections.clear();
        failures.clear();
        SetUp();
        EXPECT_TRUE(manager->getAuthentificationUrl().isEmpty()) << "no session event yet";
        // partner() reports an event without touching the client's state, so the test sets the
        // state to match; login() would do both.
        if (c.event == kit::kEventSignedIn)
            kit->state = kit::kSignedIn;
        kit->partner(c.event, c.text);
        kit->partner(2); // a later event 2 changes nothing
        // The order matters: flush() waits until the callbacks have run on the client's thread,
        // and only then are the signals they queued for this thread there to be processed.
        kit->flush();
        QCoreApplication::processEvents(); // the queued signals
        EXPECT_EQ(connections, c.connections);
        EXPECT_EQ(failures.size(), c.failures);
        EXPECT_EQ(kit->removals(), c.removals);
        EXPECT_EQ(!manager->getAuthentificationUrl().isEmpty(), c.ready);
        // Only the signed-in event may lead to a request for the default cart.
        EXPECT_EQ(kit->queries().contains("/my/carts/default/"), c.event == kit::kEventSignedIn);
    }
}

TEST_P(BeatportScriptedTest, LogoutSignsOutOnlyASignedInClient)
{
    QObject watcher;
    int loggedOut = 0;
    QObject::connect(manager.get(), &BeatportManager::loggedOut, &watcher, [&loggedOut] { ++loggedOut; });
    // The state is set anew in each round because a logout that reaches the client leaves it
    // signed out. The signed-out and signing-in rounds must not reach it.
    for (int state : {kit::kSignedOut, kit::kSigningIn, kit::kOffline, kit::kSignedIn}) {
        SCOPED_TRACE(state);
        kit->state = state;
        manager->logout();
    }
    // Read without waiting, so loggedOut has to arrive during logout() itself, in both modes.
    EXPECT_EQ(loggedOut, 2) << "offline and signed in";
    EXPECT_EQ(kit->logouts(), 2);
}

TEST_P(BeatportScriptedTest, PagesJoinInOrderAndAPageRefusedAtOnceLeavesNothingCached)
{
    signIn();
    const QString key = "/catalog/genres/?per_page=100";
    const QString api = "https://api.example/v4";
    dj::settings_manager::instance()->set_property(dj::SETTINGS_CONNECT, "beatport-api-host", "api.example");
    // The link to the next page is a full address while replies are scripted by path, so the
    // manager must cut off the host and /v4 for page 2 to be found.
    kit->answer(key, pageOf({R"({"id": 1, "name": "House"})"}, 1, 3, api + "/catalog/genres/?page=2"));
    kit->answer(
        "/catalog/genres/?page=2", pageOf({R"({"id": 2, "name": "Techno"})"}, 2, 3, api + "/catalog/genres/?page=3"));
    kit->answer("/catalog/genres/?page=3", pageOf({R"({"id": 3, "name": "Trance"})"}, 3, 3));
    EXPECT_EQ(manager->updateGenres().kind, 7);
    // One list is sent for each page as it arrives, not one at the end.
    ASSERT_TRUE(waitFor([this] { return playlists.size() == 3; }));
    QList<int> pages;
    for (const auto& list : playlists)
        pages << list.page;
    EXPECT_EQ(pages, (QList<int> {1, 2, 3}));
    QStringList names;
    // The second call returns the three pages joined in page order.
    for (const auto& item : manager->updateGenres().items)
        names << item.first;
    EXPECT_EQ(names, (QStringList {"House", "Techno", "Trance"}));
    EXPECT_TRUE(manager->pendingKeys().isEmpty());

    // The second page fails: the first page's entries are not kept as the whole list.
    const QString curated = "/curation/playlists/?genre_id=5";
    kit->answer(curated, pageOf({R"({"id": 1, "name": "One"})"}, 1, 2, api + "/curation/playlists/?page=2"));
    kit->fail("/curation/playlists/?page=2", kit::kQueryNotFound);
    playlists.clear();
    manager->updateCuratedPlaylistsForGenre(5);
    // Two lists again: page 1 without an error, then one that carries the error of page 2.
    ASSERT_TRUE(waitFor([this] { return playlists.size() == 2; }));
    EXPECT_EQ(playlists[0].error, "");
    EXPECT_EQ(playlists[1].error, "Not Found (requested asset not found) (Q)");
    EXPECT_TRUE(manager->pendingKeys().isEmpty());
    EXPECT_EQ(manager->updateCuratedPlaylistsForGenre(5).kind, 7) << "asked again, not answered from a part";
    // The first page's path was asked twice, so the failed attempt left nothing that could answer
    // the second call.
    EXPECT_EQ(kit->queries().count(curated), 2);
}

// Runs each test once per mode. The function below supplies the last part of the test's name,
// which must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Callbacks, BeatportScriptedTest, ::testing::Values(Mode::Synchronous, Mode::Threaded),
    [](const ::testing::TestParamInfo<Mode>& info) {
        return info.param == Mode::Synchronous ? std::string("AtOnce") : std::string("OnItsThread");
    });

} // namespace
