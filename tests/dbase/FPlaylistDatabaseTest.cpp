/*
 * Drives the library against real SQLite files: records are saved through db(), restart() drops
 * what memory holds, and a fresh load or a plain query through column() shows what reached the
 * disk. Around that round trip lie the cases where a file is not what the library left there: rows
 * written by hand, volumes that come and go, damaged files, and processes killed while they write.
 * Two DISABLED_ tests are the bodies of those child processes, started by the test that follows
 * each. Batch sizes matter, because new rows take one path in groups and another when written
 * alone.
 */
#include "CrashLeftLibrary.h"
#include "LibraryFixture.h"
#include "core/ValueHelpers.h"
#include "dbase/LibraryFiles.h"
#include "dbase/LibraryServices.h"
#include "dbase/LibrarySchema.h"
#include "dbase/TrackTempo.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <charconv>
#include <csignal>
#include <random>

using namespace dj::dbase;
using quvara::test::LibraryFixture;

namespace {

class DatabaseTest : public LibraryFixture
{
};

// Compares a file byte for byte across a step: an equal digest shows that a damaged library was
// kept or left as it was, which opening it through SQLite could not show.
QByteArray digest(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

TEST_F(DatabaseTest, MainDatabaseIsCreatedInTheUserFolderWithTheCurrentSchema)
{
    EXPECT_EQ(db()->GetDatabasePath(), mainFile());
    EXPECT_EQ(db()->databaseFolder(), QDir::homePath() + "/Documents/Quvara/");
    EXPECT_FALSE(db()->checkDatabaseVersion());
    db()->CheckDatabase(db()->GetDatabasePath());
    // SQLite keeps tables and automatic indexes of its own under names that begin with sqlite_, so
    // these are filtered out and the counts are those of the schema alone: 8 tables and 3 indexes.
    EXPECT_EQ(column("SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"),
        QStringList({"8"}));
    EXPECT_EQ(column("SELECT count(*) FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%'"),
        QStringList({"3"}));
    EXPECT_EQ(db()->GetAdminKeyValue("DB_VERSION"), "0.06");
}

TEST_F(DatabaseTest, OneConnectionPerThreadAndFile)
{
    const QString file = db()->GetDatabasePath();
    const QString here = db()->getDbByPath(musicFolder() + "/a.mp3", false, true).connectionName();
    EXPECT_EQ(db()->getDbByPath(musicFolder() + "/b.mp3", false, true).connectionName(), here);
    EXPECT_EQ(here, db()->getConnectionName(file));

    QString there;
    bool openThere = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // Qt allows a connection to be used only in the thread that created it, so the same file
        // must give this thread a connection of its own.
        QSqlDatabase handle = db()->getDbByPath(musicFolder() + "/a.mp3", false, true);
        there = handle.connectionName();
        openThere = handle.isOpen();
        // The handle is a copy that keeps the connection in use. It has to be let go before the
        // connection is closed and removed, or Qt reports it as still in use.
        handle = QSqlDatabase();
        db()->closeAllConnectionFromThread();
    }));
    thread->start();
    thread->wait();
    EXPECT_TRUE(openThere);
    EXPECT_NE(there, here);
    // Connection names end in a semicolon and the file path, which is what lets other tests find
    // the connections of a file by filtering the names.
    EXPECT_TRUE(there.endsWith(";" + file));
    EXPECT_FALSE(QSqlDatabase::connectionNames().contains(there));
}

// Loaded cues are kept in a compact form until first used; what they get from their record
// (path, frame position) is what it had when it loaded, whatever changes first.
TEST_F(DatabaseTest, LoadedCuesAndFineGridsComeBackAsStored)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    QSqlQuery q(db()->MainDatabase());
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(q.exec(QString("INSERT INTO tracks (absolutepath, drive, filepath, filename, samplerate) VALUES "
                                   "('/m/%1.mp3', '/m/', '/m', '%1.mp3', 44100)")
                               .arg(name)));
    ASSERT_TRUE(q.exec("INSERT INTO trackBeats (trackId, beatpos, timesignature, downbeat, grid) VALUES "
                       "('/m/a.mp3', '0.0123457,0.512346,1.01235', 4, 0, 1), "
                       "('/m/b.mp3', '0.000123457,0.5', 4, 0, 1)"));
    ASSERT_TRUE(q.exec("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos, loopLength, cueColor, "
                       "isSavedLoop) VALUES ('/m/a.mp3', 'Drop', 1, 10.0, 0, 2, 0), ('/m/a.mp3', NULL, 2, 20.0, 8, "
                       "-1, 1), ('/m/b.mp3', '', 1, 1.0, 0, 3, 0), ('/m/b.mp3', 'Drop', 1001, 2.0, 0, 4, 0), "
                       "('/m/c.mp3', 'Drop', 3, 3.0, 0, 5, 0)"));
    db()->LoadTracksFromDb(nullptr, nullptr);
    const TrackPtr a = db()->m_allTracksValue("/m/a.mp3");
    const TrackPtr b = db()->m_allTracksValue("/m/b.mp3");
    const TrackPtr c = db()->m_allTracksValue("/m/c.mp3");
    ASSERT_TRUE(a && b && c);
    // Compared exactly, not within a tolerance: reading the text must give the same doubles as the
    // literals.
    EXPECT_EQ(a->getBeatPositions(), QList<double>({0.0123457, 0.512346, 1.01235}));
    EXPECT_EQ(b->getBeatPositions(), QList<double>({0.000123457, 0.5}));

    // The record's path and sample rate change before its cues are first asked for.
    a->setTag(ColSampleRate, "48000");
    b->setTag(ColAbsolutePath, "/n/b.mp3");
    const auto aCues = a->getTrackCuePoints();
    ASSERT_EQ(aCues.keys(), QList<int>({1, 2}));
    EXPECT_EQ(aCues[1].name, "Drop");
    // 10.0 s × 44100 = 441000. Had the frames been worked out from the rate set after loading,
    // this would be 480000.
    EXPECT_EQ(aCues[1].positionFrames, 441000);
    EXPECT_EQ(aCues[1].color, 2);
    // A NULL name stays null and an empty one stays empty but not null, as cue 1 of b shows below;
    // the compact form has to keep the two apart.
    EXPECT_TRUE(aCues[2].name.isNull());
    EXPECT_EQ(aCues[2].position, 20.0);
    EXPECT_EQ(aCues[2].positionFrames, 882000);
    EXPECT_FLOAT_EQ(aCues[2].loopLength, 8.0f);
    EXPECT_EQ(aCues[2].color, -1);
    EXPECT_TRUE(aCues[2].savedLoop);
    const auto bCues = b->getTrackCuePoints();
    ASSERT_EQ(bCues.keys(), QList<int>({1, 1001}));
    // The record was renamed before its cues were first read, yet the cue carries the path it was
    // loaded under.
    EXPECT_EQ(bCues[1].path, "/m/b.mp3");
    EXPECT_TRUE(bCues[1].name.isEmpty());
    EXPECT_FALSE(bCues[1].name.isNull());
    EXPECT_EQ(bCues[1001].name, "Drop");
    const auto cCues = c->getTrackCuePoints();
    ASSERT_EQ(cCues.keys(), QList<int>({3}));
    EXPECT_EQ(cCues[3].path, "/m/c.mp3");
    EXPECT_EQ(cCues[3].positionFrames, 132300);
}

