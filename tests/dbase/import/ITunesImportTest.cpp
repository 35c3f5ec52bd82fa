// The iTunes library import: the plist reader's results, the importer's requests and
// failures, and the system library reader's records.
#include "ImportLibraryFixture.h"
#include "core/AudioRecords.h"
#include "dbase/import/ITunesImporter.h"
#include "dbase/import/ImportLimits.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace dj::dbase;

namespace {

// One <dict> of key/value pairs; a value given as "<x/>" or "<integer>..." is written as is,
// plain text becomes a <string>.
QString dict(const QList<std::pair<QString, QString>>& entries)
{
    // Nothing is escaped: keys and plain text go into the XML as they stand, so a caller must not
    // pass a bare & or an inner <. The value decides its own form: "A%20B" becomes
    // <string>A%20B</string>, while "<true/>" passes through unchanged.
    QString out = "<dict>";
    for (const auto& [key, value] : entries)
        out += "<key>" + key + "</key>" + (value.startsWith('<') ? value : "<string>" + value + "</string>");
    return out + "</dict>";
}

// The result starts with '<', which is what makes dict() write it as is: integer(39) yields
// <integer>39</integer> and not a string holding that text.
QString integer(qint64 value)
{
    return QString("<integer>%1</integer>").arg(value);
}

// One entry of the Tracks dictionary, as plist() writes it.
struct PlistTrack
{
    // Written twice: as text for the entry's key, and through toLongLong() for its Track ID, so it
    // should be a decimal number.
    QString id;
    // A null string leaves the Location key out altogether; an empty string that is not null would
    // still write the key with an empty value.
    QString location;
    // Further pairs in dict() form, written after Track ID and Location in the order given.
    QList<std::pair<QString, QString>> more;
};

struct PlistPlaylist
{
    QList<std::pair<QString, QString>> keys;
    // Track ids as decimal text. They need not name a track of the same document, which lets a
    // test write a dangling reference such as 99.
    QStringList items;
};

QString plist(const QList<PlistTrack>& tracks, const QList<PlistPlaylist>& playlists)
{
    QString out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                  "<plist version=\"1.0\"><dict><key>Major Version</key><integer>1</integer>"
                  "<key>Tracks</key><dict>\n";
    for (const PlistTrack& t : tracks) {
        QList<std::pair<QString, QString>> entries {{"Track ID", integer(t.id.toLongLong())}};
        if (!t.location.isNull())
            entries.append({"Location", t.location});
        entries += t.more;
        out += "<key>" + t.id + "</key>" + dict(entries) + "\n";
    }
    out += "</dict><key>Playlists</key><array>\n";
    for (const PlistPlaylist& p : playlists) {
        QString items;
        for (const QString& id : p.items)
            items += dict({{"Track ID", integer(id.toLongLong())}});
        QList<std::pair<QString, QString>> entries = p.keys;
        // Written even for a playlist without items, as an empty array, and placed after the keys
        // the caller gave.
        entries.append({"Playlist Items", "<array>" + items + "</array>"});
        out += dict(entries) + "\n";
    }
    return out + "</array></dict></plist>\n";
}

// Returns void because ASSERT_TRUE needs a void function. A failed open ends just this helper, and
// the calling test goes on without the file. The bytes are flushed when the local QFile is
// destroyed on return, so an import started afterwards sees them.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Imports run without a dialog here: the file chooser is replaced by one that answers with
// m_chosen and notes what it was asked. The chooser and the import limits are static state shared
// by the tests of this process, so both are set up before a test and put back after it.
class ITunesImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ImportLimits::reset();
        // The lambda holds this fixture's address, so it must be taken out again before the
        // fixture is destroyed; TearDown does that.
        ITunesImporter::setFileChooser([this](const QString& caption, const QString& folder, const QString&) {
            m_captions << caption;
            m_folders << folder;
            return m_chosen;
        });
    }
    void TearDown() override
    {
        // Drops the lambda that points into this fixture. The limits are reset here too, because a
        // test may lower one and end, or stop at a failed ASSERT, without restoring it.
        ITunesImporter::setFileChooser(nullptr);
        ImportLimits::reset();
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Runs one import to its end; returns whether it succeeded.
    bool run(ITunesImporter& importer, const std::function<void()>& start)
    {
        // Both spies exist before start() is called, so a signal sent from within that call is
        // counted as well.
        QSignalSpy ok(&importer, &ITunesImporter::importSucceeded);
        QSignalSpy failed(&importer, &ITunesImporter::importFailed);
        start();
        // Spins the event loop, which lets signals queued from another thread arrive. A timeout is
        // reported here, so a false result from run() cannot pass silently for a failed import.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ok.size() + failed.size() > 0; }, 20000));
        // The running flag has to be down by the time the outcome is seen; otherwise a follow-up
        // import from the same importer would be ignored.
        EXPECT_FALSE(importer.importing());
        return ok.size() == 1 && failed.isEmpty();
    }
    bool importFile(ITunesImporter& importer, const QString& file)
    {
        // Set before the import starts, since the replaced chooser hands back whatever m_chosen
        // holds at the moment customImport() asks.
        m_chosen = file;
        return run(importer, [&] { importer.customImport(); });
    }

    QTemporaryDir m_dir;
    // The chooser's answer; an empty string stands for a cancelled dialog.
    QString m_chosen;
    // Gets one entry per dialog asked for, so its size tells how many requests got as far as the
    // chooser.
    QStringList m_captions;
    QStringList m_folders;
};

