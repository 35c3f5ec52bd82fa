// The real program, started as a user starts it: first and second start of a profile,
// the hand-over of a second launch, and starts after an instance was killed.
#include "support/MockHttpServer.h"
#include "dbase/CrashLeftLibrary.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "support/EndWithTheTest.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>
#include <random>

namespace {

class Program
{
public:
    static constexpr int kBoundMs = 300000;

    explicit Program(const QString& instance, const QString& folder = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QUVARA_NULL_AUDIO", "outputs:1,silent");
        env.insert("QUVARA_INSTANCE_ID", instance);
        env.insert("QT_LOGGING_RULES", "quvara.startup.debug=true");
        m_process.setProcessEnvironment(env);
        if (!folder.isEmpty())
            m_process.setWorkingDirectory(folder);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void start(const QStringList& arguments = {})
    {
        quvara::test::endWithTheTest(m_process);
        m_process.start(QUVARA_BINARY, arguments);
    }

    // Waits until the step log holds the text; false after the time-out or an early exit.
    // The bounds are far above a start's length: a busy machine stretches a start of the
    // sanitized program to a minute and more.
    bool waitForLog(const QString& text, int timeoutMs = kBoundMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            m_process.waitForReadyRead(100);
            QCoreApplication::processEvents(); // local mock servers of the test answer meanwhile
            m_log += QString::fromUtf8(m_process.readAllStandardError());
            if (m_log.contains(text))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }

    // SIGTERM (or SIGKILL) and the exit code; -1 when it did not end in time.
    int stop(bool kill = false)
    {
        kill ? m_process.kill() : m_process.terminate();
        if (!m_process.waitForFinished(kBoundMs))
            return -1;
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }

    int waitForExit(int timeoutMs)
    {
        if (!m_process.waitForFinished(timeoutMs))
            return -1;
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_process.exitCode();
    }

    void terminate() { m_process.terminate(); }
    void setEnvironment(const QString& key, const QString& value)
    {
        QProcessEnvironment env = m_process.processEnvironment();
        if (value.isNull())
            env.remove(key);
        else
            env.insert(key, value);
        m_process.setProcessEnvironment(env);
    }
    void setResourceRoot(const QString& root)
    {
        QProcessEnvironment env = m_process.processEnvironment();
        env.insert("QUVARA_RESOURCE_ROOT", root);
        m_process.setProcessEnvironment(env);
    }
    const QString& log() const { return m_log; }

private:
    QProcess m_process;
    QString m_log;
};

QString setting(dj::SettingsCategory_enum category, const char* key)
{
    dj::settings_manager::release();
    const QString value = dj::settings_manager::instance()->get_property(category, key);
    dj::settings_manager::release();
    return value;
}

} // namespace

TEST(ProgramTest, StartsHandsOverAndShutsDown)
{
    const QString instance = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        Program first(instance);
        first.start();
        ASSERT_TRUE(first.waitForLog("event loop")) << first.log().toStdString();
        EXPECT_TRUE(first.log().contains("master output Null output 1 open mixers 1")) << first.log().toStdString();
        EXPECT_EQ(0, first.stop()) << first.log().toStdString();
        // Without a sequencer device the controllers' layer stays silent: alsa-lib's own
        // complaints ("ALSA lib ...") go to the quiet category, never to standard error.
        EXPECT_FALSE(first.log().contains("ALSA lib")) << first.log().toStdString();
        // The steps ran in their order.
        qsizetype at = 0;
        // The window shows once it is finished, in its final layout.
        EXPECT_GT(first.log().indexOf("main window first expose"), first.log().indexOf("show step 19 "));
        for (const char* step : {"show step 1 ", "show step 5 ", "show step 8 ", "show step 9 ", "show step 12 ",
                 "show step 26 ", "show step 28 ", "show step 32 ", "event loop", "shutdown step 5 ",
                 "shutdown step 6 ", "shutdown step 9-10 ", "shutdown step 11 ", "shutdown step 12 ",
                 "shutdown step 16 ", "shutdown done"}) {
            const qsizetype next = first.log().indexOf(step, at);
            EXPECT_GE(next, at) << step;
            at = std::max(at, next);
        }
    }
    {
        // Nothing is reported without the user's choice: no usage id, both channels off (read
        // as the program wrote it, before this process opens the store).
        QFile file(dj::get_user_directory() + "/config.xml");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray config = file.readAll();
        EXPECT_TRUE(config.contains("<analytics>0</analytics>")) << config.toStdString();
        EXPECT_TRUE(config.contains("<quvara-tracker>0</quvara-tracker>"));
        EXPECT_TRUE(config.contains("<usage-choices-version>1</usage-choices-version>"));
        EXPECT_FALSE(config.contains("party-uid"));
        EXPECT_FALSE(QFileInfo::exists(dj::get_user_directory() + "/Logs/Events"));
    }
    EXPECT_EQ("1", setting(dj::SETTINGS_ABOUT, "run-count"));
    EXPECT_EQ("-1", setting(dj::SETTINGS_ABOUT, "news-id"));
    EXPECT_EQ("6.8.1", setting(dj::SETTINGS_ABOUT, "version-number"));
    EXPECT_EQ("0", setting(dj::SETTINGS_GENERAL, "load_demo_songs"));
    const QString demoCopy = dj::get_democopy_directory();
    EXPECT_EQ(2, QDir(demoCopy).entryList({"*.mp3"}, QDir::Files).size());
    const QString today = QDate::currentDate().toString("yyyy_MM_dd");
    EXPECT_TRUE(QFileInfo::exists(dj::get_user_directory() + "/backup/Quvara_back_" + today + ".db"));
    EXPECT_TRUE(QFileInfo::exists(dj::get_user_directory() + "/backup/config_back_" + today + ".xml"));