TEST_F(DatabaseTest, SavedTrackLoadsBackWithGridCuesAndDates)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    const QString path = makeFile(musicFolder() + "/Artist - Song.mp3");
    auto track = TrackPtr::create(QFileInfo(path), false, false);
    track->setTag(ColArtist, "Artist");
    track->setTag(ColBpm, "120");
    track->setTag(ColLength, "200");
    track->setTag(ColKey, "5");
    track->setTag(ColSampleRate, "44100");
    track->setTag(ColEnergy, "4");
    // Three digits are more than the grid text keeps: positions are stored with six significant
    // digits, so 123.456789 goes in as 123.457, and the reload below expects that shorter value.
    track->setBeats(
        QList<std::pair<double, double>> {{0.5, 120}, {1.0, 120}, {123.456789, 120}}, dj::cfg_gen::BpmType(2));
    track->setDownbeat(1);
    track->m_timeSignature = 4;
    track->setStores({{"Shop", "https://shop.example/1"}});
    track->m_waveform = {1, 2, 250};
    {
        // Dates are guarded by the record's mutex. The braces end the lock before the record is
        // saved.
        QMutexLocker lock(&track->m_mutex);
        track->m_dates[ColLastPlayed] = QDateTime(QDate(2024, 5, 1), QTime(21, 3, 9));
    }
    // Positions are 2.5 s apart: cue 3 stands at 7.5 s, which at 44100 Hz must come back as frame
    // 330750.
    for (int number : {1, 2, 3, 4}) {
        dj::AudioCue cue;
        cue.path = path;
        cue.number = number;
        cue.position = number * 2.5;
        cue.name = QString("cue %1").arg(number);
        cue.color = number;
        track->setTrackCuePoint(number, cue);
    }
    db()->SaveTrackToDB(track);
    EXPECT_TRUE(track->IsTrackInDB());
    // A freshly inserted grid carries its positions.
    EXPECT_EQ(column("SELECT CAST(beatpos AS TEXT) || '|' || timesignature || downbeat || grid FROM trackBeats"),
        QStringList({"0.5,1,123.457|412"}));
    EXPECT_EQ(column("SELECT quote(first_played) || ' ' || last_played FROM tracks"),
        QStringList({"NULL 2024-05-01T21:03:09"}));

    // Without the restart the load could hand back the record still in memory. The check that
    // loaded is another object than track makes sure the values came from the file.
    restart();
    db()->LoadTracksFromDb(nullptr, nullptr);
    const TrackPtr loaded = db()->m_allTracksValue(path);
    ASSERT_TRUE(loaded);
    EXPECT_NE(loaded, track);
    EXPECT_TRUE(loaded->IsTrackInDB());
    for (Column c : {ColTitle, ColArtist, ColKey, ColSampleRate, ColEnergy, ColDrive, ColFilePath, ColFileName})
        EXPECT_EQ(loaded->getTag(c), track->getTag(c)) << c;
    EXPECT_EQ(loaded->getTag(ColBpm), "120");
    const auto grid = loaded->getBeats();
    ASSERT_EQ(grid.size(), 3);
    EXPECT_DOUBLE_EQ(grid[2].first, 123.457);
    EXPECT_EQ(int(loaded->getMode()), 2);
    EXPECT_EQ(loaded->getDownbeat(), 1);
    EXPECT_EQ(loaded->m_timeSignature, 4);
    const auto cues = loaded->getTrackCuePoints();
    ASSERT_EQ(cues.keys(), QList<int>({1, 2, 3, 4}));
    EXPECT_EQ(cues[3].name, "cue 3");
    EXPECT_EQ(cues[3].color, 3);
    EXPECT_EQ(cues[3].positionFrames, qint64(44100 * 7.5));
    EXPECT_EQ(loaded->getStores(), track->getStores());
    EXPECT_EQ(loaded->m_waveform, track->m_waveform);
    EXPECT_EQ(loaded->getPlayedTime(), QDateTime(QDate(2024, 5, 1), QTime(21, 3, 9)));
    EXPECT_TRUE(loaded->m_modified);

    // The next save updates in place: a recoloured cue changes, a dropped one goes.
    auto changed = loaded->getTrackCuePoints();
    changed[2].color = 7;
    changed.remove(4);
    // The whole set is replaced, so the save has to compare it with what is stored: cue 2 changes
    // its color, cue 4 loses its row, and 1 and 3 stay as they were.
    loaded->setTrackCuePoints(changed);
    loaded->setTag(ColTitle, "New title");
    db()->SaveTrackToDB(loaded);
    EXPECT_EQ(column("SELECT cuenumber || ':' || cueColor FROM trackCues ORDER BY cuenumber"),
        QStringList({"1:1", "2:7", "3:3"}));
    EXPECT_EQ(column("SELECT title FROM tracks"), QStringList({"New title"}));
}

// The library stores 90 for a track of no tempo, as stored libraries expect; loaded again such
// a track shows none, while a grid measured at 90 and any other tempo come back as they were.
TEST_F(DatabaseTest, AStoredNoTempoLoadsAsNoneAndAMeasured90Stays)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    struct Case
    {
        const char* name;
        const char* bpm;
        bool grid;
        bool analysed; // its overview stored
        const char* loaded;
    };
    // The third and fourth cases end up with the same stored tempo and the same two-beat grid.
    // What sets them apart is the stored overview, so that is what must decide whether a 90 was
    // measured or merely stands for no tempo.
    const Case cases[] = {
        {"never analysed", "", false, false, ""},
        {"tempo text zero", "0", false, false, ""},
        {"imported with the steady grid of no tempo", "0", true, false, ""},
        {"measured at 90", "90", true, true, "90"},
        {"measured at 128", "128", true, true, "128"},
        {"tagged 124", "124", false, false, "124"},
    };
    for (const Case& c : cases) {
        auto track = TrackPtr::create(QFileInfo(makeFile(musicFolder() + "/" + c.name + ".mp3")), false, false);
        track->setTag(ColBpm, c.bpm);
        track->setTag(ColLength, "200");
        if (c.grid) {
            // With no tempo the grid is made at 90, giving beats at 0.5 and 0.5 + 60 / 90, about
            // 1.17 s.
            const double bpm = QString(c.bpm).toDouble() > 0 ? QString(c.bpm).toDouble() : 90.0;
            track->setBeats(QList<std::pair<double, double>> {{0.5, bpm}, {0.5 + 60.0 / bpm, bpm}}, dj::cfg_gen::BpmType(2));
        }
        if (c.analysed) {
            QMutexLocker lock(&track->m_mutex);
            track->m_waveform = {1, 2, 3};
        }
        db()->SaveTrackToDB(track);
    }
    // Three tracks without a tempo and the one measured at 90: in the tempo column all four look
    // alike.
    EXPECT_EQ(column("SELECT count(*) FROM tracks WHERE bpm = 90"), QStringList({"4"}));
    restart();
    db()->LoadTracksFromDb(nullptr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackPtr loaded = db()->m_allTracksValue(musicFolder() + "/" + c.name + ".mp3");
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->getTag(ColBpm).toDouble(), QString(c.loaded).toDouble());
        // Checked beside the number because an empty text and "0" both convert to 0, and a track
        // without a tempo must show no text at all.
        EXPECT_EQ(loaded->getTag(ColBpm).isEmpty(), QString(c.loaded).isEmpty());
        EXPECT_EQ(hasTempo(loaded), !QString(c.loaded).isEmpty());
        // What is stored again is what stored libraries expect.
        EXPECT_FLOAT_EQ(loaded->getFloatBpm(), QString(c.loaded).isEmpty() ? 90.0f : QString(c.loaded).toFloat());
        // What a deck loads: no tempo and no grid to play by for a track without a tempo.
        const dj::AUDIOTrackInfo info = FPlaylistDatabase::trackInfoOf(*loaded, musicFolder() + "/" + c.name + ".mp3");
        EXPECT_FLOAT_EQ(info.media.bpm, QString(c.loaded).toFloat());
        EXPECT_EQ(info.bpmResults.bpm > 0.0, !QString(c.loaded).isEmpty()) << info.bpmResults.bpm;
        if (info.bpmResults.bpm > 0.0)
            EXPECT_DOUBLE_EQ(info.bpmResults.bpm, QString(c.loaded).toDouble());
        if (QString(c.loaded).isEmpty())
            EXPECT_FALSE(info.bpmResults.hasGrid());
    }
}

TEST_F(DatabaseTest, TracksThatMustNotBeStored)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    auto online = TrackPtr::create(false);
    online->setTag(ColAbsolutePath, "TIDAL://tracks/42");
    online->setTag(ColFileSize, "123");
    // Its file was never made, so the save passes it over. The list is refused for its type
    // instead, and .XML in capitals shows that the extension is compared without regard to case.
    auto missing = TrackPtr::create(QFileInfo(musicFolder() + "/gone.mp3"), false, false);
    auto xml = TrackPtr::create(QFileInfo(makeFile(musicFolder() + "/list.XML")), false, false);
    // A streamed track has no file to look for and is stored all the same, with its size emptied,
    // the drive set to ONLINE and the file type taken from the start of its address.
    db()->SaveTracksToDB({online, missing, xml});
    EXPECT_EQ(column("SELECT absolutepath || '|' || filesize || '|' || drive || '|' || filetype FROM tracks"),
        QStringList({"TIDAL://tracks/42||ONLINE|TIDAL"}));

    // A row marked online with a local path is dropped on load; the streamed one comes back.
    QSqlQuery q(db()->MainDatabase());
    ASSERT_TRUE(q.exec("INSERT INTO tracks (absolutepath, drive) VALUES ('/music/a.mp3', 'online')"));
    restart();
    db()->LoadTracksFromDb(nullptr, nullptr);
    EXPECT_EQ(db()->m_allTracksKeys(), QList<QString>({"TIDAL://tracks/42"}));
    EXPECT_EQ(db()->m_allTracksValue("TIDAL://tracks/42")->getTrackIcon(), 7);
}

