/*
 * Checks how a recording's track log is built from deck events, saved as an XML side file and
 * loaded back. The fixture drives the log with a settable clock, so every expected time can be
 * worked out by hand: a file time is the clock value minus the time base, which is 100 at the
 * start and moves to the moment of a successful save. Saved files are read back mostly through a
 * separate XML parser here, so a fault shared by the log's own writer and loader would still show.
 * The loading tests write side files by hand or mutate a saved one.
 */
#include "audio/record/RecordingInfo.h"

#include "support/Mutations.h"
#include "support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QDomDocument>
#include <QFile>
#include <QLoggingCategory>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

using dj::RecordingInfo;

namespace {

// Time in seconds, handed to the log by the lambda in SetUp(). It starts at 100 and not 0, so a
// time written without subtracting the start of the recording would be seen as wrong.
struct Clock
{
    double now = 100.0;
};

// One interval element together with the names of its track, so a track with two intervals gives
// two entries with the same artist and song.
struct ReadInterval
{
    QString artist, song;
    double start, end;
};

// The intervals of a side file in file order, and its length.
QList<ReadInterval> readSideFile(const QString& media, double* length = nullptr)
{
    QFile file(media + ".xml");
    // The ASSERT macros cannot be used in a function that returns a value. After a failure here
    // the document stays empty, and the caller gets an empty list and a length of 0.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    EXPECT_TRUE(bool(doc.setContent(file.readAll())));
    QList<ReadInterval> out;
    const QDomElement root = doc.documentElement();
    if (length)
        *length = root.attribute("length").toDouble();
    for (QDomElement t = root.firstChildElement("track"); !t.isNull(); t = t.nextSiblingElement("track"))
        for (QDomElement i = t.firstChildElement("interval"); !i.isNull(); i = i.nextSiblingElement("interval"))
            out.append({t.attribute("artist"), t.attribute("song"), i.attribute("start").toDouble(),
                i.attribute("end").toDouble()});
    return out;
}

class RecordingInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock has to be set before startRecording(), which takes the time base from it.
        log.setClock([this] { return clock.now; });
        media = QDir(quvara::test::testHome()).filePath("mix.mp3");
        log.startRecording();
    }
    // Deck `deck` (0-3) makes the track audible from `from` to `to` seconds of the file.
    void heard(int deck, const QString& artist, const QString& song, double from, double to, const QString& bpm = "120")
    {
        // The clock is moved before each call because the log reads the time itself: from 10 to 20
        // means a start at clock 110 and an end at 120.
        clock.now = 100.0 + from;
        // The song goes before the artist here, the reverse of the order in heard().
        log.startRecordingEvent(deck, song, artist, "", bpm, "");
        clock.now = 100.0 + to;
        // The false ends the deck's running event at the current clock time; the deck number alone
        // says which event is meant.
        log.updateRecordingEvent(deck, {}, {}, false);
    }

    // Declared before the log, so it is destroyed after it; the log's clock function reads this
    // member through the captured pointer.
    Clock clock;
    RecordingInfo log;
    QString media;
};

// The same track is heard from 10 to 20 and again until 30. A second start at 20.5 leaves a gap of
// 0.5 s and gives one interval from 10 to 30; a start at 21.0 leaves exactly 1 s and gives two, so
// the limit itself no longer joins. Neither another deck nor another tempo prevents the joining.
TEST_F(RecordingInfoTest, JoinsIntervalsWithGapsUnderOneSecond)
{
    struct Case
    {
        const char* name;
        double secondStart;
        int secondDeck;
        const char* secondBpm;
        // Number of intervals expected in the saved file.
        int intervals;
    };
    const Case cases[] = {
        {"gap 0.5 s, same deck", 20.5, 0, "120", 1},
        {"gap 0.5 s, another deck", 20.5, 2, "120", 1},
        {"gap 1.0 s", 21.0, 0, "120", 2},
        {"other tempo joins the first", 20.5, 1, "126", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The save of the case before moved the time base to clock 130. Going back to 100 and
        // starting again makes each case count from the same base.
        clock.now = 100.0;
        log.startRecording();
        heard(0, "Artist", "Song", 10.0, 20.0);
        heard(c.secondDeck, "Artist", "Song", c.secondStart, 30.0, c.secondBpm);
        ASSERT_TRUE(log.saveRecordingInfoFile(media));
        const QList<ReadInterval> got = readSideFile(media);
        // Must stop the case on a mismatch, since the first and last entries are read next and an
        // empty list has neither.
        ASSERT_EQ(got.size(), c.intervals);
        EXPECT_DOUBLE_EQ(got[0].start, 10.0);
        EXPECT_DOUBLE_EQ(got.last().end, 30.0);
        if (c.intervals == 1) {
            QFile file(media + ".xml");
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll().contains("bpm=\"120\"")); // the first event's tempo stays
        }
    }
}

