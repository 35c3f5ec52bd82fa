// Backups, the demo content's copy and the shutdown order.
#include "app/MainController.h"

#include "core/paths.h"
#include "core/settings_manager.h"
#include "support/TestHome.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QPushButton>
#include <QSqlQuery>
#include <gtest/gtest.h>

using dj::main::MainController;

namespace {

// Checks the controller's static file helpers and the work done when it is destroyed, using real
// files below the test's user directory. Each test lays out files, calls one helper and then reads
// back what is on disk. Backups carry the day in their name, so the expected names are built from
// the current date. The tests do not tidy up after themselves and expect to start from a fresh
// home: the demo track test, for one, needs the demo copy folder to be absent.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A file that cannot be opened gives the same empty result as an empty file, so tests that care
// about existence check it separately.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString backupFolder()
{
    return dj::get_user_directory() + "/backup";
}

QString today()
{
    return QDate::currentDate().toString("yyyy_MM_dd");
}

// An older backup whose modification time is days back.
void writeOldBackup(const QString& name, int daysBack)
{
    const QString path = backupFolder() + "/" + name;
    writeFile(path, "old");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Set after the content has been written and closed, since writing would move the time back to
    // now. setFileTime() needs an open file, and ReadWrite opens it without truncating.
    file.setFileTime(QDateTime::currentDateTime().addDays(-daysBack), QFileDevice::FileModificationTime);
}

} // namespace

TEST(MainControllerShutdownTest, OneBackupPerFileAndDayTheFirstStays)
{
    // Two dots on purpose: the backup's name takes the part before the first dot and the last
    // suffix, so a.b.xml becomes a_back_<day>.xml.
    const QString config = dj::get_user_directory() + "/a.b.xml";
    writeFile(config, "first");
    MainController::backupFile(config);
    writeFile(config, "second");
    // Today's backup exists by now, so this call must leave it alone and the copy still reads
    // "first".
    MainController::backupFile(config);

    const QStringList backups = QDir(backupFolder()).entryList(QDir::Files);
    ASSERT_EQ(QStringList {"a_back_" + today() + ".xml"}, backups);
    EXPECT_EQ("first", readFile(backupFolder() + "/" + backups.first()));
}

TEST(MainControllerShutdownTest, TrimmingDeletesOnlyTheOldestFromSixOn)
{
    struct Case
    {
        int older;
        int kept;
    };
    // With today's backup added, 4 older ones make 5 and all stay; 5 make 6 and one goes; 8 make 9
    // and again just one goes, leaving 8. A call removes a single file and does not trim down to
    // five.
    const Case cases[] = {{4, 5}, {5, 5}, {8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.older);
        QDir(backupFolder()).removeRecursively();
        // Day 1 is dated 39 days back and day 8 is dated 32 days back, so the file with the lowest
        // day is the oldest by time as well as by name.
        for (int day = 1; day <= c.older; ++day)
            writeOldBackup(QString("config_back_2020_01_%1.xml").arg(day, 2, 10, QChar('0')), 40 - day);
        // A partial copy of an interrupted backup is not one of the five.
        writeFile(backupFolder() + "/config_back_2019_12_31.xml.part", "partial");
        const QString config = dj::get_user_directory() + "/config.xml";
        writeFile(config, "<settings/>");
        MainController::backupFile(config);

        // The filter leaves out the .part file. Had the trimming counted it, the case with 4 older
        // backups would have reached six and lost one.
        const QStringList backups = QDir(backupFolder()).entryList({"*.xml"}, QDir::Files, QDir::Name);
        EXPECT_EQ(c.kept, backups.size());
        EXPECT_TRUE(backups.contains("config_back_" + today() + ".xml"));
        if (c.older >= 5) {
            EXPECT_FALSE(backups.contains("config_back_2020_01_01.xml"));
        }
        if (c.older >= 2) {
            EXPECT_TRUE(backups.contains("config_back_2020_01_02.xml"));
        }
    }
}

TEST(MainControllerShutdownTest, LibraryBackupHoldsWhatIsStillInTheWriteAheadLog)
{
    const QString library = dj::get_user_directory() + "/Quvara.db";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "wal-writer");
        db.setDatabaseName(library);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec("PRAGMA journal_mode=WAL"));
        // Switches off automatic checkpoints, which would otherwise move rows into the main file
        // once the log had grown enough. A plain copy of the main file would then pass unnoticed.
        ASSERT_TRUE(query.exec("PRAGMA wal_autocheckpoint=0"));
        ASSERT_TRUE(query.exec("CREATE TABLE tracks (path TEXT)"));
        for (int i = 0; i < 2000; ++i)
            query.exec(QString("INSERT INTO tracks VALUES ('/music/%1.mp3')").arg(i));

        // The writer is still open: the rows live in the log, not yet in the main file.
        MainController::backupFile(library);
        db.close();
    }
    // The inner block has already destroyed the database and query objects. Qt requires that
    // before a connection is removed.
    QSqlDatabase::removeDatabase("wal-writer");

    const QString backup = backupFolder() + "/Quvara_back_" + today() + ".db";
    ASSERT_TRUE(QFileInfo::exists(backup));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "backup-reader");
        db.setDatabaseName(backup);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // next() moves onto the first result row; value() can be read only after that.
        ASSERT_TRUE(query.exec("PRAGMA integrity_check") && query.next());
        EXPECT_EQ("ok", query.value(0).toString());
        ASSERT_TRUE(query.exec("SELECT COUNT(*) FROM tracks") && query.next());
        EXPECT_EQ(2000, query.value(0).toInt());
        db.close();
    }
    QSqlDatabase::removeDatabase("backup-reader");
    EXPECT_TRUE(QDir(backupFolder()).entryList({"*.part"}, QDir::Files).isEmpty());
}

