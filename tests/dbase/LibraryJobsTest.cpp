// The library check jobs on their job thread: count, analyse, remove, relocate, merge.
#include "LibraryDoubles.h"
#include "CrashLeftLibrary.h"
#include "LibraryFixture.h"
#include "dbase/AnalizeDatabaseThread.h"
#include "dbase/LibrarySchema.h"
#include "core/sched.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <optional>

using namespace dj::dbase;
using namespace quvara::test;

namespace {

class JobsTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_doubles.emplace();
        m_workers = m_doubles->workers;
        m_analysis = m_doubles->analysis;
        db()->CheckDatabase(db()->GetDatabasePath());
        db()->LoadTracksFromDb(nullptr, nullptr);
    }
    void TearDown() override
    {
        // The library shuts down while its services are still there.
        LibraryFixture::TearDown();
        m_doubles.reset();
    }

    // A library track of a file holding "RIFF" (4 bytes), analysed or not.
    TrackPtr libraryTrack(const QString& path, bool analysed, const QString& fileSize = "4")
    {
        makeFile(path);
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(ColFileSize, fileSize);
        if (analysed) {
            track->setTag(ColBpm, "120");
            track->setTag(ColKey, "4");
            track->setBeats(QList<double> {0.5, 1.0, 1.5}, dj::cfg_gen::BPM_LINEAR);
            track->setDanceability(1.2f);
            track->m_waveform = QList<unsigned char>(8192, 7);
        }
        db()->m_allTracksInsert(path, track);
        return track;
    }

    // Runs one job on a job thread to its end.
    void runJob(AnalizeDatabaseThread& thread, AnalizeDBJobs job)
    {
        thread.m_job = job;
        quvara::sched::startThread(&thread);
        ASSERT_TRUE(thread.wait(20000));
    }

    static QList<int> values(const QSignalSpy& spy)
    {
        QList<int> out;
        for (const auto& args : spy)
            out << args.at(1).toInt();
        return out;
    }
    static QStringList texts(const QSignalSpy& spy)
    {
        QStringList out;
        for (const auto& args : spy)
            out << args.at(0).toString();
        return out;
    }

    std::optional<InstalledDoubles> m_doubles;
    std::shared_ptr<RecordingWorkers> m_workers;
    std::shared_ptr<ScriptedAnalysis> m_analysis;
};

} // namespace

TEST_F(JobsTest, CountSortsMissingAndUnanalysedAndSkipsStreaming)
{
    const QString present = musicFolder() + "/present.mp3";
    const QString gone = musicFolder() + "/gone.mp3";
    const QString pending = musicFolder() + "/pending.mp3";
    libraryTrack(present, true);
    const QString gonePath = libraryTrack(gone, true)->getTag(ColAbsolutePath);
    const QString pendingPath = libraryTrack(pending, false)->getTag(ColAbsolutePath);
    QFile::remove(gone);
    const InternalPlaylistPtr hidden = db()->getPlaylistByFullPath(getAllSongsUnalyzedPath());
    ASSERT_TRUE(hidden);
    hidden->SetTracks({pendingPath});
    auto online = TrackPtr::create(false);
    online->setTag(ColAbsolutePath, "BEATPORT://1234");
    db()->m_allTracksInsert("BEATPORT://1234", online);

    AnalizeDatabaseThread thread(nullptr);
    thread.m_missingFiles = {"/stale/path.mp3"};
    QSignalSpy progress(db(), &FPlaylistDatabase::update_analize_progresbar);
    runJob(thread, JOB_COUNT_FILES);

    EXPECT_EQ(thread.m_missingFiles, QList<QString> {gonePath});
    EXPECT_EQ(thread.m_unanalyzedFiles, QList<QString> {pendingPath});
    EXPECT_EQ(thread.m_fileCount, 3);
    // Three items: 33 after the second, 66 after the third.
    EXPECT_EQ(values(progress), QList<int>({33, 66}));
    EXPECT_FALSE(db()->JobStarted());
}

TEST_F(JobsTest, UnknownJobsEndAtOnce)
{
    AnalizeDatabaseThread thread(nullptr);
    for (int job : {0, 7}) {
        SCOPED_TRACE(job);
        thread.m_fileCount = 5;
        runJob(thread, AnalizeDBJobs(job));
        EXPECT_EQ(thread.m_fileCount, 0);
    }
}

