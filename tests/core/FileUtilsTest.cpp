#include "core/FileUtils.h"

#include "FileHelpers.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using quvara::test::readAll;
using quvara::test::testHome;
using quvara::test::writeText;

namespace {

class FileUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_src = testHome() + "/src";
        m_dst = testHome() + "/dst";
        QDir().mkpath(m_src);
        QDir().mkpath(m_dst);
    }
    void TearDown() override { FileUtils::setConfirmHandler({}); }

    QString m_src;
    QString m_dst;
};

} // namespace

TEST_F(FileUtilsTest, MoveAndCopyNeverClobberADifferentTarget)
{
    writeText(m_src + "/a.mp3", "new");
    writeText(m_src + "/b.mp3", "bee");
    writeText(m_dst + "/a.mp3", "precious");

    EXPECT_FALSE(FileUtils::moveFiles({m_src + "/a.mp3", m_src + "/b.mp3"}, m_dst));
    EXPECT_EQ(readAll(m_dst + "/a.mp3"), "precious");
    EXPECT_EQ(readAll(m_src + "/a.mp3"), "new");
    EXPECT_EQ(readAll(m_dst + "/b.mp3"), "bee"); // the others still move

    EXPECT_FALSE(FileUtils::copyFile(m_src + "/a.mp3", m_dst + "/a.mp3"));
    EXPECT_EQ(readAll(m_dst + "/a.mp3"), "precious");
    EXPECT_FALSE(FileUtils::moveFile(m_src + "/a.mp3", m_dst + "/a.mp3"));
    EXPECT_EQ(readAll(m_dst + "/a.mp3"), "precious");
}

TEST_F(FileUtilsTest, SamePathAndEmptyListsSucceed)
{
    writeText(m_src + "/a.mp3", "x");
    EXPECT_TRUE(FileUtils::moveFile(m_src + "/a.mp3", m_src + "/a.mp3"));
    EXPECT_TRUE(FileUtils::moveFile(m_src + "/a.mp3", m_src + "/../src/a.mp3"));
    EXPECT_TRUE(FileUtils::copyFile(m_src + "/a.mp3", m_src + "/a.mp3"));
    EXPECT_TRUE(FileUtils::moveFiles({m_src + "/a.mp3"}, m_src)); // its own folder counts as moved
    EXPECT_TRUE(FileUtils::copyFiles({}, m_dst));
    EXPECT_TRUE(FileUtils::moveFiles({}, m_dst));
    EXPECT_EQ(readAll(m_src + "/a.mp3"), "x");
}

TEST_F(FileUtilsTest, CopyFilesAddsTheSeparatorAndCopiesEach)
{
    writeText(m_src + "/a.mp3", "1");
    writeText(m_src + "/b.mp3", "2");
    EXPECT_TRUE(FileUtils::copyFiles({m_src + "/a.mp3", m_src + "/b.mp3"}, m_dst));
    EXPECT_EQ(readAll(m_dst + "/b.mp3"), "2");
    EXPECT_TRUE(FileUtils::fileExists(m_src + "/a.mp3"));
    EXPECT_FALSE(FileUtils::fileExists(m_src));
}

TEST_F(FileUtilsTest, DeleteFilesAsksThenMovesToTrash)
{
    writeText(m_src + "/a.mp3", "1");
    writeText(m_src + "/b.mp3", "2");
    QString asked;
    FileUtils::setConfirmHandler([&](const QString& title, const QString& text) {
        asked = title + text;
        return false;
    });
    EXPECT_FALSE(FileUtils::deleteFiles({m_src + "/a.mp3"}));
    EXPECT_EQ(asked, "Are you sure?\nDeleting 1 files:\n");
    EXPECT_TRUE(FileUtils::fileExists(m_src + "/a.mp3"));

    FileUtils::setConfirmHandler([](const QString&, const QString&) { return true; });
    EXPECT_FALSE(FileUtils::deleteFiles({}));
    EXPECT_FALSE(FileUtils::deleteFiles({m_src + "/missing.mp3"}));
    EXPECT_TRUE(FileUtils::deleteFiles({m_src + "/a.mp3", m_src + "/missing.mp3"}));
    EXPECT_FALSE(QFileInfo::exists(m_src + "/a.mp3"));
    const QStringList trashed = FileUtils::getFiles(testHome() + "/.local/share/Trash/files", true);
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_EQ(readAll(trashed.first()), "1");
}

TEST_F(FileUtilsTest, GetFilesFlatOrRecursive)
{
    writeText(m_src + "/a", "");
    writeText(m_src + "/sub/b", "");
    EXPECT_EQ(FileUtils::getFiles(m_src, false), QStringList {m_src + "/a"});
    QStringList all = FileUtils::getFiles(m_src, true);
    all.sort();
    EXPECT_EQ(all, (QStringList {m_src + "/a", m_src + "/sub/b"}));
}

TEST_F(FileUtilsTest, AtomicWriteReplacesWholeFileOwnerOnly)
{
    const QString path = m_dst + "/f.txt";
    writeText(path, "old content that is longer");
    ASSERT_TRUE(FileUtils::writeFileAtomically(path, "new"));
    EXPECT_EQ(readAll(path), "new");
    EXPECT_EQ(QFile::permissions(path).toInt() & 0x77, 0);
    EXPECT_FALSE(FileUtils::writeFileAtomically(testHome() + "/no/such/folder/f.txt", "x"));
}
