// Seeded mutations of valid answers through the SoundCloud parsers: whatever the bytes, the
// parsers return (the sanitizers watch for the rest).
#include "services/streaming/SoundcloudParsers.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace sc = dj::streaming::soundcloud;

namespace {

QByteArray mutate(QByteArray body, QRandomGenerator& random)
{
    const int edits = 1 + int(random.bounded(8));
    for (int i = 0; i < edits && !body.isEmpty(); ++i) {
        const qsizetype at = qsizetype(random.bounded(quint32(body.size())));
        switch (random.bounded(4)) {
        case 0:
            body[at] = char(random.bounded(256));
            break;
        case 1:
            body.remove(at, 1 + qsizetype(random.bounded(16)));
            break;
        case 2:
            body.insert(at, body.mid(qsizetype(random.bounded(quint32(body.size()))), 12));
            break;
        default:
            body.truncate(at);
        }
    }
    return body;
}

} // namespace

TEST(ParserMutationTest, MutatedAnswersNeverBreakTheParsers)
{
    const QByteArray tracks = R"({"urn":"soundcloud:playlists:962904907","title":"P","user":{"username":"u"},
        "tracks":[{"title":"A","user":{"username":"b"},"duration":1000,"key_signature":"Eb:min",
        "audio_analysis":{"bpm":120.5,"key":"C:maj"},"media_href":"https://x/tracks/soundcloud:tracks:1/play",
        "release_year":1999,"purchase_url":"https://s"},{"entry_type":"track","item":{"id":2}}],
        "next_href":"https://x/next"})";
    const QByteArray playlists = R"({"collection":[{"title":"A","urn":"u:1"},
        {"entry_type":"playlist:repost","item":{"title":"B","urn":"u:2"}}]})";
    QRandomGenerator random(20261218);
    int parsed = 0;
    for (int i = 0; i < 500; ++i) {
        parsed += sc::parseTracks(mutate(tracks, random), "https://x/").valid ? 1 : 0;
        parsed += sc::parsePlaylists(mutate(playlists, random), i % 2 == 0).valid ? 1 : 0;
        sc::keyIndex(QString::fromLatin1(mutate("Gb:maj", random)));
    }
    std::printf("parsed %d of 1000 mutated answers\n", parsed);
    SUCCEED();
}
