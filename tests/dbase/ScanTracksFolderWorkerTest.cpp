#include "LibraryDoubles.h"
#include "LibraryFixture.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/ScanTracksFolderWorker.h"

#include <QSignalSpy>
#include <QTest>
#include <optional>

using namespace dj::dbase;
using namespace quvara::test;

namespace {

class ScanTracksFolderWorkerTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_workers = std::make_shared<RecordingWorkers>();
        LibraryServices::setWorkers(m_workers);
        db();
    }
    void TearDown() override
    {
        m_worker.reset();
        LibraryFixture::TearDown();
        LibraryServices::setWorkers(nullptr);
    }

    // Lists one request and returns the file names of the emitted list. The bound is
    // generous: it is reached only when no list comes.
    QStringList list(int category, const QString& folder, int timeoutMs = 60000)
    {
        const std::optional<TrackList> listed = answer(category, folder, timeoutMs);
        if (!listed)
            return {"<nothing>"};
        QStringList names;
        for (const TrackPtr& track : *listed)
            names << track->getTag(ColFileName);
        return names;
    }
    std::optional<TrackList> answer(int category, const QString& folder, int timeoutMs)
    {
        if (!m_worker) {
            m_worker = std::make_unique<ScanTracksFolderWorker>();
            m_worker->StartThreadQueued();
        }
        QSignalSpy lists(m_worker.get(), &ScanTracksFolderWorker::updateTracksTable);
        m_worker->init(category, folder, QString(), QByteArray());
        // The worker may emit before the wait begins (it runs on its own thread), and a wait
        // counts only what comes after it starts.
        if (!QTest::qWaitFor([&] { return !lists.isEmpty(); }, timeoutMs))
            return std::nullopt;
        m_listId = lists[0][1].toString();
        return lists[0][0].value<TrackList>();
    }
    // The worker hands paths over just after it emits its list; it takes requests one at a
    // time, so once the listing of an empty folder asked after it is back, that is done.
    qsizetype readRequests()
    {
        const QString listId = m_listId;
        const QString empty = musicFolder() + "/empty";
        QDir().mkpath(empty);
        EXPECT_TRUE(answer(ScanTracksFolderWorker::kFolder, empty, 60000));
        m_listId = listId;
        QMutexLocker lock(&m_workers->mutex);
        return m_workers->tagRequests.size();
    }

    std::shared_ptr<RecordingWorkers> m_workers;
    std::unique_ptr<ScanTracksFolderWorker> m_worker;
    QString m_listId;
};

} // namespace

TEST_F(ScanTracksFolderWorkerTest, AFolderListsItsMusicFilesAndReadsOnlyWhatChanged)
{
    const QString folder = musicFolder() + "/listing";
    makeFile(folder + "/Track.MP3");
    makeFile(folder + "/a.wav");
    makeFile(folder + "/notes.txt");
    QDir().mkpath(folder + "/x.mp3");

    EXPECT_EQ(list(ScanTracksFolderWorker::kFolder, folder), (QStringList {"a.wav", "Track.MP3"}));
    EXPECT_EQ(m_listId, folder);
    ASSERT_EQ(readRequests(), 1);
    EXPECT_EQ(m_workers->tagRequests[0].paths.size(), 2);
    EXPECT_FALSE(m_workers->tagRequests[0].urgent);
    const TrackPtr track = db()->m_allTracksValue(folder + "/a.wav");
    ASSERT_TRUE(track);
    EXPECT_EQ(m_workers->saved.size(), 2);

    for (const TrackPtr& known : db()->m_allTracksValues())
        known->m_tagsRead = true;
    EXPECT_EQ(list(ScanTracksFolderWorker::kFolderAlias, folder).size(), 2);
    EXPECT_EQ(readRequests(), 1); // nothing changed, nothing read

    struct Case
    {
        int shiftMs;
        qsizetype expectedRequests;
    };
    const Case cases[] = {{500, 1}, {1500, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shiftMs);
        QFile file(folder + "/a.wav");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        {
            QMutexLocker lock(&track->m_mutex);
            ASSERT_TRUE(file.setFileTime(track->m_dates[ColFileDate].addMSecs(c.shiftMs),
                QFileDevice::FileModificationTime));
        }
        file.close();
        list(ScanTracksFolderWorker::kFolder, folder);
        EXPECT_EQ(readRequests(), c.expectedRequests);
    }

    // A category without a listing is consumed without a result (a short look: a list
    // arriving late would still show in the next request's answer).
    EXPECT_EQ(list(7, folder, 300), QStringList {"<nothing>"});
    EXPECT_EQ(list(ScanTracksFolderWorker::kFolder, folder).size(), 2);
    EXPECT_EQ(m_listId, folder);
}