// Upper case sorts before lower case, which gives Alpha, Beta, beta. An order that ignored case
// would put "beta" with song "x" before "Beta" with song "y".
TEST_F(RecordingInfoTest, TracksInCaseSensitiveArtistSongOrderWithOptionalAttributes)
{
    heard(0, "beta", "x", 1.0, 2.0);
    heard(1, "Beta", "y", 3.0, 4.0);
    heard(2, "Alpha", "z", 5.0, 6.0, "");
    ASSERT_TRUE(log.saveRecordingInfoFile(media));
    const QList<ReadInterval> got = readSideFile(media);
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].artist, "Alpha");
    EXPECT_EQ(got[1].artist, "Beta");
    EXPECT_EQ(got[2].artist, "beta");
    QFile file(media + ".xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.startsWith("<?xml"));
    // heard() passes no album or tonality, and an empty value must leave the attribute out instead
    // of writing it empty.
    EXPECT_FALSE(text.contains("album="));
    EXPECT_FALSE(text.contains("tonality="));
}

TEST_F(RecordingInfoTest, NoEventsWritesNothingAndKeepsTheLog)
{
    EXPECT_FALSE(log.saveRecordingInfoFile(media));
    // Other tests save under this same name, so the check needs a home folder without their files.
    EXPECT_FALSE(QFile::exists(media + ".xml"));
    heard(0, "A", "S", 1.0, 2.0);
    // A save without a media name fails too, and the event must still be in the log afterwards.
    EXPECT_FALSE(log.saveRecordingInfoFile(QString()));
    EXPECT_EQ(log.getRecordingEvents().size(), 1);
}

// Clock times against file times: the recording starts at 100 and the track at 110, and the save
// at 700 closes the first file with a length of 600. The second file counts from 700, so the deck
// falling silent at 705 ends the carried-on track at 5.
TEST_F(RecordingInfoTest, RunningEventsEndAtTheSplitAndTheNextFileCountsFromIt)
{
    clock.now = 110.0;
    log.startRecordingEvent(0, "S", "A", "", "", "");
    clock.now = 700.0;
    // No call has ended the event, so the save itself must give it an end, which is the length of
    // the file.
    ASSERT_TRUE(log.saveRecordingInfoFile(media));
    double length = 0.0;
    const QList<ReadInterval> first = readSideFile(media, &length);
    ASSERT_EQ(first.size(), 1);
    EXPECT_DOUBLE_EQ(length, 600.0);
    EXPECT_DOUBLE_EQ(first[0].end, 600.0);

    // The track still heard goes on in the next file from its start, until its deck falls
    // silent, with no update in between.
    clock.now = 705.0;
    log.updateRecordingEvent(0, {}, {}, false);
    clock.now = 1300.0;
    ASSERT_TRUE(log.saveRecordingInfoFile(media + "_1"));
    const QList<ReadInterval> second = readSideFile(media + "_1", &length);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].song, "S");
    EXPECT_DOUBLE_EQ(second[0].start, 0.0);
    EXPECT_DOUBLE_EQ(second[0].end, 5.0);

    // A split with nothing heard still starts the next file's time base.
    clock.now = 1900.0;
    EXPECT_FALSE(log.saveRecordingInfoFile(media + "_2"));
    // Sets the base to 1900 after a save that returned false. The event at 1905 then starts at 5
    // and the save at 1910 gives a length of 10; counted from 1300 they would be 605 and 610.
    log.restartTimeBase();
    clock.now = 1905.0;
    log.startRecordingEvent(1, "T", "B", "", "", "");
    clock.now = 1910.0;
    ASSERT_TRUE(log.saveRecordingInfoFile(media + "_3"));
    const QList<ReadInterval> third = readSideFile(media + "_3", &length);
    ASSERT_EQ(third.size(), 1);
    EXPECT_NEAR(third[0].start, 5.0, 1e-9);
    EXPECT_NEAR(length, 10.0, 1e-9);
}

