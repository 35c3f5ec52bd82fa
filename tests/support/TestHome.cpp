#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace quvara::test {
namespace {

std::unique_ptr<QTemporaryDir> g_home;

void setEnv(const char* name, const QString& value)
{
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

class TestHomeListener final : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        g_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/quvara-test-XXXXXX");
        const QString home = g_home->path();
        QDir(home).mkpath("runtime");
        QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setEnv("HOME", home);
        setEnv("XDG_CONFIG_HOME", home + "/.config");
        setEnv("XDG_DATA_HOME", home + "/.local/share");
        setEnv("XDG_CACHE_HOME", home + "/.cache");
        setEnv("XDG_STATE_HOME", home + "/.local/state");
        setEnv("XDG_RUNTIME_DIR", home + "/runtime");
    }

    void OnTestEnd(const ::testing::TestInfo&) override { g_home.reset(); }
};

}  // namespace

QString testHome()
{
    return g_home ? g_home->path() : QString();
}

QString writeHomeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(testHome()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

void installTestHomeListener()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestHomeListener);
}

}  // namespace quvara::test
