// Search, selections, history nodes and smart-playlist rules over a small track map.
#include "core/global_settings.h"
#include "dbase/LoadedLibraryFixture.h"

#include <QDeadlineTimer>
#include <QThread>
#include <functional>

using namespace dj::dbase;

namespace {

// Filled by position, so the field order matters to the braces in the tests: {"Low", "Flo",
// "128.95", "14", "1999", "Techno", "50.5"} ends in genre and length. The default length of 100 s
// enters the expected totals.
struct Tags
{
    QString title;
    QString artist;
    QString bpm;
    QString key;
    QString year;
    QString genre = "House";
    QString length = "100";
};

class LibrarySearchTest : public quvara::test::LoadedLibraryFixture
{
protected:
    void TearDown() override
    {
        LoadedLibraryFixture::TearDown();
        dj::global_settings.general.set(m_general);
    }

    // The record is created from a real file's QFileInfo, and its tags are set before the insert,
    // so the map gets it complete. The file's base name is what search() gives back: add("low",
    // ...) is found as "low".
    TrackPtr add(const QString& name, const Tags& tags)
    {
        const QString path = makeFile(musicFolder() + "/" + name + ".mp3");
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(ColTitle, tags.title);
        track->setTag(ColArtist, tags.artist);
        track->setTag(ColBpm, tags.bpm);
        track->setTag(ColKey, tags.key);
        track->setTag(ColYear, tags.year);
        track->setTag(ColGenre, tags.genre);
        track->setTag(ColLength, tags.length);
        db()->m_allTracksInsert(track->getTag(ColAbsolutePath), track);
        return track;
    }
    // Sorts the names so that expected lists don't depend on the map's order. total receives
    // SearchTrack's return value, the found tracks' playing time in whole seconds.
    QStringList search(const QString& text, int mask, int* total = nullptr)
    {
        QList<TrackPtr> out;
        const int seconds = db()->SearchTrack(out, text, mask);
        if (total)
            *total = seconds;
        QStringList names;
        for (const TrackPtr& t : out)
            names << QFileInfo(t->getTag(ColAbsolutePath)).completeBaseName();
        names.sort();
        return names;
    }
    void setFirstSeen(const TrackPtr& track, const QDateTime& when)
    {
        QMutexLocker lock(&track->m_mutex);
        track->m_dates[ColFirstSeen] = when;
    }
    void setPlayed(const TrackPtr& track, const QDateTime& when)
    {
        QMutexLocker lock(&track->m_mutex);
        track->m_dates[ColLastPlayed] = when;
    }

