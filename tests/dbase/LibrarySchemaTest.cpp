#include "dbase/LibrarySchema.h"

#include "dbase/SqlConnections.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dj::dbase;

namespace {

// One connection to a fresh file in a temporary folder, removed with the fixture.
class SchemaFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SqlConnections::forgetFileStates();
        m_file = m_dir.path() + "/Quvara.db";
        m_name = SqlConnections::connectionName(m_file);
        m_db = SqlConnections::create(m_file, m_name, true);
        ASSERT_TRUE(m_db.isOpen());
    }
    void TearDown() override
    {
        m_db = QSqlDatabase();
        SqlConnections::remove(m_name);
    }

    void run(const QString& statement)
    {
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
    }
    QStringList column(const QString& statement)
    {
        QStringList values;
        QSqlQuery q(m_db);
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
        while (q.next())
            values << q.value(0).toString();
        return values;
    }
    QStringList names(const QString& type)
    {
        return column(
            "SELECT name FROM sqlite_master WHERE type='" + type + "' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    }

    QTemporaryDir m_dir;
    QString m_file;
    QString m_name;
    QSqlDatabase m_db;
};

} // namespace

TEST_F(SchemaFixture, EmptyFileGetsEveryTableIndexAndTheVersion)
{
    EXPECT_FALSE(schema::isCurrentVersion(m_db));
    schema::bringUpToDate(m_db, schema::trackColumns(), true);
    QStringList tables = names("table");
    tables.sort();
    QStringList expected
        = {"playlists2", "recordings", "samples", "tblAdmin", "tblFolderScan", "trackBeats", "trackCues", "tracks"};
    expected.sort();
    EXPECT_EQ(tables, expected);
    EXPECT_EQ(names("index"), QStringList({"trackBeatsIndex", "trackCuesIndex", "tracksIndex"}));
    EXPECT_EQ(column("SELECT keyval, \"group\" FROM tblAdmin WHERE key='DB_VERSION'"), QStringList({"0.06"}));
    EXPECT_EQ(column("SELECT \"group\" FROM tblAdmin WHERE key='DB_VERSION'"), QStringList({"GENERAL"}));
    EXPECT_TRUE(schema::isCurrentVersion(m_db));
    QSqlQuery q(m_db);
    q.exec("SELECT * FROM tracks LIMIT 1");
    EXPECT_EQ(q.record().count(), 34);
    EXPECT_EQ(column("PRAGMA journal_mode"), QStringList({"wal"}));
}

TEST_F(SchemaFixture, VersionFiveGainsCueColoursAndFolderNames)
{
    run("CREATE TABLE 'tblAdmin' ('key' TEXT PRIMARY KEY, 'group' TEXT, 'keyval' TEXT)");
    run("INSERT INTO tblAdmin VALUES ('DB_VERSION', 'GENERAL', '0.05')");
    run("CREATE TABLE tblFolderScan (Scan NUMERIC, FolderID INTEGER PRIMARY KEY, FolderPath TEXT)");
    run("CREATE TABLE trackCues(id INTEGER PRIMARY KEY AUTOINCREMENT, trackId TEXT, cuename TEXT, cuenumber "
        "INTEGER, cuepos DECIMAL(5,1))");
    for (int n = 0; n <= 9; ++n)
        run(QString("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES ('/a.mp3', 'c', %1, 1.5)")
                .arg(n));

    schema::bringUpToDate(m_db, schema::trackColumns(), true);

    EXPECT_EQ(column("SELECT cueColor FROM trackCues ORDER BY cuenumber"),
        QStringList({"4", "0", "8", "2", "4", "3", "7", "1", "6", "4"}));
    EXPECT_EQ(column("SELECT loopLength || ',' || isSavedLoop FROM trackCues WHERE cuenumber=1"), QStringList({"0,0"}));
    QSqlQuery q(m_db);
    q.exec("SELECT * FROM tblFolderScan LIMIT 1");
    EXPECT_TRUE(q.record().contains("DisplayName"));
    EXPECT_EQ(schema::adminKeyValue(m_db, "DB_VERSION"), "0.06");
}

TEST_F(SchemaFixture, TracksRebuildKeepsSharedValues)
{
    run("CREATE TABLE tracks(id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, absolutepath TEXT, legacy TEXT)");
    run("INSERT INTO tracks (title, absolutepath, legacy) VALUES ('One', '/m/1.mp3', 'x')");
    run("INSERT INTO tracks (title, absolutepath, legacy) VALUES ('Two', '/m/2.mp3', 'y')");

    EXPECT_TRUE(schema::createTracksTable(m_db, schema::trackColumns()));

    QSqlQuery q(m_db);
    q.exec("SELECT * FROM tracks LIMIT 1");
    EXPECT_EQ(q.record().count(), 34);
    EXPECT_FALSE(q.record().contains("legacy"));
    EXPECT_EQ(column("SELECT id || title || absolutepath || key FROM tracks ORDER BY id"),
        QStringList({"1One/m/1.mp3-1", "2Two/m/2.mp3-1"}));
    EXPECT_TRUE(names("table").filter("temptracks").isEmpty());
}

