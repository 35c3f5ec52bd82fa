/*
 * Runs LyricsLookup against a local mock HTTP server and an in-memory map of track records,
 * checking what it signals, stores and requests. A track without lyrics of its own leads to a
 * request for the client address, then a search, then the lyric download, whose timed lines are
 * both signalled and written back to the map. Answers arrive through the test's event loop, so
 * tests spin it with qWaitFor for an expected result and with a fixed qWait to show that nothing
 * more happens.
 */
#include "visuals/lyrics/LyricsLookup.h"

#include "support/MockHttpServer.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace dj::lyrics;
using quvara::test::MockHttpServer;

namespace {

const QByteArray kLrc = R"({"response":{"code":101},"track":{"has_lrc":true,"writer":"W","copyright":"C","lrc":[
    {"milliseconds":"1000","duration":"3000","line":"one"},{"milliseconds":"5000","duration":"2000","line":"two"}]}})";

class LyricsLookupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.route("/ip/", MockHttpServer::Route(200, "text/plain", "203.0.113.7"));
        server.route("/search.do", MockHttpServer::json(200, R"({"response":{"code":100},"tracks":[{"lfid":"L1"}]})"));
        server.route("/lyric.do", MockHttpServer::json(200, kLrc));
        // The title has a character beyond 16 bits as well as & and =, and the artist a comma, so
        // the search test can check how each reaches the query.
        records["/a.mp3"] = TrackLyrics {QString::fromUcs4(U"\U0001F174 X & Y=Z"), "A, B", {}, {}, {}, {}};
        records["/b.mp3"] = TrackLyrics {"B title", "B artist", {}, {}, {}, {}};
    }
    std::unique_ptr<LyricsLookup> make(QString host = {})
    {
        // Only a null host, the default, becomes the mock server; an empty but non-null one is
        // passed on unchanged.
        if (host.isNull())
            host = server.url();
        // Both callbacks use the fixture's map at the time they are called, so a test may edit a
        // record after make(), but the lookup must not outlive the fixture.
        auto lookup = std::make_unique<LyricsLookup>(ServiceKeys {host, "sk", "ak", "lk"}, host,
            [this](const QString& path) -> std::optional<TrackLyrics> {
                if (!records.contains(path))
                    return std::nullopt;
                return records.value(path);
            },
            [this](const QString& path, const TrackLyrics& record) {
                records[path] = record;
                stored << path;
            });
        lookup->setAudioLength(20);
        return lookup;
    }
    int requestsTo(const char* path) const
    {
        int n = 0;
        for (const QByteArray& line : server.requests())
            n += line.contains(path) ? 1 : 0;
        return n;
    }

    MockHttpServer server;
    QMap<QString, TrackLyrics> records;
    QStringList stored;
};

} // namespace

TEST_F(LyricsLookupTest, StoredLinesShowAtOnceWithoutAnyRequest)
{
    records["/a.mp3"].timedLines = {{1000, {500, "mine"}}};
    auto lookup = make();
    QSignalSpy lines(lookup.get(), &LyricsLookup::timedLines);
    lookup->setTrack("/a.mp3");
    // Checked without spinning the event loop: the signal has to come during setTrack itself.
    ASSERT_EQ(lines.size(), 1);
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LyricsLookupTest, TheServiceIsAskedAndTheAnswerStored)
{
    auto lookup = make();
    QSignalSpy lines(lookup.get(), &LyricsLookup::timedLines);
    lookup->setTrack("/a.mp3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.isEmpty(); }, 20000));
    const TimedLines got = lines.first().first().value<TimedLines>();
    EXPECT_EQ(got.value(7000).second, "W\n C");
    EXPECT_EQ(records["/a.mp3"].timedLines, got);
    EXPECT_EQ(records["/a.mp3"].writer, "W");
    EXPECT_EQ(records["/a.mp3"].publisher, "C");
    // Request 0 asks for the address, so the search is request 1.
    const QByteArray search = server.received().at(1).target;
    const QUrlQuery query{QUrl(QString::fromLatin1(search))};
    // FullyDecoded leaves plus signs alone, so these are literal pluses in place of spaces; the
    // leading symbol is gone and the artist's comma has become a semicolon.
    EXPECT_EQ(query.queryItemValue("track", QUrl::FullyDecoded), "X+&+Y=Z");
    EXPECT_EQ(query.queryItemValue("artist", QUrl::FullyDecoded), "A;+B");
    EXPECT_EQ(query.queryItemValue("ipaddress", QUrl::FullyDecoded), "203.0.113.7");

    // The address is asked once per lookup object.
    lookup->setTrack("/b.mp3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines.size() == 2; }, 20000));
    EXPECT_EQ(requestsTo("/ip/"), 1);
}

TEST_F(LyricsLookupTest, ServiceCodesAndBadAddressesEndTheLookupOnce)
{
    server.route("/search.do", MockHttpServer::json(200, R"({"response":{"code":104},"tracks":[]})"));
    auto lookup = make();
    QSignalSpy failed(lookup.get(), &LyricsLookup::failed);
    lookup->setTrack("/a.mp3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 20000));
    EXPECT_EQ(failed.first().first().toString(), "Lyrics not available! track not licensed for use.");

    MockHttpServer echo;
    echo.route("/ip/", MockHttpServer::Route(200, "text/plain", ""));
    echo.route("/search.do", MockHttpServer::json(200, "{}"));
    auto blank = make(echo.url());
    QSignalSpy blankFailed(blank.get(), &LyricsLookup::failed);
    blank->setTrack("/a.mp3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !blankFailed.isEmpty(); }, 20000));
    QTest::qWait(200);
    EXPECT_EQ(echo.requests().size(), 1) << "an empty address answer asks nothing more";
}

TEST_F(LyricsLookupTest, ANewTrackDropsTheOldAnswer)
{
    server.route("/lyric.do", MockHttpServer::Route(200, "application/json", kLrc, 800));
    auto lookup = make();
    QSignalSpy lines(lookup.get(), &LyricsLookup::timedLines);
    lookup->setTrack("/a.mp3");
    // The lyric request must be under way before the track changes, or no late answer would be
    // tested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo("/lyric.do") == 1; }, 20000));
    // With its own text the new track needs no lookup, so a signal or store seen below could only
    // stem from the old track's answer.
    records["/b.mp3"].lyrics = "own text";
    lookup->setTrack("/b.mp3");
    QTest::qWait(1500);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_TRUE(records["/a.mp3"].timedLines.isEmpty());
}

TEST_F(LyricsLookupTest, WithoutServiceOrTrustedTlsNothingIsShown)
{
    auto lookup = make(QStringLiteral(""));
    QSignalSpy failed(lookup.get(), &LyricsLookup::failed);
    lookup->setTrack("/a.mp3");
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().first().toString(), "Lyrics not available! Lyrics service not configured.");

    const QSslConfiguration tls = MockHttpServer::selfSignedTls();
    // The skip leaves only the TLS half untested, as the unconfigured case has already run.
    if (tls.localCertificate().isNull())
        GTEST_SKIP() << "openssl is not installed";
    MockHttpServer secure(tls);
    secure.route("/ip/", MockHttpServer::Route(200, "text/plain", "203.0.113.7"));
    auto guarded = make(secure.url());
    QSignalSpy lines(guarded.get(), &LyricsLookup::timedLines);
    QSignalSpy guardedFailed(guarded.get(), &LyricsLookup::failed);
    guarded->setTrack("/a.mp3");
    QTest::qWait(1500);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(guarded->clientAddress().isEmpty()) << "a certificate nobody signed is not trusted";
}