    // Copied when the fixture is constructed, before a test body can change the settings. They are
    // global, so without the restore in TearDown() a notation switched by one test would reach the
    // next.
    dj::cfg_gen m_general = dj::global_settings.general.get();
};

TEST_F(LibrarySearchTest, SearchBitsFoldAccentsCompareNumbersAndCountEachTrackOnce)
{
    add("beyonce", {"Halo", "Beyoncé", "128.0", "3", "2019"});
    add("low", {"Low", "Flo", "128.95", "14", "1999", "Techno", "50.5"});
    add("fast", {"Fast", "Other", "129", "-1", "1985"});
    add("both", {"Love", "Love", "90", "20", "2001", "House", "60.9"});

    // BPM compares whole numbers: "128.9" counts as 128 and finds 128.0 and 128.95 but not 129. A
    // year matches from its start, so "19" finds 1985 and 1999 but not 2019. Keys are searched by
    // name: 3 is a "maj", 14 and 20 are "min", -1 is neither. Text is literal, so ".*[(" is no
    // pattern. "é" folds to "e" and so also finds "Other" and "Love", but not "Flo".
    const struct
    {
        QString text;
        int mask;
        QStringList found;
    } cases[] = {
        {"beyonce", SEARCHBY_ARTIST, {"beyonce"}},
        {"BEYONCE", SEARCHBY_ARTIST, {"beyonce"}},
        {"128.9", SEARCHBY_BPM, {"beyonce", "low"}},
        {"abc", SEARCHBY_BPM, {}},
        {"maj", SEARCHBY_KEY, {"beyonce"}},
        {"min", SEARCHBY_KEY, {"both", "low"}},
        {"19", SEARCHBY_YEAR, {"fast", "low"}},
        {"love", SEARCHBY_TITLE | SEARCHBY_ARTIST, {"both"}},
        {"techno", SEARCHBY_TITLE, {}},
        {QString(10000, 'x'), 0x7FF, {}},
        {".*[(", 0x7FF, {}},
        {"é", SEARCHBY_ARTIST, {"beyonce", "both", "fast"}},
    };
    // Folding each track as it is met, then through the index built after loading.
    for (bool indexed : {false, true}) {
        if (indexed)
            db()->buildSearchIndex();
        for (const auto& c : cases)
            EXPECT_EQ(search(c.text, c.mask), c.found)
                << c.text.left(20).toStdString() << " mask " << c.mask << " indexed " << indexed;
    }
    EXPECT_GT(db()->searchIndex().memoryBytes(), 0u);
    // A tag changed after the build is searched by its new text.
    db()->m_allTracksValue(musicFolder() + "/fast.mp3")->setTag(ColArtist, "Zedd");
    EXPECT_EQ(search("zedd", SEARCHBY_ARTIST), QStringList {"fast"});

    int total = 0;
    // The one hit lasts 60.9 s, cut to 60; counted once for each matching field it would give 121.
    search("love", SEARCHBY_TITLE | SEARCHBY_ARTIST, &total);
    EXPECT_EQ(total, 60) << "a track matching two bits counts once";
    // Empty text takes all four tracks: 100 + 50.5 + 100 + 60.9. Cutting each length first would
    // give 310.
    search("", 0x7FF, &total);
    // The lengths keep their fractions until the sum is cut to whole seconds: 311.4 s.
    EXPECT_EQ(total, 311);
}

TEST_F(LibrarySearchTest, DateSelectionsAndHistoryNodes)
{
    // The second track is played exactly at the end and the third one second later, at midnight on
    // 1 April, so an end that is exclusive or too wide changes the count.
    const QDateTime from(QDate(2024, 3, 1), QTime(0, 0));
    const QDateTime to(QDate(2024, 3, 31), QTime(23, 59, 59));
    auto atStart = add("start", {"A", "x", "120", "1", ""});
    auto atEnd = add("end", {"B", "x", "120", "1", ""});
    auto outside = add("outside", {"C", "X", "120", "1", ""});
    setPlayed(atStart, from);
    setPlayed(atEnd, to);
    setPlayed(outside, to.addSecs(1));
    // Not analysed, and not in the awaiting-analysis list: pending-only selections skip them.
    QList<TrackPtr> out;
    int total = 0;
    EXPECT_EQ(db()->m_allTracksSelectAccordingToDate(out, total, from, to, SEARCH_LAST_PLAYED, {}, false, true, false),
        0);
    EXPECT_EQ(db()->m_allTracksSelectAccordingToDate(out, total, from, to, SEARCH_LAST_PLAYED, {}, false, false, false),
        2);
    EXPECT_EQ(total, 200);

    // Kind 2 excludes both ends and lists the newest first.
    setFirstSeen(atStart, from);
    // The other two dates lie on the ends, 1 and 6 March, so just the one of 3 March remains.
    setFirstSeen(atEnd, from.addDays(2));
    setFirstSeen(outside, from.addDays(5));
    out.clear();
    EXPECT_EQ(db()->m_allTracksSelectAccordingToDate(
                  out, total, from, from.addDays(5), SEARCH_FIRST_SEEN, {}, false, false, false),
        1);
    EXPECT_EQ(out.value(0), atEnd);

    out.clear();
    // The artist is compared without letter case, taking "x" twice and "X" once, and the track
    // last played after the range counts too.
    EXPECT_EQ(db()->m_allTracksSelectAccordingToDate(out, total, from, to, SEARCH_ARTIST, "X", false, false, false), 3);

    // The hidden list admits unanalysed tracks; analysed ones leave it.
    const InternalPlaylistPtr hidden = db()->getPlaylistByFullPath(getAllSongsUnalyzedPath());
    ASSERT_TRUE(hidden);
    // The same selection gave 0 at the start. The second track, also played within the range, is
    // still neither analysed nor listed, so the count is 1 and not 2.
    hidden->SetTracks({atStart->getTag(ColAbsolutePath)});
    out.clear();
    EXPECT_EQ(db()->m_allTracksSelectAccordingToDate(out, total, from, to, SEARCH_LAST_PLAYED, {}, false, true, false),
        1);

    // History: days of a month, in any letter case; unreadable parents give nothing.
    const QList<QString> days = db()->getHistoryTreeElements(kHistoryDayNode, "march-2024");
    EXPECT_EQ(days, QList<QString> {"2024-03-01"});
    for (const char* bad : {"March", "Foo-2024", "March-x"})
        EXPECT_TRUE(db()->getHistoryTreeElements(kHistoryDayNode, bad).isEmpty()) << bad;
    EXPECT_EQ(db()->getHistoryTreeElements(kHistoryMonthNode, "2024"), QList<QString> {"March"});
    EXPECT_TRUE(db()->getHistoryTreeElements(kHistoryMonthNode, "twenty").isEmpty());
}

// The history years of a library nobody played from are asked at every layout of the tree;
// once the answer was empty, every later played date, in a record or with a new record,
// must still show.
TEST_F(LibrarySearchTest, HistoryYearsFollowPlayedDatesAfterAnEmptyAnswer)
{
    // Sets enough for CheckIsAnalyzed() to hold. These tracks are not in the awaiting-analysis
    // list, so if they were unanalysed their played dates would stay out of the history.
    const auto analysedTrack = [this](const QString& name) {
        auto track = add(name, {name, "x", "120", "1", ""});
        track->setBeats(QList<double>({0.5, 1.0, 1.5}), dj::cfg_gen::BpmType(0));
        track->setDanceabilityFromEnergy(3);
        QMutexLocker lock(&track->m_mutex);
        track->m_waveform = {1, 2, 3};
        return track;
    };
    auto played = analysedTrack("played");
    analysedTrack("other");
    ASSERT_TRUE(played->CheckIsAnalyzed());
    const QDateTime when(QDate(2024, 5, 1), QTime(12, 0));

    // The steps run in order on one library, each from the state the last one left. Asking twice
    // while nothing is played gives an empty answer the chance to be remembered before a date
    // changes inside a known record.
    const struct Step
    {
        const char* what;
        std::function<void()> change;
        QList<QString> years;
    } steps[] = {
        {"nothing played", [] {}, {}},
        {"asked again", [] {}, {}},
        {"a track played", [&] { setPlayed(played, when); }, {"2024"}},
        {"its date cleared", [&] { setPlayed(played, QDateTime()); }, {}},
        {"a played track added",
            [&] {
                auto fresh = TrackPtr::create(QFileInfo(makeFile(musicFolder() + "/fresh.mp3")), false, false);
                // The date is in place before the insert, so the insert itself has to make 2023
                // appear after the empty answer of the step before.
                fresh->m_dates.setLocal(ColLastPlayed, QDate(2023, 2, 1).toJulianDay(), 0);
                fresh->setTag(ColBpm, "120");
                fresh->setTag(ColKey, "1");
                fresh->setBeats(QList<double>({0.5, 1.0, 1.5}), dj::cfg_gen::BpmType(0));
                fresh->setDanceabilityFromEnergy(3);
                fresh->m_waveform = {1};
                db()->m_allTracksInsert(fresh->getTag(ColAbsolutePath), fresh);
            },
            {"2023"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(db()->getHistoryTreeElements(kHistoryYearNode, {}), step.years);
    }
}

// Nine tracks are added and five count as songs: the sample and the types DJZ, djs and Djz stay
// out, while djzx, dj and the track without an artist stay in.
TEST_F(LibrarySearchTest, AllSongsLeaveOutSamplesAndArtistsKeepLetterCase)
{
    add("song", {"S", "Daft Punk", "120", "1", ""});
    add("song2", {"S2", "daft punk", "120", "1", ""});
    add("noartist", {"S3", "", "120", "1", ""});
    auto sample = add("sample", {"Smp", "Daft Punk", "120", "1", ""});
    sample->SetIsSample(true);
    // Packs are no songs, in any letter case; other types that merely look alike are.
    for (const char* type : {"DJZ", "djs", "Djz", "djzx", "dj"})
        add(QString("typed-%1").arg(type), {"T", "x", "120", "1", ""})->setTag(ColFileType, type);
    const InternalPlaylistPtr hidden = db()->getPlaylistByFullPath(getAllSongsUnalyzedPath());
    QList<QString> all;
    for (const TrackPtr& t : db()->getTracks())
        all << t->getTag(ColAbsolutePath);
    // No track here is analysed, so without this list all would be left out and the count would
    // say nothing about samples or types.
    hidden->SetTracks(all);
    QList<TrackPtr> out;
    int total = 0;
    EXPECT_EQ(db()->getAllSongsTracks(out, total), 5);
    // Two spellings of one artist stay two entries, and the empty artist gives none.
    QStringList artists = db()->GetArtists(false);
    artists.sort();
    EXPECT_EQ(artists, (QStringList {"Daft Punk", "daft punk", "x"}));
}

TEST_F(LibrarySearchTest, SmartRulesFollowTheirTable)
{
    auto general = dj::global_settings.general.get();
    general.tonalityStandardNotation = false;
    dj::global_settings.general.set(general);
    auto track = add("t", {"T", "Daft Punk", "127.9", "0", "2001", "House"});
    setFirstSeen(track, QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    track->setTag(ColRating, "");
    // Takes the period last so that rules without one can leave it out; the struct itself keeps it
    // before the value.
    const auto rule = [](int field, int op, const QVariant& value, int period = 0) {
        return SmartPlaylistSetRules {field, op, period, value};
    };
    // Genre (field 4) minds letter case, artist (field 0) doesn't. BPM 127.9 counts as 127, so op
    // 0 takes "127" while ops 3 and 5 don't. First-seen dates (field 3) are read as
    // day/month/year; "05/03" and "31/02/2024" are no dates and match nothing, even under op 1.
    // Key 0 reads "4D" while standard notation is off, and the empty rating set above equals "0".
    const struct
    {
        SmartPlaylistSetRules rule;
        bool match;
    } cases[] = {
        {rule(4, 0, "house"), false},
        {rule(4, 0, "House"), true},
        {rule(0, 0, "daft punk"), true},
        {rule(1, 3, "127"), false},
        {rule(1, 0, "127"), true},
        {rule(1, 0, "abc"), false},
        {rule(1, 5, "127"), false},
        {rule(3, 0, "05/03/2024"), true},
        {rule(3, 0, "05/03"), false},
        {rule(3, 0, "31/02/2024"), false},
        {rule(3, 1, "31/02/2024"), false},
        {rule(3, 2, "0"), true},
        {rule(3, 4, "0"), false},
        {rule(5, 0, "4D"), true},
        {rule(5, 0, "A  Maj"), false},
        {rule(6, 0, "0"), true},
        {rule(2, 2, "x"), false},
        {rule(9, 0, "x"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db()->TrackMatchRule(track, c.rule), c.match)
            << c.rule.rule << " " << c.rule.param << " " << c.rule.value.toString().toStdString();

    general.tonalityStandardNotation = true;
    dj::global_settings.general.set(general);
    // The record is unchanged: the setting alone decides which name of key 0 the rule is compared
    // with, and here letter case is ignored.
    EXPECT_TRUE(db()->TrackMatchRule(track, rule(5, 0, "a  maj")));
    EXPECT_FALSE(db()->TrackMatchRule(track, rule(5, 0, "4D")));

    // "In the last": today's tracks for 0 days; 30 months back still counts.
    setFirstSeen(track, QDateTime::currentDateTime());
    EXPECT_TRUE(db()->TrackMatchRule(track, rule(3, 4, "0")));
    setFirstSeen(track, QDateTime(QDate::currentDate().addMonths(-30), QTime(1, 0)));
    // Period 1 counts in months and the edge day is included, so a track from exactly 30 months
    // ago is inside 30 and outside 29.
    EXPECT_TRUE(db()->TrackMatchRule(track, rule(3, 4, "30", 1)));
    EXPECT_FALSE(db()->TrackMatchRule(track, rule(3, 4, "29", 1)));

    // Months counted back from a month's end that the earlier month lacks.
    struct MonthCase
    {
        QDate today, firstSeen;
        const char* months;
        bool match;
    };
    // A day the earlier month lacks falls back to its last day: 30 months before 31 December 2026
    // is 30 June 2024, so 30 June is in and 29 June is out. With 29 months the edge is 31 July.
    // One month before 31 March is 28 February, or 29 in the leap year 2028.
    const MonthCase monthEnds[] = {
        {QDate(2026, 12, 31), QDate(2024, 6, 30), "30", true},
        {QDate(2026, 12, 31), QDate(2024, 6, 29), "30", false},
        {QDate(2026, 12, 31), QDate(2024, 6, 30), "29", false},
        {QDate(2026, 3, 31), QDate(2026, 2, 28), "1", true},
        {QDate(2028, 3, 31), QDate(2028, 2, 29), "1", true},
        {QDate(2026, 3, 31), QDate(2026, 2, 27), "1", false},
        {QDate(2026, 3, 15), QDate(2026, 2, 15), "1", true},
        {QDate(2026, 3, 15), QDate(2026, 2, 14), "1", false},
    };
    for (const MonthCase& c : monthEnds) {
        setFirstSeen(track, QDateTime(c.firstSeen, QTime(1, 0)));
        EXPECT_EQ(db()->TrackMatchRule(track, rule(3, 4, c.months, 1), c.today), c.match)
            << "first seen " << c.firstSeen.toString(Qt::ISODate).toStdString() << ", in the last " << c.months
            << " months of " << c.today.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(LibrarySearchTest, SmartListKeepsOrderDropsLeaversAndNeedsRules)
{
    auto a = add("a", {"A", "x", "120", "1", "", "House"});
    auto b = add("b", {"B", "x", "120", "1", "", "House"});
    add("c", {"C", "x", "120", "1", "", "Techno"});
    auto smart = InternalPlaylistPtr::create(PLAYLIST_TYPE_SMART, "#", "S", QString());
    // The saved order is b before a, with a path between them that has no record, so a re-sort or
    // a kept stray path would show.
    smart->SetTracks({b->getTag(ColAbsolutePath), "/gone/x.mp3", a->getTag(ColAbsolutePath)});
    db()->UpdateSmartPlaylistSongs(smart);
    EXPECT_TRUE(smart->getTracks().isEmpty()) << "no rules, no tracks";

    smart->SetTracks({b->getTag(ColAbsolutePath), "/gone/x.mp3", a->getTag(ColAbsolutePath)});
    smart->setSmartPlaylistMatch(SMART_MATCH_ALL);
    smart->setSmartPlayPlaylistSetRules({SmartPlaylistSetRules {4, 0, 0, "House"}});
    db()->UpdateSmartPlaylistSongs(smart);
    EXPECT_EQ(smart->getTracks(), (QList<QString> {b->getTag(ColAbsolutePath), a->getTag(ColAbsolutePath)}));

    smart->setSmartPlaylistMatch(SMART_MATCH_ANY);
    smart->setSmartPlayPlaylistSetRules({SmartPlaylistSetRules {4, 0, 0, "Techno"}, SmartPlaylistSetRules {0, 0, 0, "none"}});
    // Now a and b fit no rule and leave, while c, which was not in the list, comes in: one
    // matching rule of the two is enough.
    db()->UpdateSmartPlaylistSongs(smart);
    EXPECT_EQ(smart->getTracks().size(), 1);
}

// A library long enough to be tested in parts side by side lists exactly the tracks a plain
// walk of the map takes, in the map's order: a smart list, and All Songs with the analysed
// tracks leaving the awaiting-analysis list from every part.
TEST_F(LibrarySearchTest, LongLibrarySmartListAndAllSongsMatchAPlainWalk)
{
    // Genre rules mind letter case, so "house" must not pass for "House". Every fiftieth path ends
    // in .txt, which smart lists leave out whatever its tags.
    const char* genres[] = {"House", "house", "Techno"};
    for (int i = 0; i < 17000; ++i) {
        auto track = TrackPtr::create(false);
        track->setTag(ColAbsolutePath, QString("/m/t%1.%2").arg(i).arg(i % 50 == 0 ? "txt" : "mp3"));
        track->setTag(ColGenre, genres[i % 3]);
        track->setTag(ColArtist, QString("Artist %1").arg(i % 97));
        track->setTag(ColBpm, QString::number(100 + i % 40));
        db()->m_allTracksInsert(track->getTag(ColAbsolutePath), track);
    }
    const QList<std::pair<SmartPlaylistMatchRules_enum, QList<SmartPlaylistSetRules>>> sets {
        {SMART_MATCH_ALL, {{4, 0, 0, "House"}, {1, 3, 0, "120"}}},
        {SMART_MATCH_ANY, {{0, 5, 0, "artist 7"}, {4, 0, 0, "Techno"}}},
    };
    for (const auto& [match, rules] : sets) {
        SCOPED_TRACE(int(match));
        auto smart = InternalPlaylistPtr::create(PLAYLIST_TYPE_SMART, "#", "S", QString());
        smart->setSmartPlaylistMatch(match);
        smart->setSmartPlayPlaylistSetRules(rules);
        db()->UpdateSmartPlaylistSongs(smart);
        QList<QString> expected;
        // A QHash is not sorted, but a copy of an unchanged one is walked in the same order, so
        // the lists can be compared element by element.
        const QHash<QString, TrackPtr> tracks = db()->getTracks();
        for (auto it = tracks.cbegin(); it != tracks.cend(); ++it) {
            if (!it.key().endsWith(".mp3"))
                continue;
            // Starts with the answer that stands if no rule decides. Under ALL, true turns false
            // at the first rule that fails; under ANY, false turns true at the first that matches.
            bool taken = match == SMART_MATCH_ALL;
            for (const SmartPlaylistSetRules& r : rules) {
                if (db()->TrackMatchRule(it.value(), r) != (match == SMART_MATCH_ALL)) {
                    taken = !taken;
                    break;
                }
            }
            if (taken)
                expected.append(it.key());
        }
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(smart->getTracks(), expected);
    }

    const QHash<QString, TrackPtr> tracks = db()->getTracks();
    QList<QString> awaiting;
    QList<TrackPtr> expected;
    QList<QString> stillAwaiting;
    int n = 0;
    // n is the place in the walk, not the number in the path. All Songs takes .txt paths as well,
    // so no ending is checked here.
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it, ++n) {
        if (n % 3 == 0)
            continue; // neither analysed nor awaiting: left out
        expected.append(it.value());
        awaiting.append(it.key());
        // Places 1, 1001, 3001 and so on, twelve in all, since multiples of three such as 2001
        // were skipped above. With the BPM set on creation, these values complete the analysis:
        // the track stays in All Songs but must leave the awaiting list.
        if (n % 1000 == 1) {
            it.value()->setTag(ColKey, "1");
            it.value()->setBeats(QList<double>({0.5, 1.0, 1.5}), dj::cfg_gen::BpmType(0));
            it.value()->setDanceabilityFromEnergy(3);
            QMutexLocker lock(&it.value()->m_mutex);
            it.value()->m_waveform = {1};
        } else {
            stillAwaiting.append(it.key());
        }
    }
    const InternalPlaylistPtr hidden = db()->getPlaylistByFullPath(getAllSongsUnalyzedPath());
    ASSERT_TRUE(hidden);
    hidden->SetTracks(awaiting);
    QList<TrackPtr> all;
    int total = 0;
    // The call also changes the hidden list, dropping analysed tracks and keeping the rest in
    // order, so that list is compared only afterwards.
    db()->getAllSongsTracks(all, total);
    EXPECT_EQ(all, expected);
    EXPECT_EQ(hidden->getTracks(), stillAwaiting);
}

// A library long enough to be searched in parts side by side gives the tracks the per-track
// rule takes, in the index's order, also for tracks whose tags changed after the build.
TEST_F(LibrarySearchTest, LongLibrarySearchMatchesTheRuleTrackByTrack)
{
    QList<TrackPtr> tracks;
    for (int i = 0; i < 34000; ++i) {
        auto track = TrackPtr::create(false);
        track->setTag(ColAbsolutePath, QString("/m/t%1.mp3").arg(i));
        track->setTag(ColTitle, QString("Track %1").arg(i % 5000));
        // Every seventh artist is spelt with an accent, so "artist 5" finds them all only if
        // folding works throughout the walk.
        track->setTag(ColArtist, QString(i % 7 ? "Artist %1" : "Ärtist %1").arg(i % 97));
        track->setTag(ColBpm, QString::number(100 + i % 40));
        db()->m_allTracksInsert(track->getTag(ColAbsolutePath), track);
        tracks.append(track);
    }
    db()->buildSearchIndex();
    // Changed after the build, in every part of the walk.
    for (int i = 0; i < tracks.size(); i += 4999)
        tracks[i]->setTag(ColTitle, QString("Changed %1").arg(i));

    // The seven retitled tracks still read "Track ..." when the index was built, so "changed"
    // finds them only if their old entries are not trusted.
    const struct
    {
        QString text;
        int mask;
    } cases[] = {
        {"track 12", SEARCHBY_TITLE},
        {"changed", SEARCHBY_TITLE},
        {"artist 5", SEARCHBY_ARTIST | SEARCHBY_TITLE},
        {"115", SEARCHBY_BPM | SEARCHBY_TITLE},
        {"9", 0x7FF},
    };
    const SearchIndex::View index = db()->searchIndex().view();
    // Since the build only tags have changed, not the map's contents, so walking the map gives the
    // order the index has.
    const QHash<QString, TrackPtr> map = db()->getTracks();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const SearchQuery query(c.text);
        QList<TrackPtr> expected;
        for (const TrackPtr& track : map)
            if (index.match(track, query, c.mask) != 0)
                expected.append(track);
        QList<TrackPtr> found;
        db()->SearchTrack(found, c.text, c.mask);
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(found, expected);
    }
}

} // namespace

TEST_F(LibrarySearchTest, ClearingTheTracksLetsGoOfTheIndexedRecords)
{
    // A library switch clears the map and loads the next library: a record the search index
    // still held would keep the old library in memory beside the new one.
    QWeakPointer<Track> weak;
    {
        // This strong pointer ends with the block, so afterwards the record lives only as long as
        // the library holds it.
        auto track = TrackPtr::create(false);
        track->setTag(ColAbsolutePath, "/m/old.mp3");
        track->setTag(ColTitle, "Old");
        db()->m_allTracksInsert("/m/old.mp3", track);
        weak = track;
    }
    db()->buildSearchIndex();
    // An index that was never built would not have held the record, and the wait below would prove
    // nothing.
    ASSERT_TRUE(db()->searchIndex().ready());
    db()->m_allTracksClear();
    EXPECT_FALSE(db()->searchIndex().ready());
    // A rebuild started before the clear may hold its snapshot until it ends, no longer.
    QDeadlineTimer deadline(20000);
    // Polls every 5 ms and stops as soon as the last strong pointer is gone, giving up after 20 s.
    while (!weak.isNull() && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_TRUE(weak.isNull()) << "a cleared record is still held";
}