TEST(MainControllerShutdownTest, CopyDirectoryAddsOnlyWhatIsMissing)
{
    const QString from = quvara::test::testHome() + "/Demo";
    const QString to = dj::get_democopy_directory();
    writeFile(from + "/demo.xml", "<demo/>");
    writeFile(from + "/one.mp3", "one");
    writeFile(from + "/two.mp3", "two");
    writeFile(from + "/covers/a.png", "a");
    writeFile(from + "/packs/p.djz", "p");

    // Three kinds of existing target: a finished file that must keep "mine", a folder that is
    // skipped with all its content, and a leftover partial copy that must give way to the full
    // file.
    writeFile(to + "/one.mp3", "mine");
    writeFile(to + "/covers/b.png", "b");
    writeFile(to + "/two.mp3.part", "trunc"); // an interrupted copy

    // Skipping what is already there still counts as success. A source folder that does not exist
    // gives false, as the last line checks.
    EXPECT_TRUE(MainController::copyDirectory(from, to));
    EXPECT_EQ("mine", readFile(to + "/one.mp3"));
    EXPECT_EQ("two", readFile(to + "/two.mp3"));
    EXPECT_FALSE(QFileInfo::exists(to + "/two.mp3.part"));
    EXPECT_FALSE(QFileInfo::exists(to + "/covers/a.png")); // existing folders are skipped
    EXPECT_EQ("p", readFile(to + "/packs/p.djz"));
    EXPECT_FALSE(MainController::copyDirectory(from + "/missing", to));
}

TEST(MainControllerShutdownTest, DemoTrackPresence)
{
    EXPECT_FALSE(MainController::checkDemoTrackInDemoCopyDir(0)); // no folder
    const QString folder = dj::get_democopy_directory();
    writeFile(folder + "/demo.xml",
        "<demo><demoItem path=\"a.mp3\" channel=\"1\"/><demoItem path=\"b.mp3\" channel=\"2\"/></demo>");
    // Only the first of the two listed tracks exists on disk. Index 0 is therefore found, 1 is
    // listed without a file, and 2 lies beyond the list.
    writeFile(folder + "/a.mp3", "a");
    EXPECT_TRUE(MainController::checkDemoTrackInDemoCopyDir(0));
    EXPECT_FALSE(MainController::checkDemoTrackInDemoCopyDir(1));
    EXPECT_FALSE(MainController::checkDemoTrackInDemoCopyDir(2));
    // The track file is still there, but without a readable list index 0 is no longer found.
    writeFile(folder + "/demo.xml", "not xml");
    EXPECT_FALSE(MainController::checkDemoTrackInDemoCopyDir(0));
}

TEST(MainControllerShutdownTest, ProgressDialogShowsAtTheFirstReportAndCancelStopsTheCleanUp)
{
    bool vulkan = false;
    QSurfaceFormat format;
    auto controller = std::make_unique<MainController>(nullptr, vulkan, format);
    ShutdownProgress& dialog = controller->shutdownProgress();
    EXPECT_FALSE(dialog.isVisible());
    // The return value tells the running clean-up whether to go on. Without a controller to report
    // to, it goes on.
    EXPECT_TRUE(MainController::ShutdownProgressProc(10, nullptr));

    EXPECT_TRUE(MainController::ShutdownProgressProc(42, controller.get()));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(42, dialog.progressValue());
    // Values outside the range are clamped: 140 shows as 100 and -3 as 0.
    dialog.SetProgress(140.0f);
    EXPECT_EQ(100, dialog.progressValue());
    dialog.SetProgress(-3.0f);
    EXPECT_EQ(0, dialog.progressValue());

    dialog.cancelButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    // Cancelling is remembered: the next report returns false, which asks the clean-up to stop.
    EXPECT_FALSE(MainController::ShutdownProgressProc(50, controller.get()));
    dialog.SetProgress(60.0f); // a late report does not bring it back
    EXPECT_FALSE(dialog.isVisible());

    // The shutdown still backs up and writes the settings.
    dj::settings_manager::instance()->set_property(dj::SETTINGS_ABOUT, "run-count", "3");
    // Destroying the controller runs the shutdown, and the dialog reference must not be used
    // afterwards. The earlier cancel does not prevent the backup, and the run-count stored just
    // before still reaches config.xml.
    controller.reset();
    const QString today = QDate::currentDate().toString("yyyy_MM_dd");
    EXPECT_TRUE(QFileInfo::exists(backupFolder() + "/Quvara_back_" + today + ".db"));
    EXPECT_TRUE(readFile(dj::get_user_directory() + "/config.xml").contains("run-count"));
}
