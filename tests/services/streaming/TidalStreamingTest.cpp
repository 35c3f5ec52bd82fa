/*
 * These tests check the TIDAL client and its parsers through what can be seen from outside. The
 * parser tests feed JSON text straight to functions. The fixture tests register routes on a mock
 * HTTP server, call a client method, wait for the resulting signal with a QSignalSpy, then compare
 * the signal's arguments with the requests the server recorded. Client, server and page are shared
 * state within a test, so a route set later replaces the earlier answer, the request log is
 * cleared or its size noted before counting, and a new client is made where nothing from the
 * previous one may carry over.
 */
#include "TidalFixture.h"

#include "core/AudioRecords.h"
#include "core/Crypto.h"
#include "core/paths.h"
#include "services/streaming/TidalParsers.h"

#include <QDir>
#include <QFile>

using dj::streaming::TidalStreaming;
using quvara::test::MockHttpServer;
namespace tidal = dj::streaming::tidal;

namespace {

// Reads the error at index 2 of a recorded mixFailed signal. QList::value gives an invalid
// QVariant when the index is out of range, so a signal with fewer arguments yields a
// default-constructed error instead of an assertion inside Qt.
QString messageOf(const QList<QVariant>& arguments)
{
    return arguments.value(2).value<dj::UIDJError>().text;
}

// Builds one page of playlist entries. The total is independent of the count, so a page can
// announce more than it holds: listPage(50, 50, 400) gives u50 to u99, titled P50 to P99, and
// claims 400. The titles stay distinct across pages, which matters because the delivered map is
// keyed by title and equal ones would collapse.
QByteArray listPage(int count, int first, int total)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(QJsonObject {{"uuid", QString("u%1").arg(first + i)}, {"title", QString("P%1").arg(first + i)}});
    return QJsonDocument(QJsonObject {{"items", items}, {"totalNumberOfItems", total}}).toJson(QJsonDocument::Compact);
}

// Tail of a paged request, appended to a base that ends in "limit=50". The first page carries
// offset=0 explicitly too, so a route for it must contain this part. The string serves both to
// register whole targets and to check the targets received.
const QString kOffset = QStringLiteral("&offset=%1&countryCode=DE");

using Titles = QMap<QString, QString>;

} // namespace

// Makes the two members public for the lambdas in the test tables, which receive a
// TidalStreamingTest&. A test body is a class derived from this one, and protected members could
// not be reached there through a reference to the base.
class TidalStreamingTest : public quvara::test::TidalFixture
{
public:
    using TidalFixture::api;
    using TidalFixture::page;
};

// Covers the mapping from JSON to tags with one well-formed track, one track of wrong types and
// three entries without a usable id, then the small helpers for cover sizes, track paths and
// lists.
TEST(TidalParsersTest, TrackMappingCoversAndPaths)
{
    // The last three items must not become tracks: 4294967297 is 2^32 + 1, which would turn into
    // id 1 if it were cut to 32 bits, and the empty array and empty object have no id at all. The
    // second item wraps its track in an "item" member, as some list answers do.
    const QByteArray body = R"({"totalNumberOfItems":-4,"items":[
        {"id":7,"title":"Song","explicit":true,"duration":215,"bpm":0,"streamStartDate":"2019-05-01T00:00:00",
         "trackNumber":3,"copyright":"C","album":{"id":9,"title":"Al","cover":"aa-bb-cc"},"artist":{"id":4,"name":"Ar"}},
        {"item":{"id":8,"title":{"x":1},"duration":"long","bpm":124,"streamStartDate":""}},
        {"id":4294967297},[],{}]})";
    const tidal::TrackPage page = tidal::parseTracks(body, "https://img/", tidal::coverSuffix(2));
    ASSERT_TRUE(page.valid);
    // The negative total of -4 is raised to 0. The next value counts the raw entries of the page,
    // 5, not the 2 that became tracks, so the two sizes must not be used for each other.
    EXPECT_EQ(page.total, 0);
    EXPECT_EQ(page.items, 5);
    ASSERT_EQ(page.tracks.size(), 2); // no track without a 32-bit id
    const dj::dbase::TrackPtr& first = page.tracks[0];
    EXPECT_EQ(first->getTag(dj::dbase::ColAbsolutePath), "TIDAL://tracks/7");
    // The explicit flag puts a symbol and a space before the title. The symbol lies outside the
    // 16-bit range, so it takes two QChars and is built from UTF-32 here.
    EXPECT_TRUE(first->getTag(dj::dbase::ColTitle).startsWith(QString::fromUcs4(U"\U0001F174 ")));
    EXPECT_EQ(first->getTag(dj::dbase::ColYear), "2019");
    // The dashes of the cover id become path separators, so "aa-bb-cc" turns into aa/bb/cc between
    // the given prefix and the suffix for ratio 2.
    EXPECT_EQ(first->getTag(dj::dbase::ColCoverImage), "https://img/aa/bb/cc/320x320.jpg");
    EXPECT_EQ(first->getTag(dj::dbase::ColLength), "215");
    EXPECT_EQ(first->getTag(dj::dbase::ColTrackNumber), "3");
    // A tempo of 0 is treated as unknown and leaves the tag empty, while the 124 of the second
    // track is kept as text.
    EXPECT_TRUE(first->getTag(dj::dbase::ColBpm).isEmpty());
    // The refs run parallel to the tracks: refs[0] holds the album and artist ids of tracks[0].
    // Skipping an entry in one list but not in the other would attach ids to the wrong track.
    EXPECT_EQ(page.refs[0].albumId, "9");
    EXPECT_EQ(page.refs[0].artistId, "4");
    // Members of the wrong type fall back instead of dropping the track: an object as title gives
    // an empty title, the text "long" as duration gives "0", and an empty date gives an empty
    // year.
    const dj::dbase::TrackPtr& second = page.tracks[1];
    EXPECT_EQ(second->getTag(dj::dbase::ColTitle), "");
    EXPECT_EQ(second->getTag(dj::dbase::ColLength), "0");
    EXPECT_EQ(second->getTag(dj::dbase::ColBpm), "124");
    EXPECT_TRUE(second->getTag(dj::dbase::ColYear).isEmpty());

    // The pairs fit the smallest listed size that is at least 160 times the ratio: ratio 3 needs
    // 480 and gets 640, ratio 6 needs 960 and gets 1080.
    const std::pair<double, const char*> covers[] = {
        {1, "/160x160.jpg"}, {2, "/320x320.jpg"}, {3, "/640x640.jpg"}, {6, "/1080x1080.jpg"}, {8, "/1280x1280.jpg"}};
    for (const auto& [ratio, suffix] : covers)
        EXPECT_EQ(tidal::coverSuffix(ratio), suffix) << ratio;

    // An id of 0 means the path is no track. Beyond the plain mistakes, the rows cover a number
    // too large for the type, a lower-case scheme, a trailing newline, and Arabic-Indic digits,
    // which Unicode counts as digits but which must not pass as ASCII ones.
    const std::pair<const char*, quint64> paths[] = {{"TIDAL://tracks/12345", 12345}, {"TIDAL://tracks/../../x", 0},
        {"TIDAL://tracks/12a", 0}, {"TIDAL://tracks/1234567890123456789012345678901234567890", 0}, {"TIDAL://tracks/", 0},
        {"TIDAL://tracks/\u0661\u0662", 0}, {"tidal://tracks/1", 0}, {"TIDAL://tracks/1\n", 0}};
    for (const auto& [path, id] : paths)
        EXPECT_EQ(tidal::trackId(QString::fromUtf8(path)), id) << path;

    // Lists: a bare array is read as its items; entries without id or uuid are skipped.
    const tidal::ListPage list = tidal::parseLists(R"([{"uuid":"a","title":"X"},{"id":"s","name":"N"},{"id":12,"title":"T"},{"title":"none"}])");
    ASSERT_TRUE(list.valid);
    // Three of the four entries remain. A "name" stands in where there is no "title", and a
    // numeric id such as 12 comes out as the text "12".
    ASSERT_EQ(list.entries.size(), 3);
    EXPECT_TRUE(list.entries[0].byUuid);
    EXPECT_EQ(list.entries[1].name, "N");
    EXPECT_EQ(list.entries[2].id, "12");
}