TEST_F(ITunesImportTest, TracksAndPlaylistsReadAsTheLibraryWantsThem)
{
    const QString music = m_dir.filePath("Music");
    QDir().mkpath(music);
    // The content is irrelevant, but the file has to exist: its modification time is compared with
    // the record's file date below.
    writeFile(music + "/My Song.mp3", "x");
    const QString url = "file://" + music + "/My%20Song.mp3";
    const QString local = "file://localhost" + music + "/My%20Song.mp3";
    // The values sit on the edges of what is accepted. A BPM of 40 or 300 is kept, while 39 and
    // 301 leave the tag empty. 245999 ms become 245 s, cut and not rounded. Tracks 3, 4, 7 and 8
    // (two web addresses, an .m4v file, no location) must give no record at all.
    QList<PlistTrack> tracks {
        {"1", url, {{"BPM", integer(39)}, {"Total Time", integer(245999)}, {"Name", "A%20B"}}},
        {"2", local, {{"BPM", integer(40)}}},
        {"3", "http://example.invalid/a.mp3", {}},
        {"4", "https://example.invalid/a.mp3", {}},
        {"5", url, {{"BPM", integer(300)}}},
        {"6", url, {{"BPM", integer(301)}}},
        {"7", "file:///x/clip.m4v", {}},
        {"8", QString(), {{"Name", "no location"}}},
    };
    // Ratings of 0-100 become 0-5 stars.
    const QList<std::pair<QString, QString>> ratings {{"0", "0"}, {"10", "1"}, {"20", "1"}, {"50", "3"},
        {"80", "4"}, {"100", "5"}, {"120", "5"}, {"-5", "0"}, {"x", "0"}};
    // Ids from 100 up keep these apart from the tracks above. Part stars round up (10 gives 1, 50
    // gives 3), values out of range are clamped (120 gives 5, -5 gives 0), and text that is no
    // number gives 0.
    for (int i = 0; i < ratings.size(); ++i)
        tracks.append({QString::number(100 + i), url, {{"Rating", "<integer>" + ratings[i].first + "</integer>"}}});
    // Persistent ids are hexadecimal text, so "B1" is looked up as 0xB1 later. Early and Late
    // share that id on purpose, and the first playlist's odd name must come out as "iTunes".
    const QList<PlistPlaylist> playlists {
        {{{"Name", "####!####"}, {"Playlist Persistent ID", "00000000000000A1"}, {"Master", "<true/>"}}, {"1"}},
        {{{"Name", "Music"}, {"Playlist Persistent ID", "A2"}, {"Distinguished Kind", integer(4)}}, {}},
        {{{"Name", "Movies"}, {"Playlist Persistent ID", "A3"}, {"Distinguished Kind", integer(2)}}, {}},
        {{{"Name", "Podcasts"}, {"Playlist Persistent ID", "A4"}, {"Distinguished Kind", integer(19)}}, {}},
        {{{"Name", "Audiobooks"}, {"Playlist Persistent ID", "A5"}, {"Distinguished Kind", integer(6)}}, {}},
        {{{"Name", "Purchased"}, {"Playlist Persistent ID", "A6"}, {"Distinguished Kind", integer(10)}}, {}},
        {{{"Name", "Folder"}, {"Playlist Persistent ID", "F1"}, {"Folder", "<true/>"}}, {}},
        {{{"Name", "Early"}, {"Playlist Persistent ID", "B1"}, {"Parent Persistent ID", "F1"}}, {"1", "3"}},
        {{{"Name", "Late"}, {"Playlist Persistent ID", "B1"}, {"Parent Persistent ID", "F1"}}, {"2", "2", "99"}},
    };
    writeFile(path("lib.xml"), plist(tracks, playlists).toUtf8());

    ITunesImporter importer;
    // Succeeds although several tracks and playlists are left out: filtering an entry is not a
    // failed import.
    ASSERT_TRUE(importFile(importer, path("lib.xml")));
    // Comparing the whole list also checks that exactly one dialog was asked for.
    EXPECT_EQ(m_captions, QStringList {"Import iTunes Library File..."});
    ItunesLibrary& lib = importer.library();
    // Held to the end of the test, since the maps and records read below belong to the library
    // this lock guards.
    QMutexLocker locker(&lib.lock);

    // Both prefixes give the same file.
    for (const QString key : {"1", "2"}) {
        SCOPED_TRACE(key.toStdString());
        const TrackPtr t = lib.tracks.value(key);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->getTag(ColAbsolutePath), music + "/My Song.mp3");
        EXPECT_EQ(t->getTag(ColFilePath), music);
        EXPECT_EQ(t->getTag(ColFileName), "My Song.mp3");
        EXPECT_EQ(t->getTag(ColFileType), "mp3");
        EXPECT_EQ(t->m_dates[ColFileDate], QFileInfo(music + "/My Song.mp3").lastModified());
    }
    EXPECT_EQ(lib.tracks.value("1")->getTag(ColTitle), "A B");
    EXPECT_EQ(lib.tracks.value("1")->getTag(ColLength), "245");
    EXPECT_EQ(lib.tracks.value("1")->getTag(ColBpm), "");
    EXPECT_EQ(lib.tracks.value("2")->getTag(ColBpm), "40");
    EXPECT_EQ(lib.tracks.value("5")->getTag(ColBpm), "300");
    EXPECT_EQ(lib.tracks.value("6")->getTag(ColBpm), "");
    for (const QString key : {"3", "4", "7", "8"})
        EXPECT_FALSE(lib.tracks.contains(key)) << key.toStdString();
    for (int i = 0; i < ratings.size(); ++i) {
        const TrackPtr t = lib.tracks.value(QString::number(100 + i));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->getTag(ColRating), ratings[i].second) << "rating " << ratings[i].first.toStdString();
    }

    // Kinds 2 and 19 dropped; the later of two playlists with one id wins, listed once.
    QStringList names;
    // Walking playlistOrder instead of the map checks the order and would show an id that was
    // listed twice.
    for (qint64 id : std::as_const(lib.playlistOrder))
        names << lib.playlists.value(id)->name;
    EXPECT_EQ(names, (QStringList {"iTunes", "Music", "Audiobooks", "Purchased", "Folder", "Late"}));
    const TrackIdListPtr late = lib.playlists.value(0xB1);
    EXPECT_EQ(late->parentId, 0xF1);
    // Track keys are kept as the file lists them: the repeated 2 stays, and so does 99, which no
    // track has.
    EXPECT_EQ(late->trackKeys, (QList<QString> {"2", "2", "99"}));
    EXPECT_TRUE(lib.playlists.value(0xF1)->folder);
}

