/*
 * Checks what a track record gives back after tags, beat grids, dates, cue points and store links
 * are written to it, which writes it refuses, and which writes change other values. The records
 * are built in memory, by makeTrack or directly, and read through the same getters and tag columns
 * that the rest of the program uses. Case tables run under SCOPED_TRACE, so a failure names its
 * row. Two tests change state of the whole process, the volume provider and the TZ variable, which
 * later tests need to find restored.
 */
#include "dbase/Track.h"

#include "dbase/FPlaylistDatabase.h"
#include "platform/system/VolumeProvider.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dj::dbase;

namespace {

// Sets the tags one after another in list order through setTag, so its side effects apply here
// too: an energy text, for instance, also changes the danceability.
TrackPtr makeTrack(std::initializer_list<std::pair<Column, QString>> tags)
{
    auto track = TrackPtr::create(false);
    for (const auto& [column, text] : tags)
        track->setTag(column, text);
    return track;
}

// Gives a braced list its type for comparison with getBeats(). The parentheses of the call also
// keep the commas between the braces from splitting the arguments of a gtest macro. Each pair is a
// position in seconds and the tempo from there on.
QList<std::pair<double, double>> beats(std::initializer_list<std::pair<double, double>> list)
{
    return QList<std::pair<double, double>>(list);
}

} // namespace

TEST(TrackTest, EmptyRecordDefaults)
{
    // The false flag makes a record stamped with the current time as first seen. With true, as in
    // the last check of this test, that time stays null.
    Track fresh(false);
    EXPECT_EQ(fresh.getTitle(), "no title");
    EXPECT_EQ(fresh.getArtist(), "unknown artist");
    EXPECT_EQ(fresh.getFloatBpm(), 90.0f);
    EXPECT_EQ(fresh.getKey(), -1);
    EXPECT_EQ(fresh.getEnergyLevel(), 0);
    EXPECT_EQ(fresh.getTrackIcon(), 1);
    EXPECT_EQ(fresh.getBeatsCount(), 0);
    EXPECT_FALSE(fresh.CheckIsAnalyzed());
    EXPECT_FALSE(fresh.m_modified);
    // Two seconds of tolerance, because the clock moves on between making the record and this
    // check.
    EXPECT_LE(qAbs(fresh.getFirstSeenTime().secsTo(QDateTime::currentDateTime())), 2);
    EXPECT_TRUE(Track(true).getFirstSeenTime().isNull());
}

