// The cue marker reader over written tags, and the crate import into a real library.
#include "SeratoFiles.h"
#include "ImportLibraryFixture.h"
#include "dbase/import/SeratoCrateThread.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace dj::dbase;
using namespace quvara::test;

namespace {

// The reader is done with the file before the temporary directory goes out of scope and removes
// it.
QList<dj::AudioCue> cuesOf(const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.mp3");
    EXPECT_TRUE(writeBytes(path, bytes));
    return SeratoCrateThread::processMp3File(path);
}

TEST(SeratoMarkers, CueEntriesGiveNumberPositionColourAndName)
{
    // The entries are chosen for their edges. Index 0 comes back as number 1, and 0x2710 is 10000
    // ms, which comes back as 9.948 s, so 52 ms are taken off. The second colour is one step of
    // blue away from the first and gives white instead of red. The third position would turn
    // negative and is held at 0.
    const auto cues = cuesOf(markersFile({{0, 0x2710, QByteArray("\xCC\x00\x00", 3), "Intro"},
        {3, 500, QByteArray("\xCC\x00\x01", 3), "\xC3\xA9t\xC3\xA9"}, {2, 20, QByteArray("\x00\xCC\x00", 3), ""}}));
    ASSERT_EQ(cues.size(), 3);
    EXPECT_EQ(cues[0].number, 1);
    EXPECT_NEAR(cues[0].position, 9.948, 1e-6);
    EXPECT_EQ(cues[0].color, dj::PAD_RED);
    EXPECT_EQ(cues[0].name, "Intro");
    EXPECT_EQ(cues[1].number, 4);
    EXPECT_EQ(cues[1].color, dj::PAD_WHITE);
    EXPECT_EQ(cues[1].name, "\u00e9t\u00e9");
    EXPECT_EQ(cues[2].position, 0.0); // 20 ms is before the start once shifted
    EXPECT_EQ(cues[2].color, dj::PAD_GREEN);
}

// Tags that hold no readable cue give none, and never more than the tag allows.
TEST(SeratoMarkers, TagLayoutsAndDamagedTags)
{
    const SeratoCue cue {0, 10000, QByteArray("\xCC\x00\x00", 3), "A"};
    // The entry is 22 bytes: a tag and a length of four bytes each, then a body of 14 with the
    // one-letter name and its terminator.
    const QByteArray entry = cueEntry(cue);
    const QByteArray object = markersObject(entry);
    // A frame before the markers whose data holds FF bytes, and a markers object large
    // enough that its size reads differently as syncsafe and as plain big-endian.
    const QByteArray filler = otherFrame(QByteArray(40, '\xFF') + QByteArray(200, 'x'), 3);
    // The GEOB data around this object comes to 494 bytes, which syncsafe writes as 00 00 03 6E
    // and plain big-endian reads as 878.
    const QByteArray bigObject = markersObject(entry + QByteArray(300, '\0'));
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int cues;
    };
    // Unsynchronised, the filler's 40 FF bytes gain 40 zeros that the frame sizes do not count, so
    // the reader has to take them out before it walks the frames. With v2.4 sizes under a v2.3
    // header, the leading 200-byte frame reads as 328 bytes and the walk lands inside the GEOB
    // frame. Of two markers frames the second holds two entries, so a count of 1 means that the
    // first was used alone. The cut entry keeps eight body bytes, the last being the first of its
    // colour. For the index case, 0x3E7 & 0xFF puts 231 into the byte.
    const QList<Case> cases {
        {"v2.3", id3Tag(filler + geobFrame(object, 3), 3), 1},
        {"v2.3 unsynchronised", id3Tag(filler + geobFrame(object, 3), 3, true), 1},
        {"v2.4 syncsafe sizes", id3Tag(otherFrame(QByteArray(200, 'x'), 4) + geobFrame(bigObject, 4), 4), 1},
        {"v2.3 read with v2.4 sizes", id3Tag(otherFrame(QByteArray(200, 'x'), 4) + geobFrame(bigObject, 4), 3), 0},
        {"two markers frames", id3Tag(geobFrame(object, 3) + geobFrame(markersObject(entry + entry), 3), 3), 1},
        {"other description", id3Tag(geobFrame(object, 3, "Serato Overview"), 3), 0},
        {"size past the end", id3Tag(geobFrame(object, 3), 3, false, 100000), 1},
        {"GEOB past the body", id3Tag(geobFrame(object, 3), 3).left(60), 0},
        {"empty GEOB", id3Tag("GEOB" + bigEndian32(0) + QByteArray(2, '\0') + geobFrame(object, 3), 3), 1},
        {"not ID3", "ID4" + id3Tag(geobFrame(object, 3), 3).mid(3), 0},
        {"too short", "ID3\x03", 0},
        {"not base64", id3Tag(geobFrame(QByteArray(50, '\x01'), 3), 3), 0},
        {"entry cut before its colour", id3Tag(geobFrame(markersObject(entry.left(16), false), 3), 3), 0},
        {"length below the fixed fields", id3Tag(geobFrame(markersObject(cueEntry(cue, 6)), 3), 3), 0},
        {"length 13 means no name", id3Tag(geobFrame(markersObject(cueEntry(cue, 13)), 3), 3), 1},
        {"index 999", id3Tag(geobFrame(markersObject(cueEntry({0x3E7 & 0xFF, 100, {}, {}})), 3), 3), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cuesOf(c.bytes).size(), c.cues);
    }
    // The 13 bytes counted end with the "A" at offset 12, where an empty name has its terminator,
    // so the name comes back empty.
    EXPECT_EQ(cuesOf(id3Tag(geobFrame(markersObject(cueEntry(cue, 13)), 3), 3)).value(0).name, "");