TEST_F(ITunesImportTest, RequestsWhileRunningOrCancelledStartNothing)
{
    ITunesImporter importer;
    QSignalSpy ok(&importer, &ITunesImporter::importSucceeded);
    QSignalSpy failed(&importer, &ITunesImporter::importFailed);
    m_chosen.clear(); // the dialog is cancelled
    importer.customImport();
    EXPECT_FALSE(importer.importing());
    // Gives a wrongly started import time to send its signal before the count is taken.
    QTest::qWait(50);
    EXPECT_EQ(ok.size() + failed.size(), 0);

    writeFile(path("lib.xml"), plist({{"1", "file:///a.mp3", {}}}, {}).toUtf8());
    m_chosen = path("lib.xml");
    importer.customImport();
    importer.startImporting(); // a worker runs: ignored
    importer.customImport();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ok.size() + failed.size() > 0; }, 20000));
    // The wait above ends at the first outcome; this pause would let a second import, started by
    // one of the ignored requests, show up as well.
    QTest::qWait(100);
    EXPECT_EQ(ok.size(), 1);
    EXPECT_EQ(failed.size(), 0);
    // One caption from the cancelled request and one from the import that ran. The customImport()
    // made during the run must return before it opens a dialog.
    EXPECT_EQ(m_captions.size(), 2);
    EXPECT_EQ(importer.getPath(), path("lib.xml"));
}