// The energy text is not stored on its own: writing it sets the danceability, and reading it can
// give another text than the one written. Each row starts from danceability 1.1, which reads as
// "2". Writing "3" moves it to 1.2695076 and reads back as "3", while "0" and "high" are ignored
// and leave both values alone.
TEST(TrackTest, EnergyTagGoesThroughDanceability)
{
    struct Case
    {
        QString text;
        float danceability;
        QString energy;
    } cases[] = {
        {"3", 1.2695076f, "3"},
        {"7", 0.0f, "2"}, // unknown level: danceability 0, the text stays
        {"0", 1.1f, "2"},
        {"high", 1.1f, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Track track(false);
        track.setDanceability(1.1f);
        ASSERT_EQ(track.getTag(ColEnergy), "2");
        track.setTag(ColEnergy, c.text);
        EXPECT_FLOAT_EQ(track.getDanceability(), c.danceability);
        EXPECT_EQ(track.getTag(ColEnergy), c.energy);
    }
}

// A write counts as a modification only when it changes something: giving the artist its own
// default text leaves the flag down. With overriding off the title write is dropped and the flag
// stays down as well, while the later artist write still goes through and raises it.
TEST(TrackTest, TitleOverridingAndModifiedFlag)
{
    Track track(false);
    track.setTag(ColArtist, "unknown artist");
    EXPECT_FALSE(track.m_modified);
    track.setOverriding(false);
    track.setTag(ColTitle, "Ignored");
    EXPECT_EQ(track.getTitle(), "no title");
    EXPECT_FALSE(track.m_modified);
    // The file name still supplies the title with overriding off, and this does not mark the
    // record as modified. Only the last suffix is cut, so "a.b.mp3" becomes "a.b".
    track.setFilename(QFileInfo("/Volumes/USB/Music/a.b.mp3"));
    EXPECT_EQ(track.getTitle(), "a.b");
    EXPECT_FALSE(track.m_modified);
    track.setTag(ColArtist, "Someone");
    EXPECT_TRUE(track.m_modified);
}

// With true, the _2_db forms replace the drive by "#": "/Volumes/USB/" followed by "Music/a.b.mp3"
// is stored as "#Music/a.b.mp3". With false the full path is kept.
TEST(TrackTest, FileColumnsAndStoredForms)
{
    Track track(false);
    track.setFilename(QFileInfo("/Volumes/USB/Music/a.b.mp3"));
    EXPECT_EQ(track.getTag(ColDrive), "/Volumes/USB/");
    EXPECT_EQ(track.getTag(ColFilePath), "/Volumes/USB/Music");
    EXPECT_EQ(track.getTag(ColFileName), "a.b.mp3");
    EXPECT_EQ(track.getTag(ColAbsolutePath), "/Volumes/USB/Music/a.b.mp3");
    EXPECT_EQ(track.getTag(ColTitle), "a.b");
    EXPECT_EQ(track.getTag(ColFileType), "mp3");
    EXPECT_EQ(track.getTag(ColPlayCount), "0");
    EXPECT_EQ(track.absolutepath_2_db(true), "#Music/a.b.mp3");
    EXPECT_EQ(track.filepath_2_db(true), "#Music");
    EXPECT_EQ(track.drive_2_db(true), "#");
    EXPECT_EQ(track.absolutepath_2_db(false), "/Volumes/USB/Music/a.b.mp3");

    Track root(false);
    root.setFilename(QFileInfo("/a.mp3"));
    EXPECT_EQ(root.getTag(ColDrive), "/");

    // For a file directly on the volume the folder is "/Volumes/USB", without the slash that ends
    // the drive "/Volumes/USB/". The drive is therefore no prefix of it, and the folder is stored
    // whole instead of as "#".
    Track atVolumeRoot(false);
    atVolumeRoot.setFilename(QFileInfo("/Volumes/USB/x.mp3"));
    EXPECT_EQ(atVolumeRoot.filepath_2_db(true), "/Volumes/USB");
    EXPECT_EQ(atVolumeRoot.getTag(ColDrive), "/Volumes/USB/");

    // The suffix is matched without regard to case, and the pack gets icon 4 in place of the
    // default 1.
    Track pack(false);
    pack.setFilename(QFileInfo("/p/q/pack.DJZ"));
    EXPECT_TRUE(pack.isSamplePack());
    EXPECT_EQ(Track(QFileInfo("/p/q/pack.DJZ"), false, false).getTrackIcon(), 4);
}

TEST(TrackTest, DriveOfAFileOnAMountedVolumeIsTheVolume)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath("media/Stick/Music");
    // The provider is shared by the whole process and must be in place before setFilename, which
    // works out the drive. The file a.mp3 is never created, so the drive comes from the path and
    // the volume folder alone.
    quvara::platform::VolumeProvider::setInstance(
        std::make_shared<quvara::platform::MountRootVolumeProvider>(QStringList {root.path() + "/media"}));
    Track track(false);
    track.setFilename(QFileInfo(root.path() + "/media/Stick/Music/a.mp3"));
    // Reset before the checks: the record has to keep the drive it found in setFilename without
    // asking the provider again.
    quvara::platform::VolumeProvider::setInstance(nullptr);
    EXPECT_EQ(track.getTag(ColDrive), root.path() + "/media/Stick/");
    EXPECT_EQ(track.absolutepath_2_db(true), "#Music/a.mp3");
}

