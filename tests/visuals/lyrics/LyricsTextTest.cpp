/*
 * Checks the pure text side of lyrics: turning a JSON array into timed lines, building the search
 * and lyrics URLs, and choosing error messages. Each test calls free functions and compares whole
 * results, so no network or window is involved. The first test parses its JSON with lrc() and
 * hands the array to lrcToTimedLines together with the track length in seconds. The others pass
 * plain values straight in.
 */
#include "visuals/lyrics/LyricsText.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace dj::lyrics;

namespace {

// Text that does not parse gives an empty array here, so a typo in a case's JSON behaves like the
// "[]" case instead of failing by itself.
QJsonArray lrc(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}

} // namespace

TEST(LyricsText, LrcLinesGainTheClosingCredit)
{
    struct Case
    {
        const char* name;
        const char* json;
        // Track length in seconds, while the JSON times are milliseconds: 5000 + 9000 = 14000 lies
        // beyond a 10.0 second track, so the credit replaces that line.
        double seconds;
        TimedLines expected;
    };
    // The credit "W\n C" starts where the last line ends and repeats its duration: a line at 5000
    // lasting 2000 gives a credit at 7000 lasting 2000. When it replaces a line it keeps that
    // line's start and duration.
    const Case cases[] = {
        {"ends before the track: credit right after",
            R"([{"milliseconds":"1000","duration":"3000","line":"one"},{"milliseconds":"5000","duration":"2000","line":"two"}])",
            20.0, {{1000, {3000, "one"}}, {5000, {2000, "two"}}, {7000, {2000, "W\n C"}}}},
        {"last line ends beyond the track: replaced by the credit",
            R"([{"milliseconds":"1000","duration":"3000","line":"one"},{"milliseconds":"5000","duration":"9000","line":"two"}])",
            10.0, {{1000, {3000, "one"}}, {5000, {9000, "W\n C"}}}},
        {"a line starting after the end: the credit takes its start",
            R"([{"milliseconds":"1000","duration":"1000","line":"one"},{"milliseconds":"30000","duration":"1000","line":"late"}])",
            20.0, {{1000, {1000, "one"}}, {30000, {1000, "W\n C"}}}},
        {"an empty line breaks the line before",
            R"([{"milliseconds":"1000","duration":"1000","line":"one"},{"milliseconds":"2000","duration":"500","line":""},{"milliseconds":"3000","duration":"1000","line":"two"}])",
            20.0, {{1000, {1000, "one\n"}}, {3000, {1000, "two"}}, {4000, {1000, "W\n C"}}}},
        {"nothing in the array: no credit", "[]", 20.0, {}},
        {"wrong types and bad numbers are skipped",
            R"([5, {}, {"milliseconds":"abc","duration":"x","line":"a"}, {"milliseconds":"-5","duration":"1","line":"neg"}])",
            20.0, {{0, {0, "W\n C"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimedLines got = lrcToTimedLines(lrc(c.json), c.seconds, "W", "C");
        EXPECT_EQ(got, c.expected) << got.size();
    }
}

TEST(LyricsText, SearchTermsAndRequestsCannotAddFields)
{
    EXPECT_EQ(searchTitle(QString::fromUcs4(U"\U0001F174 X Y")), "X+Y");
    EXPECT_EQ(searchArtist("A, B"), "A;+B");
    const ServiceKeys keys {"https://lyrics.test", "s&k", "a", "l"};
    // The title holds the characters that could break a query apart: "&" and "=" would make extra
    // items and "#" would start the fragment. Exactly seven items and an intact "s&k" show that
    // they were escaped.
    const QUrl search(searchUrl(keys, searchArtist("A, B"), searchTitle("Rock & Roll=1 #2"), "1.2.3.4"));
    const QUrlQuery query(search);
    EXPECT_EQ(search.path(), "/search.do");
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 7);
    EXPECT_EQ(query.queryItemValue("track", QUrl::FullyDecoded), "Rock+&+Roll=1+#2");
    EXPECT_EQ(query.queryItemValue("apikey", QUrl::FullyDecoded), "s&k");
    const QUrl lyrics(lyricsUrl(keys, "123", "1.2.3.4"));
    EXPECT_EQ(QUrlQuery(lyrics).queryItemValue("trackid"), "lfid:123");
}

TEST(LyricsText, ServiceCodesGiveTheirMessages)
{
    // The first three codes have their own text; 999 shows that a code without one falls back to
    // the general message.
    const std::pair<int, const char*> cases[] = {{104, "Lyrics not available! track not licensed for use."},
        {102, "Lyrics not available! Instrumental track."}, {206, "Lyrics not available! Blocked by publisher."},
        {999, "Lyrics not available!"}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(errorMessage(code), text) << code;
    EXPECT_EQ(notConfiguredMessage(), "Lyrics not available! Lyrics service not configured.");
}