    // Second start: counted, the demo not copied again; a second launch hands over.
    const QString folder = quvara::test::testHome() + "/launch";
    QDir().mkpath(folder + "/packs");
    QFile(folder + "/packs/x.djz").open(QIODevice::WriteOnly);
    const QDateTime demoTime = QFileInfo(demoCopy + "/demo.xml").lastModified();
    {
        Program running(instance);
        running.start();
        ASSERT_TRUE(running.waitForLog("event loop")) << running.log().toStdString();

        Program second(instance, folder);
        second.start({"packs/x.djz"});
        EXPECT_EQ(0, second.waitForExit(Program::kBoundMs));
        EXPECT_FALSE(second.log().contains("show step"));
        EXPECT_TRUE(running.waitForLog("message of 2 fields: .djz file")) << running.log().toStdString();

        EXPECT_EQ(-2, running.stop(true)); // killed
    }
    EXPECT_EQ("2", setting(dj::SETTINGS_ABOUT, "run-count"));
    EXPECT_EQ(demoTime, QFileInfo(demoCopy + "/demo.xml").lastModified());
    // That the lock and socket of a killed instance do not block the next start is
    // KilledAtAnyStepTheNextStartWorks' business.
}

// A first start shows the first-run wizard at step 22 and a session close ends it; the
// next start shows none. Without any output device the program starts on "No sound".
TEST(ProgramTest, FirstStartShowsTheWizardOnce)
{
    const QString instance = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        Program first(instance);
        first.setEnvironment("QUVARA_SKIP_START_SCREEN", QString());
        first.start();
        ASSERT_TRUE(first.waitForLog("show step 22 start screen")) << first.log().toStdString();
        EXPECT_EQ(0, first.stop()) << first.log().toStdString();
        EXPECT_TRUE(first.log().contains("shutdown done")) << first.log().toStdString();
    }
    EXPECT_EQ("1", setting(dj::SETTINGS_ABOUT, "run-count"));
    {
        Program second(instance);
        second.setEnvironment("QUVARA_SKIP_START_SCREEN", QString());
        second.setEnvironment("QUVARA_NULL_AUDIO", "outputs:0,silent");
        second.start();
        ASSERT_TRUE(second.waitForLog("event loop")) << second.log().toStdString();
        EXPECT_FALSE(second.log().contains("start screen"));
        EXPECT_TRUE(second.log().contains("master output No sound")) << second.log().toStdString();
        EXPECT_EQ(0, second.stop()) << second.log().toStdString();
    }
}