// The grid runs from the first beat in steps of 60 / tempo and stops before the length. At 120 the
// step is 0.5, so a 2 second track starting at 0.5 has beats at 0.5, 1.0 and 1.5, and none at 2.0.
// A first beat outside the track leaves the grid empty and clears the tempo tag. Without a length
// only a first beat at 0 keeps the tempo. Without a tempo the grid uses 90, a step of 2/3 second,
// but the tag stays empty.
TEST(TrackTest, RegularGridFromFirstBeat)
{
    struct Case
    {
        const char* name;
        QString bpm, length;
        double first;
        QList<std::pair<double, double>> beats;
        QString bpmAfter;
    } cases[] = {
        {"regular", "120", "2", 0.5, beats({{0.5, 120}, {1.0, 120}, {1.5, 120}}), "120"},
        {"after the end", "120", "2", 3, {}, ""},
        {"before the start", "120", "2", -3, {}, ""},
        {"no length, at 0", "120", "", 0, {}, "120"},
        {"no length, later", "120", "", 0.1, {}, ""},
        {"no tempo", "", "2", 0, beats({{0, 90}, {2.0 / 3, 90}, {4.0 / 3, 90}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = makeTrack({{ColBpm, c.bpm}, {ColLength, c.length}});
        track->UpdateBeats(c.first);
        const auto got = track->getBeats();
        ASSERT_EQ(got.size(), c.beats.size());
        // Positions are compared with a tolerance because steps such as 2/3 have no exact binary
        // form. The tempos are compared exactly.
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.beats[i].first, 1e-9);
            EXPECT_EQ(got[i].second, c.beats[i].second);
        }
        EXPECT_EQ(track->getTag(ColBpm), c.bpmAfter);
    }
    // A grid that is already there wins: UpdateBeats does not replace it, and the first beat
    // passed in has no effect.
    auto kept = makeTrack({{ColBpm, "120"}, {ColLength, "2"}});
    kept->setBeats(beats({{0.25, 100}}), dj::cfg_gen::BpmType(1));
    kept->UpdateBeats(0.5);
    EXPECT_EQ(kept->getBeats(), beats({{0.25, 100}}));
}

// Each beat's tempo comes from the gap to the next one: 0 to 0.5 gives 60 / 0.5 = 120, and 0.5 to
// 1.5 gives 60. The last beat has no next one and repeats the tempo before it. A single beat has
// no gap at all and gets 90.
TEST(TrackTest, GridFromPositions)
{
    auto track = makeTrack({});
    track->setBeats(QList<double> {0, 0.5, 1.5}, dj::cfg_gen::BpmType(2));
    EXPECT_EQ(track->getBeats(), beats({{0, 120}, {0.5, 60}, {1.5, 60}}));
    EXPECT_EQ(int(track->getMode()), 2);
    track->setBeats(QList<double> {2.0}, dj::cfg_gen::BpmType(1));
    EXPECT_EQ(track->getBeats(), beats({{2.0, 90}}));
}

TEST(TrackTest, AnalysedNeedsTempoKeyGridEnergyAndWaveform)
{
    // A sample counts as analysed without tempo, grid, energy or waveform, unlike the ordinary
    // track below.
    auto sample = makeTrack({{ColKey, "3"}});
    sample->SetIsSample(true);
    EXPECT_TRUE(sample->CheckIsAnalyzed());
    EXPECT_EQ(sample->getTrackIcon(), 5);

    auto track = makeTrack({{ColBpm, "120"}, {ColKey, "3"}, {ColEnergy, "4"}});
    track->setBeats(beats({{0, 120}, {0.5, 120}}), dj::cfg_gen::BpmType(1));
    // Everything but the waveform is present here, so this check shows that the waveform alone
    // holds the answer back.
    EXPECT_FALSE(track->CheckIsAnalyzed());
    track->m_waveform = {1, 2, 3};
    EXPECT_TRUE(track->CheckIsAnalyzed());
    // Qt's text to number conversion accepts "nan" as a valid number, so a successful parse is not
    // enough for a usable tempo.
    track->setTag(ColBpm, "nan");
    EXPECT_FALSE(track->CheckIsAnalyzed());
}

// Seconds are cut, not rounded: 245.7 becomes 245, which is 4 * 60 + 5 and shows as "4:05".
// Without a sample rate the text is empty, with no bare unit.
TEST(TrackTest, DisplayTexts)
{
    EXPECT_EQ(makeTrack({{ColLength, "245.7"}})->getLength(), "4:05");
    EXPECT_EQ(makeTrack({{ColLength, "59"}})->getLength(), "0:59");
    EXPECT_EQ(makeTrack({})->getLength(), "0:00");
    // QString::number prints six significant digits by default, so the tag holds "3.67002e+06" and
    // not "3670016". The size must therefore be read as a floating point text, and one decimal
    // hides the rounding.
    EXPECT_EQ(makeTrack({{ColFileSize, QString::number(3.5 * 1048576)}})->getSize(), "3.5 MB");
    EXPECT_EQ(makeTrack({})->getRate(), "");
    EXPECT_EQ(makeTrack({{ColSampleRate, "44100"}})->getRate(), "44100 Hz");
}

// Colour names are matched with regard to case: "red" is kept, "Red" is not recognised and becomes
// "green". An empty name stays empty instead of getting that fallback.
TEST(TrackTest, SampleColours)
{
    EXPECT_EQ(Track::getDefaultSampleColor("abc", ""), "white");
    EXPECT_EQ(Track::getDefaultSampleColor("abc", "abc"), "white");
    EXPECT_EQ(Track::getDefaultSampleColor("ab", "ba"), "blue");
    EXPECT_EQ(Track::getLimitedColor("red"), "red");
    EXPECT_EQ(Track::getLimitedColor("Red"), "green");
    EXPECT_EQ(Track::getLimitedColor(""), "");
}

// The single and the bulk setter both drop the numbers 9 and 999 but keep 1000. Of the negative
// numbers, -1 is tried on the single setter, which refuses it, and -2 on the bulk setter, which
// keeps it. The bulk setter also replaces what was there, as cue 3 from the first part is gone
// afterwards.
TEST(TrackTest, CueNumbersOutsideTheSlotsAreRefused)
{
    Track track(false);
    dj::AudioCue cue;
    for (int number : {9, 999, -1, 1000, 3})
        track.setTrackCuePoint(number, cue);
    EXPECT_EQ(track.getTrackCuePoints().keys(), QList<int>({3, 1000}));
    QMap<int, dj::AudioCue> all;
    for (int number : {-2, 0, 8, 9, 500, 999, 1000})
        all.insert(number, cue);
    track.setTrackCuePoints(all);
    EXPECT_EQ(track.getTrackCuePoints().keys(), QList<int>({-2, 0, 8, 1000}));
}

TEST(TrackTest, StoreLinksTextForm)
{
    struct Case
    {
        QString text;
        QMap<QString, QVariant> stores;
        QString printed;
    } cases[] = {
        {"", {}, ""},
        {"Shop http://a  Other https://b", {{"Shop", "http://a"}, {"Other", "https://b"}},
            "Other https://b Shop http://a "},
        {"Big Shop https://c", {{"Big Shop", "https://c"}}, "Big Shop https://c "},
        {"https://only", {}, ""},
        {"Shop http://a Dangling", {{"Shop", "http://a"}}, "Shop http://a "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto track = makeTrack({});
        // A store set beforehand shows that setStores replaces the links, even when the text is
        // empty.
        track->setStores({{"old", "http://x"}});
        FPlaylistDatabase::setStores(c.text, track);
        EXPECT_EQ(track->getStores(), c.stores);
        EXPECT_EQ(FPlaylistDatabase::getStores(track), c.printed);
    }
}

TEST(TrackTest, GridPositionsComeBackBitForBit)
{
    // Positions read from the library's text, and analysis positions with finer detail.
    const QList<double> positions[] = {
        {0.5, 1.0, 123.457, 2147.48},
        {0.1 + 0.2, 1.0 / 3.0, 12.3456789},
        {-0.25, 0, 3000.5},
    };
    // The lists are compared exactly, without a tolerance. 0.1 + 0.2 is stored as
    // 0.30000000000000004, so a grid that kept its positions as rounded decimals would fail here.
    for (const QList<double>& list : positions) {
        Track track(false);
        track.setBeats(list, dj::cfg_gen::BpmType(1));
        EXPECT_EQ(track.getBeatPositions(), list);
        ASSERT_EQ(track.getBeats().size(), list.size());
        for (qsizetype i = 0; i < list.size(); ++i)
            EXPECT_EQ(track.getBeats()[i].first, list[i]);
    }
}

TEST(TrackTest, GridTextReadsAsTheNumbersItLists)
{
    // The stored text goes straight to the grid; it must give what reading each number does.
    QList<QByteArray> texts = {
        "0.5,1,123.457",
        "0.123,0.623,1.123,100.123,239.623,2147.49,3600.000001",
        "-0.25,0,3000.5,-12.000001",
        ".5,5.,0000012.5,1234567.5",
        "",
        "1,,2",
        "1,2,",
        "1e3,2",
        " 1, 2",
        "+1,2",
        "1.2.3,4",
        "0.1234567,1",
        // A first beat within a tenth of a second has more places than the rest.
        "0.0123457,0.512346,123.457,300.5",
        "0.000123457,1,2.5",
        "-0.012345678,1",
        "0.0000000001,1",
        "9999999.123456789,1",
        "12345678901.5,1",
        "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21.5,22.25,23.125",
    };
    // Random grids with fields of every length the reading handles eight bytes at a time.
    quint32 seed = 12345;
    // A fixed seed gives the same texts on each run, so a failure can be repeated. The low eight
    // bits are shifted away because the low bits of such a generator repeat after a short period.
    const auto next = [&seed](quint32 range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    // Each text has 1 to 40 fields with up to seven digits before the point and up to seven after
    // it. About one field in twenty is negative.
    for (int t = 0; t < 200; ++t) {
        QByteArray text;
        const int count = 1 + int(next(40));
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += ',';
            if (next(20) == 0)
                text += '-';
            const int whole = int(next(8));
            for (int d = 0; d < whole; ++d)
                text += char('0' + next(10));
            // A field without leading digits is always given a point, but may get no decimals, so
            // a field can be just "." or "-.". Both ways of reading have to agree on these too.
            if (next(3) != 0 || whole == 0) {
                text += '.';
                const int decimals = int(next(8));
                for (int d = 0; d < decimals; ++d)
                    text += char('0' + next(10));
            }
        }
        texts << text;
    }
    // parseBeatPositions is the yardstick, for malformed texts as well: whatever it yields,
    // setBeatsFromText must yield the same. A change to what the first accepts has to be made in
    // the second. The reference record adds the tempos to the comparison, since getBeats carries
    // them beside the positions.
    for (const QByteArray& text : texts) {
        QList<double> expected;
        Track::parseBeatPositions(text, expected);
        Track reference(true);
        reference.setBeats(expected, dj::cfg_gen::BpmType(1));
        Track track(true);
        track.setBeatsFromText(text, dj::cfg_gen::BpmType(1));
        EXPECT_EQ(track.beatCount(), expected.size()) << text.constData();
        EXPECT_EQ(track.getBeatPositions(), expected) << text.constData();
        EXPECT_EQ(track.getBeats(), reference.getBeats()) << text.constData();
    }
}

TEST(TrackTest, DatesKeptAsFieldsReadAsTheirDateTime)
{
    Track track(true);
    const QDateTime winter = QDateTime::fromString("2020-01-01T08:00:00", Qt::ISODate);
    const QDateTime summer = QDateTime::fromString("2024-07-31T23:59:59", Qt::ISODate);
    // setLocal takes a Julian day and the milliseconds since midnight: 8 * 3600 * 1000 is
    // 08:00:00, and 86399 * 1000 is 23:59:59, the last whole second of a day.
    track.m_dates.setLocal(ColLastPlayed, QDate(2020, 1, 1).toJulianDay(), 8 * 3600 * 1000);
    track.m_dates.setLocal(ColFirstSeen, QDate(2024, 7, 31).toJulianDay(), (86400 - 1) * 1000);
    track.m_dates.setLocal(ColYear, QDate(2024, 7, 31).toJulianDay(), (86400 - 1) * 1000);
    // The text is asked for before any date-time is read from this column, so it has to come from
    // the stored fields themselves.
    EXPECT_EQ(track.m_dates.storedText(ColLastPlayed), "2020-01-01T08:00:00");
    EXPECT_EQ(track.m_dates.storedText(ColFirstPlayed), "");
    EXPECT_EQ(track.getPlayedTime(), winter);
    EXPECT_EQ(track.getPlayedTime().timeSpec(), winter.timeSpec());
    EXPECT_EQ(track.getFirstSeenTime().toString(Qt::ISODate), "2024-07-31T23:59:59");
    EXPECT_EQ(track.m_dates[ColYear], summer);
    // A write replaces a date not yet read.
    track.m_dates.setLocal(ColFileDate, QDate(2021, 3, 4).toJulianDay(), 0);
    track.m_dates[ColFileDate] = QDateTime();
    EXPECT_TRUE(track.m_dates[ColFileDate].isNull());
    const Track& constant = track;
    EXPECT_TRUE(constant.m_dates[ColRating].isNull());
}

// A record made from a file takes the file's size and time from the system and the moment it
// was made as first seen, as local date-times like the ones the library reads back; a file
// that is not there has neither.
TEST(TrackTest, RecordOfAFileStampsItsTimesInLocalTime)
{
    // A null value here means that TZ was not set at all. The end of the test needs this to tell
    // unsetting from restoring an empty value.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/St_Johns"); // a half-hour offset, far from UTC
    QTemporaryDir dir;
    const QString path = dir.path() + "/a.wav";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1234, 'x'));
    }
    const QDateTime stamped = QDateTime::fromString("2021-03-04T05:06:07.089", Qt::ISODate);
    {
        // The time is set in a second opening, after the first block has closed the file. Buffered
        // data written out at closing would otherwise move the modification time to now.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(stamped, QFileDevice::FileModificationTime));
    }
    // One millisecond of margin on either side keeps rounding to whole milliseconds from failing
    // the range check below.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    const Track track(QFileInfo(path), false, false);
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
    EXPECT_EQ(track.getTag(ColFileSize), "1234");
    // As the library file stores it, read before and after the date-time is built.
    EXPECT_EQ(track.m_dates.storedText(ColFileDate), "2021-03-04T05:06:07");
    // Reading the column builds the date-time, and the text must be the same before and after. The
    // milliseconds survive only in the date-time: .089 is there, while the stored text ends at the
    // second.
    const QDateTime fileDate = std::as_const(track.m_dates)[ColFileDate];
    EXPECT_EQ(track.m_dates.storedText(ColFileDate), "2021-03-04T05:06:07");
    EXPECT_EQ(fileDate.toString(Qt::ISODateWithMs), "2021-03-04T05:06:07.089");
    EXPECT_EQ(fileDate.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(track.m_dates.date(ColFirstSeen), before.date());
    EXPECT_TRUE(track.getFirstSeenTime() >= before && track.getFirstSeenTime() <= after)
        << track.getFirstSeenTime().toString(Qt::ISODateWithMs).toStdString();

    const Track missing(QFileInfo(dir.path() + "/gone.wav"), false, false);
    EXPECT_EQ(missing.getTag(ColFileSize), "0");
    EXPECT_FALSE(std::as_const(missing.m_dates)[ColFileDate].isValid());
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
}

