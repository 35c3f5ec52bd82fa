// What a folder walk saves, and when.
#include "LibraryDoubles.h"
#include "LibraryFixture.h"

#include <optional>

using namespace dj::dbase;
using namespace quvara::test;

namespace {

class WalkSavingTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_doubles.emplace();
        db();
    }
    void TearDown() override
    {
        LibraryFixture::TearDown();
        m_doubles.reset();
    }
    TrackPtr known(const QString& name, bool tagsRead, bool stored)
    {
        const QString path = makeFile(musicFolder() + "/" + name);
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->m_tagsRead = tagsRead;
        track->SetTrackExistsInDatabase(stored);
        db()->m_allTracksInsert(path, track);
        return track;
    }

    std::optional<InstalledDoubles> m_doubles;
};

} // namespace

TEST_F(WalkSavingTest, ANewFileIsSavedOnceWithItsTags)
{
    const QString fresh = makeFile(musicFolder() + "/fresh.mp3");
    // A record a playlist listing made and read, but never stored, and one already stored.
    const TrackPtr listed = known("listed.mp3", true, false);
    known("stored.mp3", true, true);
    TrackList walked;
    for (const char* name : {"fresh.mp3", "listed.mp3", "stored.mp3"})
        walked << TrackPtr::create(QFileInfo(musicFolder() + "/" + name), false, false);

    db()->SaveScanedFilesToDB(walked);
    EXPECT_EQ(m_doubles->workers->saved, TrackList {listed}) << "the new file waits for its tags";
    const TrackPtr record = db()->m_allTracksValue(fresh);
    ASSERT_TRUE(record);
    // The new file goes to the tag reader as the walk finds it, and only then: the end of
    // the walk does not hand it over a second time.
    ASSERT_EQ(m_doubles->workers->tagRequests.size(), 1);
    EXPECT_EQ(m_doubles->workers->tagRequests.last().paths, QList<QString> {fresh});
    db()->sysDirsLoaded(walked, true);
    for (const auto& request : std::as_const(m_doubles->workers->tagRequests).mid(1))
        EXPECT_FALSE(request.paths.contains(fresh));

    // The reader's result is what is saved.
    auto result = TrackPtr::create(QFileInfo(fresh), false, false);
    result->setTag(ColArtist, "Someone");
    db()->updateTracksSlot({result}, false);
    EXPECT_EQ(m_doubles->workers->saved, (TrackList {listed, record}));
    EXPECT_EQ(record->getArtist(), "Someone");
    EXPECT_TRUE(record->m_tagsRead.load());
}
