// A folder imported into a real library through the real workers, with the RIFF tag
// reader standing in for the tag manager.
#include "TaggedWav.h"
#include "dbase/DeckTrackLibrary.h"
#include "dbase/LibraryFixture.h"
#include "dbase/PlaylistFiles.h"
#include "dbase/import/ImportWorkers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

using namespace dj::dbase;
using quvara::test::RiffTagReader;
using quvara::test::WavTags;
using quvara::test::writeTaggedWav;

namespace {

class LibraryImportTest : public quvara::test::LibraryFixture
{
protected:
    // Counts the reads of each file.
    class CountingReader : public RiffTagReader
    {
    public:
        bool readTags(const QString& path, dj::AudioMediaInfo* info, bool coverOnly) override
        {
            {
                QMutexLocker lock(&mutex);
                ++reads[path];
            }
            return RiffTagReader::readTags(path, info, coverOnly);
        }
        QMutex mutex;
        QHash<QString, int> reads;
    };

    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_reader = std::make_shared<CountingReader>();
        LibraryServices::setTagReader(m_reader);
        ImportWorkers::install();
    }
    void TearDown() override
    {
        SqlConnections::watchThread(nullptr);
        LibraryFixture::TearDown();
        LibraryServices::setWorkers(nullptr);
        LibraryServices::setTagReader(nullptr);
    }

    // Runs the event loop until the condition holds or the time is up.
    template<typename F> static bool waitFor(F&& condition, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    int storedRows() { return column("SELECT COUNT(*) FROM tracks").value(0).toInt(); }
    std::shared_ptr<CountingReader> m_reader;
    static QList<int> actions(const QSignalSpy& spy)
    {
        QList<int> ids;
        for (const auto& arguments : spy)
            ids << int(arguments[0].value<dj::UIActionEnum>());
        return ids;
    }
};

} // namespace