// Keeps two results apart: valid says the answer was a JSON object, and media is empty when that
// object offers no address that may be fetched. A refused manifest is therefore still a valid
// answer, while an array is not.
TEST(TidalParsersTest, PlaybackInformationGivesOnlyAUsableAddress)
{
    // Wraps a manifest as the service's answer does. The manifest goes in unchanged, so a caller
    // passes Base64 itself and can also pass text that is not Base64.
    const auto answer = [](const QString& type, const QByteArray& manifest) {
        return QJsonDocument(QJsonObject {{"manifestMimeType", type}, {"manifest", QString::fromLatin1(manifest)}})
            .toJson(QJsonDocument::Compact);
    };
    const QByteArray good = QByteArray(R"({"urls":["https://cdn/x.flac"]})").toBase64();
    struct Case
    {
        QByteArray body;
        bool usable;
    };
    // The third row repeats the good manifest under another type, so the type alone decides there.
    // The last rows decode properly and fail on their content: no address, plain http to another
    // host, a file address, and a number in place of text.
    const Case cases[] = {
        {answer("application/vnd.tidal.bts", good), true},
        {answer("application/vnd.tidal.emu", good), true},
        {answer("application/dash+xml", good), false},
        {answer("application/vnd.tidal.bts", "!!notbase64!!"), false},
        {answer("application/vnd.tidal.bts", QByteArray("not json").toBase64()), false},
        {answer("application/vnd.tidal.bts", QByteArray(R"({"urls":[]})").toBase64()), false},
        {answer("application/vnd.tidal.bts", QByteArray(R"({"urls":["http://cdn.example/x"]})").toBase64()), false},
        {answer("application/vnd.tidal.bts", QByteArray(R"({"urls":["file:///etc/passwd"]})").toBase64()), false},
        {answer("application/vnd.tidal.bts", QByteArray(R"({"urls":[5]})").toBase64()), false},
    };
    for (const Case& c : cases) {
        const tidal::PlaybackInfo info = tidal::parsePlaybackInfo(c.body);
        EXPECT_TRUE(info.valid);
        EXPECT_EQ(!info.media.isEmpty(), c.usable) << c.body.toStdString();
    }
    EXPECT_FALSE(tidal::parsePlaybackInfo("[1]").valid);
}

// The 120 favourites arrive as pages of 50, 50 and 20 and must reach the listener as one list. The
// delivered list is afterwards what the favourite checks answer from.
TEST_F(TidalStreamingTest, FavouriteTracksArePagedByFiftyAndDeliveredOnce)
{
    const QString base = "/v1/users/42/favorites/tracks?limit=50";
    api.routeTarget(base + kOffset.arg(0), MockHttpServer::json(200, tracksPage(50, 1, 120)));
    api.routeTarget(base + kOffset.arg(50), MockHttpServer::json(200, tracksPage(50, 51, 120)));
    api.routeTarget(base + kOffset.arg(100), MockHttpServer::json(200, tracksPage(20, 101, 120)));
    QSignalSpy tracks(client.get(), &TidalStreaming::setTidalTracks);
    QSignalSpy hidden(client.get(), &TidalStreaming::hideWheel);
    client->getTidalTracks(QString(), TidalStreaming::FavoriteTracks);
    ASSERT_TRUE(tracks.wait(kWaitMs));
    // wait() returns at the first signal. The extra pause gives a second delivery time to arrive,
    // so that the count below fails if the client were to signal once per page.
    QTest::qWait(50);
    ASSERT_EQ(tracks.size(), 1);
    const auto list = tracks[0][0].value<QList<dj::dbase::TrackPtr>>();
    ASSERT_EQ(list.size(), 120);
    EXPECT_EQ(list.last()->getTag(dj::dbase::ColAbsolutePath), "TIDAL://tracks/120");
    const auto pages = sent("/v1/users/42/favorites/tracks");
    ASSERT_EQ(pages.size(), 3);
    // Checks the offsets 0, 50 and 100 in the order the server received them, and that the later
    // pages carry the token as the first one does.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pages[i].target.contains(kOffset.arg(i * 50).toLatin1())) << pages[i].target.toStdString();
        EXPECT_EQ(pages[i].headers.value("authorization"), "Bearer ttok");
    }
    EXPECT_GE(hidden.size(), 1);
    // The flag is true when all given tracks are favourites, and the menu text then offers
    // removal. Track 3 is among the 120 loaded. Adding the unknown 999 turns the answer to "add",
    // and two paths switch the text to the plural.
    EXPECT_EQ(client->checkFavoriteItems({"TIDAL://tracks/3"}, TidalStreaming::TrackListPaging),
        qMakePair(QString("&Remove track from favorites"), true));
    EXPECT_EQ(client->checkFavoriteItems({"TIDAL://tracks/3", "TIDAL://tracks/999"}, TidalStreaming::TrackListPaging),
        qMakePair(QString("&Add tracks to favorites"), false));

    // A search asks for one page whatever the total; a silent refresh leaves the shown list.
    api.route("/v1/search/tracks", MockHttpServer::json(200, tracksPage(50, 1, 300)));
    // Emptying the spy makes index 0 the search result again instead of the favourites delivered
    // earlier.
    tracks.clear();
    client->getTidalTracks("a b/..", TidalStreaming::SearchTracks);
    ASSERT_TRUE(tracks.wait(kWaitMs));
    const auto search = sent("/v1/search/tracks");
    ASSERT_EQ(search.size(), 1);
    // The slash of the query is sent as %2F and the space as %20, so the text stays within the
    // value of the query parameter.
    EXPECT_TRUE(search[0].target.startsWith("/v1/search/tracks?query=a%20b%2F..&limit=50&countryCode=DE"))
        << search[0].target.toStdString();
    EXPECT_EQ(tracks[0][0].value<QList<dj::dbase::TrackPtr>>().size(), 50);
    // A segment that is just ".." becomes empty, because URL handling would resolve it as a step
    // up the path. In "../x?y" the slash and question mark are escaped, so the dots are part of a
    // longer segment and have no such effect.
    EXPECT_EQ(tidal::urlSegment(".."), "");
    EXPECT_EQ(tidal::urlSegment("../x?y"), "..%2Fx%3Fy");
}

TEST_F(TidalStreamingTest, PagesAskedBeforeTheyAreParsedEndWhereTheParsedPagesSay)
{
    // The next page is asked from the total a page's text names, before the page is parsed;
    // the parsed pages decide where the list ends.
    QByteArray escaped = tracksPage(50, 1, 120); // the member's name as the parser reads it
    escaped.replace("totalNumberOfItems", "totalNumberOf\\u0049tems");
    struct Case
    {
        const char* name;
        QByteArray body; // every page
        qsizetype tracks;
        qsizetype minPages;
        qsizetype maxPages;
    };
    // The page bounds allow for one request made ahead of the parse. An empty first page ends the
    // list, yet a second page may already have been asked from the total in its text, hence 1 to
    // 2. The same applies at the page limit, hence one above it. In the first row three pages of
    // 50 pass the total of 120, and all 150 tracks are kept although each page repeats the same
    // ids.
    const Case cases[] = {
        {"a total only the parser finds", escaped, 150, 3, 3},
        {"empty pages of a hostile total", tracksPage(0, 1, 1000000000), 0, 1, 2},
        {"pages of one of a hostile total", tracksPage(1, 1, 1000000000), TidalStreaming::kMaxTrackPages,
            TidalStreaming::kMaxTrackPages, TidalStreaming::kMaxTrackPages + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The route names no offset, so each page asked for gets this same body.
        api.route("/v1/featured/top/tracks", MockHttpServer::json(200, c.body));
        api.received().clear();
        QSignalSpy tracks(client.get(), &TidalStreaming::setTidalTracks);
        client->getTidalTracks(QString(), TidalStreaming::FeaturedTopTracks);
        ASSERT_TRUE(tracks.wait(kWaitMs));
        // Leaves time for a late extra request or a second delivery, which the counts below would
        // otherwise miss.
        QTest::qWait(100);
        ASSERT_EQ(tracks.size(), 1);
        EXPECT_EQ(tracks[0][0].value<QList<dj::dbase::TrackPtr>>().size(), c.tracks);
        const qsizetype pages = sent("/v1/featured/top/tracks").size();
        EXPECT_GE(pages, c.minPages);
        EXPECT_LE(pages, c.maxPages);
    }

    // A later page that fails ends the list with the pages before it, parsed or not yet.
    const QString base = "/v1/featured/new/tracks?limit=50";
    // The three pages announce 150 tracks, but the third one fails. The list must still be
    // delivered, with the 100 tracks of the first two pages.
    api.routeTarget(base + kOffset.arg(0), MockHttpServer::json(200, tracksPage(50, 1, 150)));
    api.routeTarget(base + kOffset.arg(50), MockHttpServer::json(200, tracksPage(50, 51, 150)));
    api.routeTarget(base + kOffset.arg(100), MockHttpServer::json(503, "{}"));
    QSignalSpy tracks(client.get(), &TidalStreaming::setTidalTracks);
    client->getTidalTracks(QString(), TidalStreaming::FeaturedNewTracks);
    ASSERT_TRUE(tracks.wait(kWaitMs));
    QTest::qWait(100);
    ASSERT_EQ(tracks.size(), 1);
    const auto list = tracks[0][0].value<QList<dj::dbase::TrackPtr>>();
    ASSERT_EQ(list.size(), 100);
    EXPECT_EQ(list.last()->getTag(dj::dbase::ColAbsolutePath), "TIDAL://tracks/100");

    // Pages fetched side by side may come back out of order: the list keeps the page order,
    // and a later page failing first still waits for the one before it.
    for (const int third : {200, 503}) {
        SCOPED_TRACE(third);
        const QString top = "/v1/featured/top/tracks?limit=50";
        api.routeTarget(top + kOffset.arg(0), MockHttpServer::json(200, tracksPage(50, 1, 200)));
        // The last argument holds this answer back, so the pages at offsets 100 and 150 can
        // overtake it.
        api.routeTarget(
            top + kOffset.arg(50), MockHttpServer::Route(200, "application/json", tracksPage(50, 51, 200), 400));
        api.routeTarget(
            top + kOffset.arg(100), MockHttpServer::json(third, third == 200 ? tracksPage(50, 101, 200) : "{}"));
        api.routeTarget(top + kOffset.arg(150), MockHttpServer::json(200, tracksPage(50, 151, 200)));
        QSignalSpy ordered(client.get(), &TidalStreaming::setTidalTracks);
        client->getTidalTracks(QString(), TidalStreaming::FeaturedTopTracks);
        ASSERT_TRUE(ordered.wait(kWaitMs));
        const auto got = ordered[0][0].value<QList<dj::dbase::TrackPtr>>();
        // When the third page fails, the fourth has succeeded but is left out as well: the list
        // ends at the first gap, giving 100 tracks instead of 150 with a hole in them.
        ASSERT_EQ(got.size(), third == 200 ? 200 : 100);
        // Track ids run from 1 over all pages, so position i must hold id i + 1. Pages joined in
        // order of arrival would fail here.
        for (qsizetype i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i]->getTag(dj::dbase::ColAbsolutePath), QString("TIDAL://tracks/%1").arg(i + 1));
    }
}

TEST_F(TidalStreamingTest, AnAbortOrANewListWhileAPageIsParsedDropsWhatItGives)
{
    const QString base = "/v1/users/42/favorites/tracks?limit=50";
    for (int page = 0; page < 3; ++page)
        api.routeTarget(base + kOffset.arg(page * 50), MockHttpServer::json(200, tracksPage(50, 1 + page * 50, 150)));
    // The album's ids start at 1001 while the favourites use 1 to 150, so a track left over from
    // the dropped list is recognisable in the result.
    api.route("/v1/albums/1/items", MockHttpServer::json(200, tracksPage(6, 1001, 6)));
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "abort" : "new list");
        QSignalSpy tracks(client.get(), &TidalStreaming::setTidalTracks);
        QSignalSpy hidden(client.get(), &TidalStreaming::hideWheel);
        // The first page has arrived and asks the second; its parse has not run yet.
        bool once = true;
        // The signal serves as a hook between the arrival of a page and its parse. The direct
        // connection runs the lambda inside the client's own emission, and a queued one could come
        // after the parse had finished. The exchange lets the body run for the first emission
        // alone, since the new list may raise the signal again.
        const auto asked = QObject::connect(client.get(), &TidalStreaming::getNextHref, client.get(), [&] {
            if (!std::exchange(once, false))
                return;
            if (abort)
                client->abort(-1, false);
            else
                client->getTidalTracks("1", TidalStreaming::AlbumTracks);
        }, Qt::DirectConnection);
        client->getTidalTracks(QString(), TidalStreaming::FavoriteTracks);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !once; }, kWaitMs));
        // The lambda refers to locals of this loop pass while the client lives on. Leaving it
        // connected would let a later emission use a variable that no longer exists.
        QObject::disconnect(asked);
        if (abort) {
            QTest::qWait(300);
            EXPECT_TRUE(tracks.isEmpty());
            // The emission had announced the second page, but the abort came before that request
            // was sent, so the server saw the first page alone.
            EXPECT_EQ(sent("/v1/users/42/favorites/tracks").size(), 1);
            EXPECT_FALSE(hidden.isEmpty());
            // After an abort nothing is pending, so the album is asked for here. This also shows
            // that the client still loads lists afterwards. In the other pass the hook has already
            // asked for it.
            client->getTidalTracks("1", TidalStreaming::AlbumTracks);
        }
        ASSERT_TRUE(tracks.wait(kWaitMs));
        QTest::qWait(300);
        // Exactly one delivery is expected, the album with its 6 tracks. A second one would be the
        // favourites coming through after they were replaced.
        ASSERT_EQ(tracks.size(), 1);
        const auto list = tracks[0][0].value<QList<dj::dbase::TrackPtr>>();
        ASSERT_EQ(list.size(), 6);
        EXPECT_EQ(list.first()->getTag(dj::dbase::ColAbsolutePath), "TIDAL://tracks/1001");
        api.received().clear();
    }
}

// Covers when a playlist load goes on to another page, what remains when a later page fails, and
// how the entries are handed over as a map from title to id.
TEST_F(TidalStreamingTest, ListsPageOnlyWhileFullAndAFailedLaterPageKeepsWhatCame)
{
    QSignalSpy lists(client.get(), &TidalStreaming::setTidalPlaylists);
    const QString base = "/v1/featured/new/playlists?limit=50";
    // The page is full but the total is also 50, so no second request may follow. A full page
    // alone is not taken as a sign of more.
    api.routeTarget(base + kOffset.arg(0), MockHttpServer::json(200, listPage(50, 0, 50)));
    client->getTidalPlaylists(TidalStreaming::FeaturedNewPlaylists, QString());
    ASSERT_TRUE(lists.wait(kWaitMs));
    EXPECT_EQ(lists[0][0].value<Titles>().size(), 50);
    EXPECT_EQ(sent("/v1/featured/new/playlists").size(), 1);

    // Two full pages, then a failing third: the first hundred entries still arrive.
    lists.clear();
    api.routeTarget(base + kOffset.arg(0), MockHttpServer::json(200, listPage(50, 0, 400)));
    api.routeTarget(base + kOffset.arg(50), MockHttpServer::json(200, listPage(50, 50, 400)));
    api.routeTarget(base + kOffset.arg(100), MockHttpServer::json(503, "down"));
    client->getTidalPlaylists(TidalStreaming::FeaturedNewPlaylists, QString());
    ASSERT_TRUE(lists.wait(kWaitMs));
    EXPECT_EQ(lists[0][0].value<Titles>().size(), 100);

    // A failed first page says nothing; an empty mixes answer is what checkMixes reports.
    lists.clear();
    api.route("/v1/mixes/daily/track", MockHttpServer::json(200, R"({"items":[]})"));
    QSignalSpy messages(client.get(), &TidalStreaming::mixFailed);
    client->getTidalPlaylists(TidalStreaming::HomeMixes, QString());
    ASSERT_TRUE(lists.wait(kWaitMs));
    // The message is counted without waiting, so checkMixes must signal before it returns. It has
    // to follow the list's arrival, because it reports on the answer the client has just received.
    client->checkMixes();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messageOf(messages[0]).startsWith("You don't have any Mixes yet"));

    // Genre lists carry their genre path, so only that genre's node takes them.
    lists.clear();
    api.route("/v1/genres/pop/albums", MockHttpServer::json(200, R"([{"id":5,"title":"A"},{"id":6,"title":"A"}])"));
    client->getTidalPlaylists(TidalStreaming::GenreAlbums, "pop/albums");
    ASSERT_TRUE(lists.wait(kWaitMs));
    EXPECT_EQ(lists[0][2].toString(), "pop/albums");
    // The map is keyed by title. Two albums called "A" therefore leave one entry, and the later
    // id, 6, replaces 5.
    EXPECT_EQ(lists[0][0].value<Titles>(), (Titles {{"A", "6"}}));
}

