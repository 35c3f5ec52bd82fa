/*
 * Stores one hand-made track in the library database object and checks what a deck gets for it
 * through DeckTrackLibrary. Tags, beats, gain and cues set on the track come back as fields of the
 * track information; analysis requests and play counts travel the other way and are read from the
 * track itself.
 */
#include "LibraryFixture.h"
#include "dbase/DeckTrackLibrary.h"


using namespace dj::dbase;
using quvara::test::LibraryFixture;

namespace {

class DeckTrackLibraryTest : public LibraryFixture
{
};

} // namespace

TEST_F(DeckTrackLibraryTest, ADeckReadsTheStoredTrackAndCountsItsPlays)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    const QString path = makeFile(musicFolder() + "/Artist - Song.mp3");
    auto track = TrackPtr::create(QFileInfo(path), false, false);
    track->setTag(ColTitle, "Song");
    track->setTag(ColArtist, "Artist");
    track->setTag(ColBpm, "124");
    track->setTag(ColKey, "5");
    track->setTag(ColLength, "200.5");
    track->setTag(ColSampleRate, "48000");
    // At 124 BPM a beat lasts 60 / 124 = 0.483871 s, which puts the second beat at 0.25 + 0.483871
    // = 0.733871.
    track->setBeats(QList<std::pair<double, double>> {{0.25, 124}, {0.733871, 124}}, dj::cfg_gen::BpmType(2));
    track->m_maxValGain = -7.5f;
    // Numbers 0, 3 and 1000 give positions 1.0, 1.03 and 11.0; the wide gap shows that numbers are
    // kept as they are and not turned into list indexes.
    for (int number : {0, 3, 1000}) {
        dj::AudioCue cue;
        cue.path = path;
        cue.number = number;
        cue.position = 1.0 + number / 100.0;
        track->setTrackCuePoint(number, cue);
    }
    db()->m_allTracksInsert(path, track);

    DeckTrackLibrary library(db());
    dj::AUDIOTrackInfo info;
    // Unknown and empty paths must be refused before the known one is read into the same info.
    EXPECT_FALSE(library.GetMediaInfo(musicFolder() + "/unknown.mp3", info));
    EXPECT_FALSE(library.GetMediaInfo(QString(), info));
    ASSERT_TRUE(library.GetMediaInfo(path, info));
    EXPECT_EQ(info.media.path, path);
    EXPECT_EQ(info.media.title, "Song");
    EXPECT_EQ(info.media.artist, "Artist");
    EXPECT_EQ(info.media.length, 200.5);
    EXPECT_EQ(info.media.sampleRate, 48000.0f);
    EXPECT_EQ(info.media.key, 5);
    EXPECT_EQ(info.keyResults.key, 5);
    EXPECT_EQ(info.analysedGain, -7.5f);
    EXPECT_EQ(info.bpmResults.bpm, 124.0);
    ASSERT_EQ(info.bpmResults.beats.size(), 2);
    EXPECT_EQ(info.bpmResults.firstBeat, 0.25);
    EXPECT_EQ(info.bpmResults.beats[1].position, 0.733871);
    EXPECT_EQ(info.media.cues.keys(), (QList<int> {0, 3, 1000}));
    ASSERT_EQ(info.bpmResults.sections.size(), 3); // every cue, in number order
    EXPECT_EQ(info.bpmResults.sections[2].number, 1000);
    EXPECT_FALSE(info.analysed); // no energy, no waveform yet
    // The library holds this same track object, so changes made here show in the next GetMediaInfo
    // without another insert; with energy and waveform present the track counts as analysed.
    track->setTag(ColEnergy, "4");
    track->m_waveform = {1, 2, 3};
    ASSERT_TRUE(library.GetMediaInfo(path, info));
    EXPECT_TRUE(info.analysed);

    // Tags not read yet: the analysis waits for them, at the deck's high priority.
    library.requestAnalysis(path, 2);
    EXPECT_EQ(track->m_analyzeRequest.load(), 2);

    library.UpdateTrackPlayCount(path);
    library.UpdateTrackPlayCount(path);
    library.UpdateTrackPlayCount(musicFolder() + "/never-seen.mp3"); // nothing to count
    EXPECT_EQ(track->getPlayCount(), 2);
    EXPECT_TRUE(track->getPlayedTime().isValid());

    // The master deck's energy for sync: the stored level, -1 for a track the library does
    // not know; no suggestion target yet.
    EXPECT_EQ(library.getEnergyLevel(path), 4);
    EXPECT_EQ(library.getEnergyLevel(musicFolder() + "/never-seen.mp3"), -1);
    EXPECT_EQ(library.getEnergyLevel(QString()), -1);
    EXPECT_EQ(library.getTargetedEnergyLevel(), -1);
}
