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
    const QString gone = makeFile(musicFolder() + "/gone.mp3");
    // A record a playlist listing made and read, but never stored, and one already stored.
    const TrackPtr listed = known("listed.mp3", true, false);
    known("stored.mp3", true, true);
    QList<QString> walked;
    for (const char* name : {"fresh.mp3", "gone.mp3", "listed.mp3", "stored.mp3"})
        walked << musicFolder() + "/" + name;

    db()->SaveScanedFilesToDB(walked);
    EXPECT_EQ(m_doubles->workers->saved, TrackList {listed}) << "the new files wait for their tags";
    // The new files go to the tag reader as the walk finds them, and only then: the end of
    // the walk does not hand them over a second time.
    ASSERT_EQ(m_doubles->workers->tagRequests.size(), 1);
    EXPECT_EQ(m_doubles->workers->tagRequests.last().paths, (QList<QString> {fresh, gone}));
    db()->sysDirsLoaded(walked, true);
    for (const auto& request : std::as_const(m_doubles->workers->tagRequests).mid(1)) {
        EXPECT_FALSE(request.paths.contains(fresh));
        EXPECT_FALSE(request.paths.contains(gone));
    }

    // The reader's record becomes the library's and is what is saved, once; a file that
    // vanished before it was read gets no record.
    auto result = TrackPtr::create(QFileInfo(fresh), false, false);
    result->setTag(ColArtist, "Someone");
    ASSERT_TRUE(QFile::remove(gone));
    auto vanished = TrackPtr::create(QFileInfo(gone), false, false);
    db()->updateTracksSlot({result, vanished}, false);
    EXPECT_EQ(m_doubles->workers->saved, (TrackList {listed, result}));
    const TrackPtr record = db()->m_allTracksValue(fresh);
    EXPECT_EQ(record, result);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->getArtist(), "Someone");
    EXPECT_TRUE(record->m_tagsRead.load());
    EXPECT_FALSE(db()->m_allTracksValue(gone));
    // A late second result of the same file merges into that record, not a new one.
    auto again = TrackPtr::create(QFileInfo(fresh), false, false);
    again->setTag(ColArtist, "Someone Else");
    db()->updateTracksSlot({again}, false);
    EXPECT_EQ(db()->m_allTracksValue(fresh), result);
    EXPECT_EQ(result->getArtist(), "Someone Else");
}

TEST_F(WalkSavingTest, AKnownRecordStillUnreadIsReadWhenItsWalkEnds)
{
    // Records a playlist listing made before their tags were read: the walked one goes to the
    // tag reader once the walk ends, never bare to the database; one outside the walk stays.
    const TrackPtr unread = known("unread.mp3", false, false);
    known("elsewhere.mp3", false, false);
    const QString fresh = makeFile(musicFolder() + "/fresh.mp3");
    const QList<QString> walked {fresh, unread->getTag(ColAbsolutePath)};

    db()->SaveScanedFilesToDB(walked);
    EXPECT_TRUE(m_doubles->workers->saved.isEmpty());
    ASSERT_EQ(m_doubles->workers->tagRequests.size(), 1);
    EXPECT_EQ(m_doubles->workers->tagRequests.last().paths, QList<QString> {fresh});

    db()->sysDirsLoaded(walked, true);
    ASSERT_EQ(m_doubles->workers->tagRequests.size(), 2);
    EXPECT_EQ(m_doubles->workers->tagRequests.last().paths, QList<QString> {unread->getTag(ColAbsolutePath)});
}

TEST_F(WalkSavingTest, FilesFoundWhileTheReaderHoldsPathsReachItTogetherInTheWalksOrder)
{
    // The reader reads the newest hand-over first: batches a walk finds while it still holds
    // paths wait, and go over as one once it holds none, in the walk's order, or when the
    // walk ends.
    QList<QList<QString>> batches {{}, {}, {}, {}};
    for (int i = 0; i < 7; ++i)
        batches[i < 2 ? 0 : i < 5 ? 1 : i < 6 ? 2 : 3] << makeFile(musicFolder() + QString("/%1.mp3").arg(i));
    auto& workers = *m_doubles->workers;

    db()->SaveScanedFilesToDB(batches[0]);
    ASSERT_EQ(workers.tagRequests.size(), 1);
    EXPECT_EQ(workers.tagRequests.last().paths, batches[0]);

    workers.readerHasPaths = true;
    db()->SaveScanedFilesToDB(batches[1]);
    db()->SaveScanedFilesToDB(batches[2]);
    db()->updateTracksSlot({}, false);
    EXPECT_EQ(workers.tagRequests.size(), 1) << "handed over while the reader held paths";

    // The reader's next records come back once it has taken its last path.
    workers.readerHasPaths = false;
    db()->updateTracksSlot({}, false);
    ASSERT_EQ(workers.tagRequests.size(), 2);
    EXPECT_EQ(workers.tagRequests.last().paths, batches[1] + batches[2]);
    EXPECT_FALSE(workers.tagRequests.last().urgent);
    db()->updateTracksSlot({}, false);
    EXPECT_EQ(workers.tagRequests.size(), 2);

    // The walk's end hands over what still waits, and nothing a second time.
    workers.readerHasPaths = true;
    db()->SaveScanedFilesToDB(batches[3]);
    EXPECT_EQ(workers.tagRequests.size(), 2);
    const QList<QString> walked = batches[0] + batches[1] + batches[2] + batches[3];
    db()->sysDirsLoaded(walked, true);
    ASSERT_GE(workers.tagRequests.size(), 3);
    EXPECT_EQ(workers.tagRequests[2].paths, batches[3]);
    for (const auto& request : std::as_const(workers.tagRequests).mid(3)) {
        for (const QString& path : walked)
            EXPECT_FALSE(request.paths.contains(path)) << path.toStdString();
    }
}