TEST_F(JobsTest, AnalysisQueuesEveryKnownPathAndAStopEndsTheWait)
{
    const QString a = musicFolder() + "/a.mp3";
    const QString b = musicFolder() + "/b.mp3";
    libraryTrack(a, false);
    libraryTrack(b, false);
    AnalizeDatabaseThread thread(nullptr);
    thread.m_unanalyzedFiles = {a, musicFolder() + "/unknown.mp3", b};
    QSignalSpy status(db(), &FPlaylistDatabase::update_status);
    thread.m_job = JOB_ANALYZE;
    quvara::sched::startThread(&thread);
    // The scripted workers never finish: the thread waits until it is stopped.
    QElapsedTimer queued;
    queued.start();
    const auto requestCount = [this] {
        QMutexLocker lock(&m_analysis->mutex);
        return m_analysis->requests.size();
    };
    while (requestCount() < 2 && queued.elapsed() < 5000)
        QThread::msleep(5);
    QThread::msleep(50);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_TRUE(db()->JobStarted());

    QElapsedTimer stopping;
    stopping.start();
    thread.stop();
    std::printf("stop during the analysis wait took %lld ms (bound 1000)\n", qint64(stopping.elapsed()));
    EXPECT_LT(stopping.elapsed(), 1000);
    EXPECT_FALSE(db()->JobStarted());

    ASSERT_EQ(m_analysis->requests.size(), 2);
    EXPECT_EQ(m_analysis->requests[0].path, a);
    EXPECT_EQ(m_analysis->requests[1].path, b);
    EXPECT_EQ(m_analysis->requests[0].priority, dj::ANALYZE_PRIORITY_HIGH);
    EXPECT_EQ(m_analysis->requests[0].types, FPlaylistDatabase::allAnalysisKinds());
    EXPECT_EQ(texts(status), QStringList({"Reading Tags...", "Full BPM Analyze:"}));
}

TEST_F(JobsTest, ReanalysisStoppedBeforeQueuingIsNotLeftRunning)
{
    libraryTrack(musicFolder() + "/a.mp3", true);
    // The stop arrives as the job announces itself, before it queued anything.
    QObject::connect(db(), &FPlaylistDatabase::update_status, db(),
        [this](const QString&) { db()->StopJob(JOB_REANALYZE_LIBRARY); }, Qt::DirectConnection);
    AnalizeDatabaseThread thread(nullptr);
    runJob(thread, JOB_REANALYZE_LIBRARY);
    EXPECT_TRUE(m_analysis->requests.isEmpty());
    EXPECT_FALSE(db()->JobStarted());
}

TEST_F(JobsTest, RemoveDeletesRowsAndRecordsOfTheMissingOnly)
{
    const TrackPtr kept = libraryTrack(musicFolder() + "/kept.mp3", true);
    const TrackPtr gone = libraryTrack(musicFolder() + "/gone.mp3", true);
    dj::AudioCue cue;
    cue.path = gone->getTag(ColAbsolutePath);
    cue.number = 1;
    cue.position = 1.0;
    gone->setTrackCuePoint(1, cue);
    ASSERT_TRUE(db()->SaveTracksToDB({kept, gone}));
    const QString gonePath = gone->getTag(ColAbsolutePath);
    QFile::remove(gonePath);

    AnalizeDatabaseThread thread(nullptr);
    thread.m_missingFiles = {gonePath};
    runJob(thread, JOB_REMOVE_MISSING);

    EXPECT_FALSE(db()->m_allTracksContains(gonePath));
    EXPECT_TRUE(db()->m_allTracksContains(kept->getTag(ColAbsolutePath)));
    EXPECT_EQ(column("SELECT absolutepath FROM tracks"), QStringList {kept->getTag(ColAbsolutePath)});
    EXPECT_TRUE(column("SELECT trackId FROM trackCues WHERE trackId='" + gonePath + "'").isEmpty());
    EXPECT_TRUE(column("SELECT trackId FROM trackBeats WHERE trackId='" + gonePath + "'").isEmpty());
    EXPECT_EQ(thread.m_missingFiles, QList<QString> {gonePath});
    EXPECT_EQ(db()->GetDBTrackCount(), 1);
}

