/*
 * Checks how an InternalPlaylist behaves in memory: how path and name form a full path, how the
 * old name follows what is stored, how smart rules pass through JSON, and how the track list keeps
 * its order without duplicates. The tests build their own lists and share no state. Within a test
 * the order of calls matters, since setIsInDb, the setters and the list edits build on what
 * earlier calls left behind.
 */
#include "dbase/InternalPlaylist.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace dj::dbase;

TEST(InternalPlaylistTest, FullPathsJoinPathAndName)
{
    struct Case
    {
        QString path;
        QString name;
        QString full;
    };
    // A path of "/" does not double the separator: it gives "/Mix", not "//Mix". "#" gets a
    // separator just as "/House" does.
    const Case cases[] = {
        {"", "Mix", "/Mix"},
        {"/", "Mix", "/Mix"},
        {"/House", "Mix", "/House/Mix"},
        {"#", "AllSongsUnalyzed", "#/AllSongsUnalyzed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full.toStdString());
        InternalPlaylist list(PLAYLIST_TYPE_PLAYLIST, c.path, c.name, QString());
        EXPECT_EQ(list.getFullPath(), c.full);
        EXPECT_EQ(list.getOldFullPath(), c.full);
    }
}

TEST(InternalPlaylistTest, OldNameFollowsTheStoredRow)
{
    InternalPlaylist fresh(PLAYLIST_TYPE_PLAYLIST, "#", "A", QString());
    fresh.setName("B");
    EXPECT_EQ(fresh.getOldName(), "A");
    fresh.setName("C");
    EXPECT_EQ(fresh.getOldName(), "B"); // never stored: the previous name
    // Marking the record as stored makes the current name the old one, so the answer moves from
    // "B" to "C" without a rename.
    fresh.setIsInDb(true);
    EXPECT_EQ(fresh.getOldName(), "C");

    // A stored record renamed twice before its save still finds its row by the first name.
    InternalPlaylist stored(PLAYLIST_TYPE_PLAYLIST, "#", "A", QString());
    stored.setIsInDb(true);
    stored.setName("B");
    stored.setName("C");
    // The path is held like the name: after two moves the old full path is still "#/A", until
    // setIsInDb(true) takes over "#/Other/C".
    stored.setPath("#/Folder");
    stored.setPath("#/Other");
    EXPECT_EQ(stored.getOldName(), "A");
    EXPECT_EQ(stored.getOldFullPath(), "#/A");
    EXPECT_EQ(stored.getFullPath(), "#/Other/C");
    stored.setIsInDb(true);
    EXPECT_EQ(stored.getOldFullPath(), "#/Other/C");

    // Renamed while its row was written: the row keeps what was written, so the rename still finds it.
    InternalPlaylist writing(PLAYLIST_TYPE_FOLDER, "#", "F", QString());
    writing.setName("G");
    // Records the written path and name without touching the current ones, and also marks the
    // record as stored.
    writing.setStoredAs("#", "F");
    EXPECT_EQ(writing.getOldFullPath(), "#/F");
    EXPECT_EQ(writing.getFullPath(), "#/G");
    EXPECT_TRUE(writing.getIsInDb());

    InternalPlaylist unnamed(PLAYLIST_TYPE_PLAYLIST, "#", "", QString());
    unnamed.setName("New");
    EXPECT_EQ(unnamed.getOldName(), "New");
}

TEST(InternalPlaylistTest, SmartRulesRoundTripThroughTheirJsonText)
{
    InternalPlaylist smart(PLAYLIST_TYPE_SMART, "#", "Disco", QString());
    EXPECT_TRUE(smart.getLiveRefresh());
    EXPECT_EQ(smart.getSmartPlaylistMatch(), SMART_MATCH_ALL);
    smart.setSmartPlayPlaylistSetRules({SmartPlaylistSetRules {0, 5, 0, QVariant(QStringLiteral("Disco"))}});
    const QString text = smart.getDataOptions();
    // The text is compared whole, so key names, their alphabetical order and the lack of spaces
    // are all part of the check.
    EXPECT_EQ(text, R"({"match":1,"refresh":true,"rules":[{"param":5,"period":0,"rule":0,"value":"Disco"}]})");
    smart.setDataOptions("{}"); // the rules stay what they are
    EXPECT_EQ(smart.getDataOptions(), text);

    InternalPlaylist read(PLAYLIST_TYPE_SMART, "#", "Copy", text);
    // ASSERT rather than EXPECT, because the lines below index the first rule.
    ASSERT_EQ(read.getSmartPlayPlaylistSetRules().size(), 1);
    EXPECT_EQ(read.getSmartPlayPlaylistSetRules()[0].param, 5);
    EXPECT_EQ(read.getSmartPlayPlaylistSetRules()[0].value.toString(), "Disco");
    EXPECT_EQ(read.getDataOptions(), text);

    struct Case
    {
        const char* text;
        bool refresh;
        int match;
        qsizetype rules;
        int firstRule;
    };
    // Text that is not a JSON object keeps the defaults, refresh on and match 1, while "{}" is an
    // object whose missing keys read as false and 0. In the fifth case the string "3" is not
    // converted, so the rule reads as 0, and the bare 5 still counts as a second rule.
    const Case cases[] = {
        {"", true, 1, 0, 0},
        {"[1,2]", true, 1, 0, 0},
        {"not json", true, 1, 0, 0},
        {"{}", false, 0, 0, 0},
        {R"({"refresh":true,"match":0,"rules":[{"rule":"3","param":1},5]})", true, 0, 2, 0},
        {R"({"rules":[{"rule":7,"param":3,"period":1,"value":2000}]})", false, 0, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        InternalPlaylist list(PLAYLIST_TYPE_SMART, "#", "S", QString::fromUtf8(c.text));
        EXPECT_EQ(list.getLiveRefresh(), c.refresh);
        EXPECT_EQ(int(list.getSmartPlaylistMatch()), c.match);
        const auto rules = list.getSmartPlayPlaylistSetRules();
        ASSERT_EQ(rules.size(), c.rules);
        if (!rules.isEmpty()) {
            EXPECT_EQ(rules[0].rule, c.firstRule);
        }
    }
}

TEST(InternalPlaylistTest, TrackListsKeepTheirOrder)
{
    InternalPlaylist list(PLAYLIST_TYPE_PLAYLIST, "#", "Set", QString());
    list.AppendTrack(QStringLiteral("/a.mp3"));
    list.AppendTrack(QStringLiteral("/b.mp3"));
    list.AppendTrack(QStringLiteral("/a.mp3"));
    list.AppendTrack(QStringLiteral("/A.mp3"));
    // The second "/a.mp3" is dropped but "/A.mp3" stays: paths are compared with case.
    EXPECT_EQ(list.getTracks(), (QList<QString> {"/a.mp3", "/b.mp3", "/A.mp3"}));

    // A relocated file keeps its place; later duplicates of either path go.
    list.SetTracks({"/a.mp3", "/b.mp3", "/c.mp3", "/a.mp3", "/new.mp3"});
    list.replaceTrack("/a.mp3", "/new.mp3");
    EXPECT_EQ(list.getTracks(), (QList<QString> {"/new.mp3", "/b.mp3", "/c.mp3"}));
    list.SetTracks({"/b.mp3", "/new.mp3", "/a.mp3"});
    // The new path already stands before the old one, so it keeps its place at index 1 and the old
    // entry goes.
    list.replaceTrack("/a.mp3", "/new.mp3");
    EXPECT_EQ(list.getTracks(), (QList<QString> {"/b.mp3", "/new.mp3"}));
    // Replacing a path that is not in the list changes nothing; the new path is not added.
    list.replaceTrack("/missing.mp3", "/x.mp3");
    EXPECT_EQ(list.getTracks(), (QList<QString> {"/b.mp3", "/new.mp3"}));
    // Appending after other changes sees the list as it now is.
    list.AppendTrack(QStringLiteral("/a.mp3"));
    // "/new.mp3" came in through a replacement and is still recognised as a duplicate, while
    // "/a.mp3", replaced earlier, could be appended again.
    list.AppendTrack(QStringLiteral("/new.mp3"));
    EXPECT_EQ(list.getTracks(), (QList<QString> {"/b.mp3", "/new.mp3", "/a.mp3"}));
    list.SetTracks({"/b.mp3", "/new.mp3"});

    // An entry carries the full path of its list, not of its track; the track's file path travels
    // in the data options. Order counts from 1, so index 0 has order 1.
    const auto entries = list.getTracksFilesForDb();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1]->getType(), PLAYLIST_TYPE_TRACK_ENTRY);
    EXPECT_EQ(entries[1]->getFullPath(), "#/Set");
    EXPECT_EQ(entries[1]->getDataOptions(), "/new.mp3");
    EXPECT_EQ(entries[0]->getOrder(), 1);
    EXPECT_EQ(entries[1]->getOrder(), 2);
    EXPECT_FALSE(entries[0]->getIsInDb());
    list.ClearTracks();
    EXPECT_TRUE(list.getTracksFilesForDb().isEmpty());
    // This path was in the list before the clear, so clearing must also forget what the duplicate
    // check knows.
    list.AppendTrack(QStringLiteral("/b.mp3"));
    EXPECT_EQ(list.getTracks(), (QList<QString> {"/b.mp3"}));
}

// An imported list of many tracks: each append used to search the whole list.
TEST(InternalPlaylistTest, AppendingStaysLinear)
{
    constexpr int kTracks = 200000;
    InternalPlaylist list(PLAYLIST_TYPE_PLAYLIST, "#", "Long", QString());
    QElapsedTimer timer;
    timer.start();
    // The modulus is 199990, so the last ten appends repeat tracks 0 to 9 and must be dropped. A
    // full search on each append would need about 20 billion comparisons in total.
    for (int i = 0; i < kTracks; ++i)
        list.AppendTrack(QStringLiteral("/music/%1.mp3").arg(i % (kTracks - 10)));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%d appends: %.3f s (bound 15)\n", kTracks, seconds);
    EXPECT_EQ(list.getTracks().size(), kTracks - 10);
    EXPECT_LT(seconds, 15.0);
}