    // Caps: a tag or a markers object above its limit gives no cues.
    ImportLimits::current().maxTagBytes = 100;
    // The filler frame alone holds 240 bytes of data, well above the limit of 100.
    EXPECT_TRUE(cuesOf(id3Tag(filler + geobFrame(object, 3), 3)).isEmpty());
    // The limits are shared by the whole process. Without this reset the next check would be
    // refused by the tag limit and would say nothing about the markers limit.
    ImportLimits::reset();
    // The object is 51 bytes: 34 bytes of data make 48 Base64 characters, with two version bytes
    // before and a zero after them.
    ImportLimits::current().maxMarkersBytes = 20;
    EXPECT_TRUE(cuesOf(id3Tag(geobFrame(object, 3), 3)).isEmpty());
    ImportLimits::reset();
}

TEST(SeratoMarkers, ConversionHelpers)
{
    EXPECT_EQ(SeratoCrateThread::hexOnly(QByteArray("CUE\0", 4)), "43 55 45 00");
    EXPECT_EQ(SeratoCrateThread::hexStringToInt("00 05"), 5u);
    // 00 00 27 10 is 10000, read as milliseconds and returned in seconds. The dump of two bytes
    // below is too short for a position and gives 0.
    EXPECT_FLOAT_EQ(SeratoCrateThread::hexDumpToFloat("00 00 27 10"), 10.0f);
    EXPECT_EQ(SeratoCrateThread::hexDumpToFloat("00 27"), 0.0f);
    // Matches do not overlap: the search goes on behind a match, so position 1 is not reported.
    EXPECT_EQ(SeratoCrateThread::findAllOccurrences("aaaa", "aa"), (QList<int> {0, 2}));
    // A pair that is not hexadecimal is skipped and the text goes on after it.
    EXPECT_EQ(SeratoCrateThread::hexStringToQString("41 zz 42"), "AB");
    const unsigned char bytes[4] = {0, 0, 1, 0x7F};
    // The third byte counts 128s and the last adds 127, which makes 255; read as plain big-endian
    // the same bytes would be 383.
    EXPECT_EQ(SeratoCrateThread::syncsafe_to_int(bytes), 255u);
    // The bytes are first taken into an integer as they lie in memory and then turned into host
    // order, so the two calls belong together.
    EXPECT_EQ(SeratoCrateThread::big_endian_to_host(SeratoCrateThread::byte_array_to_uint32(QByteArray("\0\0\1\0", 4))),
        256u);
}