TEST_F(DatabaseTest, ALargeBatchStoresEachPresentFileWithItsOwnValues)
{
    // Large enough that the batch's files are checked and its rows made on helpers.
    db()->CheckDatabase(db()->GetDatabasePath());
    TrackList tracks;
    QStringList expected;
    for (int i = 0; i < 700; ++i) {
        // Numbers are padded to four digits so that sorting by path gives the order in which the
        // tracks were made, and expected can be compared as a plain list.
        const QString path = makeFile(musicFolder() + QString("/%1.mp3").arg(i, 4, 10, QChar('0')));
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(ColArtist, QString("Artist %1").arg(i));
        tracks << track;
        // Every seventh file, from number 3 on, is deleted after its record was made: 100 of the
        // 700, which leaves 600 rows.
        if (i % 7 == 3)
            QFile::remove(path);
        else
            expected << path + "|" + QString("Artist %1").arg(i);
    }
    // A null entry in the middle must be stepped over without shifting the values of the rows
    // after it. It goes in behind entries 3 and 4, so the two checks at the end still mean files 3
    // and 4.
    tracks.insert(350, TrackPtr());
    ASSERT_TRUE(db()->SaveTracksToDB(tracks));
    EXPECT_EQ(column("SELECT absolutepath || '|' || artist FROM tracks ORDER BY absolutepath"), expected);
    EXPECT_FALSE(tracks[3]->IsTrackInDB());
    EXPECT_TRUE(tracks[4]->IsTrackInDB());
}

// New rows go in several to a statement; a row that cannot go in (its path is stored already)
// must not take the others of its statement with it, and only the rows written are marked.
TEST_F(DatabaseTest, NewRowsWrittenTogetherSucceedOrFailEachAlone)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    TrackList tracks;
    for (int i = 0; i < 65; ++i) {
        auto track = TrackPtr::create(QFileInfo(makeFile(musicFolder() + QString("/%1.mp3").arg(i, 2, 10, QChar('0')))), false, false);
        track->setTag(ColArtist, QString("Artist %1").arg(i));
        tracks << track;
    }
    const QString taken = tracks[10]->getTag(ColAbsolutePath);
    QSqlQuery q(db()->MainDatabase());
    // SQLite undoes a whole INSERT when one of its rows breaks a constraint. The rows that share a
    // statement with number 10 therefore have to be written again without it.
    ASSERT_TRUE(q.exec(QString("INSERT INTO tracks (absolutepath, artist) VALUES ('%1', 'stored')").arg(taken)));
    ASSERT_TRUE(db()->SaveTracksToDB(tracks));
    QStringList expected;
    for (int i = 0; i < 65; ++i) {
        // The row already there keeps its artist "stored": a clash is neither an update nor a
        // replacement. Record 10 also stays unmarked, as it was not the one written, while the
        // batch as a whole still reports success.
        expected << QString("%1|%2").arg(tracks[i]->getTag(ColAbsolutePath), i == 10 ? "stored" : QString("Artist %1").arg(i));
        EXPECT_EQ(tracks[i]->IsTrackInDB(), i != 10) << i;
    }
    EXPECT_EQ(column("SELECT absolutepath || '|' || artist FROM tracks ORDER BY absolutepath"), expected);
}

// A statement is used row after row: a value one row leaves unset is stored NULL, never the
// value an earlier row bound there, on the path of rows written together and written alone.
TEST_F(DatabaseTest, AValueARowLeavesUnsetIsNullNotTheRowBefores)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    // Three rows are too few for a group and are written one by one, while 65 take the grouped
    // path. Played and unplayed tracks alternate, so a date that stayed bound would show up in the
    // very next row.
    for (const int count : {3, 65}) {
        TrackList tracks;
        QStringList expected;
        for (int i = 0; i < count; ++i) {
            const QString path = makeFile(musicFolder() + QString("/%1-%2.mp3").arg(count).arg(i, 2, 10, QChar('0')));
            auto track = TrackPtr::create(QFileInfo(path), false, false);
            const bool played = i % 2 == 0;
            if (played) {
                QMutexLocker lock(&track->m_mutex);
                track->m_dates[ColLastPlayed] = QDateTime(QDate(2024, 5, 1), QTime(21, 3, 9));
            }
            tracks << track;
            expected << path + (played ? " 2024-05-01T21:03:09" : " NULL");
        }
        ASSERT_TRUE(db()->SaveTracksToDB(tracks));
        // quote() makes an unset date readable as NULL where a plain column would give empty text.
        // The pattern picks this round's files by the count in their names; the doubled % survive
        // arg() and mean the same to LIKE as one.
        EXPECT_EQ(column(QString("SELECT absolutepath || ' ' || quote(last_played) FROM tracks "
                                 "WHERE absolutepath LIKE '%%/%1-%%' ORDER BY absolutepath").arg(count))
                      .replaceInStrings("'", ""),
            expected)
            << count << " rows";
    }
}

// Number texts may be bound as numbers; what is stored must be what SQLite makes of the text in
// the column as this file declares it, on the path of rows written together and of rows
// written alone, and in a file that declares a number column as text.
TEST_F(DatabaseTest, NumberTextsAreStoredAsTheColumnsOwnConversionStoresThem)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    // The texts stand on both sides of what SQLite turns into a number: "007" becomes 7, "3.0"
    // becomes 3 and "1e3" becomes 1000 in an integer column, while "12a", "--1" and the empty text
    // stay text. The long ones lie near and past the range of 64-bit integers.
    const QStringList texts {"2001", "007", "-12", "0", "-0", " 12", "12 ", "+5", "1e3", "3.0", "12a", "",
        "123456789012345678", "-123456789012345678", "1234567890123456789", "99999999999999999999",
        QString::fromUtf8("\u0663"), "--1", "-"};
    // year: integer affinity, length: numeric, comment: text.
    const auto save = [&](int copies, const QString& prefix) {
        // There are 19 texts, so one copy makes 19 rows and two copies make 38; these are the
        // sizes the two paths below rely on. File names use the index because not every text would
        // do as a name.
        TrackList tracks;
        for (int copy = 0; copy < copies; ++copy) {
            for (qsizetype i = 0; i < texts.size(); ++i) {
                auto track = TrackPtr::create(
                    QFileInfo(makeFile(musicFolder() + QString("/%1-%2-%3.mp3").arg(prefix).arg(copy).arg(i))), false, false);
                for (Column c : {ColYear, ColLength, ColComment})
                    track->setTag(c, texts[i]);
                tracks << track;
            }
        }
        return db()->SaveTracksToDB(tracks);
    };
    const auto stored = [&] {
        // quote() shows the stored type as well as the value: an integer appears bare and a text
        // in quotes, so '7' and 7 cannot pass for each other.
        return column("SELECT quote(year) || '|' || quote(length) || '|' || quote(comment) FROM tracks ORDER BY id")
            .join('\n')
            .toStdString();
    };
    // What SQLite itself stores for each text, bound as text.
    const auto expected = [&](const QString& yearType, int copies) {
        QSqlQuery q(db()->MainDatabase());
        EXPECT_TRUE(q.exec("DROP TABLE IF EXISTS temp.probe"));
        // The types give the same affinities as the real columns: DATETIME matches none of
        // SQLite's type names and so becomes numeric, and CHARACTER counts as text. The table is
        // temporary and is dropped first because this runs once for each file form.
        EXPECT_TRUE(q.exec(QString("CREATE TEMP TABLE probe (id INTEGER PRIMARY KEY, y %1, n DATETIME, "
                                   "t CHARACTER VARYING(100))").arg(yearType)));
        for (int copy = 0; copy < copies; ++copy) {
            for (const QString& text : texts) {
                // Each value is bound as text, which leaves the conversion to SQLite alone; that
                // makes the probe the measure for rows whose numbers were bound as numbers.
                EXPECT_TRUE(q.prepare("INSERT INTO temp.probe (y, n, t) VALUES (?, ?, ?)"));
                for (int p = 0; p < 3; ++p)
                    q.addBindValue(text);
                EXPECT_TRUE(q.exec());
            }
        }
        return column("SELECT quote(y) || '|' || quote(n) || '|' || quote(t) FROM temp.probe ORDER BY id")
            .join('\n')
            .toStdString();
    };

    // Fewer than a statement's group: each row alone.
    ASSERT_TRUE(save(1, "alone"));
    EXPECT_EQ(stored(), expected("INTEGER", 1));
    // Enough for a group, with the rest alone.
    QSqlQuery q(db()->MainDatabase());
    ASSERT_TRUE(q.exec("DELETE FROM tracks"));
    ASSERT_TRUE(save(2, "together"));
    EXPECT_EQ(stored(), expected("INTEGER", 2));
    // The comment column keeps the text as given, so '007' still finds the row whose year has
    // become the integer 7.
    EXPECT_EQ(column("SELECT typeof(year) FROM tracks WHERE comment = '007' LIMIT 1"), QStringList {"integer"});

    // A file that declares the year as text keeps every text as it is; one that declares it
    // real makes a number of each text it can, as reals.
    const struct
    {
        const char* declared;
        const char* storedType;
    } files[] = {{"TEXT", "text"}, {"FLOAT", "real"}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.declared);
        // Starts from the current columns and changes the declared type of year alone, so a
        // difference in the result can come from nothing else.
        schema::ColumnList columns = schema::trackColumns();
        for (auto& [name, type] : columns) {
            if (name == "year")
                type = QString::fromLatin1(file.declared);
        }
        ASSERT_TRUE(q.exec("DROP TABLE tracks"));
        ASSERT_TRUE(q.exec(schema::tracksCreateStatement(columns)));
        // Dropping the table took its indexes with it, so they are made again before rows go in.
        schema::createIndexes(db()->MainDatabase());
        ASSERT_TRUE(save(2, QString::fromLatin1(file.declared)));
        EXPECT_EQ(stored(), expected(QString::fromLatin1(file.declared), 2));
        // TEXT keeps '007' as text, and FLOAT, which has real affinity, stores 7.0. A save that
        // bound the number 7 without looking at the declared type would store '7' in the first
        // file.
        EXPECT_EQ(column("SELECT typeof(year) FROM tracks WHERE comment = '007' LIMIT 1"),
            QStringList {QString::fromLatin1(file.storedType)});
    }
}

