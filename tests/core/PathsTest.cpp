#include "core/paths.h"

#include "FileHelpers.h"
#include "core/FileUtils.h"
#include "core/display_scale.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using quvara::test::readAll;
using quvara::test::testHome;
using quvara::test::writeText;

TEST(Paths, UserFolderAndMusicFoldersUnderHome)
{
    const QString home = testHome();
    EXPECT_EQ(dj::get_user_directory(), home + "/Documents/Quvara");
    EXPECT_TRUE(QFileInfo(home + "/Documents/Quvara").isDir());

    EXPECT_EQ(dj::get_loop_samples_directory(), home + "/Music/Quvara/Records/Samples");
    EXPECT_TRUE(QFileInfo(home + "/Music/Quvara/Records/Samples").isDir());

    EXPECT_EQ(dj::get_sample_pack_directory(), home + "/Music/Quvara/Samples");
    EXPECT_EQ(dj::get_samples_directory(), home + "/Music/Quvara/Samples/Packs");
    EXPECT_FALSE(QFileInfo::exists(home + "/Music/Quvara/Samples"));

    EXPECT_EQ(dj::get_old_loop_samples_directory(), home + "/Documents/Quvara/Records/Samples");
    EXPECT_FALSE(QFileInfo::exists(home + "/Documents/Quvara/Records"));
    EXPECT_EQ(dj::get_demo_directory(true), home + "/Documents/Quvara/Demo");
    EXPECT_EQ(dj::get_democopy_directory(), home + "/Documents/Quvara/Demo Copy");
}

TEST(Paths, OverrideRedirectsTheUserFolder)
{
    const QString profile = testHome() + "/profile";
    dj::setUserDirectoryOverride(profile);
    EXPECT_EQ(dj::get_user_directory(), profile);
    dj::setUserDirectoryOverride(QString());
    EXPECT_EQ(dj::get_user_directory(), testHome() + "/Documents/Quvara");
}

TEST(Paths, SeparatorsAndOnlineTracks)
{
    struct Case
    {
        const char* in;
        const char* universal;
        bool online;
    } cases[] = {
        {"TIDAL://a\\b", "TIDAL://a\\b", true},
        {"tidal://x", "tidal://x", true},
        {"SoundCloud://1", "SoundCloud://1", true},
        {"BEATPORT://9", "BEATPORT://9", true},
        {"/music/a.mp3", "/music/a.mp3", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(dj::toUniversalSeparators(c.in), QString(c.universal));
        EXPECT_EQ(dj::isTrackOnline(c.in), c.online);
    }
}

TEST(DisplayScale, ReadsFirstLineWithMarkAndRejectsUnusableFactors)
{
    struct Case
    {
        const char* text; // nullptr: no file
        float ratio;
        bool marked;
    } cases[] = {
        {"#1.5\n", 1.5f, true},
        {"1.25", 1.25f, false},
        {nullptr, 1.0f, false},
        {"abc", 1.0f, false},
        {"0", 1.0f, false},
        {"-2", 1.0f, false},
        {"nan", 1.0f, false},
        {"1e6", 1.0f, false},
        {"2\n#3\n", 2.0f, false},
        {"1#.7#5", 1.75f, true},
    };
    const QString path = dj::get_user_directory() + "/scale.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(missing)");
        QFile::remove(path);
        if (c.text)
            writeText(path, c.text);
        bool marked = !c.marked;
        EXPECT_FLOAT_EQ(dj::getCustomRatio(&marked), c.ratio);
        EXPECT_EQ(marked, c.marked);
    }
}

TEST(DisplayScale, WritesOneLineOwnerOnly)
{
    const QString path = dj::get_user_directory() + "/scale.txt";
    writeText(path, "2\nold second line\n");
    dj::setCustomRatio(1.25f, true);
    EXPECT_EQ(readAll(path), "#1.25\n");
    EXPECT_EQ(QFile::permissions(path).toInt() & 0x77, 0); // nothing for group or others
    dj::setCustomRatio(1.0f / 3.0f, false);
    EXPECT_EQ(readAll(path), "0.333333\n");
}

TEST(Paths, CountFoldersBreadthFirst)
{
    const QString root = testHome() + "/tree";
    for (const char* sub : {"a/b/c", "d", "a/e"})
        QDir().mkpath(root + "/" + sub);
    QFile::link(root + "/a", root + "/link");
    QList<int> seen;
    EXPECT_EQ(dj::countDirsWithProgress(root,
                  [&](int zero, int found) {
                      EXPECT_EQ(zero, 0);
                      seen << found;
                  }),
        5);
    EXPECT_EQ(seen, (QList<int> {1, 2, 3, 4, 5}));
}

TEST(Paths, MoveDirTracksMovesFilesOnceAndNeverIntoItself)
{
    const QString from = testHome() + "/old";
    const QString to = testHome() + "/new";
    writeText(testHome() + "/dummy", "");
    QDir().mkpath(from + "/sub");
    QDir().mkpath(to);
    writeText(from + "/a.mp3", "a");
    writeText(from + "/sub/b.mp3", "b");
    writeText(to + "/a.mp3", "existing");
    QFile::link(testHome() + "/dummy", from + "/linked.mp3");

    QStringList moved;
    dj::setTrackRelocator([&](const QString& a, const QString& b) {
        moved << a.mid(testHome().size()) + ">" + b.mid(testHome().size());
    });
    EXPECT_FALSE(dj::moveDirTracks(from, to)); // a.mp3 could not move
    dj::setTrackRelocator({});
    EXPECT_EQ(moved, QStringList {"/old/sub/b.mp3>/new/sub/b.mp3"});
    EXPECT_EQ(readAll(to + "/a.mp3"), "existing");
    EXPECT_EQ(readAll(from + "/a.mp3"), "a");
    EXPECT_FALSE(QFileInfo::exists(to + "/linked.mp3"));

    // The library follows before the file moves and is turned back when the move fails.
    writeText(from + "/c.mp3", "c");
    QFile::setPermissions(to + "/sub", QFile::ReadOwner | QFile::ExeOwner);
    writeText(from + "/sub/d.mp3", "d");
    QStringList order;
    dj::setTrackRelocator([&](const QString& a, const QString& b) {
        order << QFileInfo(a).fileName() + (QFileInfo::exists(a) ? " present" : " gone") + ">" + b.mid(testHome().size());
    });
    dj::moveDirTracks(from, to);
    dj::setTrackRelocator({});
    QFile::setPermissions(to + "/sub", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(order.contains("c.mp3 present>/new/c.mp3")) << order.join(", ").toStdString();
    if (!QFileInfo::exists(to + "/sub/d.mp3")) { // root writes anywhere
        EXPECT_TRUE(order.contains("d.mp3 gone>/old/sub/d.mp3")) << order.join(", ").toStdString();
        EXPECT_EQ(readAll(from + "/sub/d.mp3"), "d");
    }

    EXPECT_FALSE(dj::moveDirTracks(from, from + "/sub/inside"));
    EXPECT_FALSE(dj::moveDirTracks(from, from));
    EXPECT_TRUE(dj::moveDirTracks(testHome() + "/missing", to));
}