TEST_F(JobsTest, RelocationMatchesNameAndSize)
{
    const QString old = QDir::homePath() + "/Old";
    const QString found = QDir::homePath() + "/Found";
    const TrackPtr a = libraryTrack(old + "/a.wav", true);
    libraryTrack(old + "/b.wav", true, "999"); // the found b.wav has 4 bytes
    libraryTrack(old + "/c.wav", true); // nowhere below the folder
    // Two missing tracks of one name: the first does not match, so the second stays missing
    // even though its size would.
    libraryTrack(old + "/1/x.wav", true, "999");
    libraryTrack(old + "/2/x.wav", true);
    ASSERT_TRUE(db()->SaveTracksToDB({a}));
    QDir(old).removeRecursively();
    makeFile(found + "/deep/er/a.wav");
    makeFile(found + "/b.wav");
    makeFile(found + "/x.wav");
    const QList<QString> missing
        = {old + "/a.wav", old + "/b.wav", old + "/c.wav", old + "/1/x.wav", old + "/2/x.wav"};

    AnalizeDatabaseThread thread(nullptr);
    thread.m_missingFiles = missing;
    thread.m_relocationFolder = found;
    QSignalSpy progress(db(), &FPlaylistDatabase::update_analize_progresbar);
    runJob(thread, JOB_RELOCATE);

    EXPECT_EQ(thread.m_relocationResult, 4);
    EXPECT_EQ(thread.m_missingFiles, missing.mid(1));
    EXPECT_TRUE(thread.m_relocationFolder.isEmpty());
    const QString moved = found + "/deep/er/a.wav";
    EXPECT_EQ(db()->m_allTracksValue(moved), a);
    EXPECT_FALSE(db()->m_allTracksContains(old + "/a.wav"));
    EXPECT_EQ(column("SELECT absolutepath FROM tracks"), QStringList {moved});
    const QStringList messages = texts(progress);
    EXPECT_TRUE(messages.contains("Found file : a.wav relocating to..."));
    EXPECT_TRUE(messages.contains("Found file : b.wavwith wrong file size!"));
    EXPECT_TRUE(messages.contains("Found file : x.wavwith wrong file size!"));
    EXPECT_TRUE(messages.contains("Searching ... 2 folders found."));
    EXPECT_TRUE(values(progress).contains(-2));
}

// The tag writer grows each file it writes, as the real one does when the tags get longer.
class GrowingTagWriter : public TrackTagWriter
{
public:
    int writeTagsEx(const QString& path, const QList<QString>&, const QList<unsigned char>&, float, int,
        const QMap<int, dj::AudioCue>&, double, float, float) override
    {
        QFile file(path);
        if (!file.open(QIODevice::Append))
            return kSaveFailed;
        file.write(QByteArray(96, 'T'));
        return kWritten;
    }
};

// A file the library wrote its tags into keeps its record's size: the relocation finds it
// after a move, and the stored row says the same.
TEST_F(JobsTest, RelocationFindsAFileTheLibraryRewrote)
{
    const QString old = QDir::homePath() + "/Old";
    const QString found = QDir::homePath() + "/Found";
    const TrackPtr a = libraryTrack(old + "/a.wav", true);
    ASSERT_TRUE(db()->SaveTracksToDB({a})); // the import's row
    // The analysis saves the stored track again, and its tags go into the file.
    LibraryServices::setTagWriter(std::make_shared<GrowingTagWriter>());
    ASSERT_TRUE(db()->SaveTracksToDB({a}));
    LibraryServices::setTagWriter(nullptr);
    EXPECT_EQ(QFileInfo(old + "/a.wav").size(), 100);
    EXPECT_EQ(a->getTag(ColFileSize), "100");
    EXPECT_EQ(column("SELECT filesize FROM tracks"), QStringList {"100"});
    EXPECT_EQ(a->m_dates[ColFileDate], QFileInfo(old + "/a.wav").lastModified());

    QDir().mkpath(found);
    ASSERT_TRUE(QFile::rename(old + "/a.wav", found + "/a.wav"));
    AnalizeDatabaseThread thread(nullptr);
    thread.m_missingFiles = {old + "/a.wav"};
    thread.m_relocationFolder = found;
    runJob(thread, JOB_RELOCATE);
    EXPECT_EQ(thread.m_relocationResult, 0);
    EXPECT_EQ(db()->m_allTracksValue(found + "/a.wav"), a);
}