TEST(SeratoCrateFile, RecordsAreReadWithinTheirLengths)
{
    QTemporaryDir dir;
    const QByteArray two = crateFile({"a/\u00e9.mp3", "b.mp3"});
    // The outer length is right and only the inner one claims 100 bytes where two follow, so the
    // reader can drop this record and still find the next.
    QByteArray innerTooLong = crateRecord("otrk", "ptrk" + bigEndian32(100) + QByteArray("\0a", 2));
    // Five bytes hold two UTF-16 units and half of a third; the half is dropped.
    QByteArray odd = crateRecord("otrk", crateRecord("ptrk", QByteArray("\0a\0b\0", 5)));
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QStringList paths;
    };
    // A damaged record costs its own path, and one whose length runs past the end also ends the
    // reading, since no place is known where the next record starts. That is why the huge first
    // length gives nothing although two whole records follow it.
    const QList<Case> cases {
        {"whole", two, {"a/\u00e9.mp3", "b.mp3"}},
        {"cut in the second record", two.left(two.size() - 3), {"a/\u00e9.mp3"}},
        {"length beyond the file", crateRecord("otrk", "x").left(8) + bigEndian32(0xFFFFFFFF), {}},
        {"huge first length", "otrk" + bigEndian32(0xFFFFFFF0) + two, {}},
        {"inner length beyond its payload", innerTooLong + two, {"a/\u00e9.mp3", "b.mp3"}},
        {"odd byte count", odd, {"ab"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeBytes(dir.filePath("c.crate"), c.bytes));
        QList<QString> paths;
        QString error;
        // Damage inside a crate is not an error: the call succeeds with the paths it could read.
        EXPECT_TRUE(SeratoCrateThread::readCrate(dir.filePath("c.crate"), paths, error));
        EXPECT_EQ(QStringList(paths), c.paths);
    }
    // The limit counts UTF-16 units per path. The two paths have 7 and 5, so both are left out
    // while the call still succeeds.
    ImportLimits::current().maxCratePathUnits = 3;
    QList<QString> paths;
    QString error;
    ASSERT_TRUE(writeBytes(dir.filePath("c.crate"), two));
    EXPECT_TRUE(SeratoCrateThread::readCrate(dir.filePath("c.crate"), paths, error));
    EXPECT_TRUE(paths.isEmpty());
    // A file above the size limit is an error, unlike the damage above: the call fails and its
    // message names the file.
    ImportLimits::current().maxCrateBytes = 10;
    EXPECT_FALSE(SeratoCrateThread::readCrate(dir.filePath("c.crate"), paths, error));
    EXPECT_TRUE(error.contains("c.crate"));
    ImportLimits::reset();
}

// Gives a test two crate folders under the home directory, laid out like those of two volumes, so
// that one import can read from both.
class SeratoCrateTest : public ImportLibraryFixture
{
protected:
    void SetUp() override
    {
        ImportLibraryFixture::SetUp();
        m_a = QDir::homePath() + "/A/_Serato_/Subcrates";
        m_b = QDir::homePath() + "/B/_Serato_/Subcrates";
        QDir().mkpath(m_a);
        QDir().mkpath(m_b);
    }
    // Runs one import; the lists it handed over, empty when none.
    QList<QVariantList> run(const QString& folders)
    {
        // The spy has to be connected before the thread starts. It records in the emitting thread,
        // so no event loop is needed here, and the list is complete once wait() has returned.
        QSignalSpy loaded(db(), &FPlaylistDatabase::seratocrateLoaded);
        SeratoCrateThread thread(nullptr, folders, false);
        thread.start();
        EXPECT_TRUE(thread.wait(60000));
        // A QSignalSpy is itself a list of argument lists, and the return copies just that part.
        return loaded;
    }
    static QStringList paths(const QList<TrackPtr>& tracks)
    {
        QStringList out;
        for (const TrackPtr& t : tracks)
            out << t->getTag(ColAbsolutePath);
        return out;
    }
    QString m_a;
    QString m_b;
};

