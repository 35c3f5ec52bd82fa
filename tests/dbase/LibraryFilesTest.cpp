/*
 * Exercises the library file helpers on real files below the home directory: tool backups and
 * their pruning, the check for a usable library, and backups placed beside the original. writeFile
 * and makeLibrary create the inputs and return the path they were given, so they can be called
 * inside a table of cases. Outcomes are read back from disk as well as from return values.
 */
#include "dbase/LibraryFiles.h"

#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

QString writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

QString makeLibrary(const QString& path, bool withTracks)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The inner scope ends the handle and the query before removeDatabase, which must not run
        // while the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "library-files-test");
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        // The variant without tracks still creates a table, because SQLite writes nothing to a new
        // file until it has something to store.
        QSqlQuery(db).exec(withTracks ? "CREATE TABLE tracks (absolutepath TEXT)" : "CREATE TABLE other (x)");
    }
    QSqlDatabase::removeDatabase("library-files-test");
    return path;
}

TEST(LibraryFilesTest, ToolBackupsKeepTheNewestFivePerOperation)
{
    const QString config = writeFile(dj::get_user_directory() + "/config.xml", "<settings/>");
    for (int i = 0; i < 7; ++i) {
        QString error;
        EXPECT_FALSE(dj::dbase::backupForTool(config, "reset", &error).isEmpty()) << error.toStdString();
    }
    // Operations are pruned separately: this backup does not count towards the five kept for
    // "reset".
    EXPECT_FALSE(dj::dbase::backupForTool(config, "other").isEmpty());
    const QDir folder(dj::get_user_directory() + "/backup/tools");
    EXPECT_EQ(folder.entryList({"config_reset_*.xml"}, QDir::Files).size(), 5);
    EXPECT_EQ(folder.entryList({"config_other_*.xml"}, QDir::Files).size(), 1);
    EXPECT_TRUE(folder.entryList({"*.part"}, QDir::Files).isEmpty());
    QString error;
    EXPECT_TRUE(dj::dbase::backupForTool(QDir::homePath() + "/missing.xml", "reset", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(LibraryFilesTest, OnlyALibraryNamedAsTheLibraryWithTracksIsUsable)
{
    const QString home = QDir::homePath();
    struct Case
    {
        QString path;
        bool usable;
    };
    // The fifth file has the 16-byte SQLite signature followed by filler, so reading the first
    // bytes alone would not be enough to refuse it. The second is a proper library refused for its
    // name.
    const Case cases[] = {
        {makeLibrary(home + "/a/Quvara.db", true), true},
        {makeLibrary(home + "/b/Library.db", true), false},
        {makeLibrary(home + "/c/Quvara.db", false), false},
        {writeFile(home + "/d/Quvara.db", "plain text"), false},
        {writeFile(home + "/e/Quvara.db", QByteArray("SQLite format 3\0", 16) + QByteArray(100, 'x')), false},
        {home + "/f/Quvara.db", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString reason;
        EXPECT_EQ(dj::dbase::isUsableLibraryFile(c.path, &reason), c.usable);
        // A reason is given exactly when the file is refused.
        EXPECT_EQ(reason.isEmpty(), c.usable);
    }
}

TEST(LibraryFilesTest, BackupsBesideTakeTheFirstFreeNameAndNeverReplace)
{
    const QString folder = QDir::homePath() + "/lib";
    const QString library = makeLibrary(folder + "/Quvara.db", true);
    writeFile(folder + "/Quvara.back", "older");
    writeFile(folder + "/Quvara_1.back", "old");
    EXPECT_EQ(dj::dbase::backupBeside(library), folder + "/Quvara_2.back");
    EXPECT_TRUE(dj::dbase::isSqliteFile(folder + "/Quvara_2.back"));
    QFile older(folder + "/Quvara.back");
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), "older");
    // With an explicit target that exists, both calls refuse instead of looking for a free name.
    EXPECT_FALSE(dj::dbase::backupDatabase(library, folder + "/Quvara_1.back"));
    EXPECT_FALSE(dj::dbase::copyFileComplete(library, folder + "/Quvara_1.back"));
    EXPECT_TRUE(dj::dbase::backupBeside(folder + "/gone.db").isEmpty());
}

} // namespace