// A kill at any moment leaves settings that parse, no partial backup or demo file under its
// real name, and a profile the next start opens.
TEST(ProgramTest, KilledAtAnyStepTheNextStartWorks)
{
    const QString instance = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const char* const steps[] = {"show step 9 ", "show step 26 ", "show step 32 ", "shutdown step 11 ",
        "shutdown step 12 ", "shutdown done"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        Program program(instance);
        program.start();
        const bool shutdown = QByteArray(step).startsWith("shutdown");
        if (shutdown) {
            ASSERT_TRUE(program.waitForLog("event loop"));
            program.terminate();
        }
        ASSERT_TRUE(program.waitForLog(step)) << program.log().toStdString();
        program.stop(true);

        dj::settings_manager::release();
        QFile config(dj::get_user_directory() + "/config.xml");
        if (config.exists()) {
            ASSERT_TRUE(config.open(QIODevice::ReadOnly));
            QDomDocument document;
            EXPECT_TRUE(document.setContent(config.readAll()));
        }
        // Whatever stands under a real name is complete.
        const QString demoSource = QFileInfo(QUVARA_BINARY).absolutePath() + "/../Resources/Demo";
        for (const QFileInfo& file : QDir(dj::get_democopy_directory()).entryInfoList({"*.mp3"}, QDir::Files)) {
            EXPECT_EQ(QFileInfo(demoSource + "/" + file.fileName()).size(), file.size()) << file.fileName().toStdString();
        }
        for (const QFileInfo& file : QDir(dj::get_user_directory() + "/backup").entryInfoList({"*.db"}, QDir::Files)) {
            EXPECT_GT(file.size(), 0) << file.fileName().toStdString();
        }
    }
    Program next(instance);
    next.start();
    ASSERT_TRUE(next.waitForLog("event loop")) << next.log().toStdString();
    EXPECT_EQ(0, next.stop()) << next.log().toStdString();
    EXPECT_EQ(2, QDir(dj::get_democopy_directory()).entryList({"*.mp3"}, QDir::Files).size());
}

// A library a kill left in the middle of a checkpoint (the file with the first page of the
// newer state, the log with all of it) is opened whole by the next start: no damaged
// verdict, nothing set aside, every track there after a clean quit.
TEST(ProgramTest, AStartAfterAKillDuringACheckpointOpensTheWholeLibrary)
{
    const QString library = dj::get_user_directory() + "/Quvara.db";
    ASSERT_TRUE(quvara::test::writeCrashLeftLibrary(library, 300));
    {
        Program program(QUuid::createUuid().toString(QUuid::WithoutBraces));
        program.start();
        ASSERT_TRUE(program.waitForLog("event loop")) << program.log().toStdString();
        EXPECT_EQ(0, program.stop()) << program.log().toStdString();
        EXPECT_FALSE(program.log().contains("damaged")) << program.log().toStdString();
    }
    EXPECT_TRUE(QDir(dj::get_user_directory()).entryList({"Quvara_damaged_*"}).isEmpty());
    QStringList counts;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "after-kill");
        db.setDatabaseName(library);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char* statement : {"SELECT count(*) FROM tracks WHERE absolutepath LIKE '/m/%'", "PRAGMA quick_check"})
            if (q.exec(statement) && q.next())
                counts << q.value(0).toString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("after-kill");
    EXPECT_EQ(counts, QStringList({"300", "ok"}));
}