TEST_F(LibraryImportTest, AnImportedFolderIsStoredWithItsTags)
{
    db()->LoadDatabase(mainFile());
    SqlConnections::watchThread(QThread::currentThread());
    const QString folder = musicFolder() + "/import";
    for (int i = 0; i < 12; ++i) {
        const QString sub = i < 6 ? "/a/" : "/b/deeper/";
        ASSERT_TRUE(writeTaggedWav(folder + sub + QString("%1.wav").arg(i),
            WavTags {QString("Artist %1").arg(i), QString("Title %1").arg(i), "House", 0.0f}));
    }
    makeFile(folder + "/broken.mp3");
    QSignalSpy actionSpy(db(), &FPlaylistDatabase::send_ui_action);
    QSignalSpy finished(db(), qOverload<QString, bool>(&FPlaylistDatabase::updateTracksTable));
    QSignalSpy notices(db(), &FPlaylistDatabase::send_error);

    db()->PopulateFilesInDirs(folder, true);
    // Tag reading runs alongside the walk and may end more than once before every file is
    // read: done is every record read and a final note after it.
    ASSERT_TRUE(waitFor([&] {
        const QList<TrackPtr> tracks = db()->m_allTracksValues();
        return tracks.size() == 13
            && std::all_of(tracks.cbegin(), tracks.cend(), [](const TrackPtr& t) { return t->m_tagsRead.load(); })
            && !finished.isEmpty() && finished.last()[1].toBool();
    }));
    EXPECT_EQ(db()->m_allTracksSize(), 13);
    const TrackPtr track = db()->m_allTracksValue(folder + "/b/deeper/7.wav");
    ASSERT_TRUE(track);
    EXPECT_EQ(track->getArtist(), "Artist 7");
    EXPECT_TRUE(track->m_tagsRead.load());
    const TrackPtr broken = db()->m_allTracksValue(folder + "/broken.mp3");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->getTitle(), "broken");
    {
        QMutexLocker lock(&m_reader->mutex);
        EXPECT_EQ(m_reader->reads.size(), 13);
        for (auto it = m_reader->reads.cbegin(); it != m_reader->reads.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString() << " read more than once";
    }
    EXPECT_EQ(SqlConnections::watchedThreadHandles(), 0) << "database handles taken on the GUI thread";
    SqlConnections::watchThread(nullptr);

    const QList<int> ids = actions(actionSpy);
    for (auto id : {dj::UIActionEnum::update_tracks_indexes, dj::UIActionEnum::scan_files_finished,
             dj::UIActionEnum::tags_to_read_number, dj::UIActionEnum::database})
        EXPECT_TRUE(ids.contains(int(id))) << int(id);

    ASSERT_TRUE(waitFor([&] {
        return column("SELECT COUNT(*) FROM tracks WHERE artist = 'Artist 7'").value(0) == "1";
    }));
    EXPECT_TRUE(waitFor([&] { return storedRows() == 13; }));

    // Its end is told once, with the number of files, once every one of them is read.
    ASSERT_TRUE(waitFor([&] { return !notices.isEmpty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][0].value<dj::DJErrorEnum>(), dj::DJERROR_NOTICE);
    EXPECT_EQ(notices[0][2].value<dj::UIDJError>().text, "Import finished: 13 files");
}

// Names that are not UTF-8 are told with the import's end, in its one notice: sent as the
// walk ended, the notice stood above the counts that followed and the list refreshed at the
// end cleared it before anyone could read it.
TEST_F(LibraryImportTest, NamesLeftOutAreToldWithTheImportsEnd)
{
    db()->LoadDatabase(mainFile());
    const QString folder = musicFolder() + "/odd names";
    ASSERT_TRUE(writeTaggedWav(folder + "/plain 1.wav", WavTags {}));
    ASSERT_TRUE(writeTaggedWav(folder + "/plain 2.wav", WavTags {}));
    ASSERT_TRUE(writeTaggedWav(folder + "/.raw.wav", WavTags {}));
    const QByteArray base = QFile::encodeName(folder);
    ASSERT_EQ(::rename((base + "/.raw.wav").constData(), (base + "/bad \xff.wav").constData()), 0);
    ASSERT_EQ(::mkdir((base + "/dir \xfe").constData(), 0755), 0);
    QSignalSpy notices(db(), &FPlaylistDatabase::send_error);

    db()->PopulateFilesInDirs(folder, true);
    ASSERT_TRUE(waitFor([&] { return !notices.isEmpty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(notices.size(), 1);
    const auto notice = notices[0][2].value<dj::UIDJError>();
    EXPECT_EQ(notice.text,
        "Import finished: 2 files. 2 files or folders left out, their names are not valid UTF-8: " + folder
            + QString::fromUtf8("/bad \xEF\xBF\xBD.wav, ") + folder + QString::fromUtf8("/dir \xEF\xBF\xBD/"));
    EXPECT_EQ(notice.priority, FPlaylistDatabase::kImportEndNoticePriority);
    EXPECT_EQ(db()->m_allTracksSize(), 2);

    // A folder holding nothing else still names what it left out, and says nothing of an end.
    const QString only = musicFolder() + "/only odd";
    ASSERT_TRUE(QDir().mkpath(only));
    ASSERT_EQ(::mkdir((QFile::encodeName(only) + "/\xfe").constData(), 0755), 0);
    db()->PopulateFilesInDirs(only, true);
    ASSERT_TRUE(waitFor([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices[1][2].value<dj::UIDJError>().text,
        "1 files or folders left out, their names are not valid UTF-8: " + only + QString::fromUtf8("/\xEF\xBF\xBD/"));
}

bool keepWriting(int, void*)
{
    return true;
}

// Every statement the library's connections start, with the thread that started it.
class StatementLog
{
public:
    StatementLog()
    {
        SqlConnections::setStatementObserver([this](const QThread* thread, const QString& sql) {
            QMutexLocker lock(&m_mutex);
            (thread == m_gui ? m_onGui : m_elsewhere) << sql;
        });
    }
    ~StatementLog() { SqlConnections::setStatementObserver(nullptr); }
    QStringList onGui() const
    {
        QMutexLocker lock(&m_mutex);
        return m_onGui;
    }
    QStringList elsewhere() const
    {
        QMutexLocker lock(&m_mutex);
        return m_elsewhere;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_onGui.clear();
        m_elsewhere.clear();
    }

private:
    const QThread* const m_gui = QThread::currentThread();
    mutable QMutex m_mutex;
    QStringList m_onGui;
    QStringList m_elsewhere;
};

TEST_F(LibraryImportTest, TheGuiThreadRunsNoSqlWhileAFolderIsImported)
{
    StatementLog log;
    db()->LoadDatabase(mainFile());
    db()->LoadTracksFromDb(nullptr, nullptr);
    // The log sees the GUI thread's own connection: a statement there is caught.
    {
        QSqlQuery probe(db()->MainDatabase());
        ASSERT_TRUE(probe.exec("SELECT COUNT(*) FROM tracks"));
    }
    ASSERT_TRUE(log.onGui().contains("SELECT COUNT(*) FROM tracks"));
    log.clear();

    // Folders of several batches of the walk and of the tag reader, as the tree's import
    // entry hands them over.
    const QString folder = musicFolder() + "/many";
    constexpr int kFiles = 600;
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(writeTaggedWav(folder + QString("/%1/%2.wav").arg(i / 100).arg(i),
            WavTags {QString("Artist %1").arg(i), QString("Title %1").arg(i), "House", 0.0f}, 64));
    db()->PopulateFilesInDirs(folder, true);
    ASSERT_TRUE(waitFor([&] {
        const QList<TrackPtr> tracks = db()->m_allTracksValues();
        return tracks.size() == kFiles
            && std::all_of(tracks.cbegin(), tracks.cend(), [](const TrackPtr& t) { return t->m_tagsRead.load(); });
    }, 60000));
    // The save queue writes what the import queued (on its own thread) before the log is
    // read; the rows are counted after, as counting is SQL on this thread.
    LibraryServices::workers()->stopAll(&keepWriting, nullptr);
    const QStringList onGui = log.onGui();
    EXPECT_TRUE(onGui.isEmpty()) << onGui.size() << " statements on the GUI thread, first: "
                                 << onGui.value(0).toStdString();
    // A statement may carry several rows, one "(?" each.
    qsizetype rowsInserted = 0;
    for (const QString& insert : log.elsewhere().filter("INSERT INTO tracks"))
        rowsInserted += std::max<qsizetype>(1, insert.count("(?"));
    EXPECT_GE(rowsInserted, kFiles) << "the rows went in on the workers";
    EXPECT_EQ(storedRows(), kFiles);
}

// What the progress proc of a load was told, and on which threads.
struct LoadProgress
{
    QList<int> percents;
    bool offGui = false;
    static bool record(int percent, void* context)
    {
        auto* self = static_cast<LoadProgress*>(context);
        self->percents << percent;
        self->offGui = self->offGui || QThread::currentThread() != QCoreApplication::instance()->thread();
        return true;
    }
};

TEST_F(LibraryImportTest, TheGuiThreadRunsNoSqlAndAnswersEventsWhileALibraryLoads)
{
    db()->LoadDatabase(mainFile());
    // More records than one hand-over chunk, with grids of both kinds, cues and a sample
    // among them, and a column whose values never repeat beside ones that always do.
    constexpr int kTracks = 6000;
    const auto pathOf = [](int i) { return QString("/music/%1/%2.mp3").arg(i / 100).arg(i); };
    {
        QSqlDatabase handle = db()->MainDatabase();
        ASSERT_TRUE(handle.transaction());
        QSqlQuery track(handle), beats(handle), cue(handle);
        ASSERT_TRUE(track.prepare("INSERT INTO tracks(absolutepath, drive, filepath, filename, title, artist, bpm, "
                                  "length, filesize) VALUES(?, '/', ?, ?, ?, ?, '120', '240', ?)"));
        ASSERT_TRUE(beats.prepare(
            "INSERT INTO trackBeats(trackId, beatpos, timesignature, downbeat, grid) VALUES(?, ?, 4, 0, 1)"));
        ASSERT_TRUE(cue.prepare("INSERT INTO trackCues(trackId, cuename, cuenumber, cuepos) VALUES(?, 'Drop', 1, 42)"));
        for (int i = 0; i < kTracks; ++i) {
            const QString path = pathOf(i);
            track.addBindValue(path);
            track.addBindValue(QString("/music/%1").arg(i / 100));
            track.addBindValue(QString("%1.mp3").arg(i));
            track.addBindValue(QString("Title %1").arg(i));
            track.addBindValue(QString("Artist %1").arg(i % 50));
            track.addBindValue(1000000 + i);
            ASSERT_TRUE(track.exec());
            if (i % 10 != 0)
                continue;
            beats.addBindValue(path);
            // Positions finer than a microsecond are kept as they are.
            beats.addBindValue(i % 20 == 0 ? "0.1234567,1.5" : "0.5,1,1.5,2");
            ASSERT_TRUE(beats.exec());
            cue.addBindValue(path);
            ASSERT_TRUE(cue.exec());
        }
        QSqlQuery sample(handle);
        ASSERT_TRUE(sample.exec(QString("INSERT INTO samples(sampleId) VALUES('%1')").arg(pathOf(3))));
        ASSERT_TRUE(handle.commit());
    }

    StatementLog log;
    int ticks = 0;
    QTimer answering;
    answering.setInterval(0);
    QObject::connect(&answering, &QTimer::timeout, [&ticks] { ++ticks; });
    answering.start();
    LoadProgress progress;
    db()->LoadTracksFromDb(&LoadProgress::record, &progress);
    const int ticksWhileLoading = ticks;
    answering.stop();

    const QStringList onGui = log.onGui();
    EXPECT_TRUE(onGui.isEmpty()) << onGui.size() << " statements on the GUI thread, first: "
                                 << onGui.value(0).toStdString();
    EXPECT_FALSE(log.elsewhere().filter("FROM tracks").isEmpty()) << "the rows were read on a worker";
    EXPECT_GT(ticksWhileLoading, 0) << "the GUI thread answered no event while the library loaded";
    EXPECT_FALSE(progress.percents.isEmpty());
    EXPECT_FALSE(progress.offGui) << "the progress proc was called off the GUI thread";

    EXPECT_EQ(db()->m_allTracksSize(), kTracks);
    const TrackPtr gridded = db()->m_allTracksValue(pathOf(kTracks - 10));
    ASSERT_TRUE(gridded);
    EXPECT_EQ(gridded->getTitle(), QString("Title %1").arg(kTracks - 10));
    EXPECT_EQ(gridded->getArtist(), QString("Artist %1").arg((kTracks - 10) % 50));
    EXPECT_EQ(gridded->getTag(ColFileSize), QString::number(1000000 + kTracks - 10));
    EXPECT_EQ(gridded->getTag(ColBpm), "120");
    EXPECT_EQ(gridded->getBeatPositions(), (QList<double> {0.5, 1.0, 1.5, 2.0}));
    EXPECT_EQ(gridded->getTrackCuePoints().value(1).position, 42.0);
    // Grids from the start of the table as well as its end (it is read in parts).
    for (const int i : {20, kTracks - 20}) {
        const TrackPtr fine = db()->m_allTracksValue(pathOf(i));
        ASSERT_TRUE(fine);
        EXPECT_EQ(fine->getBeatPositions(), (QList<double> {0.1234567, 1.5})) << i;
    }
    EXPECT_EQ(db()->m_allTracksValue(pathOf(10))->getBeatPositions(), (QList<double> {0.5, 1.0, 1.5, 2.0}));
    const TrackPtr sample = db()->m_allTracksValue(pathOf(3));
    ASSERT_TRUE(sample);
    EXPECT_TRUE(sample->getIsSample());
    EXPECT_FALSE(db()->m_allTracksValue(pathOf(4))->getIsSample());
}

TEST_F(LibraryImportTest, APlayedDeckTrackIsCountedInTheLibraryFile)
{
    db()->LoadDatabase(mainFile());
    SqlConnections::watchThread(QThread::currentThread());
    const QString path = musicFolder() + "/deck.wav";
    ASSERT_TRUE(writeTaggedWav(path, WavTags {"DJ", "Loop", "Techno", 128.0f}));
    DeckTrackLibrary library(db());
    dj::AUDIOTrackInfo info;
    EXPECT_FALSE(library.GetMediaInfo(path, info)); // new: the deck reads the file itself
    ASSERT_TRUE(waitFor([&] { return db()->m_allTracksValue(path)->m_tagsRead.load(); }));
    ASSERT_TRUE(library.GetMediaInfo(path, info));
    EXPECT_EQ(info.media.artist, "DJ");
    EXPECT_EQ(info.media.bpm, 128.0f); // the ACID tempo of an unanalysed WAV

    library.UpdateTrackPlayCount(path);
    EXPECT_EQ(SqlConnections::watchedThreadHandles(), 0) << "database handles taken on the GUI thread";
    SqlConnections::watchThread(nullptr);
    ASSERT_TRUE(waitFor([&] { return column("SELECT playcount FROM tracks") == QStringList {"1"}; }));
    const QStringList dates = column("SELECT IFNULL(first_played, '') || '|' || IFNULL(last_played, '') FROM tracks");
    ASSERT_EQ(dates.size(), 1);
    EXPECT_FALSE(dates[0].startsWith('|'));
    EXPECT_FALSE(dates[0].endsWith('|'));
}

namespace {

constexpr int kKillFiles = 2000;
constexpr int kKillAfterRows = 400;

int countRowsReadOnly(const QString& file)
{
    int rows = -1;
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase("QSQLITE", "kill-reader");
        reader.setDatabaseName(file);
        reader.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (reader.open()) {
            QSqlQuery q(reader);
            if (q.exec("SELECT COUNT(*) FROM tracks") && q.next())
                rows = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase("kill-reader");
    return rows;
}

} // namespace

// Run only as the child of AKilledImportKeepsEveryCommittedTrack.
TEST_F(LibraryImportTest, DISABLED_ImportUntilKilled)
{
    const QString folder = qEnvironmentVariable("QUVARA_IMPORT_KILL_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(db()->LoadDatabase(folder + "/library/Quvara.db"));
    db()->PopulateFilesInDirs(folder + "/music", true);
    waitFor([] { return false; }, 120000);
}

TEST_F(LibraryImportTest, AKilledImportKeepsEveryCommittedTrack)
{
    const QString folder = QDir::homePath() + "/killed";
    for (int i = 0; i < kKillFiles; ++i) {
        ASSERT_TRUE(writeTaggedWav(folder + QString("/music/%1/%2.wav").arg(i / 100).arg(i),
            WavTags {QString("Artist %1").arg(i), QString("Title %1").arg(i), "Tech", 0.0f}, 16));
    }
    QDir().mkpath(folder + "/library");
    const QString file = folder + "/library/Quvara.db";
    {
        QSqlDatabase handle = QSqlDatabase::addDatabase("QSQLITE", "kill-setup");
        handle.setDatabaseName(file);
        ASSERT_TRUE(handle.open());
        schema::bringUpToDate(handle, schema::trackColumns(), true);
        handle.close();
    }
    QSqlDatabase::removeDatabase("kill-setup");

    QProcess child;
    ASSERT_TRUE(startChildTest(
        child, "LibraryImportTest.DISABLED_ImportUntilKilled", "QUVARA_IMPORT_KILL_FOLDER", folder));
    int seen = 0;
    QDeadlineTimer deadline(120000);
    while (seen < kKillAfterRows && !deadline.hasExpired() && child.state() == QProcess::Running) {
        QThread::msleep(20);
        seen = std::max(seen, countRowsReadOnly(file));
    }
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_GE(seen, kKillAfterRows) << "the import never got far enough";
    std::printf("killed with %d rows visible\n", seen);

    EXPECT_TRUE(SqlConnections::looksSound(file));
    db()->LoadDatabase(file);
    db()->LoadTracksFromDb(nullptr, nullptr);
    EXPECT_EQ(column("PRAGMA integrity_check"), QStringList {"ok"});
    EXPECT_GE(db()->m_allTracksSize(), seen);

    // A second import completes the library, with every file once.
    db()->PopulateFilesInDirs(folder + "/music", true);
    EXPECT_TRUE(waitFor([&] { return storedRows() == kKillFiles; }, 120000)) << storedRows();
    EXPECT_EQ(column("SELECT COUNT(DISTINCT absolutepath) FROM tracks"), QStringList {QString::number(kKillFiles)});
}

TEST_F(LibraryImportTest, FoldersHandedOverAsAWalkEndsAreWalked)
{
    db()->LoadDatabase(mainFile());
    constexpr int kFolders = 20;
    for (int i = 0; i < kFolders; ++i)
        ASSERT_TRUE(writeTaggedWav(musicFolder() + QString("/f%1/a.wav").arg(i), WavTags {}));
    // Each folder is handed over the moment the previous one's file arrives, which is
    // often while the walker is finishing its run.
    for (int i = 0; i < kFolders; ++i) {
        db()->PopulateFilesInDirs(musicFolder() + QString("/f%1").arg(i), true);
        ASSERT_TRUE(waitFor([&] { return db()->m_allTracksContains(musicFolder() + QString("/f%1/a.wav").arg(i)); }))
            << "folder " << i << " was never walked";
    }
}

namespace {

// Whether the process holds a descriptor of the file (a connection to it is open).
bool fileIsOpen(const QString& file)
{
    const QString target = QFileInfo(file).canonicalFilePath();
    const QDir descriptors("/proc/self/fd");
    for (const QString& fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(descriptors.filePath(fd)).symLinkTarget() == target)
            return true;
    }
    return false;
}

} // namespace

TEST_F(LibraryImportTest, ALibrarySwitchDuringAnImportClosesTheOldFileAndKeepsItsRows)
{
    db()->LoadDatabase(mainFile());
    constexpr int kFiles = 600;
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(writeTaggedWav(musicFolder() + QString("/s/%1/%2.wav").arg(i / 50).arg(i), WavTags {}, 16));
    const QString other = QDir::homePath() + "/Other/Quvara.db";
    QDir().mkpath(QFileInfo(other).absolutePath());
    QFile(other).open(QIODevice::WriteOnly);

    db()->PopulateFilesInDirs(musicFolder() + "/s", true);
    // The save thread keeps its statements on the old file while the import streams in.
    ASSERT_TRUE(waitFor([&] { return storedRows() >= 50; }));
    ASSERT_TRUE(fileIsOpen(mainFile()));
    ASSERT_TRUE(db()->LoadDatabase(other));
    ASSERT_TRUE(waitFor([&] {
        const QList<TrackPtr> tracks = db()->m_allTracksValues();
        return tracks.size() == kFiles
            && std::all_of(tracks.cbegin(), tracks.cend(), [](const TrackPtr& t) { return t->m_tagsRead.load(); });
    }, 60000));
    // While the save thread goes on, on the new file.
    EXPECT_TRUE(waitFor([&] { return !fileIsOpen(mainFile()); })) << "the old library file is still held open";

    // Every record ends up stored once, in the old file or the new one: a batch the save
    // thread writes while the switch is under way must not go to a file not yet made a library.
    // Records are marked stored before their transaction commits: the rows are what counts.
    int before = 0;
    int after = 0;
    waitFor([&] {
        before = countRowsReadOnly(mainFile());
        after = countRowsReadOnly(other);
        return before + after >= kFiles;
    }, 60000);
    EXPECT_GE(before, 50);
    EXPECT_EQ(before + after, kFiles) << "old file " << before << ", new file " << after;
    {
        QSqlDatabase handle = QSqlDatabase::addDatabase("QSQLITE", "switch-check");
        handle.setDatabaseName(mainFile());
        ASSERT_TRUE(handle.open());
        EXPECT_EQ(column(handle, "PRAGMA integrity_check"), QStringList {"ok"});
        handle.close();
    }
    QSqlDatabase::removeDatabase("switch-check");
    std::printf("rows in the old file %d, in the new file %d, of %d\n", before, after, kFiles);
}

TEST_F(LibraryImportTest, OddNamesAreKeptByteForByteThroughImportRestartExportAndRelocation)
{
    // Every byte but "/" and NUL may be part of a name here; the library stores, reads,
    // compares and writes each path as the file system gives it.
    const QString root = musicFolder() + "/odd";
    const QStringList names {
        "Back\\Slash/a.wav",
        "name\\x.wav",
        "quote \"double\" 'single'.wav",
        "100% pure %1 %20.wav",
        "new\nline.wav",
        "tab\there.wav",
        QString(251, u'L') + ".wav", // 255 bytes, the longest name
        QString::fromUtf8("caf\xC3\xA9 \xE6\x97\xA5.wav"),
    };
    QStringList paths;
    for (const QString& name : names) {
        paths << root + "/" + name;
        ASSERT_TRUE(writeTaggedWav(paths.last(), WavTags {"Artist", name, "House", 0.0f})) << name.toStdString();
    }
    ASSERT_EQ(QFile::encodeName(QFileInfo(paths[6]).fileName()).size(), 255);
    const auto storedPaths = [&] { return column("SELECT absolutepath FROM tracks ORDER BY absolutepath"); };
    QStringList sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    const auto imported = [&] {
        return waitFor([&] {
            for (const QString& path : paths) {
                const TrackPtr t = db()->m_allTracksValue(path);
                if (!t || !t->m_tagsRead)
                    return false;
            }
            return storedRows() == paths.size();
        });
    };

    db()->LoadDatabase(mainFile());
    db()->PopulateFilesInDirs(root, true);
    ASSERT_TRUE(imported()) << storedRows();
    EXPECT_EQ(storedPaths(), sorted);
    // An analysis's grid and section cue, stored under each path.
    for (const QString& path : paths) {
        dj::AUDIOBPMResults results;
        results.path = path;
        results.bpm = 120.0;
        for (double position : {0.25, 0.75}) {
            dj::BeatInfo beat;
            beat.position = position;
            beat.bpm = 120.0;
            results.beats << beat;
        }
        dj::AudioCue section;
        section.path = path;
        section.number = 3;
        section.name = "drop";
        section.position = 0.5;
        results.sections = {section};
        db()->bpm_results_received(dj::AUDIO_BPM_RESULTS, 0, QVariant::fromValue(results));
        db()->UpdateTracksToSave(db()->m_allTracksValue(path));
    }
    ASSERT_TRUE(waitFor([&] {
        return column("SELECT COUNT(DISTINCT trackId) FROM trackBeats").value(0).toInt() == paths.size()
            && column("SELECT COUNT(DISTINCT trackId) FROM trackCues").value(0).toInt() == paths.size();
    }));

    // A new session finds every track under its own path, with its grid and cue, and a
    // second import of the folder adds nothing.
    db()->Cleanup([](int, void*) { return true; }, nullptr);
    m_db = nullptr;
    restart();
    ImportWorkers::install();
    db()->LoadDatabase(mainFile());
    db()->LoadTracksFromDb(nullptr, nullptr);
    EXPECT_EQ(storedPaths(), sorted);
    EXPECT_EQ(db()->m_allTracksSize(), paths.size());
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const TrackPtr t = db()->m_allTracksValue(path);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->getTag(ColAbsolutePath), path);
        EXPECT_EQ(t->getTag(ColFileName), QFileInfo(path).fileName());
        EXPECT_EQ(t->getBeatPositions(), QList<double>({0.25, 0.75}));
        EXPECT_EQ(t->getTrackCuePoints().value(3).name, "drop");
        EXPECT_TRUE(QFileInfo::exists(path)) << "Check Library would count it missing";
    }
    QSignalSpy finished(db(), qOverload<QString, bool>(&FPlaylistDatabase::updateTracksTable));
    db()->PopulateFilesInDirs(root, true);
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty() && finished.last()[1].toBool(); }));
    EXPECT_EQ(storedPaths(), sorted) << "no second row for any file";

    // Written to a playlist file and read back, each entry names the same file.
    TrackList tracks;
    for (const QString& path : paths)
        tracks << db()->m_allTracksValue(path);
    const QString list = QDir::homePath() + "/odd.m3u";
    ASSERT_TRUE(M3UPlaylist(tracks).save(QFileInfo(list), false));
    EXPECT_EQ(M3UPlaylist(QFileInfo(list)).GetTracksPaths().join(" | ").toStdString(), paths.join(" | ").toStdString());
    const QString pls = QDir::homePath() + "/odd.pls";
    ASSERT_TRUE(PLSPlaylist(tracks).save(QFileInfo(pls), false));
    EXPECT_EQ(PLSPlaylist(QFileInfo(pls)).GetTracksPaths().join(" | ").toStdString(), paths.join(" | ").toStdString());

    // The folder moved: relocation finds every file at its new path.
    const QString moved = QDir::homePath() + "/moved";
    ASSERT_TRUE(QDir().rename(root, moved));
    QList<QString> missing = paths;
    EXPECT_EQ(db()->RelocateJob(&missing, moved), 0) << missing.join(" | ").toStdString();
    QStringList movedPaths;
    for (const QString& path : paths)
        movedPaths << moved + path.mid(root.size());
    for (const QString& path : movedPaths) {
        SCOPED_TRACE(path.toStdString());
        const TrackPtr t = db()->m_allTracksValue(path);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->getTag(ColAbsolutePath), path);
    }
    std::sort(movedPaths.begin(), movedPaths.end());
    EXPECT_TRUE(waitFor([&] { return storedPaths() == movedPaths; })) << storedPaths().join(" | ").toStdString();
}