TEST_F(JobsTest, RelocationRefusesASecondRunAndHonoursAStop)
{
    const QString old = QDir::homePath() + "/Old";
    const QString found = QDir::homePath() + "/Found";
    libraryTrack(old + "/a.wav", true);
    libraryTrack(old + "/e.wav", true);
    QDir(old).removeRecursively();
    makeFile(found + "/a.wav");
    makeFile(found + "/e.wav");

    // A second relocation while one runs: -1, its list untouched. A stop asked after the
    // first track moved keeps the second where it was (the move's own row clean-up must
    // not swallow the stop).
    QList<QString> other = {"/x/y.wav"};
    int refused = 0;
    const QMetaObject::Connection hook = QObject::connect(db(), &FPlaylistDatabase::update_analize_progresbar, db(),
        [&](const QString& text, int) {
            if (text.startsWith("Searching"))
                refused = db()->RelocateJob(&other, found);
            if (text.endsWith("relocating to..."))
                db()->StopJob(JOB_RELOCATE);
        },
        Qt::DirectConnection);
    QList<QString> missing = {old + "/a.wav", old + "/e.wav"};
    const int left = db()->RelocateJob(&missing, found);
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(other, QList<QString> {"/x/y.wav"});
    EXPECT_EQ(left, 1);
    EXPECT_EQ(missing, QList<QString> {old + "/e.wav"});
    EXPECT_TRUE(db()->m_allTracksContains(found + "/a.wav"));
    EXPECT_TRUE(db()->m_allTracksContains(old + "/e.wav"));
    EXPECT_FALSE(db()->JobStarted());

    // A folder that is not there leaves every track missing.
    QObject::disconnect(hook);
    EXPECT_EQ(db()->RelocateJob(&missing, QDir::homePath() + "/Nowhere"), 1);
    EXPECT_EQ(missing, QList<QString> {old + "/e.wav"});
}

namespace {

// Another library file, written with the program's schema (or an older, smaller one).
class OtherLibrary
{
public:
    OtherLibrary(const QString& file, bool fullSchema)
        : m_name("other-library-writer")
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_name);
            db.setDatabaseName(file);
            db.open();
            if (fullSchema) {
                schema::createTables(db, schema::trackColumns());
            } else {
                QSqlQuery(db).exec("CREATE TABLE tracks (absolutepath TEXT, drive TEXT, title TEXT, artist TEXT)");
            }
        }
    }
    ~OtherLibrary()
    {
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    void exec(const QString& statement, const QVariantList& values = {})
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        q.prepare(statement);
        for (const QVariant& value : values)
            q.addBindValue(value);
        EXPECT_TRUE(q.exec()) << statement.toStdString();
    }

private:
    QString m_name;
};

QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(JobsTest, MergeTakesNewTracksWithGridAndCues)
{
    const QString file = QDir::homePath() + "/Other/Other.db";
    const TrackPtr known = libraryTrack(musicFolder() + "/known.mp3", true);
    known->setTag(ColTitle, "Mine");
    {
        OtherLibrary other(file, true);
        other.exec("INSERT INTO tracks (absolutepath, drive, filename, title, artist, bpm, filesize, tags_read) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, 1)",
            {"/srv/music/new.mp3", "/srv/music", "new.mp3", "New", "Someone", "124", "4"});
        other.exec("INSERT INTO tracks (absolutepath, drive, title) VALUES (?, ?, ?)",
            {known->getTag(ColAbsolutePath), "/x", "Theirs"});
        other.exec("INSERT INTO tracks (absolutepath, drive, title) VALUES (?, ?, ?)",
            {"/srv/music/stream.mp3", "online", "Skipped"});
        other.exec("INSERT INTO trackBeats (trackId, beatpos, timesignature, downbeat, grid) VALUES (?, ?, 4, 1, 1)",
            {"/srv/music/new.mp3", "0.5,1,1.5,2"});
        other.exec("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos, loopLength, cueColor, isSavedLoop) "
                   "VALUES (?, 'DROP', 2, 12.5, 0, 3, 0)",
            {"/srv/music/new.mp3"});
    }
    const QByteArray before = bytesOf(file);

    AnalizeDatabaseThread thread(nullptr);
    thread.m_databasePath = file;
    QSignalSpy progress(db(), &FPlaylistDatabase::update_analize_progresbar);
    runJob(thread, JOB_MERGE_DATABASE);

    EXPECT_EQ(thread.m_fileCount, 1);
    const TrackPtr merged = db()->m_allTracksValue("/srv/music/new.mp3");
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->getTitle(), "New");
    EXPECT_EQ(merged->getArtist(), "Someone");
    EXPECT_EQ(merged->getTag(ColBpm), "124");
    EXPECT_EQ(merged->beatCount(), 4);
    EXPECT_EQ(merged->getTrackCuePoints().value(2).name, "DROP");
    EXPECT_FALSE(merged->IsTrackInDB());
    EXPECT_TRUE(merged->m_tagsRead);
    EXPECT_EQ(m_workers->saved, QList<TrackPtr> {merged});
    EXPECT_EQ(known->getTitle(), "Mine");
    EXPECT_FALSE(db()->m_allTracksContains("/srv/music/stream.mp3"));
    const QStringList messages = texts(progress);
    EXPECT_TRUE(messages.contains("File allready in database : " + known->getTag(ColAbsolutePath)));
    EXPECT_TRUE(messages.contains("Importing file : /srv/music/new.mp3"));
    EXPECT_FALSE(messages.contains("Importing file : /srv/music/stream.mp3"));
    // The other file is only read.
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList {"Other.db"});
}