// Follows a deck load through its two requests: the playback information gives the media address,
// then the bytes are fetched from there. It goes on to show when a repeated load can skip one or
// both of them.
TEST_F(TidalStreamingTest, DeckLoadResolvesThePlaybackInformationAndDownloadsWithoutCredentials)
{
    const QByteArray media = mediaBytes(2 << 20);
    api.route("/v1/tracks/12345/playbackinfopostpaywall", MockHttpServer::json(200, playbackInfo(api.url("/cdn/12345"))));
    api.route("/cdn/12345", MockHttpServer::Route(200, "audio/flac", media));
    QSignalSpy finished(client.get(), &TidalStreaming::downloadFinished);
    QSignalSpy progress(client.get(), &TidalStreaming::downloadProgress);
    client->getMedia("TIDAL://tracks/12345", 0, false);
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_EQ(client->getFile("TIDAL://tracks/12345"), media);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_FLOAT_EQ(progress.last()[1].toFloat(), 1.0f);
    const auto info = sent("/v1/tracks/12345/playbackinfopostpaywall");
    ASSERT_EQ(info.size(), 1);
    // Compares the whole target, so the order of the query parameters counts as well as their
    // values.
    EXPECT_EQ(info[0].target,
        "/v1/tracks/12345/playbackinfopostpaywall?playbackmode=STREAM&assetpresentation=FULL&audioquality=LOSSLESS");
    EXPECT_EQ(info[0].headers.value("authorization"), "Bearer ttok");
    const auto download = sent("/cdn/12345");
    ASSERT_EQ(download.size(), 1);
    // The media address comes out of an answer and may lie on another host, so the account's token
    // must not go along with the download.
    EXPECT_FALSE(download[0].headers.contains("authorization"));

    // Asked again on the channel that holds it: answered at once.
    const qsizetype before = api.received().size();
    client->getMedia("TIDAL://tracks/12345", 0, false);
    // There is no wait before this check: the signal has to be raised inside getMedia itself when
    // the channel already holds the track.
    EXPECT_EQ(finished.size(), 2);
    // A second deck copies what the first holds when its playback information arrives.
    client->getMedia("TIDAL://tracks/12345", 1, false);
    ASSERT_TRUE(finished.wait(kWaitMs));
    // One request more, the playback information for the second deck. The media is not fetched
    // again because channel 0 still holds it.
    EXPECT_EQ(api.received().size(), before + 1);
    // Another track on the channel never answers with the old bytes.
    api.route("/v1/tracks/9/playbackinfopostpaywall", MockHttpServer::json(200, "{}"));
    client->getMedia("TIDAL://tracks/9", 0, false);
    // Read directly after the call, before the new answer is processed. getFile must match the
    // path it is given and not return whatever the channel held before.
    EXPECT_TRUE(client->getFile("TIDAL://tracks/9").isEmpty());
}