// Each loaded file is placed after the lengths of those before it: the interval from 10 to 20 in
// the second file lands at 610 to 620 behind a first file of 600 s, and the lengths add up to 900.
TEST_F(RecordingInfoTest, LoadingLaysFilesOnOneTimeLine)
{
    const QString a = QDir(quvara::test::testHome()).filePath("a.wav");
    const QString b = QDir(quvara::test::testHome()).filePath("b.wav");
    // The file is closed and flushed when the lambda returns, so the loads below see the whole
    // text. A failed ASSERT in here leaves the lambda only, not the test.
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path + ".xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(a, R"(<recordEvents length="600"><track artist="A" song="S"><interval start="1" end="2"/></track></recordEvents>)");
    // Of the four intervals only the first is usable. Those starting at "nan", at a negative time
    // or at text that is no number are dropped one by one without refusing the file, and the
    // unknown element is passed over.
    write(b, R"(<recordEvents length="300"><track artist="B" song="T" bpm="128"><interval start="10" end="20"/>)"
             R"(<interval start="nan" end="3"/><interval start="-4" end="3"/><interval start="x" end="3"/></track>)"
             R"(<other/></recordEvents>)");
    RecordingInfo loaded;
    ASSERT_TRUE(loaded.loadRecordingInfoFile(a));
    ASSERT_TRUE(loaded.loadRecordingInfoFile(b));
    EXPECT_DOUBLE_EQ(loaded.loadedLength(), 900.0);
    const QList<dj::RecordingEvent> events = loaded.getRecordingEvents();
    ASSERT_EQ(events.size(), 2);
    EXPECT_DOUBLE_EQ(events[1].start, 610.0);
    EXPECT_DOUBLE_EQ(events[1].end, 620.0);
    EXPECT_EQ(events[1].bpm, "128");

    // A merged save writes the summed length.
    const QString merged = QDir(quvara::test::testHome()).filePath("merged.ogg");
    ASSERT_TRUE(loaded.saveRecordingInfoFile(merged));
    double length = 0.0;
    readSideFile(merged, &length);
    EXPECT_DOUBLE_EQ(length, 900.0);
}

// Text that is not XML and a file one byte over the size limit are refused. Well-formed XML with
// another root is accepted, but adds neither its event nor its length of 5.
TEST_F(RecordingInfoTest, BadSideFilesAreRefusedOrSkipped)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        bool result;
    };
    const Case cases[] = {
        {"not XML", "<<<", false},
        {"another root", R"(<other length="5"><track artist="A" song="S"><interval start="1" end="2"/></track></other>)",
            true},
        {"oversized", QByteArray(int(RecordingInfo::kMaxSideFileBytes) + 1, ' '), false},
    };
    const QString path = QDir(quvara::test::testHome()).filePath("bad.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(path + ".xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        // Closed by hand because the file object lives on to the end of the loop body, and
        // buffered text might not have reached the disk when the load reads it.
        f.close();
        RecordingInfo loaded;
        EXPECT_EQ(loaded.loadRecordingInfoFile(path), c.result);
        EXPECT_TRUE(loaded.getRecordingEvents().isEmpty());
        EXPECT_DOUBLE_EQ(loaded.loadedLength(), 0.0);
    }
    RecordingInfo missing;
    EXPECT_FALSE(missing.loadRecordingInfoFile(path + "-none"));
}

