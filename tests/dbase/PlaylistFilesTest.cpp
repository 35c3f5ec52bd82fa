// M3U, PLS and XSPF files: what is written, and what each reader makes of bad input.
#include "dbase/PlaylistFiles.h"
#include "support/ResourceMeter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <random>

using namespace dj::dbase;
using quvara::test::measureCost;

namespace {

// Feeds playlist files, handmade or produced by the writers, to the M3U, PLS and XSPF readers and
// checks the paths, the error text and often the cost of reading. The m3u(), pls() and xspf()
// helpers turn one list of entries into the bytes of each format, and write() stores them below
// the folder named here. The tests then build a reader from the path, call GetTracksPaths() and
// look at errorString() afterwards. A reader may return paths and an error together, when it
// dropped or repaired part of a file.
QString folder()
{
    return QDir::homePath() + "/lists";
}

// Opening with WriteOnly truncates, so a test can reuse one name for case after case without old
// bytes left at the end.
QString write(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(folder());
    const QString path = folder() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Puts the FF FE mark before the raw code units, two bytes each, and so expects a little-endian
// host. Nothing is converted, which lets a lone surrogate through for the test that needs one.
QByteArray utf16le(const QString& text)
{
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QByteArray read(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Makes a track from tags alone, with no file behind it. The length is text in seconds and may
// have a fraction or, like the number, be something a writer has to leave out.
TrackPtr track(const QString& path, const QString& title, const QString& length, const QString& number = {})
{
    auto t = TrackPtr::create(false);
    t->setTag(ColAbsolutePath, path);
    t->setTag(ColTitle, title);
    t->setTag(ColLength, length);
    t->setTag(ColTrackNumber, number);
    return t;
}

// The outcome shared by the three readers, one row per kind of bad input.
struct BadInput
{
    const char* what;
    QList<QString> entries; // as the format writes them
    // The paths returned, in file order; a dropped entry does not take its neighbours with it.
    QList<QString> expected;
    // True when errorString() must be non-empty; the tests check both directions, so an unexpected
    // note fails as well.
    bool error;
};

// With the leading slash of its table row this is a path of 40,001 characters, which the readers
// drop.
const QString kLong(40000, 'a');

QList<BadInput> badInputs()
{
    // Relative entries resolve against the folder of the list: from lists, ../Other/a.mp3 becomes
    // Other/a.mp3 in the home folder. Streaming addresses pass unchanged and without an error,
    // while http and smb entries are dropped with one. Most failing rows end in a good path, to
    // show that reading goes on after the bad entry.
    return {
        {"relative", {"sub/a.mp3", "../Other/a.mp3"}, {folder() + "/sub/a.mp3", QDir::homePath() + "/Other/a.mp3"},
            false},
        {"file url", {"file:///music/a%20b.mp3"}, {"/music/a b.mp3"}, false},
        {"other schemes", {"http://x/a.mp3", "smb://h/a.mp3", "/m/a.mp3"}, {"/m/a.mp3"}, true},
        {"streaming", {"SOUNDCLOUD://1", "TIDAL://tracks/2", "BEATPORT://3"},
            {"SOUNDCLOUD://1", "TIDAL://tracks/2", "BEATPORT://3"}, false},
        {"control", {QString("/m/a") + QChar(1) + ".mp3", "/m/b.mp3"}, {"/m/b.mp3"}, true},
        {"too long", {"/" + kLong, "/m/b.mp3"}, {"/m/b.mp3"}, true},
        // Escapes that decode to NUL, LF or SOH would make a path other than the one shown
        // (where no file has such a name).
        {"escaped control", {"file:///etc/passwd%00.mp3", "file:///m/a%0Ab.mp3", "file:///m/%01.mp3", "/m/b.mp3"},
            {"/m/b.mp3"}, true},
    };
}

// The #EXTINF line before each entry also checks that readers skip it rather than take it for a
// path.
QByteArray m3u(const QList<QString>& entries)
{
    QByteArray out = "#EXTM3U\n";
    for (const QString& e : entries)
        out += "#EXTINF:1,x\n" + e.toUtf8() + "\n";
    return out;
}

// Entries count from 1, and the total follows them because i is final only after the loop.
QByteArray pls(const QList<QString>& entries)
{
    QByteArray out = "[playlist]\n";
    int i = 0;
    for (const QString& e : entries)
        out += "File" + QByteArray::number(++i) + "=" + e.toUtf8() + "\n";
    return out + "NumberOfEntries=" + QByteArray::number(i) + "\n";
}

QByteArray xspf(const QList<QString>& entries)
{
    QByteArray out = "<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>";
    for (const QString& e : entries) {
        // Escaping comes first: if the control character were replaced before it, the ampersand of
        // "&#1;" would itself be escaped and the file would hold harmless text. XML 1.0 forbids
        // the reference that results.
        QString escaped = e.toHtmlEscaped();
        escaped.replace(QChar(1), "&#1;");
        out += "<track><location>" + escaped.toUtf8() + "</location></track>";
    }
    return out + "</trackList></playlist>";
}

TEST(PlaylistFilesTest, EveryReaderMeetsTheBadInputTable)
{
    for (const BadInput& row : badInputs()) {
        const QString m = write("bad.m3u8", m3u(row.entries));
        const QString p = write("bad.pls", pls(row.entries));
        const QString x = write("bad.xspf", xspf(row.entries));
        const QByteArray before = read(m);
        M3UPlaylist m3uList {QFileInfo(m)};
        PLSPlaylist plsList {QFileInfo(p)};
        XSPFPlaylist xspfList {QFileInfo(x), false};
        EXPECT_EQ(m3uList.GetTracksPaths(), row.expected) << "m3u " << row.what;
        EXPECT_EQ(plsList.GetTracksPaths(), row.expected) << "pls " << row.what;
        // XML cannot carry control characters at all: such a file is refused whole.
        if (QString(row.what) != "control") {
            EXPECT_EQ(xspfList.GetTracksPaths(), row.expected) << "xspf " << row.what;
            EXPECT_EQ(xspfList.errorString().isEmpty(), !row.error) << row.what;
        }
        EXPECT_EQ(m3uList.errorString().isEmpty(), !row.error) << row.what;
        EXPECT_EQ(plsList.errorString().isEmpty(), !row.error) << row.what;
        EXPECT_EQ(read(m), before) << "a reader never changes its file";
    }
}

TEST(PlaylistFilesTest, EncodingsLineEndsAndRefusedFiles)
{
    // Bytes that are not valid UTF-8 are read as Latin-1 and noted, so a lone E9 becomes é and a
    // final C3 becomes Ã. A spare byte after UTF-16 text is dropped with a note. A line of two
    // spaces is a legal file name and stays, and C:\Music gets forward slashes but counts as
    // relative. In PLS, File0 and File4294967296 (2 to the power 32) are ignored, a repeated File1
    // keeps both entries, and keys before the section header do not count.
    const struct
    {
        const char* name;
        QByteArray bytes;
        QList<QString> expected;
        // Independent of expected: latin1.m3u returns its path and still reports an error.
        bool error;
    } cases[] = {
        {"bom.m3u", "\xEF\xBB\xBF/m/a.mp3\n", {"/m/a.mp3"}, false},
        {"utf16.m3u", utf16le(QString::fromUtf8("/m/\xC3\xA9.mp3\r\n")),
            {QString::fromUtf8("/m/\xC3\xA9.mp3")}, false},
        {"latin1.m3u", "/m/caf\xE9.mp3\n", {QString::fromUtf8("/m/caf\xC3\xA9.mp3")}, true},
        // Damage the decoders pass without an error of their own.
        {"cut.m3u", "/m/a.mp3\n/m/caf\xC3", {"/m/a.mp3", QString::fromLatin1("/m/caf\xC3")}, true},
        {"surrogate.m3u", utf16le("/m/a" + QString(QChar(0xD800)) + ".mp3\n"),
            {"/m/a" + QString(QChar(0xD800)) + ".mp3"}, true},
        {"odd.m3u", utf16le("/m/a.mp3\n") + "x", {"/m/a.mp3"}, true},
        {"mixed.m3u", "/m/a.mp3\r/m/b.mp3\r\n\n/m/c.mp3", {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, false},
        {"blanks.m3u", "  \n#extinf\n/m/a.mp3\n", {folder() + "/  ", "/m/a.mp3"}, false},
        {"windows.m3u", "C:\\Music\\a.mp3\n", {folder() + "/C:/Music/a.mp3"}, false},
        {"empty.m3u", "", {}, false},
        {"binary.m3u", QByteArray("\x00\x01\x02\xFF", 4), {}, true},
        {"numbers.pls", "[playlist]\nFile1=/m/a.mp3\nFile4294967296=/m/b.mp3\nFile1=/m/c.mp3\nFile0=/m/d.mp3\n",
            {"/m/a.mp3", "/m/c.mp3"}, false},
        {"before.pls", "File1=/m/x.mp3\n[playlist]\nFile1 = /m/a.mp3 \n", {"/m/a.mp3"}, false},
        {"bomb.xspf",
            "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
            "<playlist><trackList><track><location>/m/&b;</location></track></trackList></playlist>",
            {}, true},
        {"broken.xspf", "<playlist><trackList><track>", {}, true},
    };
    for (const auto& c : cases) {
        const QString path = write(c.name, c.bytes);
        // Held through the base class, so the checks after the choice by suffix are the same for
        // all three readers.
        std::unique_ptr<PlaylistFile> list;
        if (path.endsWith(".m3u"))
            list = std::make_unique<M3UPlaylist>(QFileInfo(path));
        else if (path.endsWith(".pls"))
            list = std::make_unique<PLSPlaylist>(QFileInfo(path));
        else
            list = std::make_unique<XSPFPlaylist>(QFileInfo(path), false);
        EXPECT_EQ(list->GetTracksPaths(), c.expected) << c.name;
        EXPECT_EQ(list->errorString().isEmpty(), !c.error) << c.name << ": " << list->errorString().toStdString();
    }

    // Files above the cap are refused whole.
    const QString big = folder() + "/big.m3u";
    {
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        // resize() reaches one byte above the cap without building the content in memory, and the
        // block closes the file before it is read.
        f.resize(PlaylistFile::kMaxTextFileSize + 1);
    }
    M3UPlaylist tooBig {QFileInfo(big)};
    EXPECT_TRUE(tooBig.GetTracksPaths().isEmpty());
    EXPECT_FALSE(tooBig.errorString().isEmpty());
}

// Kinds of hostile input per reader, each small or generated: refused or cut with a note,
// at a cost bounded per case.
TEST(PlaylistFilesTest, HostileFilesAreCheapAndNoted)
{
    // 100,000 elements are opened and never closed, which strains a parser that recurses or keeps
    // a record per level.
    QByteArray nested = "<playlist><trackList>";
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";
    // The names a0, a1 and so on are all different, as XML forbids repeats. A parser that checks
    // each against all earlier ones would need billions of comparisons here.
    QByteArray attributes = "<playlist><trackList><track ";
    for (int i = 0; i < 100000; ++i)
        attributes += "a" + QByteArray::number(i) + "=\"x\" ";
    attributes += "/></trackList></playlist>";
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"nested.xspf", nested},
        {"attributes.xspf", attributes},
    };
    for (const auto& c : cases) {
        const QString path = write(c.name, c.bytes);
        XSPFPlaylist list {QFileInfo(path), false};
        QList<QString> paths;
        // The reader is built outside the measurement, so the figures cover the call to
        // GetTracksPaths() alone.
        const quvara::test::Cost cost = measureCost([&] { paths = list.GetTracksPaths(); });
        std::printf("  %-18s %7.3f s (bound 10)  peak +%6.1f MB (bound 200)  %s\n", c.name, cost.seconds, cost.peakMB,
            qPrintable(list.errorString()));
        EXPECT_TRUE(paths.isEmpty()) << c.name;
        EXPECT_FALSE(list.errorString().isEmpty()) << c.name;
        EXPECT_LT(cost.seconds, 10.0) << c.name;
        EXPECT_LT(cost.peakMB, 200.0) << c.name;
    }

    // More entries than any playlist holds: the first ones are read, the rest noted.
    QByteArray many;
    // Each entry is the three bytes "/a\n", hence the factor 3.
    many.reserve((PlaylistFile::kMaxEntries + 3) * 3);
    for (qsizetype i = 0; i < PlaylistFile::kMaxEntries + 3; ++i)
        many += "/a\n";
    M3UPlaylist capped {QFileInfo(write("many.m3u", many))};
    // Three entries lie beyond the cap: the list stops at exactly kMaxEntries and the note counts
    // the remaining 3.
    EXPECT_EQ(capped.GetTracksPaths().size(), PlaylistFile::kMaxEntries);
    EXPECT_TRUE(capped.errorString().contains("3 more")) << capped.errorString().toStdString();
}

// Lists of N entries in every format: all read, in time and memory that grow with N alone.
TEST(PlaylistFilesTest, ScaledListsReadInBoundedTimeAndMemory)
{
    // The two sizes are a factor of 100 apart, so a cost that grows with the square of n would
    // rise 10,000 times.
    for (int n : {1000, 100000}) {
        QList<QString> entries;
        entries.reserve(n);
        for (int i = 0; i < n; ++i)
            entries.append(QStringLiteral("/home/dj/Music/Album/Track %1.mp3").arg(i));
        const struct
        {
            const char* format;
            QByteArray bytes;
        } formats[] = {{"m3u8", m3u(entries)}, {"pls", pls(entries)}, {"xspf", xspf(entries)}};
        for (const auto& f : formats) {
            const QString path = write(QStringLiteral("scaled.%1").arg(f.format), f.bytes);
            std::unique_ptr<PlaylistFile> list;
            if (path.endsWith(".m3u8"))
                list = std::make_unique<M3UPlaylist>(QFileInfo(path));
            else if (path.endsWith(".pls"))
                list = std::make_unique<PLSPlaylist>(QFileInfo(path));
            else
                list = std::make_unique<XSPFPlaylist>(QFileInfo(path), false);
            QList<QString> paths;
            const quvara::test::Cost cost = measureCost([&] { paths = list->GetTracksPaths(); });
            // Loose, for the sanitizers on a busy machine (whose quarantine holds freed memory):
            // they catch a reader that grows faster than its list, not a slow one.
            const double secondsBound = 5.0 + n / 2500.0;
            // For 1,000 entries the bounds are 5.4 s and 103 MB, for 100,000 they are 45 s and 400
            // MB.
            const double memoryBound = 100.0 + n * 3000.0 / 1e6;
            std::printf("  %-5s %6d entries %7.3f s (bound %.0f)  peak +%6.1f MB (bound %.0f)\n", f.format, n,
                cost.seconds, secondsBound, cost.peakMB, memoryBound);
            // Only the count is compared here; the paths themselves are checked by the other
            // tests.
            EXPECT_EQ(paths.size(), n) << f.format;
            EXPECT_LT(cost.seconds, secondsBound) << f.format << " " << n;
            EXPECT_LT(cost.peakMB, memoryBound) << f.format << " " << n;
        }
    }
}

// Seeded damage to each format: flipped bytes, cuts, and a slice repeated many times over
// (a scaled list). Every read ends, within its bounds, and never changes its file.
TEST(PlaylistFilesTest, SeededMutationsStayBounded)
{
    QList<QString> entries;
    for (int i = 0; i < 200; ++i)
        entries.append(QStringLiteral("/m/T\u00e9 %1.mp3").arg(i));
    const struct
    {
        const char* suffix;
        QByteArray bytes;
    } formats[] = {{"m3u", m3u(entries)}, {"m3u8", m3u(entries)}, {"pls", pls(entries)}, {"xspf", xspf(entries)}};
    // The fixed seed repeats the same damage on every run. All cases draw from this one generator,
    // so adding or removing a draw changes every case after it.
    std::mt19937 random(4321);
    quvara::test::Cost worst;
    int cases = 0;
    for (const auto& f : formats) {
        for (int i = 0; i < 25; ++i, ++cases) {
            // Each case starts from the intact bytes, so damage does not pile up over the 25
            // rounds.
            QByteArray mutated = f.bytes;
            // Reads the size at the time of the call and needs at least one byte, since the size
            // is the divisor.
            const auto at = [&] { return qsizetype(random() % quint32(mutated.size())); };
            switch (random() % 4) {
            case 0:
                for (int flips = 0; flips < 8; ++flips)
                    mutated[at()] = char(random());
                break;
            case 1:
                // The cut may fall at 0, which leaves an empty file.
                mutated.truncate(at());
                break;
            case 2: {
                const qsizetype from = at();
                // A slice has 1 to 64 bytes, fewer at the end of the data, and 5,000 copies add up
                // to 320,000 bytes right where it was taken.
                const QByteArray slice = mutated.mid(from, 1 + random() % 64);
                mutated.insert(from, slice.repeated(5000));
                break;
            }
            default:
                // The explicit length of 12 keeps the NUL byte inside the literal from ending it.
                // The bytes mix an escaped NUL, a raw one, a surrogate encoded as UTF-8 and stray
                // markup.
                mutated.insert(at(), QByteArray("%00\x00\xED\xA0\x80<a>=\"", 12));
                break;
            }
            const QString path = write(QStringLiteral("mutated.%1").arg(f.suffix), mutated);
            std::unique_ptr<PlaylistFile> list;
            if (QString(f.suffix).startsWith("m3u"))
                list = std::make_unique<M3UPlaylist>(QFileInfo(path));
            else if (QString(f.suffix) == "pls")
                list = std::make_unique<PLSPlaylist>(QFileInfo(path));
            else
                list = std::make_unique<XSPFPlaylist>(QFileInfo(path), false);
            QList<QString> paths;
            const quvara::test::Cost cost = measureCost([&] { paths = list->GetTracksPaths(); });
            for (const QString& p : std::as_const(paths)) {
                // Whatever the damage, no returned path may hold a character below 0x20. The error
                // text is not checked, because some damage leaves a readable list.
                EXPECT_FALSE(std::any_of(p.begin(), p.end(), [](QChar c) { return c.unicode() < 0x20; }))
                    << f.suffix << " " << i;
            }
            EXPECT_LT(cost.seconds, 10.0) << f.suffix << " " << i;
            EXPECT_LT(cost.peakMB, 200.0) << f.suffix << " " << i;
            EXPECT_EQ(read(path), mutated);
            // Time and memory are tracked apart, so the two worst figures may come from different
            // cases.
            worst.seconds = std::max(worst.seconds, cost.seconds);
            worst.peakMB = std::max(worst.peakMB, cost.peakMB);
        }
    }
    std::printf("worst of %d mutated lists: %.3f s (bound 10)  peak +%.1f MB (bound 200)\n", cases, worst.seconds,
        worst.peakMB);
}

TEST(PlaylistFilesTest, WrittenFilesMatchTheirFormatsAndReadBack)
{
    // The fraction in 245.7 is cut off, not rounded: both formats below write 245.
    const TrackList two {track("/Music/a/first.mp3", "First title", "245.7"),
        track("/Music/b/second.flac", "Second title", "61")};
    M3UPlaylist m3uOut(two);
    ASSERT_TRUE(m3uOut.save(QFileInfo(folder() + "/out.m3u"), false));
    EXPECT_EQ(read(folder() + "/out.m3u"),
        "#EXTM3U\n#EXTINF:245,First title\n/Music/a/first.mp3\n#EXTINF:61,Second title\n/Music/b/second.flac\n");
    PLSPlaylist plsOut(two);
    ASSERT_TRUE(plsOut.save(QFileInfo(folder() + "/out.pls"), false));
    // The writer spells the header [Playlist], while pls() uses [playlist]; reading rt.pls back
    // further down shows that the reader takes both.
    EXPECT_EQ(read(folder() + "/out.pls"),
        "[Playlist]\nNumberOfEntries=2\nFile1=/Music/a/first.mp3\nTitle1=First title\nLength1=245\n"
        "File2=/Music/b/second.flac\nTitle2=Second title\nLength2=61\nVersion=2\n");

    // Three tracks, one with a non-ASCII title, through every writer and reader.
    const QString music = QDir::homePath() + "/Music";
    // The tags cover what XSPF must leave out: the numbers "0" and "x" and the length 0.6 give no
    // element, so one trackNum (7) and two durations (10 and 30) remain. The space in the last
    // path tests the encoding of locations.
    const TrackList three {track(music + "/a.mp3", QString::fromUtf8("Caf\xC3\xA9 \xE6\x97\xA5"), "10", "0"),
        track(music + "/b.mp3", "", "0.6", "x"), track(music + "/c d.mp3", "C", "30", "7")};
    const QList<QString> paths {music + "/a.mp3", music + "/b.mp3", music + "/c d.mp3"};
    // These two results are not checked on the spot; a failed save shows up when the paths are
    // read back.
    M3UPlaylist(three).save(QFileInfo(folder() + "/rt.m3u"), false);
    PLSPlaylist(three).save(QFileInfo(folder() + "/rt.pls"), false);
    XSPFPlaylist xspfOut(three);
    // The name set here is what the title element must contain in the check of the XML.
    xspfOut.setName(folder() + "/rt.xspf");
    ASSERT_TRUE(xspfOut.savePlaylist(QFileInfo(folder() + "/rt.xspf"), false));
    EXPECT_EQ(M3UPlaylist(QFileInfo(folder() + "/rt.m3u")).GetTracksPaths(), paths);
    EXPECT_EQ(PLSPlaylist(QFileInfo(folder() + "/rt.pls")).GetTracksPaths(), paths);
    XSPFPlaylist xspfIn(QFileInfo(folder() + "/rt.xspf"), false);
    EXPECT_EQ(xspfIn.GetTracksPaths(), paths);
    EXPECT_EQ(xspfIn.tracks().size(), 3);
    const QByteArray xml = read(folder() + "/rt.xspf");
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist")) << xml.left(300).toStdString();
    EXPECT_TRUE(xml.contains("xmlns=\"http://xspf.org/ns/0/\""));
    EXPECT_TRUE(xml.contains("<title>" + (folder() + "/rt.xspf").toUtf8() + "</title>"));
    EXPECT_EQ(xml.count("<trackNum>"), 1) << "no number for 0 or text";
    EXPECT_EQ(xml.count("<duration>"), 2) << "none under a second";
}

TEST(PlaylistFilesTest, XspfDocumentEditing)
{
    XSPFPlaylist list(TrackList {track("/m/1.mp3", "1", "1"), track("/m/2.mp3", "2", "1")});
    // Index 0 inserts in front. Index 10 lies beyond the three tracks then present and -1 before
    // them, and both append, which gives 0, 1, 2, 9, 8.
    list.addTrack(track("/m/0.mp3", "0", "1"), 0);
    list.addTrack(track("/m/9.mp3", "9", "1"), 10);
    list.addTrack(track("/m/8.mp3", "8", "1"), -1);
    QStringList titles;
    for (const TrackPtr& t : list.tracks())
        titles << t->getTitle();
    EXPECT_EQ(titles, (QStringList {"0", "1", "2", "9", "8"}));
    // With five tracks the last index is 4, so 5 and -1 both miss and must change nothing.
    list.removeTrack(5);
    list.removeTrack(-1);
    EXPECT_EQ(list.trackList().size(), 5);
    // The true makes this an append: one track joins the five instead of replacing them.
    list.setTrackList(TrackList {track("/m/a.mp3", "a", "1")}, true);
    EXPECT_EQ(list.trackList().size(), 6);
    for (const char* where : {"/x/1", "/x/2", "/x/3"})
        list.setAttribution(QFileInfo(where), true);
    // The newest attribution comes first, and the older two are kept behind it.
    EXPECT_EQ(list.documentElement().firstChildElement("attribution").firstChildElement().text(), "/x/3");
    EXPECT_EQ(list.documentElement().firstChildElement("attribution").childNodes().size(), 3);

    // Setters never write a file; a writable file or an absent one in a writable folder is writable.
    const QString path = write("edit.xspf", xspf({"/m/a.mp3"}));
    const QByteArray before = read(path);
    XSPFPlaylist fromFile(QFileInfo(path), false);
    // The document is read before the title changes, so the setter works on real content and still
    // leaves the file alone.
    fromFile.GetTracksPaths();
    fromFile.setTitle("new");
    EXPECT_EQ(read(path), before);
    EXPECT_TRUE(fromFile.isWritable());
    // The write() of edit.xspf has already created the folder; the file itself is absent.
    EXPECT_TRUE(XSPFPlaylist(QFileInfo(folder() + "/absent.xspf"), false).isWritable());
}

} // namespace