// Each row leads to one downloadFailed signal for the path and one message for the user. Rows with
// an arrange step are refused before a request goes out, the others fail on the server's answer.
TEST_F(TidalStreamingTest, AFetchThatCannotGoOnTellsTheDeckWhy)
{
    struct Case
    {
        const char* name;
        // Changes the shared settings or account state before the load. It is left null where the
        // answer alone causes the failure, and a null std::function tests as false below.
        std::function<void(TidalStreamingTest&)> arrange;
        MockHttpServer::Route answer;
        const char* message; // empty: no deck message
    };
    const QString media = api.url("/cdn/1");
    const Case cases[] = {
        {"no endpoint", [](TidalStreamingTest&) { configure(QString(), "tid"); }, MockHttpServer::json(200),
            "TIDAL is not set up in this installation"},
        {"no client id", [](TidalStreamingTest& t) { configure(t.api.url("/v1/"), QString()); },
            MockHttpServer::json(200), "TIDAL is not set up in this installation"},
        {"signed out", [](TidalStreamingTest& t) { t.page->tidalConnected = false; }, MockHttpServer::json(200),
            "TIDAL is not signed in"},
        {"other manifest", nullptr, MockHttpServer::json(200, playbackInfo(media, "application/dash+xml")),
            "TIDAL: this track cannot be played (unsupported manifest)"},
        {"http media elsewhere", nullptr, MockHttpServer::json(200, playbackInfo("http://cdn.example/1")),
            "TIDAL: this track cannot be played (no media address)"},
        {"404 without json", nullptr, MockHttpServer::Route(404, "text/html", "<p>gone</p>"),
            "TIDAL: this track cannot be played (404)"},
        {"array answer", nullptr, MockHttpServer::json(200, "[]"), "TIDAL: this track cannot be played (no answer)"},
        {"500", nullptr, MockHttpServer::json(500, "{}"), "TIDAL: this track cannot be played (500)"},
        {"low subscription", [](TidalStreamingTest& t) { t.page->tidalProfile.setSubscription("OTHER"); },
            MockHttpServer::json(200), "Update your subscription on your TIDAL account page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores a working state before each row, because the arrange steps change shared
        // settings. Without this, the empty endpoint of the first row would make all later rows
        // fail for that reason.
        configure(api.url("/v1/"), "tid");
        page->tidalConnected = true;
        page->tidalProfile.setSubscription("PREMIUM_PLUS");
        if (c.arrange)
            c.arrange(*this);
        api.route("/v1/tracks/1/playbackinfopostpaywall", c.answer);
        QSignalSpy failed(client.get(), &TidalStreaming::downloadFailed);
        QSignalSpy messages(client.get(), &TidalStreaming::mixFailed);
        const qsizetype before = api.received().size();
        client->getMedia("TIDAL://tracks/1", 2, false);
        // A refusal may signal while getMedia is still running. Waiting alone would then look for
        // a second signal and time out, so the spy is checked first.
        ASSERT_TRUE(!failed.isEmpty() || failed.wait(kWaitMs));
        EXPECT_EQ(failed[0][0].toString(), "TIDAL://tracks/1");
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messageOf(messages[0]).startsWith(c.message)) << messageOf(messages[0]).toStdString();
        if (c.arrange)
            EXPECT_EQ(api.received().size(), before); // refused before anything was sent
    }

    // Paths that are no TIDAL track never reach a URL or a file.
    QSignalSpy failed(client.get(), &TidalStreaming::downloadFailed);
    const qsizetype before = api.received().size();
    for (const char* path : {"TIDAL://tracks/../../x", "TIDAL://tracks/12a", "TIDAL://tracks/"})
        client->getMedia(path, 4, true);
    // The three failures are counted without a wait, so a malformed path is turned down within the
    // call. The pause after this gives a wrongly sent request time to show up.
    EXPECT_EQ(failed.size(), 3);
    QTest::qWait(50);
    EXPECT_EQ(api.received().size(), before);
}

