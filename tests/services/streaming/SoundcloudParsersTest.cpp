#include "services/streaming/SoundcloudParsers.h"

#include <gtest/gtest.h>

namespace sc = dj::streaming::soundcloud;
using dj::dbase::Column;

TEST(SoundcloudParsersTest, KeyTextsMapToKeyIndices)
{
    // Gb and F# are the same pitch and share index 9, letter case does not matter, and an unknown
    // note or an empty text gives -1.
    const std::pair<const char*, int> cases[] = {
        {"Gb:maj", 9}, {"F#:maj", 9}, {"Bb:min", 13}, {"C:maj", 3}, {"A:MIN", 12}, {"H:maj", -1}, {"", -1}};
    for (const auto& [text, index] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(sc::keyIndex(text), index);
    }
}

TEST(SoundcloudParsersTest, PlaylistAnswerFillsColumnsAndFreePaths)
{
    const QByteArray body = R"({"title":"Warm up","urn":"soundcloud:playlists:962904907","user":{"username":"Curator"},
        "tracks":[
          {"title":"One","user":{"username":"Artist"},"duration":215999,"key_signature":"Bb:min","bpm":124.5,
           "urn":"soundcloud:tracks:123","release_year":2020,"purchase_url":"https://shop.example/1"},
          {"title":"Two","user":{},"duration":"long","audio_analysis":{"bpm":90,"key":"Gb:maj"},"id":5},
          [], {}
        ]})";
    const sc::TrackPage page = sc::parseTracks(body, "https://api.example/");
    ASSERT_TRUE(page.valid);
    // Counts all four array elements, while tracks holds the two that could be read; the empty
    // array and the empty object are left out.
    EXPECT_EQ(page.items, 4);
    ASSERT_EQ(page.tracks.size(), 2);
    const auto& one = page.tracks[0];
    EXPECT_EQ(one->getTag(dj::dbase::ColAlbum), "Warm up");
    EXPECT_EQ(one->getTag(dj::dbase::ColAlbumArtist), "Curator");
    EXPECT_EQ(one->getTag(dj::dbase::ColArtist), "Artist");
    // Milliseconds become whole seconds by cutting off, not rounding: 215999 gives 215.
    EXPECT_EQ(one->getTag(dj::dbase::ColLength), "215");
    EXPECT_EQ(one->getTag(dj::dbase::ColKey), "13");
    EXPECT_EQ(one->getTag(dj::dbase::ColBpm), "124.5");
    EXPECT_EQ(one->getTag(dj::dbase::ColYear), "2020");
    // The number comes from the end of the urn; the second track has no urn and takes its plain
    // id, 5.
    EXPECT_EQ(one->getTag(dj::dbase::ColAbsolutePath), "SOUNDCLOUD://free/tracks/123");
    const auto& two = page.tracks[1];
    // A duration that is text reads as 0 and does not cost the track its place in the list.
    EXPECT_EQ(two->getTag(dj::dbase::ColLength), "0");
    // Without a key_signature or bpm of its own, the track takes both from audio_analysis.
    EXPECT_EQ(two->getTag(dj::dbase::ColKey), "9");
    EXPECT_EQ(two->getTag(dj::dbase::ColBpm), "90");
    EXPECT_EQ(two->getTag(dj::dbase::ColAbsolutePath), "SOUNDCLOUD://free/tracks/5");
    EXPECT_TRUE(two->getTag(dj::dbase::ColYear).isEmpty());
}

TEST(SoundcloudParsersTest, PathWriterStripsTheEndpointAndPlay)
{
    const QString endpoint = "https://api.example/";
    // The endpoint, the "soundcloud:tracks:" prefix and the "/play" ending all drop out, leaving
    // the number.
    EXPECT_EQ(sc::trackPath({{"media_href", "https://api.example/tracks/soundcloud:tracks:123/play"}}, endpoint, false),
        "SOUNDCLOUD://tracks/123");
    // 4294967296 is 2^32, one more than 32 unsigned bits can hold, and the path is written with 0.
    EXPECT_EQ(sc::trackPath({{"id", 4294967296.0}}, endpoint, false), "SOUNDCLOUD://tracks/0");
}

TEST(SoundcloudParsersTest, OnlyTrackReferencesReachAUrl)
{
    // The whole path has to match: trailing segments, a missing number, non-ASCII digits, another
    // kind of item or a lower-case scheme each give an empty reference.
    const std::pair<const char*, const char*> cases[] = {
        {"SOUNDCLOUD://tracks/123", "tracks:123"},
        {"SOUNDCLOUD://free/tracks/9", "tracks:9"},
        {"SOUNDCLOUD://tracks/1/../../x", ""},
        {"SOUNDCLOUD://tracks/", ""},
        {"SOUNDCLOUD://tracks/١٢", ""},
        {"SOUNDCLOUD://playlists/3", ""},
        {"soundcloud://tracks/3", ""},
    };
    for (const auto& [path, reference] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(sc::trackReference(QString::fromUtf8(path)), QString::fromLatin1(reference));
    }
}

TEST(SoundcloudParsersTest, HostileBodiesGiveNoPage)
{
    // A cut body, an array, a bare string and an object without a list: the last three are valid
    // JSON and still make no page.
    for (const QByteArray& body : {QByteArray("{\"collection\":[{\"title\":"), QByteArray("[1,2]"), QByteArray("\"x\""),
             QByteArray("{}")}) {
        SCOPED_TRACE(body.constData());
        EXPECT_FALSE(sc::parseTracks(body, "https://api.example/").valid);
        EXPECT_FALSE(sc::parsePlaylists(body, false).valid);
    }
    // Members of the wrong type read as empty.
    const sc::TrackPage page = sc::parseTracks(R"({"collection":[{"title":{"a":1},"user":"x","duration":-5}]})", "");
    // An object as title, a text as user and a negative duration still leave one track, with
    // length 0.
    ASSERT_EQ(page.tracks.size(), 1);
    EXPECT_EQ(page.tracks[0]->getTag(dj::dbase::ColLength), "0");
}