// A commit that fails takes its rows with it: the records it had marked stored must be
// inserted again by their next save, not updated as rows that are not there.
TEST_F(DatabaseTest, RecordsOfAFailedCommitAreInsertedByTheirNextSave)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    TrackList tracks;
    for (int i = 0; i < 40; ++i) // one group of new rows and some written alone
        tracks << TrackPtr::create(QFileInfo(makeFile(musicFolder() + QString("/%1.mp3").arg(i, 2, 10, QChar('0')))), false, false);
    QSqlQuery q(db()->MainDatabase());
    // A deferred foreign key broken by every new row makes the commit itself fail.
    for (const char* sql : {"PRAGMA foreign_keys = ON", "CREATE TEMP TABLE parent (id INTEGER PRIMARY KEY)",
             "CREATE TEMP TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)",
             "CREATE TEMP TRIGGER refuse AFTER INSERT ON main.tracks BEGIN INSERT INTO child VALUES (1); END"})
        ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
    // The parent table stays empty, so each new track adds a child row without a parent. Being
    // deferred, the key is checked at the commit: the inserts all succeed and mark their records,
    // and only then does the transaction fail.
    EXPECT_FALSE(db()->SaveTracksToDB(tracks));
    EXPECT_EQ(column("SELECT count(*) FROM tracks"), QStringList {"0"});
    for (const TrackPtr& track : tracks)
        EXPECT_FALSE(track->IsTrackInDB()) << track->getTag(ColAbsolutePath).toStdString();
    ASSERT_TRUE(q.exec("DROP TRIGGER temp.refuse"));
    // If the marks had been left in place, this save would issue updates that match no row, and
    // the count below would stay 0.
    ASSERT_TRUE(db()->SaveTracksToDB(tracks));
    EXPECT_EQ(column("SELECT count(*) FROM tracks"), QStringList {"40"});
    for (const TrackPtr& track : tracks)
        EXPECT_TRUE(track->IsTrackInDB());
}

// New records of one batch write the grid and cue rows they have and no others, and clear cue
// rows a file left behind under their path.
TEST_F(DatabaseTest, NewRecordsWriteTheirOwnGridAndCueRows)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    const struct
    {
        const char* name;
        bool grid;
        bool cue;
    } cases[] = {{"grid", true, false}, {"cue", false, true}, {"both", true, true}, {"neither", false, false}};
    TrackList tracks;
    QSqlQuery q(db()->MainDatabase());
    for (const auto& c : cases) {
        const QString path = makeFile(musicFolder() + QString("/%1.mp3").arg(c.name));
        // Each path starts with a leftover cue number 7. None may remain, not even for the track
        // called "neither", which has no cues of its own to replace it with.
        ASSERT_TRUE(q.exec(QString("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos, loopLength, cueColor, "
                                   "isSavedLoop) VALUES ('%1', 'left', 7, 1.0, 0, 0, 0)")
                               .arg(path)));
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        if (c.grid)
            track->setBeats(QList<double> {0.5, 1.0}, dj::cfg_gen::BpmType(1));
        if (c.cue) {
            dj::AudioCue cue;
            cue.path = path;
            cue.number = 1;
            cue.position = 2.5;
            track->setTrackCuePoint(1, cue);
        }
        tracks << track;
    }
    // Enough new records for their rows to be written together.
    for (int i = 0; i < 30; ++i)
        tracks << TrackPtr::create(QFileInfo(makeFile(musicFolder() + QString("/fill %1.mp3").arg(i))), false, false);
    ASSERT_TRUE(db()->SaveTracksToDB(tracks));
    const QString folder = musicFolder() + "/";
    // Two tracks have a grid and two have cues, so there are two rows in each table. The 30 filler
    // records have neither and must not leave empty rows behind.
    EXPECT_EQ(column("SELECT trackId FROM trackBeats ORDER BY trackId").replaceInStrings(folder, ""),
        QStringList({"both.mp3", "grid.mp3"}));
    EXPECT_EQ(column("SELECT trackId || ' ' || cuenumber FROM trackCues ORDER BY trackId, cuenumber")
                  .replaceInStrings(folder, ""),
        QStringList({"both.mp3 1", "cue.mp3 1"}));
}

TEST_F(DatabaseTest, RemovedAndMovedTracks)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    const QString a = makeFile(musicFolder() + "/a.mp3");
    const QString b = makeFile(musicFolder() + "/b.mp3");
    auto removed = TrackPtr::create(QFileInfo(a), false, false);
    auto moved = TrackPtr::create(QFileInfo(b), false, false);
    // Both get a grid and a cue so that the tables keyed by path can be checked too: a removal has
    // to clear them, and a move has to carry them to the new path.
    for (const TrackPtr& t : {removed, moved}) {
        t->setBeats(QList<double> {1, 2}, dj::cfg_gen::BpmType(1));
        dj::AudioCue cue;
        cue.number = 1;
        t->setTrackCuePoint(1, cue);
    }
    db()->SaveTracksToDB({removed, moved});
    ASSERT_EQ(column("SELECT count(*) FROM tracks"), QStringList({"2"}));

    QFile::remove(a);
    // The flag asks for the removal; the file is gone from the disk as well, as it would be after
    // a delete in the browser.
    removed->m_removed = true;
    const QString renamed = musicFolder() + "/renamed.mp3";
    QFile::rename(b, renamed);
    {
        QMutexLocker lock(&moved->m_mutex);
        // Set under the record's lock, with the old path left in its tag. The save needs both: the
        // old path finds the rows and the new one replaces it.
        moved->m_newAbsolutePath = renamed;
    }
    db()->SaveTracksToDB({removed, moved});
    EXPECT_EQ(column("SELECT absolutepath FROM tracks"), QStringList({renamed}));
    EXPECT_EQ(column("SELECT trackId FROM trackBeats"), QStringList({renamed}));
    EXPECT_EQ(column("SELECT trackId FROM trackCues"), QStringList({renamed}));
    // The record takes over its new path as part of the save, so a later look-up by its tag
    // matches the stored row.
    EXPECT_EQ(moved->getTag(ColAbsolutePath), renamed);
}

TEST_F(DatabaseTest, LoadProgressAndUsageEvent)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    QStringList events;
    LibraryServices::setUsageEventSink(
        [&](unsigned code, unsigned char, unsigned, const QString& label, const QString& value) {
            events << QString("%1 %2 %3").arg(code).arg(label, value);
        });
    // The loader takes a plain function and an untyped pointer, so the list travels as context and
    // is cast back inside the static function.
    struct Progress
    {
        QList<int> calls;
        static bool record(int percent, void* context)
        {
            static_cast<Progress*>(context)->calls << percent;
            return true;
        }
    } progress;

    db()->LoadTracksFromDb(&Progress::record, &progress);
    // An empty library reports no progress but still sends its usage event, with a count of 0.
    EXPECT_TRUE(progress.calls.isEmpty());
    EXPECT_EQ(events, QStringList({"100 local 0"}));

    QSqlQuery q(db()->MainDatabase());
    for (const char* path : {"/m/1.mp3", "/m/2.mp3", "/m/3.mp3"})
        ASSERT_TRUE(q.exec(QString("INSERT INTO tracks (absolutepath, drive) VALUES ('%1', '/')").arg(path)));
    events.clear();
    db()->LoadTracksFromDb(&Progress::record, &progress);
    // The sink refers to the local list events, so it has to be removed before that list goes out
    // of scope.
    LibraryServices::setUsageEventSink(nullptr);
    // With three rows the steps are one and two thirds cut to whole numbers, 33 and 66. No 100
    // comes, so a caller has to take the return of the load as its end.
    EXPECT_EQ(progress.calls, QList<int>({33, 66}));
    EXPECT_EQ(events, QStringList({"100 local 3"}));
    EXPECT_EQ(db()->m_allTracksKeys().size(), 3);
}