TEST_F(ITunesImportTest, DefaultImportReadsTheMusicFolderFileOrFailsClearly)
{
    ITunesImporter importer;
    QSignalSpy errors(&importer, &ITunesImporter::importError);
    // No library file in the music folder: a failure that says so, and the flag cleared.
    EXPECT_FALSE(run(importer, [&] { importer.startImporting(); }));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors.first().first().toString().isEmpty());

    // Put where startImporting() looks without asking the chooser. The same importer is used
    // again, so this import also shows that the failed one did not block it.
    const QString file = getMusicFolderLocation() + "/iTunes/iTunes Library.xml";
    writeFile(file, plist({{"1", "file:///a.mp3", {}}}, {}).toUtf8());
    EXPECT_TRUE(run(importer, [&] { importer.startImporting(); }));
    EXPECT_EQ(importer.getPath(), file);
    QMutexLocker locker(&importer.library().lock);
    EXPECT_TRUE(importer.library().tracks.contains("1"));
}

// A file that fails leaves the record the earlier import filled exactly as it was.
TEST_F(ITunesImportTest, BadFilesFailWithAReasonAndChangeNothing)
{
    const QByteArray good = plist({{"1", "file:///a.mp3", {}}, {"2", "file:///b.mp3", {}}},
        {{{{"Name", "P"}, {"Playlist Persistent ID", "C1"}}, {"1", "2"}}})
                                .toUtf8();
    writeFile(path("good.xml"), good);
    // A directory with a fitting name, so the name alone cannot get it accepted.
    QDir().mkpath(path("folder.xml"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
    // importer has to reject it by its file type, or the import would hang.
    ASSERT_EQ(mkfifo(path("fifo.xml").toLocal8Bit().constData(), 0600), 0);
    // 300 dictionaries opened and not closed. The expected reason is the nesting, so the depth
    // check must strike before the parser reaches the missing end tags.
    QByteArray deep = "<plist><dict><key>Tracks</key><dict>";
    for (int i = 0; i < 300; ++i)
        deep += "<dict>";
    struct Case
    {
        const char* name;
        QString file;
        // Null means the file is not written, because the path is meant to be missing or was
        // prepared above. The "" of the empty case is not null, so that file is created with no
        // bytes.
        QByteArray bytes;
        // A part of the message, compared without regard to case.
        const char* errorPart;
        // Lowers an import limit for this case; an empty function leaves the limits alone.
        std::function<void()> limit;
    };
    // The garbage bytes need their explicit length of 13, since they begin with a zero byte that
    // would end a C string. The half file stops inside its first track, so nothing complete
    // precedes the fault and the import fails instead of keeping a part.
    const QList<Case> cases {
        {"missing", path("none.xml"), {}, "does not exist", {}},
        {"folder", path("folder.xml"), {}, "not a regular file", {}},
        {"fifo", path("fifo.xml"), {}, "not a regular file", {}},
        {"empty", path("empty.xml"), "", "line", {}},
        {"garbage", path("garbage.xml"), QByteArray("\x00\xff\x13garbage<<<", 13), "line", {}},
        {"cut in the first track", path("half.xml"), good.left(good.indexOf("file:///a.mp3")), "line", {}},
        {"entities", path("entities.xml"),
            "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
            "<plist><dict><key>&b;</key></dict></plist>",
            "entity", {}},
        {"external entity", path("external.xml"),
            "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
            "<plist><dict><key>&x;</key></dict></plist>",
            "entity", {}},
        {"too deep", path("deep.xml"), deep, "nested", {}},
        {"too large", path("large.xml"), good, "larger", [] { ImportLimits::current().maxXmlFileBytes = 100; }},
    };
    ITunesImporter importer;
    // Fills the record with two tracks and one playlist; the same importer then goes through the
    // failing cases, and these counts must survive each of them.
    ASSERT_TRUE(importFile(importer, path("good.xml")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tests isNull() and not isEmpty(), or the empty file would not be created and its case
        // would report a missing file instead.
        if (!c.bytes.isNull())
            writeFile(c.file, c.bytes);
        if (c.limit)
            c.limit();
        QSignalSpy errors(&importer, &ITunesImporter::importError);
        EXPECT_FALSE(importFile(importer, c.file));
        ASSERT_EQ(errors.size(), 1);
        const QString text = errors.first().first().toString();
        EXPECT_TRUE(text.contains(c.file)) << text.toStdString();
        EXPECT_TRUE(text.contains(c.errorPart, Qt::CaseInsensitive)) << text.toStdString();
        // Undone before the next case, which would otherwise run under this one's limit.
        ImportLimits::reset();
        QMutexLocker locker(&importer.library().lock);
        EXPECT_EQ(importer.library().tracks.size(), 2);
        EXPECT_EQ(importer.library().playlistOrder, QList<qint64> {0xC1});
    }
}

// A document that breaks off keeps every track and playlist read before the fault, and one
// notice says where the file stopped being readable.
TEST_F(ITunesImportTest, ADocumentThatBreaksOffKeepsWhatWasReadBeforeIt)
{
    const QByteArray whole = plist({{"1", "file:///a.mp3", {}}, {"2", "file:///b.mp3", {}}, {"3", "file:///c.mp3", {}}},
        {{{{"Name", "First"}, {"Playlist Persistent ID", "D1"}}, {"1", "2"}},
            {{{"Name", "Second"}, {"Playlist Persistent ID", "D2"}}, {"3"}}})
                                 .toUtf8();
    // Marks a place inside the second playlist, behind three complete tracks and one complete
    // playlist.
    const qsizetype second = whole.indexOf("<string>Second</string>");
    // Without a match the offset would be -1, and the cut and the bad byte would land near the
    // start of the document.
    ASSERT_GT(second, 0);
    QByteArray badByte = whole;
    // Offset 3 is the 'r' of the <string> tag. The control character 0x01 is not allowed in XML
    // 1.0, so the parser stops there.
    badByte[second + 3] = '\x01';
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QStringList tracks;
        QList<qint64> playlists;
        std::function<void()> limit;
    };
    // The first cut leaves "<string>Se" as the end of the file. With maxTracks at 1, reading stops
    // at the second track; the playlists come later in the document, so none is kept.
    const QList<Case> cases {
        {"cut in the second playlist", whole.left(second + 10), {"1", "2", "3"}, {0xD1}, {}},
        {"a bad byte in the second playlist", badByte, {"1", "2", "3"}, {0xD1}, {}},
        {"more tracks than allowed", whole, {"1"}, {}, [] { ImportLimits::current().maxTracks = 1; }},
    };
    // Holds a track 9 that none of the broken files has. If it turned up afterwards, the new
    // import would have been merged into the old record instead of replacing it.
    writeFile(path("before.xml"), plist({{"9", "file:///z.mp3", {}}}, {}).toUtf8());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ITunesImporter importer;
        ASSERT_TRUE(importFile(importer, path("before.xml")));
        writeFile(path("broken.xml"), c.bytes);
        if (c.limit)
            c.limit();
        // Created after the first import, so it counts just the notices of the broken file.
        QSignalSpy errors(&importer, &ITunesImporter::importError);
        // Success and one error message go together here: a partial read counts as an import.
        EXPECT_TRUE(importFile(importer, path("broken.xml")));
        ImportLimits::reset();
        ASSERT_EQ(errors.size(), 1);
        const QString text = errors.first().first().toString();
        EXPECT_TRUE(text.contains(path("broken.xml")) && text.contains("line")) << text.toStdString();
        QMutexLocker locker(&importer.library().lock);
        QStringList keys = importer.library().tracks.keys();
        // Sorted so the comparison does not depend on the order in which the container returns its
        // keys.
        keys.sort();
        EXPECT_EQ(keys, c.tracks);
        EXPECT_EQ(importer.library().playlistOrder, c.playlists);
        if (!c.playlists.isEmpty()) {
            EXPECT_EQ(importer.library().playlists.value(0xD1)->trackKeys, (QList<QString> {"1", "2"}));
        }
    }
}

// A library with damaged entries keeps every entry that reads, and its playlists: one notice
// says how many entries were skipped and on which lines.
TEST_F(ITunesImportTest, DamagedEntriesAreSkippedAndEveryOtherEntryIsKept)
{
    QList<PlistTrack> tracks;
    for (int i = 1; i <= 20; ++i)
        tracks.append({QString::number(i), QString("file:///m/t%1.mp3").arg(i), {{"Name", QString("T%1").arg(i)}}});
    const QString text = plist(tracks, {{{{"Name", "Set"}, {"Playlist Persistent ID", "E1"}}, {"1", "8", "20"}},
                                           {{{"Name", "Other"}, {"Playlist Persistent ID", "E2"}}, {"2"}}});
    const QByteArray whole = text.toUtf8();
    // Each line of the file: the header lines, then one a track, then the playlists.
    const auto lineOf = [&whole](const QByteArray& part) { return int(whole.left(whole.indexOf(part)).count('\n')) + 1; };
    // The opening <key> keeps this from matching track 18, whose entry also contains
    // 8</key><dict>.
    const QByteArray eighth = "<key>8</key><dict>";
    // Taken from the undamaged text, yet valid for the damaged copies: the replacements neither
    // add nor remove a line break.
    const int eighthLine = lineOf(eighth);
    QByteArray unclosed = whole;
    // Two faults in one entry: a size that is no number, and an integer element still open when
    // </dict> comes. They must be counted as one skipped entry.
    unclosed.replace("<key>Name</key><string>T8</string>", "<key>Size</key><integer>abc</integer><key>Total Time</key><integer>12");
    QByteArray badByte = whole;
    // 0xff cannot occur in UTF-8. The literal is split because the 2 would otherwise be read as
    // part of the hex escape.
    badByte.replace("<string>T12</string>", "<string>T1\xff" "2</string>");
    QByteArray twoBroken = unclosed;
    // Adds an end tag that matches no open element to the second playlist, on top of the damaged
    // track 8.
    twoBroken.replace("<string>Other</string>", "<string>Other</strin></string>");
    struct Case
    {
        const char* name;
        QByteArray bytes;
        int tracks;
        QList<qint64> playlists;
        QString notice; // its part after the path
    };
    const QList<Case> cases {
        {"an open integer in the 8th", unclosed, 19, {0xE1, 0xE2},
            QString(": 1 entry could not be read and was skipped, at line %1").arg(eighthLine)},
        {"a byte that is no UTF-8", badByte, 19, {0xE1, 0xE2},
            QString(": 1 entry could not be read and was skipped, at line %1").arg(lineOf("<key>12</key>"))},
        {"a track and a playlist", twoBroken, 19, {0xE1},
            QString(": 2 entries could not be read and were skipped, at lines %1, %2").arg(eighthLine).arg(lineOf("<string>Other"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ITunesImporter importer;
        writeFile(path("damaged.xml"), c.bytes);
        QSignalSpy errors(&importer, &ITunesImporter::importError);
        EXPECT_TRUE(importFile(importer, path("damaged.xml")));
        ASSERT_EQ(errors.size(), 1);
        const QString notice = errors.first().first().toString();
        // Compares just the beginning, so the notice may go on after the line numbers.
        EXPECT_TRUE(notice.startsWith(path("damaged.xml") + c.notice)) << notice.toStdString();
        QMutexLocker locker(&importer.library().lock);
        EXPECT_EQ(importer.library().tracks.size(), c.tracks);
        EXPECT_EQ(importer.library().playlistOrder, c.playlists);
        // Track 20 lies behind the damage, so its title shows that reading resumed properly after
        // the skipped entry.
        EXPECT_EQ(importer.library().tracks.value("20")->getTag(ColTitle), "T20");
        // 8 stays in the list even where track 8 was skipped: a playlist's keys are not reduced to
        // the tracks that could be read.
        EXPECT_EQ(importer.library().playlists.value(0xE1)->trackKeys, (QList<QString> {"1", "8", "20"}));
    }
}

// The library's importer, as the program makes it: what an import could not read reaches the
// user as one notice, and a music folder without an iTunes library gives none.
class ITunesImportNotices : public quvara::test::ImportLibraryFixture
{
};

TEST_F(ITunesImportNotices, WhatCouldNotBeReadIsTold)
{
    ITunesImporter* importer = db()->getITunesImporter();
    ASSERT_TRUE(importer);
    QSignalSpy notices(db(), &FPlaylistDatabase::send_error);
    QSignalSpy done(importer, &ITunesImporter::importSucceeded);
    QSignalSpy failed(importer, &ITunesImporter::importFailed);
    importer->startImporting();
    // The spies are not cleared between the two imports, so this waits for a total of one outcome
    // and the later wait for a total of two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() + failed.size() == 1; }, 20000));
    EXPECT_EQ(failed.size(), 1);
    // Delivers what is still queued, so a notice posted along with the failure would be counted by
    // the check for zero.
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.size(), 0) << "a music folder without an iTunes library";

    const QString file = QDir::homePath() + "/broken.xml";
    const QByteArray whole = plist({{"1", "file:///a.mp3", {}}}, {}).toUtf8();
    // Cut right after the complete track 1, before the end of the Tracks dictionary, so there is
    // something to keep.
    writeFile(file, whole.left(whole.indexOf("</dict><key>Playlists")));
    // Setting the path starts the import by itself; no other call comes before the second outcome
    // is awaited.
    importer->setPath(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() + failed.size() == 2; }, 20000));
    EXPECT_EQ(done.size(), 1) << "what was read before the fault counts as an import";
    // Waited for separately, because the notice may reach the database's signal after the importer
    // has reported success.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() == 1; }, 20000));
    const auto notice = notices.first().at(2).value<dj::UIDJError>();
    EXPECT_TRUE(notice.text.contains(file) && notice.text.contains("line")) << notice.text.toStdString();
    // Kept for the iTunes node, which tells it again where the import is shown.
    EXPECT_EQ(importer->lastNotices(), QStringList {notice.text});
}

TEST_F(ITunesImportTest, OversizedValuesSkipTheirEntryAndLoopingParentsAreCut)
{
    // 25 lies between the 30-character name and the longest key written here, "Playlist Persistent
    // ID" with 22 characters. Only the long names are over the limit. TearDown restores it.
    ImportLimits::current().maxValueChars = 25;
    const QString longName(30, 'n');
    // Playlists 1 and 2 name each other as parent. Track 2 and playlist 3 carry the long name,
    // which makes the two skipped entries the notice must report.
    writeFile(path("lib.xml"),
        plist({{"1", "file:///a.mp3", {}}, {"2", "file:///b.mp3", {{"Name", longName}}}},
            {{{{"Name", "X"}, {"Playlist Persistent ID", "1"}, {"Parent Persistent ID", "2"}}, {}},
                {{{"Name", "Y"}, {"Playlist Persistent ID", "2"}, {"Parent Persistent ID", "1"}}, {}},
                {{{"Name", longName}, {"Playlist Persistent ID", "3"}}, {}}})
            .toUtf8());
    ITunesImporter importer;
    QSignalSpy errors(&importer, &ITunesImporter::importError);
    ASSERT_TRUE(importFile(importer, path("lib.xml")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().first().toString().contains("2 entries")) << errors.first().first().toString().toStdString();
    QMutexLocker locker(&importer.library().lock);
    EXPECT_EQ(importer.library().tracks.keys(), QList<QString> {"1"});
    EXPECT_EQ(importer.library().playlistOrder, (QList<qint64> {1, 2}));
    // The loop is cut: at least one of the two hangs at the top, so a walk up always ends.
    const bool cut = importer.library().playlists.value(1)->parentId == -1
        || importer.library().playlists.value(2)->parentId == -1;
    EXPECT_TRUE(cut);
}

// The version is compared by its numbers, with 10.13 as the lowest accepted: 10.12.6 falls short
// and 26.1 passes. The system name is matched with its case, so "MacOS" is refused whatever the
// version.
TEST(MusicLibraryReader, SupportsTheSystemLibraryFromMacOs1013)
{
    const struct
    {
        const char* type;
        const char* version;
        bool supported;
    } cases[] = {{"macos", "10.12.6", false}, {"macos", "10.13", true}, {"osx", "11.0", true}, {"macos", "26.1", true},
        {"debian", "12", false}, {"MacOS", "14.0", false}};
    for (const auto& c : cases)
        EXPECT_EQ(getSupportsItunesSDK(c.type, c.version), c.supported) << c.type << " " << c.version;
    // Called without arguments it must answer false, so this test expects to run on a system where
    // the music library is not supported.
    EXPECT_FALSE(getSupportsItunesSDK());
}

// Feeds hand-filled items to the reader functions, so no system library is needed.
TEST(MusicLibraryReader, ReadsPlainRecords)
{
    MusicLibraryItem item;
    item.locationPath = "/m/a.mp3";
    item.pathExtension = "mp3";
    item.locationUrl = "file:///m/a.mp3";
    item.lastPathComponent = "a.mp3";
    item.rating = 100;
    item.totalTimeMs = 215999;
    const TrackPtr track = readTrackElement(item);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->getTag(ColRating), "5");
    EXPECT_EQ(track->getTag(ColLength), "215");
    EXPECT_EQ(track->getTag(ColFilePath), "file:///m");
    // The item was given no last played time; the record then holds the epoch.
    EXPECT_EQ(track->m_dates[ColLastPlayed].toSecsSinceEpoch(), 0);
    MusicLibraryItem video = item;
    video.pathExtension = "m4v";
    EXPECT_FALSE(readTrackElement(video));

    // Passed to both playlist reads. The second finds the track the first one added, which is why
    // a single entry remains.
    QHash<QString, TrackPtr> map;
    MusicLibraryPlaylist list;
    // The video is dropped from the keys while the playlist itself is still accepted.
    list.items = {item, video};
    list.persistentId = 7;
    MusicLibraryPlaylist other = list;
    // Kind 3 is what turns the copy into a folder; the items and persistent id are the same in
    // both lists.
    other.kind = 3;
    other.parentId = 9;
    const TrackIdListPtr a = readPlaylistElement(list, map);
    const TrackIdListPtr b = readPlaylistElement(other, map);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(a->trackKeys, QList<QString> {"file:///m/a.mp3"});
    EXPECT_EQ(b->trackKeys, a->trackKeys);
    EXPECT_FALSE(a->folder);
    EXPECT_EQ(a->parentId, -1);
    EXPECT_TRUE(b->folder);
    EXPECT_EQ(b->parentId, 9);
    // The same list was accepted a moment ago, so this one value alone makes the reader return
    // null.
    list.distinguishedKind = 47;
    EXPECT_FALSE(readPlaylistElement(list, map));

    // Where the system library cannot be had, the call must give its reason in the error text and
    // leave the library passed in empty.
    ItunesLibrary library;
    QString error;
    getLibrary(library, error);
    EXPECT_EQ(error, "The system music library is not available on this platform");
    EXPECT_TRUE(library.playlistOrder.isEmpty() && library.tracks.isEmpty());
}

} // namespace