TEST_F(SeratoCrateTest, CratesBecomeRecordsAndCuesGoToTracksWithout)
{
    const QString music = musicFolder();
    const QString accented = music + "/\u00e9t\u00e9.mp3";
    ASSERT_TRUE(writeBytes(accented, markersFile({{0, 0x2710, QByteArray("\xCC\x00\x00", 3), "Intro"}})));
    const QString cued = music + "/cued.mp3";
    ASSERT_TRUE(writeBytes(cued, markersFile({{1, 5000, QByteArray("\x00\x00\xCC", 3), "S"}})));
    // This track is in the library with a cue of its own before the import meets its file, whose
    // tag holds another.
    auto known = TrackPtr::create(QFileInfo(cued), false, false);
    dj::AudioCue own;
    own.number = 2;
    own.position = 1.0;
    known->setTrackCuePoints({{2, own}});
    db()->m_allTracksInsert(cued, known);
    const QString other = music + "/sub/\u00e9t\u00e9.mp3"; // same file name, other folder
    QDir().mkpath(music + "/sub");
    ASSERT_TRUE(writeBytes(other, "x"));
    const QString fifo = music + "/pipe.mp3";
    // Opening a pipe for reading blocks until someone writes to it, so a reader that opened this
    // one would hang. The track is expected in the library all the same, without cues.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    // A crate stores its paths without the leading slash, which mid(1) takes off. The accented
    // path is listed twice to see that it ends up in the record once.
    ASSERT_TRUE(writeBytes(m_a + "/Mix.crate", crateFile({accented.mid(1), cued.mid(1), accented.mid(1)})));
    ASSERT_TRUE(writeBytes(m_b + "/Mix.crate", crateFile({cued.mid(1), other.mid(1), fifo.mid(1)})));
    ASSERT_TRUE(writeBytes(m_b + "/notes.txt", "not a crate"));
    // The trailing zeros put this crate above the limit of 2048 bytes set next, while both Mix
    // crates stay below it.
    ASSERT_TRUE(writeBytes(m_b + "/Big.crate", crateFile({cued.mid(1)}) + QByteArray(4096, '\0')));
    ImportLimits::current().maxCrateBytes = 2048;
    QSignalSpy notices(db(), &FPlaylistDatabase::send_error);

    const auto loaded = run(m_a + ";" + m_b);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(notices.size(), 1); // the crate above the limit, once
    // The signal's second argument carries the records. The crates named Mix in the two folders
    // become one record, and neither the text file nor the refused crate adds another.
    const auto crates = loaded.first().at(1).value<QList<InternalPlaylistPtr>>();
    ASSERT_EQ(crates.size(), 1);
    EXPECT_EQ(crates[0]->getName(), "Mix");
    EXPECT_EQ(crates[0]->getType(), PLAYLIST_TYPE_SERATO_CRATE);
    // The first folder gives the accented track and the cued one; the second adds the pipe.
    // Repeated paths count once, and the file in "sub" is left out as well, since it has the same
    // name as the accented one.
    EXPECT_EQ(paths(crates[0]->getPtrs()), (QStringList {accented, cued, fifo}));

    // The accented path names its file and brings its cues; the known track keeps its own.
    const TrackPtr added = db()->m_allTracksValue(accented);
    ASSERT_TRUE(added);
    // Its file columns are those a track made from the file alone has.
    const auto plain = TrackPtr::create(QFileInfo(accented), false, false);
    for (const Column column : {ColFileSize, ColFileName, ColFilePath, ColFileType, ColDrive}) {
        // Without this check two empty columns would pass as equal.
        EXPECT_FALSE(added->getTag(column).isEmpty()) << column;
        EXPECT_EQ(added->getTag(column), plain->getTag(column)) << column;
    }
    const auto cues = added->getTrackCuePoints();
    ASSERT_EQ(cues.size(), 1);
    EXPECT_EQ(cues.first().name, "Intro");
    EXPECT_EQ(db()->m_allTracksValue(cued)->getTrackCuePoints().keys(), QList<int> {2});
    EXPECT_TRUE(db()->m_allTracksContains(fifo));
    EXPECT_TRUE(db()->m_allTracksValue(fifo)->getTrackCuePoints().isEmpty());

    // Stored once the save queue has drained.
    db()->Cleanup([](int, void*) { return true; }, nullptr);
    // The fixture's pointer is cleared after Cleanup so that nothing uses the closed library
    // through it; the query below then reads what was stored.
    m_db = nullptr;
    restart();
    // The pattern also fits the file of the same name in "sub", so the single row shows that no
    // cue was stored for that one.
    EXPECT_EQ(column("SELECT cuename FROM trackCues WHERE trackId LIKE '%t\u00e9.mp3'"), QStringList {"Intro"});
}

TEST_F(SeratoCrateTest, AStoppedImportChangesNothing)
{
    const QString track = musicFolder() + "/a.mp3";
    ASSERT_TRUE(writeBytes(track, markersFile({{0, 1000, {}, "x"}})));
    // The first folder's crate is refused; its notice asks the reader to stop before the
    // second folder's crate is read.
    ASSERT_TRUE(writeBytes(m_a + "/Big.crate", QByteArray(4096, '\0')));
    ASSERT_TRUE(writeBytes(m_b + "/One.crate", crateFile({track.mid(1)})));
    ImportLimits::current().maxCrateBytes = 2048;
    QSignalSpy loaded(db(), &FPlaylistDatabase::seratocrateLoaded);
    SeratoCrateThread thread(nullptr, m_a + ";" + m_b, false);
    QSignalSpy finished(&thread, &SeratoCrateThread::jobFinished);
    // The thread object belongs to the test's thread, which is about to block in wait(), so a
    // queued call would come too late. Connected directly, the lambda runs inside the emission,
    // and the request is set before the reader goes on to the second folder.
    QObject::connect(db(), &FPlaylistDatabase::send_error, &thread, [&] { thread.requestInterruption(); },
        Qt::DirectConnection);
    thread.start();
    EXPECT_TRUE(thread.wait(60000));
    // A stopped run still reports its end once, with false as first argument, but hands over no
    // lists and leaves the library as it was.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_FALSE(db()->m_allTracksContains(track));
    // The export flag reads nothing.
    SeratoCrateThread exporting(nullptr, m_b, true);
    exporting.start();
    EXPECT_TRUE(exporting.wait(60000));
    EXPECT_TRUE(loaded.isEmpty());
}

} // namespace