TEST_F(DatabaseTest, VolumeDatabasesUseTheDriveForm)
{
    const QString stick = QDir::homePath() + "/media/Stick";
    const QString locked = QDir::homePath() + "/media/Locked";
    const QString fixed = QDir::homePath() + "/media/Fixed";
    for (const QString& v : {stick, locked, fixed})
        QDir().mkpath(v + "/Music");
    // Of the three volumes just the stick gets a database: the one with 0 and the one with true
    // are passed over, and no file may be created on either. The stick stands last so that
    // removeLast() can unplug it later.
    m_volumes->volumes = {{fixed, 0, false}, {locked, 1, true}, {stick, 1, false}};

    // The stick already holds a library of its own.
    {
        QSqlDatabase handle = QSqlDatabase::addDatabase("QSQLITE", "stick-setup");
        handle.setDatabaseName(stick + "/Quvara.db");
        ASSERT_TRUE(handle.open());
        schema::bringUpToDate(handle, schema::trackColumns(), false);
        QSqlQuery q(handle);
        // On a volume the root is written as #, so that its library still fits when the volume is
        // mounted elsewhere: '#Music/a.mp3' loads as the stick's folder followed by /Music/a.mp3.
        ASSERT_TRUE(q.exec("INSERT INTO tracks (absolutepath, drive, filepath, filename, coverimage) VALUES "
                           "('#Music/a.mp3', '#', '#Music', 'a.mp3', '')"));
        ASSERT_TRUE(q.exec("INSERT INTO trackBeats (trackId, beatpos, grid) VALUES ('#Music/a.mp3', '0.5,1', 2)"));
        // This id is written with a backslash, yet the cue must still find its track. In a
        // volume's library the two slashes count as the same, unlike in the main one, where a
        // backslash is part of a name.
        ASSERT_TRUE(q.exec("INSERT INTO trackCues (trackId, cuenumber, cuepos) VALUES ('#Music\\a.mp3', 3, 1.5)"));
        handle.close();
    }
    // Done outside the braces because the handle and the query must be gone before Qt can remove
    // the connection.
    QSqlDatabase::removeDatabase("stick-setup");

    db()->LoadTracksFromDb(nullptr, nullptr);
    EXPECT_EQ(db()->driveDatabases().keys(), QStringList({stick + "/"}));
    EXPECT_FALSE(QFile::exists(locked + "/Quvara.db"));
    EXPECT_FALSE(QFile::exists(fixed + "/Quvara.db"));

    const TrackPtr track = db()->m_allTracksValue(stick + "/Music/a.mp3");
    ASSERT_TRUE(track);
    EXPECT_EQ(track->getTag(ColDrive), stick + "/");
    EXPECT_EQ(track->getTag(ColFilePath), stick + "/Music");
    EXPECT_EQ(track->getTag(ColCoverImage), "");
    EXPECT_EQ(track->getBeats().size(), 2);
    EXPECT_EQ(int(track->getMode()), 2);
    EXPECT_EQ(track->getTrackCuePoints().keys(), QList<int>({3}));

    // Volume folders match at the start of a path only.
    EXPECT_TRUE(db()->IsPathOnRemovableDrive(stick + "/Music/b.mp3"));
    // The stick's folder appears in the middle of this path. A search for the text anywhere in it
    // would send the track to the wrong library.
    EXPECT_FALSE(db()->IsPathOnRemovableDrive("/elsewhere" + stick + "/b.mp3"));
    EXPECT_EQ(db()->getDbByPath("/elsewhere" + stick + "/b.mp3", false, true).databaseName(), mainFile());
    EXPECT_EQ(db()->getDbByPath(stick + "/Music/b.mp3", false, true).databaseName(), stick + "/Quvara.db");

    // A track saved on the stick is stored there in drive form.
    const QString b = makeFile(stick + "/Music/b.mp3");
    auto onStick = TrackPtr::create(QFileInfo(b), false, false);
    db()->SaveTrackToDB(onStick);
    EXPECT_TRUE(onStick->IsTrackInDB());
    QSqlDatabase stickDb = db()->getDbByPath(stick + "/", false, true);
    // The three columns run together: path #Music/b.mp3, drive #, folder #Music. The slash after
    // the root is part of what # stands for.
    EXPECT_EQ(column(stickDb, "SELECT absolutepath || drive || filepath FROM tracks ORDER BY absolutepath"),
        QStringList({"#Music/a.mp3##Music", "#Music/b.mp3##Music"}));

    // The stick goes away: its connections and key go, its tracks stay in memory.
    m_volumes->volumes.removeLast();
    // This copy would keep the stick's connection in use, so it is let go before the map is
    // updated and the connections are removed.
    stickDb = QSqlDatabase();
    db()->UpdateDataBaseMap();
    EXPECT_TRUE(db()->driveDatabases().isEmpty());
    EXPECT_TRUE(QSqlDatabase::connectionNames().filter(stick).isEmpty());
    EXPECT_TRUE(db()->m_allTracksContains(stick + "/Music/a.mp3"));
}

TEST_F(DatabaseTest, LibraryFolderOnARemovableVolumeKeepsItsDatabase)
{
    const QString documents = QDir::homePath() + "/Documents";
    QDir().mkpath(documents);
    // Documents would qualify as a volume with a library of its own, but the main database lies
    // below it. A second Quvara.db at its root would split one library into two.
    m_volumes->volumes = {{documents, 1, false}};
    db()->LoadTracksFromDb(nullptr, nullptr);
    EXPECT_TRUE(db()->driveDatabases().isEmpty());
    EXPECT_EQ(db()->GetDatabasePath(), mainFile());
    EXPECT_FALSE(QFile::exists(documents + "/Quvara.db"));
}

TEST_F(DatabaseTest, SwitchingTheLibraryMovesTheMainDatabase)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    const QString other = QDir::homePath() + "/Other";
    QDir().mkpath(other);
    {
        QSqlDatabase handle = QSqlDatabase::addDatabase("QSQLITE", "other-setup");
        handle.setDatabaseName(other + "/Quvara.db");
        ASSERT_TRUE(handle.open());
        QSqlQuery q(handle);
        // A table that has nothing to do with the library: the file is accepted anyway and brought
        // up to the current schema, as the version read below shows.
        ASSERT_TRUE(q.exec("CREATE TABLE t(x)"));
        handle.close();
    }
    QSqlDatabase::removeDatabase("other-setup");

    // Switching to the library already in use reports false and changes nothing. The next call
    // passes a folder instead of a file, so both forms are accepted.
    EXPECT_FALSE(db()->LoadDatabase(mainFile()));
    EXPECT_TRUE(db()->LoadDatabase(other));
    EXPECT_EQ(db()->databaseFolder(), other + "/");
    EXPECT_EQ(db()->GetDatabasePath(), other + "/Quvara.db");
    // No connection to the old file may stay behind, or later work could still reach it under its
    // old name.
    EXPECT_TRUE(QSqlDatabase::connectionNames().filter(mainFile()).isEmpty());
    EXPECT_EQ(db()->GetAdminKeyValue("DB_VERSION"), "0.06");
    EXPECT_FALSE(db()->LoadDatabase(QDir::homePath() + "/missing/Quvara.db"));
}