// Both answers have status 401, and the subStatus decides what follows: 11003 asks for a token
// refresh with the stored refresh token, 5003 opens the subscription dialog. The load fails in
// both cases, so the deck is not left waiting.
TEST_F(TidalStreamingTest, AnExpiredSessionAsksForOneRefreshAndTheSubscriptionDialogOnce)
{
    QSignalSpy refresh(client.get(), &TidalStreaming::sendRequestForToken);
    QSignalSpy dialog(client.get(), &TidalStreaming::subscriptionDialogRequested);
    QSignalSpy failed(client.get(), &TidalStreaming::downloadFailed);
    api.route("/v1/tracks/1/playbackinfopostpaywall",
        MockHttpServer::json(401, R"({"status":401,"subStatus":11003,"userMessage":"expired"})"));
    client->getMedia("TIDAL://tracks/1", 0, false);
    ASSERT_TRUE(failed.wait(kWaitMs));
    ASSERT_EQ(refresh.size(), 1);
    EXPECT_EQ(refresh[0][0].toString(), "tref");
    api.route("/v1/tracks/2/playbackinfopostpaywall", MockHttpServer::json(401, R"({"subStatus":5003})"));
    client->getMedia("TIDAL://tracks/2", 0, false);
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_EQ(dialog.size(), 1);
    // Still the one refresh from the first track. A new token would not help with a subscription
    // problem, so the second answer must not ask for one.
    EXPECT_EQ(refresh.size(), 1);
}