TEST_F(ScanTracksFolderWorkerTest, DemoListsSplitSongsAndPacks)
{
    const QString demos = musicFolder() + "/demo";
    makeFile(demos + "/Song.mp3");
    makeFile(demos + "/Pack.DJZ");
    makeFile(dj::get_demo_directory(true) + "/Downloaded.djs");
    EXPECT_EQ(list(ScanTracksFolderWorker::kDemoSongs, demos), QStringList {"Song.mp3"});
    EXPECT_EQ(list(ScanTracksFolderWorker::kDemoPacks, demos), (QStringList {"Pack.DJZ", "Downloaded.djs"}));
    EXPECT_EQ(list(ScanTracksFolderWorker::kAllDemos, demos), (QStringList {"Pack.DJZ", "Song.mp3", "Downloaded.djs"}));
    // Without a catalogue nothing is available for download.
    EXPECT_TRUE(list(ScanTracksFolderWorker::kAvailableDemos, demos).isEmpty());
}

TEST_F(ScanTracksFolderWorkerTest, CatalogueEntriesAndTheirNewMark)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case
    {
        QString id;
        bool recent;
    };
    const Case cases[] = {
        {now.toString("yyMMdd") + "01", true},
        {now.addDays(-7).toString("yyMMdd"), true},
        {now.addDays(-8).toString("yyMMdd") + "77", false},
        {"demo-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(ScanTracksFolderWorker::isRecentDemoId(c.id, now), c.recent);
    }

    auto track = TrackPtr::create(QFileInfo(musicFolder() + "/demo.mp3"), false, false);
    track->setTag(ColBpm, "99");
    dj::AudioMediaInfo entry;
    entry.title = "Demo";
    entry.artist = "Quvara";
    entry.source = "https://example.invalid/demo.mp3";
    ScanTracksFolderWorker::setTrackMediaInfo(track, entry);
    EXPECT_EQ(track->getTitle(), "Demo");
    EXPECT_EQ(track->getTag(ColBpm), "99"); // no tempo in the entry
    EXPECT_EQ(track->getStores().keys(), QStringList {"Quvara"});
    entry.bpm = 124.5f;
    ScanTracksFolderWorker::setTrackMediaInfo(track, entry);
    EXPECT_EQ(track->getTag(ColBpm), "124.5");
}

// "Recordings": "Mix" lists the records folder as recording tracks, "Samples" the loop-sample
// folder as sample tracks.
TEST_F(ScanTracksFolderWorkerTest, TheRecordingListsShowTheRecordsAndLoopSampleFolders)
{
    const QString records = musicFolder() + "/Records/Mix";
    makeFile(records + "/My Mix - 21h05m09s to 23h40m02s.mp3");
    makeFile(records + "/My Mix - 21h05m09s to 23h40m02s.mp3.xml");
    const dj::cfg_record saved = dj::global_settings.record.get();
    dj::global_settings.record.update([&](dj::cfg_record& r) { r.directory = records; });
    const QString sample = dj::get_loop_samples_directory() + "/rec_1700000000.wav";
    makeFile(sample);

    EXPECT_EQ(list(18, "."), QStringList {"My Mix - 21h05m09s to 23h40m02s.mp3"});
    EXPECT_EQ(m_listId, "Mix");
    const TrackPtr mix = db()->m_allTracksValue(QFileInfo(records).canonicalFilePath()
        + "/My Mix - 21h05m09s to 23h40m02s.mp3");
    ASSERT_TRUE(mix);
    const QStringList samples = list(26, ".");
    EXPECT_TRUE(samples.contains("rec_1700000000.wav")) << samples.join(", ").toStdString();
    EXPECT_EQ(m_listId, "Samples");
    dj::global_settings.record.set(saved);
}

// The "Sampler" node: "All Samples" lists the samples the library knows (loop samples found
// on the way are added), "Samples Packs" only the packs under the sample-pack folder.
TEST_F(ScanTracksFolderWorkerTest, TheSampleListsShowSamplesAndPacks)
{
    const QString loop = dj::get_loop_samples_directory() + "/loop_1.wav";
    makeFile(loop);
    const QStringList samples = list(21, ".");
    EXPECT_TRUE(samples.contains("loop_1.wav")) << samples.join(", ").toStdString();
    EXPECT_EQ(m_listId, "All Samples");

    const QString packFolder = dj::get_sample_pack_directory() + "/Drums";
    const QString inside = packFolder + "/default.djs";
    const QString elsewhere = musicFolder() + "/mine/default.djs";
    for (const QString& description : {inside, elsewhere}) {
        makeFile(description);
        db()->CheckAndAddSample(description);
        db()->m_allTracksInsert(description, TrackPtr::create(QFileInfo(description), true, false));
    }
    EXPECT_EQ(list(31, "."), QStringList {"default.djs"});
    EXPECT_EQ(m_listId, "Samples Packs");
}