// A library found damaged when it is first opened goes aside whole, beside the new one that
// takes its name; the user is told, and offered the newest backup that holds a library.
TEST_F(DatabaseTest, DamagedLibraryIsSetAsideAndANewOneStarts)
{
    // Shutdown backups of two days; the newer one is damaged too, so the older is offered.
    const QString backups = QDir::homePath() + "/Documents/Quvara/backup";
    QDir().mkpath(backups);
    {
        db()->CheckDatabase(db()->GetDatabasePath());
        QSqlQuery q(db()->MainDatabase());
        ASSERT_TRUE(q.exec("INSERT INTO tracks (absolutepath) VALUES ('/m/backed-up.mp3')"));
        // Ends the library's use of the file first, so the backup is taken from a closed database
        // that holds the one row looked for at the end.
        restart();
        ASSERT_TRUE(backupDatabase(mainFile(), backups + "/Quvara_back_2026_12_01.db"));
        QFile newer(backups + "/Quvara_back_2026_12_02.db");
        ASSERT_TRUE(newer.open(QIODevice::WriteOnly));
        // Begins like a real database, with noise after the first 16 bytes. A look at the opening
        // text alone would take it for a library, and the newer date would get it offered. The
        // length is given because the text's closing zero byte belongs to the header.
        newer.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x13'));
    }
    struct Case
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"garbage", QByteArray(4096, '\x13')},
        {"truncated", QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\0') + QByteArray(300, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Clears the library, its log and the files set aside by the case before, so exactly one
        // report can follow. The backups lie in a subfolder and are not touched.
        for (const QString& old : QDir(QFileInfo(mainFile()).absolutePath()).entryList({"Quvara*"}, QDir::Files))
            QFile::remove(QFileInfo(mainFile()).absolutePath() + "/" + old);
        QFile f(mainFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        // A log beside it, as a crash leaves one: it goes with the file, never to the new one.
        QFile log(mainFile() + "-wal");
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(QByteArray(4096, '\x21'));
        log.close();
        // Taken before the library opens the file, as proof later that setting it aside did not
        // change a byte.
        const QByteArray before = digest(mainFile());

        EXPECT_EQ(db()->GetDatabasePath(), mainFile());
        db()->CheckDatabase(db()->GetDatabasePath());
        db()->LoadTracksFromDb(nullptr, nullptr);
        auto track = TrackPtr::create(QFileInfo(makeFile(musicFolder() + "/a.mp3")), false, false);
        db()->SaveTrackToDB(track);

        const QList<FPlaylistDatabase::DamageReport> reports = db()->damageReports();
        // One report, although the path, the check, the load and the save each reach for the
        // database: damage is dealt with once, at the first opening.
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].file, mainFile());
        EXPECT_EQ(reports[0].backup, backups + "/Quvara_back_2026_12_01.db");
        EXPECT_TRUE(reports[0].notice.contains(reports[0].keptAs)) << reports[0].notice.toStdString();
        EXPECT_TRUE(QFileInfo(reports[0].keptAs).fileName().startsWith("Quvara_damaged_"));
        EXPECT_EQ(digest(reports[0].keptAs), before);
        // A log left beside the new library would carry its name, and SQLite could take it for the
        // new file's own. It goes along under the new name and so stays with the pages it belongs
        // to.
        EXPECT_TRUE(QFile::exists(reports[0].keptAs + "-wal"));
        // The new library is a working one.
        EXPECT_TRUE(track->IsTrackInDB());
        EXPECT_EQ(column("SELECT absolutepath FROM tracks"), QStringList({track->getTag(ColAbsolutePath)}));
        EXPECT_EQ(column("PRAGMA integrity_check"), QStringList({"ok"}));
    }

    // The backup chosen goes in at the next start; the library then in use is kept aside.
    const QString offered = db()->damageReports().value(0).backup;
    // This only leaves a request next to the library. The exchange happens at the next opening,
    // when no connection holds the file, and the request is used up by it.
    ASSERT_TRUE(requestRestore(mainFile(), offered));
    restart();
    EXPECT_EQ(column("SELECT absolutepath FROM tracks"), QStringList({"/m/backed-up.mp3"}));
    EXPECT_TRUE(db()->damageReports().isEmpty());
    EXPECT_EQ(QDir(QFileInfo(mainFile()).absolutePath()).entryList({"Quvara_replaced_*.db"}).size(), 1);
    EXPECT_FALSE(QFile::exists(mainFile() + ".restore"));
    // The backup is copied, not moved, so it can be chosen again.
    EXPECT_TRUE(QFile::exists(offered));
}

// A kill during a checkpoint leaves the file with the first pages of the newer state (its
// header counts pages the file does not have yet) and the whole state in the log: SQLite
// opens it whole, and so does the library.
TEST_F(DatabaseTest, ALibraryACrashLeftWithItsLogOpensWhole)
{
    ASSERT_TRUE(quvara::test::writeCrashLeftLibrary(mainFile(), 300));
    // Asked before anything has opened the library: the check has to take the log into account,
    // because the main file alone is shorter than its header claims.
    EXPECT_TRUE(SqlConnections::looksSound(mainFile()));
    db()->LoadTracksFromDb(nullptr, nullptr);
    EXPECT_TRUE(db()->damagedDatabaseFiles().isEmpty());
    EXPECT_EQ(db()->m_allTracksKeys().size(), 300);
    EXPECT_EQ(column("PRAGMA integrity_check"), QStringList({"ok"}));
}