TEST_F(TidalStreamingTest, OfflineCopiesAreEncryptedPlayWithoutAnAccountAndExpire)
{
    const QByteArray media = mediaBytes(1 << 20);
    api.route("/v1/tracks/12345/playbackinfopostpaywall", MockHttpServer::json(200, playbackInfo(api.url("/cdn/12345"))));
    api.route("/cdn/12345", MockHttpServer::Route(200, "audio/flac", media));
    QSignalSpy finished(client.get(), &TidalStreaming::downloadFinished);
    // The second path is no track id. The folder listing further down shows that it left no file
    // behind.
    client->download({"TIDAL://tracks/12345", "TIDAL://tracks/../../etc"});
    const QString file = dj::get_user_directory() + "/Offline/12345";
    // The file is opened and read whole as soon as its name exists, so the test relies on the name
    // appearing together with the complete content.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(file); }, kWaitMs));
    EXPECT_TRUE(finished.isEmpty()); // kept offline, nobody waits to play it
    QFile copy(file);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray sealed = copy.readAll();
    EXPECT_NE(sealed, media);
    EXPECT_EQ(dj::common::Crypto::decrypt(sealed), media);
    EXPECT_EQ(QDir(dj::get_user_directory() + "/Offline").entryList(QDir::Files), QStringList {"12345"});
    // Already offline: nothing more is fetched.
    const qsizetype before = api.received().size();
    client->download({"TIDAL://tracks/12345"});
    QTest::qWait(50);
    EXPECT_EQ(api.received().size(), before);

    // Signed out and the service gone: the copy plays.
    client = makeClient();
    page->tidalConnected = false;
    configure(QString(), QString());
    QSignalSpy played(client.get(), &TidalStreaming::downloadFinished);
    client->getMedia("TIDAL://tracks/12345", 0, false);
    ASSERT_TRUE(played.wait(kWaitMs));
    EXPECT_EQ(client->getFile("TIDAL://tracks/12345"), media);

    // A copy that does not decrypt is removed, and fetched again when signed in.
    QFile damaged(file);
    // ReadWrite keeps the existing content, whereas WriteOnly alone would truncate the file. Four
    // bytes in the middle change and the length stays as it was.
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    damaged.seek(30);
    damaged.write("XXXX");
    damaged.close();
    client = makeClient();
    configure(api.url("/v1/"), "tid");
    page->tidalConnected = true;
    QSignalSpy fetched(client.get(), &TidalStreaming::downloadFinished);
    client->getMedia("TIDAL://tracks/12345", 0, false);
    ASSERT_TRUE(fetched.wait(kWaitMs));
    // The damaged copy is gone and no new one was written: a deck load fetches into memory, and
    // the copy comes back through download(), as the next step does.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(client->getFile("TIDAL://tracks/12345"), media);

    // Expiry: 29 days on the copy stays, 31 days is gone; a link's target is never touched.
    // A client finishes its file work before it goes.
    client->download({"TIDAL://tracks/12345"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(file); }, kWaitMs));
    // A file outside the offline folder, reached through a link whose name looks like a track id.
    // Expiry may deal with the link but must leave this file alone.
    const QString outside = QDir::home().filePath("mine.flac");
    QFile keep(outside);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("x");
    keep.close();
    ASSERT_TRUE(QFile::link(outside, dj::get_user_directory() + "/Offline/777"));
    // The date given is the client's idea of now. Moving it forward 29 or 31 days ages the copy
    // without touching the file's own time.
    client = makeClient(QDateTime::currentDateTime().addDays(29));
    // Destroying the client waits for its file work, so the check that follows sees the finished
    // result of the expiry and not a moment in between.
    client.reset();
    EXPECT_TRUE(QFile::exists(file));
    client = makeClient(QDateTime::currentDateTime().addDays(31));
    client.reset();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(TidalStreamingTest, ACopyRemovedWhileItIsFetchedOrWrittenStaysRemovedUntilAskedAgain)
{
    const QString path = "TIDAL://tracks/12345";
    const QString folder = dj::get_user_directory() + "/Offline";
    const QByteArray media = mediaBytes(4 << 20);
    api.route("/v1/tracks/12345/playbackinfopostpaywall", MockHttpServer::json(200, playbackInfo(api.url("/cdn/12345"))));
    api.route("/cdn/12345", MockHttpServer::Route(200, "audio/flac", media));
    // Hidden and system files are listed as well, so a partly written file left under such a name
    // would also be noticed.
    const auto offline = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); };

    // A deck loads the track and the user keeps it offline; the copy is being written when
    // the deck hears of the download, and removed then (optionally asked for once more).
    for (const bool askedAgain : {false, true}) {
        SCOPED_TRACE(askedAgain ? "asked again at once" : "removed");
        client = makeClient();
        QSignalSpy played(client.get(), &TidalStreaming::downloadFinished);
        // The handler runs as soon as the media has arrived, while the copy may still be in the
        // middle of being written. The order within it matters: a request made after the removal
        // counts as a new wish and has to win over it.
        QObject::connect(client.get(), &TidalStreaming::downloadFinished, client.get(), [&] {
            client->removeOfflineCopies({path});
            if (askedAgain)
                client->download({path});
        });
        client->getMedia(path, 0, false);
        client->download({path});
        ASSERT_TRUE(played.wait(kWaitMs));
        // After this no write is outstanding. An empty folder then means the copy was really
        // dropped and not merely late.
        client.reset(); // finishes its file work
        if (!askedAgain) {
            EXPECT_EQ(offline(), QStringList());
            continue;
        }
        ASSERT_EQ(offline(), QStringList {"12345"});
        QFile copy(folder + "/12345");
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // Decrypting to the full media shows that the second request produced a whole copy, not
        // the remains of the write that was cancelled.
        EXPECT_EQ(dj::common::Crypto::decrypt(copy.readAll()), media);
        // Clears the folder for the next part, which expects it to be empty at the end.
        ASSERT_TRUE(QFile::remove(folder + "/12345"));
    }

    // Removed while its download runs: the download fetched only for the copy stops.
    MockHttpServer::Route held(200, "audio/flac", media);
    // Lets the download start and report progress but not finish, so the removal below is certain
    // to fall in the middle of it.
    held.heldAfter = 1000;
    api.route("/cdn/12345", held);
    client = makeClient();
    QSignalSpy progress(client.get(), &TidalStreaming::downloadProgress);
    QSignalSpy failed(client.get(), &TidalStreaming::downloadFailed);
    QSignalSpy finished(client.get(), &TidalStreaming::downloadFinished);
    client->download({path});
    ASSERT_TRUE(progress.wait(kWaitMs));
    client->removeOfflineCopies({path});
    // Counted without a wait: removing the copy stops the download and signals the failure within
    // the call. No deck wanted this track, so nothing else keeps the download alive.
    EXPECT_EQ(failed.size(), 1);
    client.reset();
    // The spy keeps what it recorded after the client is gone, so this also covers signals raised
    // while the client was shutting down.
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(offline(), QStringList());

    // A later request writes the copy again.
    api.route("/cdn/12345", MockHttpServer::Route(200, "audio/flac", media));
    client = makeClient();
    client->download({path});
    EXPECT_TRUE(QTest::qWaitFor([&] { return offline() == QStringList {"12345"}; }, kWaitMs));
}

