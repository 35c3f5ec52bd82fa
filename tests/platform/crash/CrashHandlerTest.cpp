#include "platform/crash/CrashHandler.h"

#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using quvara::test::testHome;

TEST(CrashHandler, AbortWritesAnOwnerOnlyReportAndStillEndsTheProcess)
{
    const QString folder = testHome() + "/Documents/Quvara/Logs";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!quvara::crash::install(folder))
            ::_exit(3);
        ::abort();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);

    const QStringList reports = QDir(folder).entryList({"crash-*.txt"});
    ASSERT_EQ(reports.size(), 1);
    QFile report(folder + "/" + reports.first());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray text = report.readAll();
    EXPECT_TRUE(text.startsWith("Quvara crash report\nsignal 6 SIGABRT\n")) << text.constData();
    EXPECT_TRUE(text.contains(QByteArray("pid ") + QByteArray::number(child)));
    EXPECT_GT(text.count('\n'), 6) << "no backtrace frames";
    EXPECT_EQ(report.permissions().toInt() & 0x77, 0);
}