// Seeded mutations of a good side file, loaded after a good first part: a refused file
// leaves the log as it was; an accepted one keeps the first part and adds only events with
// finite times after it, each ending no earlier than it starts.
TEST_F(RecordingInfoTest, MutatedSideFilesNeverCorruptTheLog)
{
    const QString first = QDir(quvara::test::testHome()).filePath("first.wav");
    const QString second = QDir(quvara::test::testHome()).filePath("second.wav");
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path + ".xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    write(first, R"(<recordEvents length="600"><track artist="A" song="S"><interval start="1" end="2"/></track></recordEvents>)");
    // The umlaut, ampersand and quotes put multi-byte characters and XML escapes into the text to
    // be mutated. This track is heard twice with a gap of 80 s, so it keeps two intervals.
    heard(0, "Ärtist", "Song & \"Co\"", 1.0, 40.0);
    heard(1, "B", "T", 30.0, 95.5, "");
    heard(0, "Ärtist", "Song & \"Co\"", 120.0, 180.25);
    clock.now = 100.0 + 200.0;
    ASSERT_TRUE(log.saveRecordingInfoFile(second));
    QFile good(second + ".xml");
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    // Kept in memory because the loop overwrites this side file with every mutation.
    const QByteArray original = good.readAll();
    good.close();

    RecordingInfo base;
    ASSERT_TRUE(base.loadRecordingInfoFile(first));
    const QList<dj::RecordingEvent> before = base.getRecordingEvents();
    ASSERT_EQ(before.size(), 1);

    // Each refusal is logged; hundreds of them would bury the test's output.
    QLoggingCategory::setFilterRules(QStringLiteral("quvara.record.tracklog.warning=false"));
    // A fixed seed repeats the same random sequence in each run, so the mutation number in a
    // failure message is enough to find the case again.
    std::mt19937 random(20261219);
    QElapsedTimer elapsed;
    elapsed.start();
    constexpr int kCases = 400;
    int refused = 0;
    for (int i = 0; i < kCases; ++i) {
        write(second, quvara::test::mutate(original, random));
        RecordingInfo loaded;
        ASSERT_TRUE(loaded.loadRecordingInfoFile(first));
        const bool accepted = loaded.loadRecordingInfoFile(second);
        const QList<dj::RecordingEvent> events = loaded.getRecordingEvents();
        // Must stop the test when it fails, as first() on an empty list is not allowed.
        ASSERT_GE(events.size(), before.size()) << "mutation " << i;
        EXPECT_EQ(events.first().song, before.first().song) << "mutation " << i;
        EXPECT_DOUBLE_EQ(events.first().start, before.first().start) << "mutation " << i;
        EXPECT_TRUE(std::isfinite(loaded.loadedLength()) && loaded.loadedLength() >= 600.0) << "mutation " << i;
        if (!accepted) {
            ++refused;
            EXPECT_EQ(events.size(), before.size()) << "mutation " << i;
            // The length must not move either: 600 is the first file's alone, and a changed value
            // would shift whatever is loaded next.
            EXPECT_DOUBLE_EQ(loaded.loadedLength(), 600.0) << "mutation " << i;
            continue;
        }
        // Events of the second file follow those of the first, so the added ones begin at index 1.
        for (qsizetype e = before.size(); e < events.size(); ++e) {
            EXPECT_TRUE(std::isfinite(events[e].start) && std::isfinite(events[e].end)) << "mutation " << i;
            EXPECT_GE(events[e].start, 600.0) << "mutation " << i;
            EXPECT_LE(events[e].start, events[e].end) << "mutation " << i;
        }
    }
    // The filter rules hold for the whole process, so they are reset for the tests that run after
    // this one.
    QLoggingCategory::setFilterRules(QString());
    std::cout << "[ measured ] " << kCases << " mutations, " << refused << " refused, in " << elapsed.elapsed()
              << " ms (bound: a few seconds)" << std::endl;
}

// Adding to the full name instead of replacing the extension keeps the side files of x.wav and
// x.mp3 apart.
TEST(RecordingInfoNames, SideFileKeepsTheMediaExtension)
{
    EXPECT_EQ(RecordingInfo::getRecordingInfoFilenameFromMediaFilename("/r/x.wav"), "/r/x.wav.xml");
}

} // namespace