// The real program killed at 20 seeded moments of its start, its session and its shutdown
// (loading, checkpoints, the save queue, the backups): each next start opens the whole
// library, nothing twice, never a damaged verdict.
TEST(ProgramTest, KilledAtSeededMomentsTheLibraryStaysWhole)
{
    const QString library = dj::get_user_directory() + "/Quvara.db";
    ASSERT_TRUE(quvara::test::writeCrashLeftLibrary(library, 300));
    const QString instance = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::mt19937 random(75);
    std::uniform_int_distribution<int> delayMs(0, 4000);
    for (int round = 0; round < 20; ++round) {
        const bool inShutdown = round % 2 == 1;
        const int delay = delayMs(random);
        SCOPED_TRACE(QString("round %1, killed %2 ms into its %3").arg(round).arg(delay).arg(inShutdown ? "shutdown" : "start").toStdString());
        Program program(instance);
        program.start();
        if (inShutdown) {
            ASSERT_TRUE(program.waitForLog("event loop")) << program.log().toStdString();
            program.terminate();
        }
        program.waitForLog("shutdown done", delay);
        program.stop(true);
        EXPECT_FALSE(program.log().contains("damaged")) << program.log().toStdString();
        EXPECT_TRUE(QDir(dj::get_user_directory()).entryList({"Quvara_damaged_*"}).isEmpty());
    }
    Program last(instance);
    last.start();
    ASSERT_TRUE(last.waitForLog("event loop")) << last.log().toStdString();
    EXPECT_EQ(0, last.stop()) << last.log().toStdString();
    EXPECT_FALSE(last.log().contains("damaged")) << last.log().toStdString();
    QStringList counts;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "after-kills");
        db.setDatabaseName(library);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char* statement : {"SELECT count(*) FROM tracks WHERE absolutepath LIKE '/m/%'",
                 "SELECT count(*) - count(DISTINCT absolutepath) FROM tracks", "PRAGMA quick_check"})
            if (q.exec(statement) && q.next())
                counts << q.value(0).toString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("after-kills");
    EXPECT_EQ(counts, QStringList({"300", "0", "ok"}));
}

// Demo content that is broken or incomplete loads what it can and the program starts.
// The update offer of a configured catalogue, and a skipped release not offered again.
TEST(ProgramTest, ACatalogueReleaseIsOfferedUntilSkipped)
{
    quvara::test::MockHttpServer server;
    server.route("/quvara.xml", {200, "application/xml",
                                    QString("<c><version os=\"LINUX\"><number>9.0</number><url>%1</url></version>"
                                            "<notifications><target name=\"academy\" id=\"7\"><text>new lesson</text>"
                                            "</target></notifications></c>")
                                        .arg(server.url("/page"))
                                        .toUtf8()});
    const QString config = dj::get_user_directory() + "/config.xml";
    QDir().mkpath(dj::get_user_directory());
    const auto writeConfig = [&](const QString& about) {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QString("<config><general><update-catalogue-url>%1</update-catalogue-url></general>"
                           "<about>%2</about></config>")
                       .arg(server.url("/quvara.xml"), about)
                       .toUtf8());
    };
    writeConfig({});
    const QString instance = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        Program program(instance);
        program.start();
        ASSERT_TRUE(program.waitForLog("update offered: 9.0")) << program.log().toStdString();
        EXPECT_EQ(0, program.stop()) << program.log().toStdString();
    }
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_TRUE(server.requests()[0].startsWith("GET /quvara.xml"));
    {
        // The parsed catalogue's notification reached the settings.
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        EXPECT_TRUE(stored.contains("<academy-id>7</academy-id>")) << stored.toStdString();
        EXPECT_TRUE(stored.contains("<academy-content>new%20lesson</academy-content>"));
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + "/Downloads/QUVARA.dmg"));

    writeConfig("<latest_version>9.0</latest_version>");
    Program program(instance);
    program.start();
    ASSERT_TRUE(program.waitForLog("update check answered: 9.0")) << program.log().toStdString();
    EXPECT_FALSE(program.log().contains("update offered"));
    EXPECT_EQ(0, program.stop()) << program.log().toStdString();
}