TEST_F(DatabaseTest, DamageFoundWhileLoadingEmptiesTheLibraryAndStopsWrites)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    {
        QSqlQuery q(db()->MainDatabase());
        q.prepare("INSERT INTO tracks (absolutepath, comment) VALUES (:p, :pad)");
        // The padding makes about 400 KB of rows, so the second half of the file is filled with
        // their pages and not with the schema at its start.
        for (int i = 0; i < 200; ++i) {
            q.bindValue(":p", QString("/m/%1.mp3").arg(i));
            q.bindValue(":pad", QString(2000, 'c'));
            ASSERT_TRUE(q.exec());
        }
        // Brings all pages from the log into the main file. Otherwise good copies in the log could
        // hide the noise written below.
        ASSERT_TRUE(q.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    restart();
    // The rows' pages, written after the schema, turn to noise; the header stays sound.
    QFile f(mainFile());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Rounded down to a page of 4096 bytes, so that whole pages are overwritten: in a file of 25
    // pages the noise would start at page 12, counted from 0.
    const qint64 half = f.size() / 2 / 4096 * 4096;
    f.seek(half);
    f.write(QByteArray(f.size() - half, '\xa5'));
    f.close();
    const QByteArray before = digest(mainFile());

    // With a limit of 0 no file is small enough for the full check at start-up, so the damage
    // comes to light while rows are being read. The limit belongs to the process and is put back
    // right after the load.
    SqlConnections::setFullCheckLimit(0);
    db()->LoadTracksFromDb(nullptr, nullptr);
    SqlConnections::setFullCheckLimit(64 * 1024 * 1024);
    // Rows read before the damage was met are dropped too: part of a library shown as the whole
    // could lead to the rest being taken for deleted.
    EXPECT_TRUE(db()->m_allTracksKeys().isEmpty());
    EXPECT_EQ(db()->damagedDatabaseFiles(), QStringList({mainFile()}));
    auto track = TrackPtr::create(QFileInfo(makeFile(musicFolder() + "/a.mp3")), false, false);
    db()->SaveTrackToDB(track);
    // The save has to be refused outright. The digest below, equal after the restart, shows that
    // nothing else was written to the damaged file either.
    EXPECT_FALSE(track->IsTrackInDB());
    restart();
    EXPECT_EQ(digest(mainFile()), before);

    // The next start checks it whole although it is over the size of a start-up check, and
    // sets it aside with the notice: a new library works, the damaged file is kept.
    SqlConnections::setFullCheckLimit(0);
    db()->CheckDatabase(db()->GetDatabasePath());
    db()->LoadTracksFromDb(nullptr, nullptr);
    SqlConnections::setFullCheckLimit(64 * 1024 * 1024);
    const QList<FPlaylistDatabase::DamageReport> reports = db()->damageReports();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(QFileInfo(reports[0].keptAs).fileName().startsWith("Quvara_damaged_"));
    EXPECT_EQ(digest(reports[0].keptAs), before);
    // No file of this name may remain, or later starts would find it again.
    EXPECT_FALSE(QFile::exists(mainFile() + "-check"));
    // The same record that was refused before: its mark had stayed unset, so it goes into the new
    // library as a new row.
    db()->SaveTrackToDB(track);
    EXPECT_TRUE(track->IsTrackInDB());
    EXPECT_EQ(column("PRAGMA integrity_check"), QStringList({"ok"}));
}

// Run only as the child of KilledWhileSavingKeepsCommittedTracks.
TEST_F(DatabaseTest, DISABLED_SaveThenDie)
{
    const QString folder = qEnvironmentVariable("QUVARA_DBASE_KILL_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(db()->LoadDatabase(folder));
    // Three batches of 100, each complete when the call returns: the 300 rows the parent counts.
    for (int batch = 0; batch < 3; ++batch) {
        TrackList tracks;
        for (int i = 0; i < 100; ++i) {
            const QString path = makeFile(QString("%1/music/%2-%3.mp3").arg(folder).arg(batch).arg(i));
            tracks << TrackPtr::create(QFileInfo(path), false, false);
        }
        db()->SaveTracksToDB(tracks);
    }
    // Die in the middle of the next batch.
    QSqlDatabase handle = db()->MainDatabase();
    // These 50 rows are never committed. They must be missing afterwards, so a count of 350 would
    // be as wrong as one below 300.
    handle.transaction();
    QSqlQuery q(handle);
    for (int i = 0; i < 50; ++i)
        q.exec(QString("INSERT INTO tracks (absolutepath) VALUES ('/unfinished/%1')").arg(i));
    // SIGKILL cannot be caught, so no destructor runs and the database is neither rolled back nor
    // closed. Whatever the parent finds is what was on the disk and in the log.
    std::raise(SIGKILL);
}

TEST_F(DatabaseTest, KilledWhileSavingKeepsCommittedTracks)
{
    const QString folder = makeKilledLibrary();
    ASSERT_FALSE(folder.isEmpty());

    QProcess child;
    ASSERT_TRUE(startChildTest(child, "DatabaseTest.DISABLED_SaveThenDie", "QUVARA_DBASE_KILL_FOLDER", folder));
    ASSERT_TRUE(child.waitForFinished(30000));
    // Qt reports an end by a signal as a crash. A normal exit would mean that the child stopped
    // early and the kill was never tried.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    EXPECT_TRUE(SqlConnections::looksSound(folder + "/Quvara.db"));
    ASSERT_TRUE(db()->LoadDatabase(folder));
    EXPECT_EQ(column("SELECT count(*) FROM tracks"), QStringList({"300"}));
    EXPECT_EQ(column("PRAGMA integrity_check"), QStringList({"ok"}));
}

// Run only as the child of KilledAtSeededMomentsKeepsWhatWasCommitted: imports, analyses or
// edits playlists in the library of QUVARA_DBASE_KILL_FOLDER until it is killed, and tells on
// standard output ("@@ ...") what each commit holds as soon as it returns.
TEST_F(DatabaseTest, DISABLED_WorkUntilKilled)
{
    const QString folder = qEnvironmentVariable("QUVARA_DBASE_KILL_FOLDER");
    const QString work = qEnvironmentVariable("QUVARA_DBASE_KILL_WORK");
    const int round = qEnvironmentVariableIntValue("QUVARA_DBASE_KILL_ROUND");
    ASSERT_FALSE(folder.isEmpty());
    db()->LoadDatabase(folder);
    db()->LoadTracksFromDb(nullptr, nullptr);
    const auto tell = [](const QString& line) {
        // Flushed line by line, because text in the buffer is lost with the process. A line is
        // told after its save has returned, so what the parent reads is committed, while a commit
        // may still be missing from the lines.
        std::printf("@@ %s\n", qPrintable(line));
        std::fflush(stdout);
    };
    tell("ready");
    QList<QString> known = db()->m_allTracksKeys();
    // Sorted so that the batches walk through the library in the same order whatever order the
    // keys come in.
    std::sort(known.begin(), known.end());
    for (int batch = 0;; ++batch) {
        // An empty library has nothing to analyse or put in a list, so it imports whatever the
        // work asked for.
        if (work == "import" || known.isEmpty()) {
            TrackList tracks;
            // Round, batch and number together make the name, so no file is made twice across the
            // rounds and a path stored twice can only come from the saving.
            for (int i = 0; i < 40; ++i)
                tracks << TrackPtr::create(
                    QFileInfo(makeFile(QString("%1/music/%2-%3-%4.mp3").arg(folder).arg(round).arg(batch).arg(i))), false,
                    false);
            db()->SaveTracksToDB(tracks);
            for (const TrackPtr& track : tracks)
                tell("track " + track->getTag(ColAbsolutePath));
        } else if (work == "analysis") {
            // Every result is higher than the one before it: a row holds the last one told or
            // a later one.
            const QString bpm = QString::number(60 + (round * 400 + batch) * 0.1, 'f', 1);
            // Batch 2 of round 1 writes 60 + 402 × 0.1 = 100.2. The next analysis is round 4,
            // which starts at 220.0, so values keep rising across rounds as long as one stays
            // under 1200 batches.
            TrackList tracks;
            for (int i = 0; i < 40; ++i) {
                // Takes 40 tracks further on with each batch and starts over at the end: with 120
                // tracks, batch 3 is back at the first one and overwrites its earlier result.
                const TrackPtr track = db()->m_allTracksValue(known[(batch * 40 + i) % known.size()]);
                track->setTag(ColBpm, bpm);
                tracks << track;
            }
            db()->SaveTracksToDB(tracks);
            for (const TrackPtr& track : tracks)
                tell("bpm " + bpm + " " + track->getTag(ColAbsolutePath));
        } else {
            const QString name = QString("Set %1-%2").arg(round).arg(batch);
            auto list = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", name, QString());
            // Near the end of the library fewer than 30 tracks are left, so the number told below
            // is taken from the list itself.
            list->SetTracks(known.mid(batch % known.size(), 30));
            db()->SaveInternalPlayListToDb(list);
            tell(QString("playlist %1 %2").arg(list->getTracks().size()).arg(name));
            // At the pace of a person's edits, not thousands of lists a round.
            QThread::msleep(50);
        }
    }
}

// Killed at 20 seeded moments of an import, an analysis and a playlist edit, the library
// opens at each next start with every commit that returned, nothing twice, and no damaged
// verdict.
TEST_F(DatabaseTest, KilledAtSeededMomentsKeepsWhatWasCommitted)
{
    const QString folder = makeKilledLibrary();
    ASSERT_FALSE(folder.isEmpty());
    // A fixed seed gives the same delays on each run. The point each kill falls on still varies
    // with the machine, which is why the delay is part of the trace.
    std::mt19937 random(75);
    std::uniform_int_distribution<int> delayMs(0, 1500);
    // These three hold what the children said they had committed, gathered over all rounds. Each
    // round thus checks the work of the earlier ones as well, not just its own.
    QSet<QString> tracks;
    QHash<QString, double> bpms;
    QHash<QString, int> playlists;
    const char* const works[] = {"import", "analysis", "playlist"};
    for (int round = 0; round < 20; ++round) {
        // The works take turns: import in 7 of the 20 rounds, analysis in 7 and playlists in 6.
        // The import comes first, so the others find tracks to work on.
        const char* work = works[round % 3];
        const int delay = delayMs(random);
        SCOPED_TRACE(QString("round %1, %2, killed %3 ms in").arg(round).arg(work).arg(delay).toStdString());
        QProcess child;
        // Set in this process because the child inherits its environment; both have to be in place
        // before it starts.
        qputenv("QUVARA_DBASE_KILL_WORK", work);
        qputenv("QUVARA_DBASE_KILL_ROUND", QByteArray::number(round));
        ASSERT_TRUE(startChildTest(child, "DatabaseTest.DISABLED_WorkUntilKilled", "QUVARA_DBASE_KILL_FOLDER", folder));
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        // Waits for the child to finish loading, so that the delay counts from the start of its
        // work. The loop also ends if the child dies or two minutes pass, and the check after it
        // then fails with what was printed.
        while (!out.contains("@@ ready") && timer.elapsed() < 120000 && child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("@@ ready")) << out.toStdString();
        timer.restart();
        while (timer.elapsed() < delay) {
            // Reads on while it waits, so a busy child is not held up by a full pipe.
            child.waitForReadyRead(10);
            out += child.readAllStandardOutput();
        }
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30000));
        // Lines told just before the kill may still be in the pipe. They name commits that must be
        // found, so they are read before the check.
        out += child.readAllStandardOutput();
        for (const QByteArray& raw : out.split('\n')) {
            if (!raw.startsWith("@@ "))
                continue;
            const QString line = QString::fromUtf8(raw.mid(3));
            if (line.startsWith("track "))
                tracks << line.mid(6);
            else if (line.startsWith("bpm ")) {
                const QStringList parts = line.split(' ');
                // Everything from the third field on is the path, which keeps paths with spaces
                // whole. A later line for the same track replaces the earlier one and holds a
                // higher tempo, so the highest told remains.
                bpms[line.section(' ', 2)] = parts.value(1).toDouble();
            } else if (line.startsWith("playlist "))
                playlists[line.section(' ', 2)] = line.section(' ', 1, 1).toInt();
        }

        // The next start: nothing set aside, nothing damaged, every commit there once.
        restart();
        const QString file = folder + "/Quvara.db";
        EXPECT_TRUE(SqlConnections::looksSound(file));
        // The restarted library has to be pointed at the killed folder again before anything is
        // loaded.
        ASSERT_TRUE(db()->LoadDatabase(folder));
        db()->LoadTracksFromDb(nullptr, nullptr);
        EXPECT_TRUE(db()->damagedDatabaseFiles().isEmpty());
        EXPECT_TRUE(QDir(folder).entryList({"*_damaged_*"}).isEmpty());
        const QSqlDatabase handle = db()->getDbByPath(folder, false, true);
        EXPECT_EQ(column(handle, "PRAGMA quick_check"), QStringList({"ok"}));
        // Zero when no path is stored twice. An import repeated after a half-finished one would
        // make it positive.
        EXPECT_EQ(column(handle, "SELECT count(*) - count(DISTINCT absolutepath) FROM tracks"), QStringList({"0"}));
        const QList<QString> keys = db()->m_allTracksKeys();
        const QSet<QString> stored(keys.cbegin(), keys.cend());
        // The library may hold more than was told, as a kill can fall between a commit and its
        // line. Only a told track that is missing is an error.
        EXPECT_TRUE(stored.contains(tracks)) << stored.size() << " stored, " << tracks.size() << " committed";
        int lower = 0;
        for (auto it = bpms.cbegin(); it != bpms.cend(); ++it) {
            const TrackPtr track = db()->m_allTracksValue(it.key());
            // Counts tracks that are missing or hold less than the last value told; a higher one
            // may come from a later batch whose line was cut off. The margin of 0.01 is well below
            // the step of 0.1.
            lower += !track || track->getTag(ColBpm).toDouble() < it.value() - 0.01;
        }
        EXPECT_EQ(lower, 0) << "of " << bpms.size() << " results";
        for (auto it = playlists.cbegin(); it != playlists.cend(); ++it) {
            QSqlQuery q(handle);
            q.prepare("SELECT count(*) FROM playlists2 WHERE name = ? AND type = ?");
            q.addBindValue(it.key());
            // Each track of a list is a row of this type under the list's name. Fewer rows than
            // told means a list saved in part, and more means one saved twice.
            q.addBindValue(int(PLAYLIST_TYPE_TRACK_ENTRY));
            ASSERT_TRUE(q.exec() && q.next());
            EXPECT_EQ(q.value(0).toInt(), it.value()) << it.key().toStdString();
        }
        // Closes the library again, so that the next child has the files to itself.
        restart();
    }
    qunsetenv("QUVARA_DBASE_KILL_WORK");
    qunsetenv("QUVARA_DBASE_KILL_ROUND");
    std::printf("20 kills: %lld tracks, %lld analysis results, %lld playlists committed and found\n",
        qlonglong(tracks.size()), qlonglong(bpms.size()), qlonglong(playlists.size()));
    // Without these, a child that never told anything would let all the checks above pass on empty
    // sets.
    EXPECT_FALSE(tracks.isEmpty());
    EXPECT_FALSE(bpms.isEmpty());
    EXPECT_FALSE(playlists.isEmpty());
}

