#pragma once

// Runs one test of this executable again in a child process with extra environment (a
// device setting read once at start, a sanitizer option), forwarding its output. The
// child's exit code: 0 when its test passed.
#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace quvara::test {

// Set in the child, so the test knows to do the work instead of starting another child.
inline constexpr const char* kChildMark = "QUVARA_TEST_CHILD";

inline bool inChildRun()
{
    return !qEnvironmentVariableIsEmpty(kChildMark);
}

inline int runTestInChild(const QString& testName, const QMap<QString, QString>& extraEnv, int timeoutMs = 300000)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildMark), QStringLiteral("1"));
    for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    if (!child.waitForFinished(timeoutMs) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

} // namespace quvara::test
