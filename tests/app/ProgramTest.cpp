// The real program, started as a user starts it: first and second start of a profile,
// the hand-over of a second launch, and a start after the first instance was killed.
#include "core/paths.h"
#include "core/settings_manager.h"
#include "support/TestHome.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

class Program
{
public:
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

    void start(const QStringList& arguments = {}) { m_process.start(QUVARA_BINARY, arguments); }

    // Waits until the step log holds the text; false after the time-out or an early exit.
    bool waitForLog(const QString& text, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            m_process.waitForReadyRead(100);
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
        if (!m_process.waitForFinished(60000))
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

TEST(ProgramTest, StartsHandsOverShutsDownAndSurvivesAKill)
{
    const QString instance = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        Program first(instance);
        first.start();
        ASSERT_TRUE(first.waitForLog("event loop")) << first.log().toStdString();
        EXPECT_EQ(0, first.stop()) << first.log().toStdString();
        EXPECT_TRUE(first.log().contains("shutdown done"));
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
        EXPECT_EQ(0, second.waitForExit(10000));
        EXPECT_FALSE(second.log().contains("show step"));
        EXPECT_TRUE(running.waitForLog("message of 2 fields: .djz file", 10000)) << running.log().toStdString();

        EXPECT_EQ(-2, running.stop(true)); // killed
    }
    EXPECT_EQ("2", setting(dj::SETTINGS_ABOUT, "run-count"));
    EXPECT_EQ(demoTime, QFileInfo(demoCopy + "/demo.xml").lastModified());

    // The lock and socket of the killed instance do not block the next start.
    Program after(instance);
    after.start();
    ASSERT_TRUE(after.waitForLog("event loop")) << after.log().toStdString();
    EXPECT_EQ(0, after.stop());
}