// Edits to a playlist carry the ETag of its last known state, so they must run one after another:
// each needs the tag from the answer before it. The test also covers removals by position and what
// happens when the service keeps refusing.
TEST_F(TidalStreamingTest, PlaylistEditsGoInOrderWithTheirETag)
{
    api.route("/v1/users/42/playlists",
        MockHttpServer::json(200, R"({"items":[{"uuid":"pl-1","title":"Mine","lastUpdated":"2026-01-02"},
            {"uuid":"pl-2","title":"Old","lastUpdated":"2025-01-01"}],"totalNumberOfItems":2})"));
    QSignalSpy lists(client.get(), &TidalStreaming::setTidalPlaylists);
    client->getTidalPlaylists(TidalStreaming::UserPlaylists, QString());
    ASSERT_TRUE(lists.wait(kWaitMs));
    EXPECT_EQ(client->getLastPlaylist(), QStringList {"Mine"});
    EXPECT_EQ(client->getAllPlaylists(), (QStringList {"Mine", "Old"}));
    EXPECT_TRUE(client->checkUserPlaylist("pl-2"));

    // Its shown tracks, the ETag of the read, then the edits.
    api.route("/v1/playlists/pl-1/items", MockHttpServer::Route(200, "application/json", tracksPage(6, 1, 6), 0, {},
                                              "ETag: \"e1\"\r\n"));
    QSignalSpy tracks(client.get(), &TidalStreaming::setTidalTracks);
    client->getTidalTracks("pl-1", TidalStreaming::PlaylistTracks);
    ASSERT_TRUE(tracks.wait(kWaitMs));
    // The load that showed the playlist is dropped from the log, so the first recorded line is the
    // first request the edits cause.
    api.received().clear();
    api.route("/v1/playlists/pl-1/items/3,5", MockHttpServer::json(200));
    // Registered for the exact target without a query, this answers the POST with tag e2. The GET
    // carries a query and still gets the path route above with tag e1, which tells the two sources
    // apart.
    api.routeTarget("/v1/playlists/pl-1/items", MockHttpServer::Route(200, "application/json", "{}", 0, {}, "ETag: \"e2\"\r\n"));
    client->addTracks("Mine", {"TIDAL://tracks/11", "TIDAL://tracks/12"}, true);
    // Removal works by zero-based position in the shown list. That list holds tracks 1 to 6, so
    // tracks 4 and 6 are at positions 3 and 5, and the request ends in "3,5".
    client->addTracks("Mine", {"TIDAL://tracks/4", "TIDAL://tracks/6"}, false);
    // The trailing slash selects the removal's address. As it is the last of the three edit
    // requests, the read and the POST have been recorded by the time it appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sent("/v1/playlists/pl-1/items/").isEmpty(); }, kWaitMs));
    QList<QByteArray> lines;
    for (const MockHttpServer::Request& request : api.received()) {
        if (request.target.startsWith("/v1/playlists/"))
            lines << request.method + ' ' + request.target.split('?').first();
    }
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "GET /v1/playlists/pl-1/items"); // the ETag is unknown: read first
    EXPECT_EQ(lines[1], "POST /v1/playlists/pl-1/items");
    EXPECT_EQ(lines[2], "DELETE /v1/playlists/pl-1/items/3,5");
    const auto post = sent("/v1/playlists/pl-1/items");
    const auto added = std::find_if(post.cbegin(), post.cend(), [](const auto& r) { return r.method == "POST"; });
    // find_if returns the end iterator when no POST was sent, and reading through it below would
    // be undefined, so the test stops here.
    ASSERT_NE(added, post.cend());
    EXPECT_EQ(added->body, "itemIds=11,12");
    // The POST uses e1 from the read before it, and the DELETE further down uses e2 from the
    // POST's answer. Sending both edits at once would give the second an outdated tag.
    EXPECT_EQ(added->headers.value("if-none-match"), "\"e1\"");
    EXPECT_EQ(added->headers.value("content-type"), "application/x-www-form-urlencoded");
    const auto removed = sent("/v1/playlists/pl-1/items/3,5");
    EXPECT_EQ(removed[0].headers.value("if-none-match"), "\"e2\"");
    // The removal reads the shown playlist again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent("/v1/playlists/pl-1/items?").size() >= 2; }, kWaitMs));
    ASSERT_TRUE(tracks.wait(kWaitMs));

    // Positions of a list no longer shown would remove other tracks: nothing is sent.
    api.route("/v1/albums/1/items", MockHttpServer::json(200, tracksPage(6, 1, 6)));
    client->getTidalTracks("1", TidalStreaming::AlbumTracks);
    ASSERT_TRUE(tracks.wait(kWaitMs));
    const qsizetype removals = sent("/v1/playlists/pl-1/items/").size();
    client->addTracks("Mine", {"TIDAL://tracks/4"}, false);
    QTest::qWait(100);
    EXPECT_EQ(sent("/v1/playlists/pl-1/items/").size(), removals);

    // Refused three times: the edit ends with a message instead of retrying for ever.
    api.route("/v1/playlists/pl-2/items", MockHttpServer::Route(200, "application/json", "{}", 0, {}, "ETag: \"x\"\r\n"));
    api.routeTarget("/v1/playlists/pl-2/items", MockHttpServer::json(412, "{}"));
    QSignalSpy messages(client.get(), &TidalStreaming::mixFailed);
    client->addTracks("Old", {"TIDAL://tracks/1"}, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, kWaitMs));
    EXPECT_EQ(messageOf(messages[0]), "TIDAL refused the playlist change; the playlist was reloaded.");
    // The log also holds the reads between the attempts, so the POSTs are counted by method.
    int refusedPosts = 0;
    for (const auto& request : sent("/v1/playlists/pl-2/items"))
        refusedPosts += request.method == "POST" ? 1 : 0;
    EXPECT_EQ(refusedPosts, 3);
}

