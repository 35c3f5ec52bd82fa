// Seeded mutations of the service's replies through every reader: nothing may crash or
// trip the sanitizers, whatever the bytes.
#include "services/beatport/BeatportCatalog.h"
#include "services/beatport/kit/BeatportNetworkClient.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <random>

namespace {

// Works on its own copy of the sample, so the caller's bytes stay as they were. One to four edits
// are made, but the loop stops as soon as nothing is left, because the position is taken modulo
// the size and a size of 0 would divide by zero.
QByteArray mutate(QByteArray bytes, std::mt19937& random)
{
    const int edits = 1 + int(random() % 4);
    for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
        const int at = int(random() % uint32_t(bytes.size()));
        switch (random() % 4) {
        case 0:
            bytes[at] = char(random() % 256);
            break;
        case 1:
            // The cut may reach past the end, where remove() simply stops: at position 9 of 10
            // bytes, a cut of 8 takes one.
            bytes.remove(at, 1 + int(random() % 8));
            break;
        case 2:
            bytes.insert(at, QByteArray(1 + int(random() % 4), "{}[]\":,0-9e"[random() % 11]));
            break;
        default:
            bytes.truncate(at);
        }
    }
    return bytes;
}

// Mutated bytes take the way of a reply: readQueryReply() first, then the readers for tracks,
// search hits, playlists and next addresses. The parsed flag is not checked, as a mutated sample
// may still be valid JSON or not, and the readers run either way.
TEST(BeatportMutationTest, ReadersSurviveFiveHundredMutationsEach)
{
    const QList<QByteArray> samples {
        R"({"results": [{"id": 1, "name": "T", "bpm": 120, "length_ms": 1000, "key": {"camelot_number": 8,
            "camelot_letter": "A"}, "artists": [{"name": "A"}], "release": {"name": "R", "image": {"uri": "u"}},
            "genre": {"name": "G"}, "new_release_date": "2020-01-02"}], "page": "1/3", "count": 250,
            "per_page": 100, "next": "https://h/v4/x?page=2"})",
        R"({"data": [{"track_id": 2, "track_name": "S", "key_name": "A# Minor", "artists": [{"artist_name": "B"}],
            "genre": [{"genre_name": "H"}], "release": {"release_name": "L"}, "is_available_for_streaming": 1}]})",
        R"({"results": [{"id": 3, "track": {"id": 4, "name": "P"}}], "page": "2/2"})",
        R"({"tracks": [{"item_id": 100, "id": 5}]})",
        R"({"results": [{"quality": "q", "display_name": "Q", "current": true, "available": true}]})",
        R"({"access_token": "a", "refresh_token": "r", "expires_in": 3600})",
        R"({"subscription": {"offline_supported": true, "max_decks": 4}})",
    };
    // The fixed seed makes a failing mutation repeatable. One generator serves all samples, so
    // adding or moving a sample changes the mutations of those after it.
    std::mt19937 random(20261218);
    for (const QByteArray& sample : samples) {
        for (int i = 0; i < 500; ++i) {
            const QByteArray bytes = mutate(sample, random);
            bool parsed = false;
            const auto reply = dj::beatport::kit::readQueryReply(bytes, &parsed);
            for (const QJsonValue& element : reply.json.toArray()) {
                // An element may be a track or a playlist item with the track inside. Both
                // readings are tried on each, so the reader also meets the empty object that a
                // missing "track" gives.
                dj::beatport::readCatalogueTrack(element.toObject());
                dj::beatport::readCatalogueTrack(element.toObject().value("track").toObject());
            }
            for (const QJsonValue& element : reply.reply.value("data").toArray())
                dj::beatport::readSearchTrack(element.toObject());
            dj::dbase::BPPlaylistList list;
            dj::beatport::fillPlaylistListFromJSON(&list, reply.json.toArray());
            dj::beatport::getNextURLFixed(reply.next, "h");
            EXPECT_GE(reply.pageCount, 0);
            EXPECT_GE(reply.page, 0);
        }
    }
}

} // namespace
