#include "core/SingleInstance.h"

#include "FileHelpers.h"
#include "core/SettingsDocument.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using quvara::test::ScopedEnv;
using quvara::test::testHome;

namespace {

const QString kHelper = QStringLiteral(QUVARA_CORE_HELPER);

// Runs the helper while this thread's event loop serves the first instance.
int runHelper(const QStringList& args, int timeoutMs = 10000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(kHelper, args);
    if (!process.waitForStarted(5000))
        return -1;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return -2;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
}

} // namespace

TEST(SingleInstance, WithoutAUsableRuntimeFolderAPrivateOneIsMadeInTheTemporaryFolder)
{
    const QString tmp = testHome() + "/tmp";
    QDir().mkpath(tmp);
    QDir().mkpath(testHome() + "/shared");
    QFile::setPermissions(testHome() + "/shared",
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    const QString own = tmp + QStringLiteral("/quvara-%1").arg(::geteuid());
    const ScopedEnv tmpdir("TMPDIR", tmp);
    const mode_t oldMask = ::umask(022);
    struct Case
    {
        const char* name;
        QString runtime;
        bool leftLoose; // an earlier run left our folder readable by others
    } cases[] = {
        {"unset", QString(), false},
        {"missing", testHome() + "/gone", false},
        {"readable by others", testHome() + "/shared", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(own).removeRecursively();
        if (c.leftLoose)
            QDir().mkdir(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther);
        const ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(dj::SingleInstance::runtimeFolder(), own);
        EXPECT_EQ(QFileInfo(own).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    }
    ::umask(oldMask);

    // And the instances find each other there.
    const ScopedEnv runtime("XDG_RUNTIME_DIR", QString());
    dj::SingleInstance first("test-instance");
    ASSERT_FALSE(first.isRunning());
    EXPECT_TRUE(first.socketPath().startsWith(own + "/"));
    QSignalSpy received(&first, &dj::SingleInstance::messageReceived);
    EXPECT_EQ(runHelper({"second", "test-instance", "hello"}), 0);
    EXPECT_EQ(received.count(), 1);
}

TEST(SingleInstance, SecondProcessHandsItsMessageOver)
{
    dj::SingleInstance first("test-instance");
    ASSERT_FALSE(first.isRunning());
    EXPECT_FALSE(first.sendMessage("to myself", 100));
    EXPECT_EQ(QFileInfo(first.socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    QSignalSpy received(&first, &dj::SingleInstance::messageReceived);

    EXPECT_EQ(runHelper({"second", "test-instance", "exe|a b|c"}), 0);
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), "exe|a b|c");

    const QString unicode = QString::fromUtf8("exe|/m/\xc3\xa9t\xc3\xa9 \xe2\x99\xab.mp3|quvaratidal://x?code=1");
    EXPECT_EQ(runHelper({"second", "test-instance", unicode}), 0);
    ASSERT_EQ(received.count(), 2);
    EXPECT_EQ(received.at(1).at(0).toString(), unicode);
}

TEST(SingleInstance, OversizedMessageIsRefused)
{
    dj::SingleInstance first("test-instance");
    QSignalSpy received(&first, &dj::SingleInstance::messageReceived);
    const QString big(dj::SingleInstance::kMaxMessageBytes + 1, 'x');
    EXPECT_NE(runHelper({"raw", first.socketPath(), big}), 0);
    EXPECT_EQ(runHelper({"raw", first.socketPath(), "small"}), 0);
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), "small");
}

TEST(SingleInstance, AnotherUserCannotDeliver)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    dj::SingleInstance first("test-instance");
    QSignalSpy received(&first, &dj::SingleInstance::messageReceived);
    EXPECT_NE(runHelper({"as-user", "65534", "raw", first.socketPath(), "intruder"}), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(received.count(), 0);
}

TEST(SingleInstance, WithoutAFirstInstanceTheHelperFindsNone)
{
    EXPECT_EQ(runHelper({"second", "nobody-here", "x"}), 3);
}

TEST(QtGenericApplication, TwoApplicationObjectsInSequence)
{
    EXPECT_EQ(runHelper({"apps"}), 0);
}

TEST(QtGenericApplication, SecondStartHandsItsCommandLineToTheFirst)
{
    QProcess first;
    first.start(kHelper, {"first-app", "app-test"});
    ASSERT_TRUE(first.waitForReadyRead(10000));
    EXPECT_EQ(first.readLine(), "ready\n");
    EXPECT_EQ(runHelper({"second-app", "app-test", "exe|a b|c"}), 0);
    if (first.state() != QProcess::NotRunning) {
        ASSERT_TRUE(first.waitForFinished(10000));
    }
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(first.readAll(), "exe|a b|c\n");
}

TEST(SettingsDocument, WriterKilledMidWriteLeavesACompleteFile)
{
    const QString path = testHome() + "/config.xml";
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        QProcess writer;
        writer.start(kHelper, {"write-config", path});
        ASSERT_TRUE(writer.waitForReadyRead(10000));
        QThread::msleep(20 + QRandomGenerator::global()->bounded(150));
        writer.kill();
        writer.waitForFinished();

        dj::SettingsDocument doc;
        ASSERT_EQ(doc.load(path), dj::SettingsDocument::LoadResult::Loaded);
        bool ok = false;
        doc.value("general", "round").toInt(&ok);
        EXPECT_TRUE(ok);
        EXPECT_FALSE(doc.value("general", "key1499").isEmpty());
    }
}

TEST(SingleInstance, ACrashedFirstInstanceDoesNotBlockTheNextStart)
{
    QProcess first;
    first.start(kHelper, {"first-app", "crash-test"});
    ASSERT_TRUE(first.waitForReadyRead(10000));
    first.kill(); // no clean-up: the lock file and the socket stay behind
    first.waitForFinished();

    dj::SingleInstance next("crash-test");
    EXPECT_FALSE(next.isRunning());
    QSignalSpy received(&next, &dj::SingleInstance::messageReceived);
    EXPECT_EQ(runHelper({"second", "crash-test", "after crash"}), 0);
    ASSERT_EQ(received.count(), 1);
}