// Removing albums by way of selected tracks first needs the tracks shown, which give the album
// ids, and then the favourites loaded, which tell what is there to remove. Both loads must come
// before the checks.
TEST_F(TidalStreamingTest, FavouriteRemovalsGoOneAtATimeWithARefreshAfterEach)
{
    api.route("/v1/albums/1/items", MockHttpServer::json(200, tracksPage(6, 1, 6)));
    QSignalSpy tracks(client.get(), &TidalStreaming::setTidalTracks);
    client->getTidalTracks("1", TidalStreaming::AlbumTracks);
    ASSERT_TRUE(tracks.wait(kWaitMs));
    api.route("/v1/users/42/favorites/albums",
        MockHttpServer::json(200, R"({"items":[{"item":{"id":500,"title":"A"}},{"item":{"id":501,"title":"B"}},
            {"item":{"id":502,"title":"C"}}]})"));
    QSignalSpy lists(client.get(), &TidalStreaming::setTidalPlaylists);
    client->getTidalPlaylists(TidalStreaming::FavoriteAlbums, QString());
    ASSERT_TRUE(lists.wait(kWaitMs));
    EXPECT_TRUE(client->checkFavoritePlaylist("501", false));
    const QStringList shown {"TIDAL://tracks/1", "TIDAL://tracks/2", "TIDAL://tracks/3"};
    // The albums of all three tracks are among the loaded favourites, so removal is offered. No
    // favourite artists have been loaded, so the same kind of question for artists offers adding.
    EXPECT_EQ(client->checkFavoriteItems(shown, TidalStreaming::FavoriteAlbums),
        qMakePair(QString("&Remove albums from favorites"), true));
    EXPECT_EQ(client->checkFavoriteItems({"TIDAL://tracks/1", "TIDAL://tracks/2"}, TidalStreaming::FavoriteArtists),
        qMakePair(QString("&Add artists to favorites"), false));

    for (const char* id : {"500", "501", "502"})
        api.route(QString("/v1/users/42/favorites/albums/") + id, MockHttpServer::json(200));
    api.received().clear();
    client->addFavoriteItems(shown, false, TidalStreaming::FavoriteAlbums, false);
    // The question mark selects the list refreshes and leaves out the removals, whose target goes
    // on with an id. The third refresh marks the end of the sequence.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent("/v1/users/42/favorites/albums?").size() >= 3; }, kWaitMs));
    QList<QByteArray> order;
    for (const auto& request : api.received())
        order << request.method + ' ' + request.target.split('?').first();
    // Tracks 1, 2 and 3 stand for albums 501, 502 and 500. The expected order follows the
    // selection, not the ids or the order in which the favourites were listed.
    const QList<QByteArray> expected {"DELETE /v1/users/42/favorites/albums/501", "GET /v1/users/42/favorites/albums",
        "DELETE /v1/users/42/favorites/albums/502", "GET /v1/users/42/favorites/albums",
        "DELETE /v1/users/42/favorites/albums/500", "GET /v1/users/42/favorites/albums"};
    // Each DELETE waits for the answer of the one before; the refresh after each may cross
    // the next removal on the wire.
    QList<QByteArray> deletes;
    for (const QByteArray& line : order) {
        if (line.startsWith("DELETE"))
            deletes << line;
    }
    // The even positions of the expected list are the three removals. Their order is fixed, while
    // the refreshes are merely counted because they may overlap with the next removal.
    EXPECT_EQ(deletes, (QList<QByteArray> {expected[0], expected[2], expected[4]}));
    EXPECT_EQ(order.count("GET /v1/users/42/favorites/albums"), 3);
}

// Whatever the answer looks like, the load has to end and the wait indicator has to go. A list is
// delivered only where the body can be read as one.
TEST_F(TidalStreamingTest, HostileTrackListAnswersEndTheListWithoutATokenSentElsewhere)
{
    // Stands in for a foreign host. It has no routes, and a single request arriving here would
    // mean that a redirect had been followed.
    MockHttpServer other;
    struct Case
    {
        const char* name;
        MockHttpServer::Route answer;
    };
    const Case cases[] = {
        {"redirect elsewhere", MockHttpServer::Route(302, "text/plain", {}, 0, other.url("/v1/x").toLatin1())},
        {"redirect to http elsewhere", MockHttpServer::Route(302, "text/plain", {}, 0, "http://cdn.example/v1/x")},
        {"truncated", MockHttpServer::json(200, R"({"items":[{"id":1,"title")")},
        {"array", MockHttpServer::json(200, "[1,2]")},
        {"string", MockHttpServer::json(200, "\"items\"")},
        {"empty object", MockHttpServer::json(200, "{}")},
        {"wrong types", MockHttpServer::json(200, R"({"items":{"id":1},"totalNumberOfItems":"many"})")},
        {"body over the cap", MockHttpServer::json(200, QByteArray(17 << 20, ' '))},
        {"body shorter than announced", [] {
             MockHttpServer::Route cut = MockHttpServer::json(200, tracksPage(10, 1, 10));
             // The answer breaks off after 40 bytes although the whole length was announced, so
             // the client sees a connection that ends too early.
             cut.sentBytes = 40;
             return cut;
         }()},
        {"429", MockHttpServer::json(429, R"({"status":429})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api.route("/v1/featured/top/tracks", c.answer);
        QSignalSpy tracks(client.get(), &TidalStreaming::setTidalTracks);
        QSignalSpy hidden(client.get(), &TidalStreaming::hideWheel);
        QSignalSpy shown(client.get(), &TidalStreaming::showWheel);
        client->getTidalTracks(QString(), TidalStreaming::FeaturedTopTracks);
        ASSERT_EQ(shown.size(), 1);
        // The call may already have hidden an earlier indicator before showing this one. Clearing
        // the spy makes the wait respond to the end of this load.
        hidden.clear();
        ASSERT_TRUE(hidden.wait(kWaitMs));
        QTest::qWait(50);
        const bool delivered = !tracks.isEmpty();
        // Only an object with members is a list (here an empty one); the rest deliver nothing.
        EXPECT_EQ(delivered, QByteArray(c.name) == "wrong types");
        if (delivered)
            EXPECT_TRUE(tracks[0][0].value<QList<dj::dbase::TrackPtr>>().isEmpty());
    }
    // Checked after all rows, so it covers the redirects as well as anything a later row might
    // still have set off.
    EXPECT_TRUE(other.received().isEmpty());
}

// A deck load and a request to keep the track offline share one download. The deck must get its
// signal once, and the encrypted copy must still be written.
TEST_F(TidalStreamingTest, KeepingOfflineATrackADeckIsFetchingWritesItAndStillLetsTheDeckOpenIt)
{
    const QByteArray media = mediaBytes(1 << 20);
    api.route("/v1/tracks/77/playbackinfopostpaywall", MockHttpServer::json(200, playbackInfo(api.url("/cdn/77"))));
    // The delay keeps the media answer back, so the second request arrives while the first is
    // still being served.
    api.route("/cdn/77", MockHttpServer::Route(200, "audio/flac", media, 300));
    QSignalSpy finished(client.get(), &TidalStreaming::downloadFinished);
    client->getMedia("TIDAL://tracks/77", 1, false);
    client->download({"TIDAL://tracks/77"}); // the deck's download is running
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(client->getFile("TIDAL://tracks/77"), media);
    QFile copy(TidalStreaming::offlineFile("TIDAL://tracks/77"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy.exists(); }, kWaitMs));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(dj::common::Crypto::decrypt(copy.readAll()), media);
    EXPECT_EQ(sent("/cdn/77").size(), 1); // one download served both

    // A copy whose download fails leaves no file and no waiting entry: the next load of the
    // track is heard again.
    api.route("/v1/tracks/78/playbackinfopostpaywall", MockHttpServer::json(200, playbackInfo(api.url("/cdn/78"))));
    api.route("/cdn/78", MockHttpServer::json(503, "{}"));
    QSignalSpy failed(client.get(), &TidalStreaming::downloadFailed);
    client->download({"TIDAL://tracks/78"});
    ASSERT_TRUE(failed.wait(kWaitMs));
    // A failed download must not leave an empty or partial file, since a later load would take it
    // for an offline copy.
    EXPECT_FALSE(QFile::exists(TidalStreaming::offlineFile("TIDAL://tracks/78")));
    api.route("/cdn/78", MockHttpServer::Route(200, "audio/flac", media));
    // Removes the signal of track 77, so that index 0 below belongs to the new load of track 78.
    finished.clear();
    client->getMedia("TIDAL://tracks/78", 0, false);
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_EQ(finished[0][0].toString(), "TIDAL://tracks/78");
}
