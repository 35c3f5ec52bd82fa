// Records of streaming tracks made from descriptions, and the TIDAL tracks kept offline.
#include "core/paths.h"
#include "dbase/LoadedLibraryFixture.h"

using namespace dj::dbase;

namespace {

using OnlineTracksTest = quvara::test::LoadedLibraryFixture;

TEST_F(OnlineTracksTest, DescriptionsMakeRecordsOnlyForNewPaths)
{
    BPTrackInfo beatport;
    beatport.title = "Tune";
    beatport.lengthMs = 185000;
    beatport.bpm = 128.0f;
    beatport.key = 3;
    db()->SaveBPTrackInfoToDatabase("BEATPORT://1", beatport);
    const TrackPtr stored = db()->m_allTracksValue("BEATPORT://1");
    ASSERT_TRUE(stored);
    // The 185000 ms are stored as whole seconds, and 128.0 loses its fraction.
    EXPECT_EQ(stored->getTag(ColLength), "185");
    EXPECT_EQ(stored->getTag(ColBpm), "128");
    EXPECT_EQ(stored->getTag(ColDrive), "ONLINE");
    EXPECT_EQ(stored->getTitle(), "Tune");

    dj::AudioMediaInfo other;
    other.title = "Other";
    // A known path gives back its record and ignores the new description.
    EXPECT_EQ(db()->getTrackfromOnlinePath("BEATPORT://1", other), stored);
    EXPECT_EQ(stored->getTitle(), "Tune");

    dj::AudioMediaInfo untitled;
    untitled.bpm = 128.0f;
    untitled.length = 200.5;
    const TrackPtr fresh = db()->getTrackfromOnlinePath("TIDAL://tracks/9", untitled);
    EXPECT_EQ(fresh->getTitle(), "");
    EXPECT_EQ(fresh->getTag(ColLength), "200.5");
    // 200.5 s at 128 BPM make about 427 beats, so length and tempo alone are enough for a beat
    // grid. The record is returned without entering the map.
    EXPECT_GT(fresh->beatCount(), 400);
    EXPECT_FALSE(db()->m_allTracksContains("TIDAL://tracks/9"));

    // Offline entries name TIDAL ids; only those with records come back.
    EXPECT_TRUE(db()->getOfflineTidalTracks().isEmpty());
    QDir().mkpath(dj::get_user_directory() + "/Offline/123");
    makeFile(dj::get_user_directory() + "/Offline/456");
    // The record made for track 9 is stored under 123, so the match goes by map key. Entry 456 has
    // no record and is passed over.
    db()->m_allTracksInsert("TIDAL://tracks/123", fresh);
    EXPECT_EQ(db()->getOfflineTidalTracks(), QList<TrackPtr> {fresh});
}

} // namespace