TEST(ProgramTest, BrokenDemoContentIsSkipped)
{
    struct Case
    {
        const char* name;
        QByteArray catalogue;
        bool withFile;
        const char* loaded;
    };
    const Case cases[] = {
        {"corrupt catalogue", "<demo><demoItem", false, "demo tracks loaded: 0 of 0"},
        {"missing file", "<demo><demoItem path=\"a.mp3\" channel=\"1\"/><demoItem path=\"gone.mp3\" channel=\"2\"/></demo>",
            true, "demo tracks loaded: 1 of 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = quvara::test::testHome() + "/resources-" + QString::number(qHash(QString(c.name)));
        QDir().mkpath(root + "/Demo");
        QFile catalogue(root + "/Demo/demo.xml");
        ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
        catalogue.write(c.catalogue);
        catalogue.close();
        if (c.withFile)
            QFile::copy(QFileInfo(QUVARA_BINARY).absolutePath() + "/../Resources/Demo/Quvara - First Light.mp3", root + "/Demo/a.mp3");
        QDir(dj::get_democopy_directory()).removeRecursively();

        Program program(QUuid::createUuid().toString(QUuid::WithoutBraces));
        program.setResourceRoot(root);
        program.start();
        ASSERT_TRUE(program.waitForLog("event loop")) << program.log().toStdString();
        EXPECT_TRUE(program.log().contains(c.loaded)) << program.log().toStdString();
        EXPECT_EQ(0, program.stop()) << program.log().toStdString();
    }
}

// The routing the audio page stored is what the engine opens at a start; a start without
// that card, or without any card, plays on what there is, says so once, and keeps the
// stored routing for the start when the card is back.
TEST(ProgramTest, TheStoredRoutingIsWhatTheEngineOpens)
{
    const QString stored = "Null output 2;null:output2;0";
    {
        dj::settings_manager::release();
        auto* settings = dj::settings_manager::instance();
        settings->set_property(dj::SETTINGS_AUDIO, "default-output", stored);
        settings->set_property(dj::SETTINGS_AUDIO, "audio-elements-num", "1");
        settings->set_advanced_property(dj::SETTINGS_AUDIO, "audioelement1",
            {{"type", "0"}, {"device-name", "Null output 2"}, {"device-id", "null:output2"}, {"device-type", "0"},
                {"mono", "0"}, {"mono-type", "0"}, {"channel", "0"}});
        ASSERT_TRUE(settings->modifyWhileActive());
        dj::settings_manager::release();
    }
    struct Case
    {
        const char* audio;
        const char* master;
        const char* alert; // null: none
    };
    const Case cases[] = {
        {"outputs:2,silent", "master output Null output 2 open mixers 1", nullptr},
        {"outputs:1,silent", "master output Null output 1 open mixers 1",
            "device alert Sound card “Null output 2” not found: playing through “Null output 1”"},
        {"outputs:0,silent", "master output No sound", "device alert No output device found: playing through “No sound”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audio);
        Program program(QUuid::createUuid().toString(QUuid::WithoutBraces));
        program.setEnvironment("QUVARA_NULL_AUDIO", c.audio);
        program.start();
        ASSERT_TRUE(program.waitForLog("event loop")) << program.log().toStdString();
        EXPECT_TRUE(program.log().contains(c.master)) << program.log().toStdString();
        if (c.alert)
            EXPECT_EQ(program.log().count(c.alert), 1) << program.log().toStdString();
        else
            EXPECT_FALSE(program.log().contains("device alert")) << program.log().toStdString();
        EXPECT_EQ(0, program.stop()) << program.log().toStdString();
        EXPECT_EQ(stored, setting(dj::SETTINGS_AUDIO, "default-output"));
    }
}
