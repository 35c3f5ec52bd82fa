/*
 * Runs the settings' library page against SQLite files in the test's home directory: reading and
 * repairing keys, publishing them to the global settings, and the import, export, clean, check and
 * rekordbox tools. A value can live in three places, the page, the published settings and the
 * store, and many tests check which of them changed before and after OK. Keys are therefore set
 * before makePage(), whose init() reads them. Row counts come from a separate connection to the
 * file, so they show what was committed and not what the page's own connection holds.
 */
#include "settings/settings_browser.h"

#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "dbase/LibraryFixture.h"
#include "dbase/LibraryServices.h"
#include "dbase/StreamingStubs.h"
#include "dbase/import/RekordboxThread.h"
#include "dbase/import/SaveToDatabaseThread.h"
#include "settings/settings_panel.h"
#include "view/skin/SkinTestSupport.h"
#include "view/widgets/SvgCheckBox.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QProcess>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

using dj::settings_browser;
using dj::settings_manager;

namespace {

// Setup goes from the library fixture to the store, the published path and then the library;
// teardown takes them back in the opposite order.
class BrowserPageTest : public quvara::test::LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        QDir().mkpath(dj::get_user_directory());
        settings_manager::release();
        store = settings_manager::instance();
        // Published before db() is called, so that the library opens at the default path and not
        // at one left by an earlier test.
        dj::cfg_browser published;
        published.databasePath = dj::cfg_browser::defaultDatabasePath();
        dj::global_settings.browser.set(published);
        db(); // the library of this test's HOME, shut down after it
    }
    void TearDown() override
    {
        page.reset();
        // The service is held globally, so a stub set by one test would otherwise answer in the
        // next.
        dj::dbase::LibraryServices::setBeatportService(nullptr);
        settings_manager::release();
        LibraryFixture::TearDown();
    }

    // Keys must be in the store before this call, because init() reads them, replaces unusable
    // ones and writes the result back. A page made earlier in the test is destroyed here.
    settings_browser& makePage()
    {
        page = std::make_unique<settings_browser>();
        page->init();
        return *page;
    }
    QString key(const char* name, dj::SettingsCategory_enum category = dj::SETTINGS_BROWSER) const
    {
        return store->get_property(category, name);
    }
    void setKey(const char* name, const QString& value) { store->set_property(dj::SETTINGS_BROWSER, name, value); }
    SvgCheckBox* box(const char* name) { return page->findChild<SvgCheckBox*>(name); }
    // What pressing OK does: apply first, which stores the values, then close.
    void ok()
    {
        page->apply_settings();
        page->close_settings();
    }
    // Tracks, each with one cue, written in one transaction.
    void addTracks(int count)
    {
        // Runs before the inserts, which need the tracks and trackCues tables.
        db()->CheckDatabase(db()->GetDatabasePath());
        QSqlDatabase handle = db()->MainDatabase();
        // A failing ASSERT leaves this helper only, not the calling test, so callers notice
        // missing rows by their own counts.
        ASSERT_TRUE(handle.transaction());
        QSqlQuery q(handle);
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(q.exec(QString("INSERT INTO tracks (absolutepath, drive) VALUES ('/music/%1.mp3', '/')").arg(i)));
            // A cue refers to its track by path, not by a number: track 0 is /music/0.mp3 in both
            // tables.
            ASSERT_TRUE(q.exec(QString("INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos) VALUES "
                                       "('/music/%1.mp3', 'drop', 1, 12.5)")
                                   .arg(i)));
        }
        ASSERT_TRUE(handle.commit());
    }
    // The rows one statement answers on a file, on a connection of its own.
    QStringList answers(const QString& file, const QString& statement)
    {
        QStringList values;
        const QString connection = "browser-page-test-count";
        {
            QSqlDatabase handle = QSqlDatabase::addDatabase("QSQLITE", connection);
            handle.setDatabaseName(file);
            if (handle.open()) {
                QSqlQuery q(handle);
                if (q.exec(statement))
                    while (q.next())
                        values << q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(connection);
        return values;
    }
    // The first answer, or "-1" when the file does not open or the statement fails.
    QString answer(const QString& file, const QString& statement)
    {
        const QStringList values = answers(file, statement);
        return values.isEmpty() ? QStringLiteral("-1") : values.front();
    }
    // Tells a table that cannot be read (-1) from an empty one (0), a difference the clean tests
    // rely on.
    int rows(const QString& file, const char* table = "tracks")
    {
        return answer(file, QString("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
    // The list is empty as long as the folder does not exist, so "no backup yet" needs no special
    // case.
    static QStringList toolBackups()
    {
        return QDir(dj::get_user_directory() + "/backup/tools").entryList(QDir::Files);
    }

    settings_manager* store = nullptr;
    std::unique_ptr<settings_browser> page;
    skintest::ScriptedPrompt prompt;
};

TEST_F(BrowserPageTest, StoredTextsAreReadOrRepairedAndInitStoresEveryKey)
{
    setKey("show-tidal", "true"); // not a number: the default
    setKey("show-demos", "0");
    setKey("pre-listen-time", "7"); // accepted, then the list's first item is stored
    setKey("track-cover", "5"); // kept, no cover option checked
    setKey("list_cover_mode", "2");
    makePage();
    // The stored 7 for pre-listen-time ends as 2 and list_cover_mode goes from 2 to 1, while the
    // unknown track-cover 5 stays. Keys not set above show their defaults.
    const std::pair<const char*, const char*> expected[] = {{"database-path", ""}, {"library-path", ""},
        {"rb-path", ""}, {"show-tidal", "1"}, {"show-demos", "0"}, {"show-explorer", "1"}, {"show-beatport", "1"},
        {"pre-listen-time", "2"}, {"track-cover", "5"}, {"write-tags", "1"}, {"list_cover_mode", "1"}};
    for (const auto& [name, value] : expected) {
        // The expected path depends on the user directory, which is known only at run time, so the
        // table leaves it empty.
        if (qstrcmp(name, "database-path") == 0)
            EXPECT_EQ(key(name), dj::get_user_directory() + "/Quvara.db");
        else
            EXPECT_EQ(key(name), value) << name;
    }
    // This switch belongs to another category and is stored as true or false, not as 1 or 0 like
    // the page's own keys.
    EXPECT_EQ(key("BPT-enabled", dj::SETTINGS_CONNECT), "true");
    const dj::cfg_browser published = dj::global_settings.browser.get();
    EXPECT_FALSE(published.showDemos);
    EXPECT_EQ(published.preListenTime, 2u);
    EXPECT_EQ(published.databasePath, dj::get_user_directory() + "/Quvara.db");
    EXPECT_FALSE(box("radioShowDemosYes")->isChecked());
    EXPECT_TRUE(box("radioShowTidalYes")->isChecked());
}

TEST_F(BrowserPageTest, PublishingKeepsTheBrowsersOwnFieldsAndTidalStaysRemovedUntilTheNextOpening)
{
    // These fields are not edited on the page. They must survive its publishing, which therefore
    // has to change single fields and not replace the whole record.
    dj::global_settings.browser.update([](dj::cfg_browser& b) {
        b.globalSearch = true;
        b.seratocratePath = "/crates";
    });
    setKey("seratocrate-path", "/crates");
    makePage();
    // Made after init(), so that what the page publishes while starting is not counted.
    QSignalSpy changed(&dj::global_settings, &dj::app_settings::settings_changed);
    // Takes effect at once, without OK, and sends one change signal.
    box("radioShowTidalYes")->setChecked(false);
    EXPECT_FALSE(dj::global_settings.browser.get().showTidal);
    EXPECT_EQ(changed.count(), 1);
    page->cancel_settings();
    page->close_settings();
    // Cancel leaves the published value off although the store still says 1. The next opening
    // reads the store again and brings Tidal back.
    EXPECT_FALSE(dj::global_settings.browser.get().showTidal);
    EXPECT_EQ(key("show-tidal"), "1");
    page->open_settings();
    EXPECT_TRUE(dj::global_settings.browser.get().showTidal);
    EXPECT_TRUE(dj::global_settings.browser.get().globalSearch);
    EXPECT_EQ(dj::global_settings.browser.get().seratocratePath, "/crates");
}

// "Write ID3 Tags" reaches what the tag writer reads when OK is pressed, is stored, and is
// what the page shows at its next opening.
TEST_F(BrowserPageTest, WriteTagsChoiceIsPublishedAndStoredOnOk)
{
    makePage();
    auto* yes = page->findChild<QRadioButton*>("radioWriteTagsYes");
    auto* no = page->findChild<QRadioButton*>("radioWriteTagsNo");
    ASSERT_TRUE(yes && no);
    EXPECT_TRUE(yes->isChecked());
    // Starts with false because the page begins at yes: in both rounds the click really changes
    // the choice.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        page->open_settings();
        (on ? yes : no)->click();
        ok();
        EXPECT_EQ(dj::global_settings.browser.get().writeTags, on);
        EXPECT_EQ(key("write-tags"), on ? "1" : "0");
        page->open_settings();
        EXPECT_EQ(yes->isChecked(), on);
        EXPECT_EQ(no->isChecked(), !on);
        page->close_settings();
    }
}

TEST_F(BrowserPageTest, AMissingLibraryFileServesThisRunOnlyWithOneAlert)
{
    // The folder does not exist, as with a drive that is not mounted.
    const QString gone = QDir::homePath() + "/unmounted/Quvara.db";
    setKey("database-path", gone);
    makePage();
    // The page falls back to the default library for this run, while the key keeps the user's
    // path.
    EXPECT_EQ(page->record().databasePath, dj::get_user_directory() + "/Quvara.db");
    EXPECT_EQ(key("database-path"), gone) << "the stored library is kept for when the drive is back";
    // Taking the alert also clears it, so the opening that follows sends no error and a second
    // call returns an empty text.
    const QString alert = page->takeStartAlert();
    EXPECT_TRUE(alert.contains(QDir::toNativeSeparators(gone))) << alert.toStdString();
    QSignalSpy errors(page.get(), &settings_browser::send_error);
    page->open_settings();
    EXPECT_EQ(errors.count(), 0);
    EXPECT_TRUE(page->takeStartAlert().isEmpty());
    // OK must not store the fallback path, or the user's choice would be lost by merely confirming
    // the page.
    ok();
    EXPECT_EQ(key("database-path"), gone);
}

TEST_F(BrowserPageTest, BeatportSwitchedOnLogsInOnceAndDefaultLogsInNoOne)
{
    auto beatport = std::make_shared<quvara::test::BeatportStub>();
    // The stub reports no connection, which is why switching Beatport off later leads to no
    // logout.
    beatport->online = false;
    dj::dbase::LibraryServices::setBeatportService(beatport);
    store->register_settings_panel(dj::SETTINGS_CONNECT, new dj::settings_panel(dj::SETTINGS_CONNECT));
    // Both switches start off, so that building the page has no reason to log in and the first
    // call comes from OK.
    setKey("show-beatport", "0");
    store->set_property(dj::SETTINGS_CONNECT, "BPT-enabled", "false");
    makePage();
    EXPECT_TRUE(beatport->calls.isEmpty());
    box("radioShowBeatportYes")->setChecked(true);
    ok();
    EXPECT_EQ(key("BPT-enabled", dj::SETTINGS_CONNECT), "true");
    EXPECT_EQ(beatport->calls, QStringList {"login()"});

    box("radioShowBeatportYes")->setChecked(false);
    ok();
    EXPECT_EQ(key("BPT-enabled", dj::SETTINGS_CONNECT), "false");
    EXPECT_EQ(beatport->calls, QStringList {"login()"}) << "not connected: no logout";

    // The defaults switch Beatport on again and the key follows, but the list of calls stays at
    // the one login.
    page->default_settings();
    ok();
    EXPECT_EQ(key("BPT-enabled", dj::SETTINGS_CONNECT), "true");
    EXPECT_EQ(beatport->calls, QStringList {"login()"});
}

TEST_F(BrowserPageTest, ImportAcceptsOnlyAUsableLibraryAndBacksItUp)
{
    addTracks(3);
    makePage();
    const QString folder = QDir::homePath() + "/other";
    QDir().mkpath(folder);
    struct Case
    {
        const char* name;
        QByteArray content; // empty: a copy of the library
    };
    // Each case breaks one condition: the first has the expected file name but is no database, the
    // second is a valid library under another name.
    const Case refused[] = {{"Quvara.db", "not a database"}, {"Library.db", QByteArray()}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const QString file = folder + "/" + c.name;
        // VACUUM INTO fails on a target that already has content, so a leftover file is removed
        // first.
        QFile::remove(file);
        if (c.content.isEmpty()) {
            ASSERT_TRUE(dj::dbase::FPlaylistDatabase::getInstance()->MainDatabase().isOpen());
            QSqlQuery(db()->MainDatabase()).exec(QString("VACUUM INTO '%1'").arg(file));
        } else {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        prompt.fileAnswer = file;
        prompt.boxes = 0;
        page->ImportDatabase();
        // A refusal shows one message and leaves both the path in use and the backup folder as
        // they were.
        EXPECT_EQ(prompt.boxes, 1);
        EXPECT_EQ(page->record().databasePath, dj::get_user_directory() + "/Quvara.db");
        EXPECT_TRUE(toolBackups().isEmpty());
    }

    const QString chosen = folder + "/Quvara.db";
    QFile::remove(chosen);
    // Copies the open library through SQLite itself, so that content still in the write-ahead log
    // is included, which a plain file copy could miss.
    QSqlQuery(db()->MainDatabase()).exec(QString("VACUUM INTO '%1'").arg(chosen));
    prompt.fileAnswer = chosen;
    prompt.boxes = 0;
    page->ImportDatabase();
    EXPECT_EQ(prompt.boxes, 0) << prompt.lastText.toStdString();
    ASSERT_EQ(toolBackups().size(), 1);
    EXPECT_EQ(rows(dj::get_user_directory() + "/backup/tools/" + toolBackups().front()), 3);
    EXPECT_EQ(key("database-path"), dj::get_user_directory() + "/Quvara.db") << "stored only by OK";
    ok();
    EXPECT_EQ(key("database-path"), chosen);
    EXPECT_EQ(dj::global_settings.browser.get().databasePath, chosen);

    // The next session opens the chosen library.
    page.reset();
    settings_manager::release();
    restart();
    // Publishes the default path again, so the chosen path can come back only from the stored key.
    dj::cfg_browser fresh;
    fresh.databasePath = dj::cfg_browser::defaultDatabasePath();
    dj::global_settings.browser.set(fresh);
    store = settings_manager::instance();
    makePage();
    // Asked only after makePage(), since it is the page that publishes the stored path the library
    // is opened from.
    EXPECT_EQ(db()->GetDatabasePath(), chosen);
    EXPECT_EQ(rows(chosen), 3);
}

TEST_F(BrowserPageTest, TheDatabaseToolsShowOnThePageAndExportIsReachedByAClick)
{
    addTracks(3);
    makePage();
    page->resize(900, 640);
    page->show();
    // Positions and sizes count only once the window is on screen and its layout has run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    QList<QRect> taken;
    for (const char* name : {"btnDbImport", "btnDbExport", "btnDbCheck", "btnDbClean"}) {
        SCOPED_TRACE(name);
        auto* button = page->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        // Mapped to page coordinates, because the buttons may sit in different containers and
        // their own positions could not be compared.
        const QRect onPage(button->mapTo(page.get(), QPoint()), button->size());
        std::cout << name << " " << onPage.width() << " x " << onPage.height() << " at " << onPage.x() << ", "
                  << onPage.y() << " (page 900 x 640)\n";
        EXPECT_GE(onPage.width(), 60);
        EXPECT_GE(onPage.height(), 24);
        EXPECT_TRUE(page->rect().contains(onPage));
        // Compares with the buttons already seen, so each pair is tested once.
        for (const QRect& other : taken)
            EXPECT_FALSE(other.intersects(onPage));
        taken << onPage;
    }
    const QString target = QDir::homePath() + "/export/Clicked.db";
    QDir().mkpath(QFileInfo(target).absolutePath());
    prompt.fileAnswer = target;
    // A mouse click, unlike an emitted signal, does nothing on a disabled button, so this also
    // shows that the button can be used.
    QTest::mouseClick(page->findChild<QPushButton*>("btnDbExport"), Qt::LeftButton);
    EXPECT_EQ(rows(target), 3);
}

TEST_F(BrowserPageTest, ExportWritesAConsistentCopyAndNeverReplacesAFile)
{
    addTracks(2000);
    makePage();
    const QString target = QDir::homePath() + "/export/Copy.db";
    QDir().mkpath(QFileInfo(target).absolutePath());
    prompt.fileAnswer = target;
    page->ExportDatabase();
    EXPECT_EQ(prompt.boxes, 0);
    EXPECT_EQ(rows(target), 2000);
    // The copy is built under this name first; once the export has succeeded it must be gone.
    EXPECT_FALSE(QFileInfo::exists(target + ".part"));

    const QString existing = QDir::homePath() + "/export/Old.db";
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Any replacement, even by a valid library, would change these four bytes.
    f.write("mine");
    f.close();
    prompt.fileAnswer = existing;
    page->ExportDatabase();
    EXPECT_EQ(prompt.boxes, 1);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "mine");

    // A target that cannot be written (its folder is a file): a message, no partial file.
    prompt.fileAnswer = existing + "/Copy.db";
    page->ExportDatabase();
    // The count goes on from the refusal above, so this failure adds one box.
    EXPECT_EQ(prompt.boxes, 2);
    // Copy.db and Old.db are the two; a leftover partial file would make three.
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files).size(), 2);
}

TEST_F(BrowserPageTest, CleanBacksUpThenEmptiesTheLibraryOnDiskAndInMemory)
{
    addTracks(2000);
    makePage();
    // Loads the rows into memory, so that the last check can show that Clean empties this list too
    // and not just the file.
    db()->LoadTracksFromDb(nullptr, nullptr);
    ASSERT_EQ(db()->m_allTracksSize(), 2000);

    prompt.boxRole = QMessageBox::NoRole;
    page->CleanDatabase();
    EXPECT_EQ(rows(mainFile()), 2000);

    // A backup folder that cannot be made (a file holds its name): nothing is deleted, and
    // the user is told.
    const QString backups = dj::get_user_directory() + "/backup";
    QFile blocker(backups);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prompt.boxRole = QMessageBox::YesRole;
    prompt.boxes = 0;
    page->CleanDatabase();
    EXPECT_EQ(prompt.boxes, 2); // the question, then the failure
    EXPECT_EQ(rows(mainFile()), 2000);
    // With the blocking file gone the folder can be made, and the same call now succeeds.
    ASSERT_TRUE(QFile::remove(backups));

    prompt.boxes = 0;
    page->CleanDatabase();
    // Just the question this time; a success shows no further box.
    EXPECT_EQ(prompt.boxes, 1);
    ASSERT_EQ(toolBackups().size(), 1);
    EXPECT_EQ(rows(dj::get_user_directory() + "/backup/tools/" + toolBackups().front()), 2000);
    EXPECT_EQ(rows(mainFile()), 0);
    // Cues have a table of their own, and rows left there would refer to tracks that no longer
    // exist.
    EXPECT_EQ(rows(mainFile(), "trackCues"), 0);
    EXPECT_EQ(db()->m_allTracksSize(), 0);
}

TEST_F(BrowserPageTest, ExportWhileTheSaveThreadWritesCopiesOneCommittedState)
{
    addTracks(2000);
    makePage();
    // Names that sort in the order they are queued.
    QList<dj::dbase::TrackPtr> queued;
    QStringList queuedPaths;
    for (int i = 0; i < 3000; ++i) {
        // Numbers are padded to four digits because paths sort as text: without it 10.mp3 would
        // come before 2.mp3, and the prefix check below would fail.
        queuedPaths << makeFile(QString("%1/new/%2.mp3").arg(musicFolder()).arg(i, 4, 10, QChar('0')));
        queued << dj::dbase::TrackPtr::create(QFileInfo(queuedPaths.back()), false, false);
    }
    dj::dbase::SaveToDatabaseThread saver;
    saver.start();
    saver.UpdateTracksList(queued);
    QDeadlineTimer deadline(60000);
    // rows() sees committed data only, so the loop ends when the first queued tracks are in the
    // file and the export starts between writes. The deadline keeps a stalled saver from hanging
    // the test.
    while (rows(mainFile()) == 2000 && !deadline.hasExpired())
        QThread::msleep(2);
    const QString target = QDir::homePath() + "/export/Busy.db";
    QDir().mkpath(QFileInfo(target).absolutePath());
    prompt.fileAnswer = target;
    page->ExportDatabase();
    // The export is over by now. Stopping with this callback still lets the queue finish, as the
    // 2000 + 3000 = 5000 rows at the end show.
    saver.stop([](int, void*) { return true; }, nullptr);

    EXPECT_EQ(prompt.boxes, 0) << prompt.lastText.toStdString();
    EXPECT_EQ(answer(target, "PRAGMA integrity_check"), "ok");
    // One committed state: the first tracks, then a prefix of the queued ones in their order.
    const QStringList copied =
        answers(target, "SELECT absolutepath FROM tracks WHERE absolutepath LIKE '%/new/%' ORDER BY absolutepath");
    std::cout << "exported while writing: " << copied.size() << " of 3000 queued tracks\n";
    // With 700 copied tracks they must be the first 700 queued. A gap or a later track would mean
    // the copy mixed two states.
    EXPECT_EQ(copied, queuedPaths.mid(0, copied.size()));
    EXPECT_EQ(rows(target) - copied.size(), 2000);
    // The queued files bring no cues, so the number stays at that of the first tracks.
    EXPECT_EQ(rows(target, "trackCues"), 2000);
    EXPECT_EQ(rows(mainFile()), 5000) << "the writes went on";
}

// The child of the test below ("<when>|<library file>"): cleans the parent's library and is
// killed when the library's log first changes ("commit"), once Clean returned ("after") or
// after the given milliseconds.
TEST_F(BrowserPageTest, DISABLED_CleanThenDie)
{
    // Without the variable, or with a malformed one, there are not two parts, and the test skips
    // instead of killing the process.
    const QStringList order = qEnvironmentVariable("QUVARA_CLEAN_KILL").split('|');
    if (order.size() != 2)
        GTEST_SKIP();
    const QString when = order[0];
    // Set before the page is made, so that the child opens the parent's library and not its own
    // default.
    setKey("database-path", order[1]);
    makePage();
    ASSERT_EQ(db()->GetDatabasePath(), order[1]);
    prompt.boxRole = QMessageBox::YesRole;
    const std::filesystem::path log = (order[1] + "-wal").toStdString();
    // Uses the error-code forms because the log may not exist yet: a missing file gives a
    // comparable value instead of an exception.
    auto stamp = [&log] {
        std::error_code e;
        return std::pair(std::filesystem::last_write_time(log, e), std::filesystem::file_size(log, e));
    };
    // Taken before the thread starts, so that a change made early in Clean is not missed.
    const auto before = stamp();
    std::atomic<bool> cleaned = false;
    std::thread killer([&] {
        // Past the limit the kill still happens, so the child ends even if the awaited moment does
        // not come.
        QDeadlineTimer limit(30000);
        if (when == "commit") {
            while (stamp() == before && !limit.hasExpired())
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        } else if (when == "after") {
            while (!cleaned && !limit.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(when.toInt()));
        }
        // SIGKILL cannot be caught: no destructor runs and SQLite closes nothing, much as when the
        // machine loses power for this process.
        std::raise(SIGKILL);
    });
    page->CleanDatabase();
    cleaned = true;
    // Waits for the kill. Without it a quick Clean would let the test end normally, before the
    // signal is raised.
    killer.join();
}

TEST_F(BrowserPageTest, AKillDuringCleanLeavesEveryRowOrNone)
{
    for (const char* when : {"commit", "0", "25", "after"}) {
        SCOPED_TRACE(when);
        // Covers both a library without tables yet (-1) and one emptied by the previous child (0);
        // after a kill that left the rows they are used again.
        if (rows(mainFile()) <= 0)
            addTracks(2000);
        ASSERT_EQ(rows(mainFile()), 2000);
        restart(); // the child is the library's only user
        QProcess child;
        ASSERT_TRUE(startChildTest(
            child, "BrowserPageTest.DISABLED_CleanThenDie", "QUVARA_CLEAN_KILL", QString(when) + "|" + mainFile()));
        ASSERT_TRUE(child.waitForFinished(60000));
        // Shows that the child was really killed. One that skipped or failed a check would exit
        // normally and prove nothing.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        const int tracks = rows(mainFile());
        const int cues = rows(mainFile(), "trackCues");
        std::cout << "killed at " << when << ": " << tracks << " tracks and " << cues << " cues left of 2000\n";
        // Tracks and cues must go together: 0 tracks with 2000 cues, or 1200 of each, would mean
        // the deletion was not one transaction.
        EXPECT_TRUE((tracks == 2000 && cues == 2000) || (tracks == 0 && cues == 0)) << tracks << " " << cues;
        if (qstrcmp(when, "after") == 0) {
            EXPECT_EQ(tracks, 0) << "the child cleaned";
        }
        EXPECT_EQ(answer(mainFile(), "PRAGMA integrity_check"), "ok");
    }
}

TEST_F(BrowserPageTest, CheckBacksUpAndRebuildsAnOutdatedLibraryAndLeavesACurrentOneAlone)
{
    addTracks(4);
    makePage();
    // Makes sure that the missing backup below is due to a current layout.
    ASSERT_TRUE(db()->libraryTablesCurrent());
    page->CheckDatabase();
    EXPECT_TRUE(toolBackups().isEmpty()) << "a current library is not backed up";

    // An older layout: tracks holds a column the current one dropped, which the rebuild
    // does not keep.
    ASSERT_TRUE(QSqlQuery(db()->MainDatabase()).exec("ALTER TABLE tracks ADD COLUMN oldrating INTEGER DEFAULT 3"));
    ASSERT_FALSE(db()->libraryTablesCurrent());
    // Runs without a question: the role was not set, and no box is counted.
    page->CheckDatabase();
    EXPECT_EQ(prompt.boxes, 0) << prompt.lastText.toStdString();
    const QStringList backups = toolBackups();
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups.front().startsWith("Quvara_check_")) << backups.front().toStdString();
    EXPECT_EQ(rows(dj::get_user_directory() + "/backup/tools/" + backups.front()), 4);
    EXPECT_TRUE(db()->libraryTablesCurrent()) << "rebuilt";
    // The statement must fail, since the column it asks for is gone after the rebuild, while the
    // four tracks remain.
    EXPECT_FALSE(QSqlQuery(db()->MainDatabase()).exec("SELECT oldrating FROM tracks"));
    EXPECT_EQ(rows(mainFile()), 4);

    // A second check finds the layout current. Without this, each check would add another backup.
    page->CheckDatabase();
    EXPECT_EQ(toolBackups(), backups) << "once rebuilt, the library is not backed up again";
    EXPECT_EQ(rows(mainFile()), 4);
}

TEST_F(BrowserPageTest, ARekordboxFileIsKeptOnlyOnceItWasRead)
{
    makePage();
    const QString bad = QDir::homePath() + "/Music/broken.xml";
    QDir().mkpath(QFileInfo(bad).absolutePath());
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Ends in the middle of a tag, so the file exists and can be opened but fails while it is
    // parsed.
    f.write("<DJ_PLAYLISTS><COLLECTION><TRACK");
    f.close();
    prompt.fileAnswer = bad;
    page->importRb();
    ASSERT_NE(page->importJob(), nullptr);
    // The import runs in a thread. Waiting for it makes sure the keys are read after the failure
    // and not before the work began.
    ASSERT_TRUE(page->importJob()->wait(30000));
    QCoreApplication::processEvents(); // the job's queued end
    // Neither the store nor the published settings may take the path of a file that could not be
    // read.
    EXPECT_TRUE(key("rb-path").isEmpty());
    EXPECT_TRUE(dj::global_settings.browser.get().rbPath.isEmpty());

    prompt.fileAnswer.clear(); // a cancelled dialog
    page->importRb();
    EXPECT_TRUE(key("rb-path").isEmpty());
}

} // namespace