TEST_F(SchemaFixture, FailedTracksCopyLeavesTheOldTable)
{
    // A text id cannot enter the new INTEGER PRIMARY KEY, so the copy fails part-way.
    run("CREATE TABLE tracks(id TEXT, title TEXT, absolutepath TEXT)");
    run("INSERT INTO tracks VALUES ('1', 'One', '/m/1.mp3')");
    run("INSERT INTO tracks VALUES ('not a number', 'Two', '/m/2.mp3')");

    EXPECT_FALSE(schema::createTracksTable(m_db, schema::trackColumns()));

    QSqlQuery q(m_db);
    q.exec("SELECT * FROM tracks LIMIT 1");
    EXPECT_EQ(q.record().count(), 3);
    EXPECT_EQ(column("SELECT title FROM tracks ORDER BY title"), QStringList({"One", "Two"}));
    EXPECT_TRUE(names("table").filter("temptracks").isEmpty());
}

TEST_F(SchemaFixture, TracksWithTheSameNamesIsLeftAlone)
{
    QString create = schema::tracksCreateStatement(schema::trackColumns());
    create.replace("title CHARACTER VARYING(255)", "TITLE TEXT");
    run(create);
    run("INSERT INTO tracks (title, absolutepath) VALUES ('One', '/m/1.mp3')");
    EXPECT_TRUE(schema::createTracksTable(m_db, schema::trackColumns()));
    EXPECT_EQ(column("SELECT type FROM pragma_table_info('tracks') WHERE name='TITLE'"), QStringList({"TEXT"}));
}

TEST_F(SchemaFixture, BeatsTableWithTextPositionsIsRebuilt)
{
    run("CREATE TABLE trackBeats(id INTEGER PRIMARY KEY AUTOINCREMENT, trackId TEXT, beatpos TEXT, timesignature "
        "INTEGER)");
    run("INSERT INTO trackBeats VALUES (7, '/a.mp3', '0.5,1', 4)");
    schema::checkBeatsColumns(m_db);
    EXPECT_EQ(column("SELECT type FROM pragma_table_info('trackBeats') WHERE name='beatpos'"), QStringList({"BLOB"}));
    EXPECT_EQ(column("SELECT id || trackId || CAST(beatpos AS TEXT) || timesignature || quote(downbeat) || "
                     "quote(grid) || quote(auftakt) FROM trackBeats"),
        QStringList({"7/a.mp30.5,14NULLNULLNULL"}));
}

TEST_F(SchemaFixture, BackslashIdsGiveWayToSlashRows)
{
    schema::bringUpToDate(m_db, schema::trackColumns(), true);
    run("INSERT INTO tracks (absolutepath, filepath, drive, title) VALUES ('/m/a.mp3', '/m', '/', 'slash')");
    run("INSERT INTO tracks (absolutepath, filepath, drive, title) VALUES ('\\m\\a.mp3', '\\m', '\\', 'back')");
    run("INSERT INTO tracks (absolutepath, filepath, drive, title) VALUES ('\\m\\b.mp3', '\\m', '\\', 'only')");
    run("INSERT INTO trackBeats (trackId, beatpos) VALUES ('/m/a.mp3', 'slash')");
    run("INSERT INTO trackBeats (trackId, beatpos) VALUES ('\\m\\a.mp3', 'back')");
    run("INSERT INTO trackCues (trackId, cuename) VALUES ('/m/a.mp3', 'slash')");
    run("INSERT INTO trackCues (trackId, cuename) VALUES ('\\m\\a.mp3', 'back')");

    schema::fixBackslashIds(m_db);

    EXPECT_EQ(column("SELECT absolutepath || filepath || drive || title FROM tracks ORDER BY absolutepath"),
        QStringList({"/m/a.mp3/m/slash", "/m/b.mp3/m/only"}));
    EXPECT_EQ(column("SELECT trackId || CAST(beatpos AS TEXT) FROM trackBeats"), QStringList({"/m/a.mp3slash"}));
    EXPECT_EQ(column("SELECT trackId || cuename FROM trackCues"), QStringList({"/m/a.mp3slash"}));
}

TEST_F(SchemaFixture, LongTextsAreCutExceptPaths)
{
    schema::bringUpToDate(m_db, schema::trackColumns(), true);
    const QString longText(2000, 'x');
    QSqlQuery q(m_db);
    q.prepare("INSERT INTO tracks (title, artist, absolutepath, coverimage) VALUES (:t, :t, :p, :t)");
    q.bindValue(":t", longText);
    q.bindValue(":p", "/" + longText);
    ASSERT_TRUE(q.exec());
    schema::truncateLongTexts(m_db, schema::trackColumns());
    EXPECT_EQ(column("SELECT length(title) || ',' || length(artist) || ',' || length(absolutepath) || ',' || "
                     "length(coverimage) FROM tracks"),
        QStringList({"1024,1024,2001,2000"}));
}

TEST_F(SchemaFixture, CleanKeepsVersionAndDropRemovesTables)
{
    schema::bringUpToDate(m_db, schema::trackColumns(), true);
    run("INSERT INTO tracks (absolutepath) VALUES ('/m/a.mp3')");
    schema::emptyAllTables(m_db);
    EXPECT_EQ(column("SELECT count(*) FROM tracks"), QStringList({"0"}));
    EXPECT_TRUE(schema::isCurrentVersion(m_db));
    schema::dropAllTables(m_db);
    EXPECT_TRUE(names("table").isEmpty());
}
