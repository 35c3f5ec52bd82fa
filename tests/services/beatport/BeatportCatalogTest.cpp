/*
 * Checks how catalogue replies become track and playlist records, and how status numbers become
 * messages. JSON literals go through object or straight into a reader, and the resulting fields
 * are compared. The catalogue form and the search form name and nest the same facts differently,
 * yet both fill the same kinds of fields. Wrong types and missing members are expected to give
 * neutral values rather than errors.
 */
#include "services/beatport/BeatportCatalog.h"

#include "services/beatport/BeatportStatus.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace dj::beatport;

namespace {

// Text that does not parse gives an empty object, so a typing slip in a literal shows up as
// default values, not as a parse error.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// Load messages end in "(L)" and query messages in "(Q)". Query status 0 gives an empty text
// without a suffix.
TEST(BeatportStatusTest, TextsCarryTheirSuffixAndUnknownStatusesTheirNumber)
{
    struct Case
    {
        bool load;
        int status;
        QString text;
    } cases[] = {
        {true, 1, "Unknown error: 1 (L)"},
        {true, 12, "The locker is full. You'll need to remove an offline track before adding another. (L)"},
        {true, 14, "Download was canceled (L)"},
        {false, 0, ""},
        {false, 10, "Unknown error: 10 (Q)"},
        {false, 11, "User is in offline mode (Q)"},
        {false, 429, "Unknown error: 429 (Q)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(c.load ? getBeatportLoadErrorAsString(c.status) : getBeatportQueryErrorAsString(c.status), c.text);
    }
}

TEST(BeatportCatalogTest, KeysDatesAndNextAddresses)
{
    // A# and Bb are the same note and share an index. Names are matched with their case, and an
    // unknown name gives -1.
    EXPECT_EQ(keyIndexForName("A# Minor"), 13);
    EXPECT_EQ(keyIndexForName("Bb Minor"), 13);
    EXPECT_EQ(keyIndexForName("bb minor"), -1);
    EXPECT_EQ(keyIndexForName("Cb Major"), -1);
    // Camelot 8A is A minor and 11B is A major, so the minor keys have A at 12 and the major keys
    // have A at 0. A# minor, one semitone up, is 13 by name.
    EXPECT_EQ(keyIndexForCamelot(8, "A"), 12);
    EXPECT_EQ(keyIndexForCamelot(8, "a"), -1);
    EXPECT_EQ(keyIndexForCamelot(11, "B"), 0);
    EXPECT_EQ(yearOfDate("2021-05-07"), "2021");
    // A date without its day counts as malformed and gives no year, though the year could be read
    // from it.
    EXPECT_EQ(yearOfDate("2021-05"), "");
    EXPECT_EQ(yearOfDate(""), "");
    // The scheme, the expected host and the "/v4" prefix are dropped, leaving a path that begins
    // with a slash.
    EXPECT_EQ(getNextURLFixed("https://api.example/v4/catalog/genres/?page=2&per_page=100", "api.example"),
        "/catalog/genres/?page=2&per_page=100");
    EXPECT_EQ(getNextURLFixed("", "api.example"), "");
    // Another origin keeps its host: the caller refuses what does not begin with a slash.
    EXPECT_EQ(getNextURLFixed("https://evil.example/v4/x", "api.example"), "evil.example/v4/x");
}

TEST(BeatportCatalogTest, CatalogueFormReadsEveryFieldAndRefusesWrongTypes)
{
    // The length is 2^32 + 100, which does not fit in 32 bits. The artist with an empty name is
    // left out, so no doubled comma appears.
    const auto track = readCatalogueTrack(object(R"({"id": 42, "bpm": 128, "name": "Tone", "mix_name": "Original Mix",
        "is_available_for_streaming": true, "length_ms": 4294967396, "genre": {"name": "Techno"},
        "new_release_date": "2021-05-07", "key": {"camelot_number": 8, "camelot_letter": "A"},
        "artists": [{"name": "One"}, {"name": ""}, {"name": "Two"}, {"name": "Three"}],
        "release": {"name": "EP", "image": {"uri": "https://img.example/1.jpg"}}})"));
    EXPECT_EQ(track.id, 42);
    EXPECT_FLOAT_EQ(track.bpm, 128.0f);
    EXPECT_EQ(track.title, "Tone");
    EXPECT_EQ(track.mixName, "Original Mix");
    EXPECT_TRUE(track.isAvailableForStreaming);
    EXPECT_EQ(track.lengthMs, 100); // the low 32 bits
    EXPECT_EQ(track.genre, "Techno");
    EXPECT_EQ(track.year, "2021");
    EXPECT_EQ(track.key, 12);
    EXPECT_EQ(track.artists, "One, Two, Three");
    EXPECT_EQ(track.release, "EP");
    EXPECT_EQ(track.imageUri, "https://img.example/1.jpg");

    EXPECT_EQ(readCatalogueTrack(object(R"({"id": 1e300, "bpm": -1e300})")).id, 0) << "beyond 64 bits";
    // Each member has the wrong type or lacks a part. The bpm of 127.5 reads as 0 because it is
    // not a whole number, unlike the 128 above, and a Camelot number without its letter gives key
    // -1.
    const auto hostile = readCatalogueTrack(object(R"({"id": "42", "bpm": 127.5, "key": {"camelot_number": 8},
        "name": 7, "release": "EP", "artists": "x"})"));
    EXPECT_EQ(hostile.id, 0);
    EXPECT_FLOAT_EQ(hostile.bpm, 0.0f);
    EXPECT_EQ(hostile.key, -1);
    EXPECT_EQ(hostile.title, "");
    EXPECT_EQ(hostile.release, "");
    EXPECT_EQ(hostile.artists, "");
}

TEST(BeatportCatalogTest, CatalogueArtistsStopBeforeTheByteLimit)
{
    // Each name takes 10 bytes and each separator 2, so n names take 12n - 2. At most 170 fit in
    // 2047 bytes (2038), while all 300 would take 3598.
    QJsonArray artists;
    for (int i = 0; i < 300; ++i)
        artists.append(QJsonObject {{"name", QString("Artist %1").arg(i, 3, 10, QChar('0'))}});
    const auto track = readCatalogueTrack(QJsonObject {{"artists", artists}});
    EXPECT_LE(track.artists.toUtf8().size(), 2047);
    EXPECT_TRUE(track.artists.startsWith("Artist 000, Artist 001"));
    // Names are numbered from 0, so the count of separators equals the number of the last name:
    // 170 names have 169 separators and end in "Artist 169". A name cut short or skipped would
    // break this.
    EXPECT_TRUE(track.artists.endsWith(QString("Artist %1").arg(track.artists.count(", "), 3, 10, QChar('0'))));
}

TEST(BeatportCatalogTest, SearchFormAndPlaylistLists)
{
    // Here availability is the number 1 rather than true, the genre is an array, and the key comes
    // as a name. The artist entry without "artist_name" is skipped.
    const auto track = readSearchTrack(object(R"({"track_id": 7, "track_name": "Hit", "bpm": 124, "length": 1000,
        "is_available_for_streaming": 1, "release_date": "2020-01-02", "key_name": "A# Minor",
        "artists": [{"artist_name": "A"}, {"x": 1}, {"artist_name": "B"}], "genre": [{"genre_name": "House"}],
        "release": {"release_name": "LP", "release_image_uri": "https://img.example/2.jpg"}})"));
    EXPECT_EQ(track.id, 7);
    EXPECT_EQ(track.title, "Hit");
    EXPECT_EQ(track.lengthMs, 1000);
    EXPECT_TRUE(track.isAvailableForStreaming);
    EXPECT_EQ(track.year, "2020");
    EXPECT_EQ(track.key, 13);
    EXPECT_EQ(track.artists, "A, B");
    EXPECT_EQ(track.genre, "House");
    EXPECT_EQ(track.release, "LP");
    EXPECT_EQ(track.imageUri, "https://img.example/2.jpg");

    dj::dbase::BPPlaylistList list;
    // Incomplete entries are kept in their place: a missing id becomes -1 and a missing name an
    // empty string.
    fillPlaylistListFromJSON(&list, QJsonDocument::fromJson(R"([{"id": 3, "name": "Deep"}, {"name": "No id"}, {"id": 4}])").array());
    ASSERT_EQ(list.items.size(), 3);
    EXPECT_EQ(list.items[0], qMakePair(QString("Deep"), qint64(3)));
    EXPECT_EQ(list.items[1], qMakePair(QString("No id"), qint64(-1)));
    EXPECT_EQ(list.items[2], qMakePair(QString(), qint64(4)));
}

} // namespace