TEST_F(DatabaseTest, RowsLoadAsTheDriverPresentsThem)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    QSqlQuery q(db()->MainDatabase());
    // Numbers in text columns, a NULL title, an empty genre, a date in the text form, a
    // grid in a form read number by number, and ids written with backslashes.
    ASSERT_TRUE(q.exec("INSERT INTO tracks (absolutepath, drive, filepath, filename, title, genre, bpm, "
                       "samplerate, tracknumber, length, last_played, first_seen, danceability, stores) VALUES "
                       "('/m/a.mp3', '/m/', '/m', 'a.mp3', NULL, '', 120.0, 44100, 7, 240.5, "
                       "'Wed Jan 1 08:00:00 2020', '2020-01-01T08:00:00.250', 1.3, 'Shop https://s.example/a ')"));
    ASSERT_TRUE(q.exec("INSERT INTO tracks (absolutepath, drive, filepath, filename, bpm) VALUES "
                       "('\\m\\b.mp3', '\\m\\', '\\m', 'b.mp3', '128')"));
    ASSERT_TRUE(q.exec("INSERT INTO trackBeats (trackId, beatpos, timesignature, downbeat, grid) VALUES "
                       "('/m/a.mp3', ' 0.5, 1.25,2', 4, 1, 2), ('\\m\\b.mp3', '0.5', 3, 0, 2)"));
    ASSERT_TRUE(q.exec("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos, loopLength, cueColor, "
                       "isSavedLoop) VALUES ('/m/a.mp3', 'drop', 2, 10.0, 4, 5, 1), ('/m/a.mp3', 'x', 20, 1, 0, 0, 0), "
                       "('\\m\\b.mp3', 'intro', 0, 1.5, 0, 1, 0)"));

    db()->LoadTracksFromDb(nullptr, nullptr);
    const TrackPtr a = db()->m_allTracksValue("/m/a.mp3");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->getTitle().isNull());
    EXPECT_TRUE(a->getGenre().isEmpty());
    EXPECT_FALSE(a->getGenre().isNull());
    // Stored as 120.0, yet the text has to read "120", while the length 240.5 below keeps its
    // decimal. Tags are texts, so the form matters as much as the value.
    EXPECT_EQ(a->getTag(ColBpm), "120");
    EXPECT_EQ(a->getTag(ColSampleRate), "44100");
    EXPECT_EQ(a->getTag(ColTrackNumber), "7");
    EXPECT_EQ(a->getTag(ColLength), "240.5");
    // The row has a danceability and no energy, so the tag is worked out from it while loading.
    EXPECT_EQ(a->getTag(ColEnergy), QString::number(dj::getEnergyFromDanceability(1.3f)));
    // Dates come in two written forms. This one goes through the same reader as the row does, and
    // the check after it makes sure that both did not merely fail alike.
    EXPECT_EQ(a->getPlayedTime(), getDateTimeFromString("Wed Jan 1 08:00:00 2020"));
    EXPECT_TRUE(a->getPlayedTime().isValid());
    EXPECT_EQ(a->getFirstSeenTime(), QDateTime(QDate(2020, 1, 1), QTime(8, 0, 0, 250)));
    // The text ends in a space, which must not become part of the address.
    EXPECT_EQ(a->getStores().value("Shop").toString(), "https://s.example/a");
    // The grid text has blanks in front of two of its numbers and none before the third, a form
    // that saving does not write but loading has to accept.
    EXPECT_EQ(a->getBeatPositions(), QList<double>({0.5, 1.25, 2}));
    EXPECT_EQ(int(a->getMode()), 2);
    EXPECT_EQ(a->m_timeSignature, 4);
    const auto cues = a->getTrackCuePoints();
    // Cue 20 is left out while cue 2 is kept. Number 0 of the other track loads as well, so 0 must
    // not be taken for an unset number.
    ASSERT_EQ(cues.keys(), QList<int>({2}));
    EXPECT_EQ(cues[2].name, "drop");
    EXPECT_EQ(cues[2].path, "/m/a.mp3");
    EXPECT_EQ(cues[2].positionFrames, 441000);
    EXPECT_FLOAT_EQ(cues[2].loopLength, 4.0f);
    EXPECT_TRUE(cues[2].savedLoop);

    // A backslash is part of a name here: the row loads as stored, with its own grid and cues,
    // and nothing is rewritten (a slash form would name another file).
    EXPECT_FALSE(db()->m_allTracksValue("/m/b.mp3"));
    const TrackPtr b = db()->m_allTracksValue("\\m\\b.mp3");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->getTag(ColDrive), "\\m\\");
    EXPECT_EQ(b->getTag(ColFilePath), "\\m");
    EXPECT_EQ(b->getBeatPositions(), QList<double>({0.5}));
    // The row says mode 2, but a single beat gives no distance to the next one, and the record
    // comes back with mode 1. The three beats of the other track keep their 2.
    EXPECT_EQ(int(b->getMode()), 1);
    EXPECT_EQ(b->getTrackCuePoints().value(0).name, "intro");
    EXPECT_EQ(column("SELECT absolutepath FROM tracks ORDER BY absolutepath"), QStringList({"/m/a.mp3", "\\m\\b.mp3"}));
    EXPECT_EQ(column("SELECT trackId FROM trackBeats ORDER BY trackId"), QStringList({"/m/a.mp3", "\\m\\b.mp3"}));

    // Records of one load keep their texts together; a change stays with its record.
    a->setTag(ColGenre, "House");
    b->setTag(ColLyrics, "words");
    EXPECT_EQ(a->getGenre(), "House");
    EXPECT_EQ(a->getTag(ColBpm), "120");
    EXPECT_TRUE(a->getTag(ColLyrics).isNull());
    EXPECT_TRUE(b->getGenre().isNull());
    EXPECT_EQ(b->getTag(ColLyrics), "words");
    EXPECT_EQ(b->getTag(ColBpm), "128");
}

TEST(BeatPositionText, WritesSixSignificantDigitsAsPrintfDoes)
{
    // The fixed values sit where the text changes its form: 0.0001 is still written plainly while
    // 0.000099999 becomes 9.9999e-05, and 999999.4 gives 999999 while 999999.5 rounds up into
    // 1e+06. Negative zero keeps its sign.
    QList<double> positions = {0.0, -0.0, 0.5, 0.1 + 60.0 / 124.0 * 7, 0.000099999, 0.0001, 0.00010000049, 99999.95,
        1.0, 123.456789, 2147.48, 0.0001, 0.00005, -0.25, 999999.5, 999999.4, 1000000.0, 123.4565, 1.2345, 0.1234565,
        99.99995, 0.123, 239.623, 1e-7, 12.3456789, 1.0 / 3.0};
    quint32 seed = 99;
    for (int i = 0; i < 5000; ++i) {
        // Arithmetic on a quint32 wraps around, so the same 5000 numbers come out on each run and
        // platform.
        seed = seed * 1664525u + 1013904223u;
        // Up to 4000 seconds in millionths. Every seventh value is lowered by 2000 seconds, which
        // brings in negative positions.
        const qint64 micro = qint64(seed % 4000000000u) - (i % 7 == 0 ? 2000000000 : 0);
        positions << double(micro >> (i % 5)) / 1e6;
        // Analysed grids: any double, across every decimal exponent the text form has.
        positions << double(micro) / 1e6 * (1.0 + 1.0 / 3.0) / double(1 << (i % 24));
    }
    QList<std::pair<double, double>> grid;
    QByteArray expected;
    char buffer[32];
    for (const double p : positions) {
        // The tempo in the pair has no place in the text, so a constant does.
        grid.append({p, 120.0});
        if (!expected.isEmpty())
            expected += ',';
        // to_chars in the general form with precision 6 is defined to match printf's %g in the C
        // locale, and so does not follow the user's decimal sign. It writes no closing zero, so
        // the length comes from the returned end pointer.
        expected.append(
            buffer, std::to_chars(buffer, buffer + sizeof buffer, p, std::chars_format::general, 6).ptr - buffer);
    }
    EXPECT_EQ(FPlaylistDatabase::beatPositionText(grid), QString::fromLatin1(expected));
}