// Another library that a kill left with its newest rows in its log (the file alone looks
// cut short) is merged whole, and still only read.
TEST_F(JobsTest, MergeReadsAnotherLibraryWithTheLogACrashLeft)
{
    const QString file = QDir::homePath() + "/Other/Quvara.db";
    ASSERT_TRUE(quvara::test::writeCrashLeftLibrary(file, 50));
    const QByteArray before = bytesOf(file);
    const QByteArray logBefore = bytesOf(file + "-wal");

    AnalizeDatabaseThread thread(nullptr);
    thread.m_databasePath = file;
    runJob(thread, JOB_MERGE_DATABASE);

    EXPECT_EQ(thread.m_fileCount, 50);
    EXPECT_TRUE(db()->m_allTracksContains("/m/0.mp3"));
    EXPECT_TRUE(db()->m_allTracksContains("/m/49.mp3"));
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(bytesOf(file + "-wal"), logBefore);
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList({"Quvara.db", "Quvara.db-wal"}));
}

TEST_F(JobsTest, MergeOfAnOlderFileReadsColumnsByName)
{
    const QString file = QDir::homePath() + "/Other/Old.db";
    {
        OtherLibrary other(file, false);
        other.exec("INSERT INTO tracks VALUES (?, ?, ?, ?)", {"/srv/a.mp3", "/srv", "Title", "Artist"});
    }
    EXPECT_EQ(db()->mergeLocalDatabase(file), 1);
    const TrackPtr merged = db()->m_allTracksValue("/srv/a.mp3");
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->getArtist(), "Artist");
    EXPECT_EQ(merged->getTitle(), "Title");
    EXPECT_TRUE(merged->getTag(ColAlbum).isEmpty());
}

TEST_F(JobsTest, BadMergeFilesChangeNothing)
{
    libraryTrack(musicFolder() + "/known.mp3", true);
    const QString folder = QDir::homePath() + "/Other";
    QDir().mkpath(folder);
    // A valid file to cut short.
    const QString whole = folder + "/Whole.db";
    {
        OtherLibrary other(whole, true);
        for (int i = 0; i < 200; ++i)
            other.exec("INSERT INTO tracks (absolutepath, drive, title) VALUES (?, '/srv', ?)",
                {QString("/srv/%1.mp3").arg(i), QString(300, 'x')});
    }
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(folder + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const QByteArray wholeBytes = bytesOf(whole);
    const QString drive = folder + "/Drive.db";
    {
        OtherLibrary other(drive, true);
        other.exec("INSERT INTO tracks (absolutepath, drive, title) VALUES ('/srv/first.mp3', '/srv', 'ok')");
        other.exec("INSERT INTO tracks (absolutepath, drive, title) VALUES ('#/music/x.mp3', '#', 'x')");
    }
    struct Case
    {
        const char* name;
        QString file;
        int result;
    };
    const Case cases[] = {
        {"garbage", write("Garbage.db", QByteArray(8192, 'g')), 0},
        {"empty", write("Empty.db", {}), 0},
        {"truncated", write("Truncated.db", wholeBytes.left(wholeBytes.size() / 2)), 0},
        {"header only", write("Header.db", wholeBytes.left(100)), 0},
        {"missing", folder + "/None.db", 0},
        {"the library itself", mainFile(), 0},
        {"removable drive rows", drive, -1},
    };
    const QList<QString> keys = db()->m_allTracksKeys();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray fileBefore = bytesOf(c.file);
        const QByteArray mainBefore = bytesOf(mainFile());
        QSignalSpy status(db(), &FPlaylistDatabase::update_status);
        EXPECT_EQ(db()->mergeLocalDatabase(c.file), c.result);
        ASSERT_EQ(status.size(), 1);
        EXPECT_TRUE(status[0][0].toString().contains(QFileInfo(c.file).fileName()))
            << status[0][0].toString().toStdString();
        EXPECT_EQ(db()->m_allTracksKeys(), keys);
        EXPECT_EQ(bytesOf(c.file), fileBefore);
        EXPECT_EQ(bytesOf(mainFile()), mainBefore);
        EXPECT_FALSE(db()->JobStarted());
    }
    EXPECT_TRUE(m_workers->saved.isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 6); // no journal beside any of them
}