// A column that was never set reads as a null text, but the title and the icon have defaults even
// on an empty record.
TEST(TrackTest, TagColumnsComeAndGo)
{
    Track track(true);
    EXPECT_EQ(track.getTag(ColTitle), "no title");
    EXPECT_TRUE(track.getTag(ColLyrics).isNull());
    track.setTag(ColLyrics, "la la");
    track.setTag(ColDrive, "/home/");
    EXPECT_EQ(track.getTag(ColLyrics), "la la");
    EXPECT_EQ(track.getTag(ColDrive), "/home/");
    EXPECT_EQ(track.getTag(ColTrackIcon), "1");
    EXPECT_TRUE(track.getTag(ColWriter).isNull());
    // Clearing removes the defaults too: the title reads as empty afterwards, not as "no title".
    // The record stays usable, as the write after the loop shows.
    track.clearAllTags();
    for (int c = 0; c < kColumnCount; ++c)
        EXPECT_TRUE(track.getTag(Column(c)).isEmpty()) << c;
    track.setTag(ColPublisher, "label");
    EXPECT_EQ(track.getTag(ColPublisher), "label");
}

// The parsed numbers kept beside the lock must follow every way a tag text changes, or a
// sort, a smart playlist or the table's total would use old values.
TEST(TrackTest, ParsedNumbersFollowTagChanges)
{
    // Holds the record's mutex around numbersLocked and returns the numbers by value, so that the
    // checks can use them after the lock is released.
    const auto numbers = [](const TrackPtr& track) {
        QMutexLocker lock(&track->m_mutex);
        return track->numbersLocked();
    };
    auto track = makeTrack({{ColBpm, "128.5"}, {ColKey, "7"}, {ColLength, "240"}, {ColAbsolutePath, "/m/a.mp3"}});
    Track::TagNumbers read = numbers(track);
    EXPECT_TRUE(read.bpmOk);
    EXPECT_EQ(read.bpm, 128.5f);
    EXPECT_TRUE(read.keyOk);
    EXPECT_EQ(read.key, 7);
    EXPECT_EQ(read.length, 240.0f);
    EXPECT_FALSE(read.beatport);

    // Each number is changed after it has been read once, so a stale copy would show. "fast" is no
    // number and clears bpmOk, while "-1" parses, so keyOk only says that the text was a number,
    // not that a key is known. An empty length reads as 0.
    track->setTag(ColBpm, "fast");
    track->setTag(ColKey, "-1");
    track->setTag(ColLength, "");
    track->setBeatportPaths("BEATPORT://track/1");
    read = numbers(track);
    EXPECT_FALSE(read.bpmOk);
    EXPECT_TRUE(read.keyOk);
    EXPECT_EQ(read.key, -1);
    EXPECT_EQ(read.length, 0.0f);
    EXPECT_TRUE(read.beatport);

    // A first beat past the end clears the tempo inside the record.
    auto cleared = makeTrack({{ColBpm, "120"}, {ColLength, "2"}});
    // Reading the numbers before UpdateBeats matters: it puts the parsed 120 in place, which must
    // be gone after the record clears its own tempo.
    EXPECT_TRUE(numbers(cleared).bpmOk);
    cleared->UpdateBeats(3);
    EXPECT_FALSE(numbers(cleared).bpmOk);

    track->clearAllTags();
    read = numbers(track);
    EXPECT_FALSE(read.bpmOk);
    EXPECT_FALSE(read.keyOk);
    EXPECT_FALSE(read.beatport);
}
