/*
 * Checks how catalogue XML becomes AudioMediaInfo items, in a folder layout and a catalogue
 * layout, read from a file or from bytes passed in. getDemoFromXML() appends to the caller's list,
 * so the tests watch the list's size to show that a refused read left it alone. The hostile and
 * the limit tests lower the shared DescriptionLimits for their own duration. The last test feeds
 * in seeded random damage to find reads that hang, crash or add items before failing.
 */
#include "tools/DemoCatalog.h"

#include "core/SamplePackDescription.h"
#include "support/Mutations.h"
#include "support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <sys/stat.h>

using dj::AudioMediaInfo;

namespace {

// Owns the raw pointers that the reader appends, so they are freed even when an ASSERT leaves the
// test early.
struct Items
{
    QList<AudioMediaInfo*> list;
    ~Items() { qDeleteAll(list); }
};

// A failed write is reported but does not stop the test, since an ASSERT cannot be used in a
// function that returns a value. The file is closed on return, so its bytes are on disk before the
// caller reads it, and a name used again replaces the earlier content.
QString writeCatalogue(const QString& name, const QByteArray& xml)
{
    const QString path = quvara::test::testHome() + "/" + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        ADD_FAILURE() << "could not write " << path.toStdString();
    return path;
}

// Lowered limits for the hostile files, restored however the test ends.
struct LoweredLimits
{
    // 512 bytes leave room for the small catalogues here but not for 600 bytes of padding. 8
    // characters let "a.mp3" through and stop "123456789".
    LoweredLimits()
    {
        dj::DescriptionLimits::current().maxFileBytes = 512;
        dj::DescriptionLimits::current().maxAttributeChars = 8;
    }
    // Goes back to default-built limits, not to the values found at construction, so two of these
    // must not be nested.
    ~LoweredLimits() { dj::DescriptionLimits::current() = dj::DescriptionLimits {}; }
};

} // namespace

// Elements of other names between the items are passed over. Values that do not parse fall back
// one by one without losing the item: key "x" gives -1 and channel "one" gives deck 0.
TEST(DemoCatalogTest, FolderLayoutReadsDemoItems)
{
    const QByteArray xml = "<demo><note/>"
                           "<demoItem title=\"Groove\" path=\"tracks/groove.mp3\" channel=\"2\" bpm=\"124.5\""
                           " key=\"x\" beatpos=\"0.25\"/>"
                           "<other/><demoItem path=\"b.mp3\" channel=\"one\"/></demo>";
    const QString path = quvara::test::testHome() + "/demo.xml";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml);
    // Closed before the read, as buffered bytes might otherwise not be in the file yet.
    file.close();

    Items items;
    ASSERT_TRUE(dj::getDemoFromXML(path, &items.list, {}));
    ASSERT_EQ(2, items.list.size());
    EXPECT_EQ("tracks/groove.mp3", items.list[0]->source);
    EXPECT_EQ(2, items.list[0]->deck);
    EXPECT_FLOAT_EQ(124.5f, items.list[0]->bpm);
    EXPECT_EQ(-1, items.list[0]->key);
    EXPECT_DOUBLE_EQ(0.25, items.list[0]->firstBeat);
    EXPECT_EQ(0, items.list[1]->deck);
}

// The first document holds both layouts, a demoItem directly under the root and a Track inside
// list and demo. One item comes out, the Track, and the Pack without a url adds nothing.
TEST(DemoCatalogTest, CatalogueLayoutWinsAndBadInputAddsNothing)
{
    Items items;
    EXPECT_TRUE(dj::getDemoFromXML({},
        &items.list,
        "<root><demoItem path=\"x\"/><list><demo><Track name=\"A\" id=\"7\"><url>https://h/a/b.mp3</url></Track>"
        "<Pack name=\"no url\"/></demo></list></root>"));
    ASSERT_EQ(1, items.list.size());
    EXPECT_EQ("b.mp3", items.list[0]->fileName);
    EXPECT_EQ("https://h/a/b.mp3", items.list[0]->source);

    EXPECT_FALSE(dj::getDemoFromXML({}, &items.list, "<demo"));
    // Bytes given are read in place of the file, even a valid one.
    const QString valid = quvara::test::testHome() + "/valid.xml";
    QFile file(valid);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<demo><demoItem path=\"v.mp3\"/></demo>");
    file.close();
    EXPECT_FALSE(dj::getDemoFromXML(valid, &items.list, "not xml"));
    // Well-formed XML without an item counts as a failure too.
    EXPECT_FALSE(dj::getDemoFromXML({}, &items.list, "<demo/>"));
    EXPECT_FALSE(dj::getDemoFromXML(quvara::test::testHome() + "/missing.xml", &items.list, {}));
    // Still the one item of the first read: none of the four refused reads added to the list or
    // cleared it.
    EXPECT_EQ(1, items.list.size());
}

TEST(DemoCatalogTest, HostileCataloguesFailAtOnceAndAddNothing)
{
    const LoweredLimits limits;
    const QByteArray good = "<demo><demoItem path=\"a.mp3\"/></demo>";
    const QString fifo = quvara::test::testHome() + "/fifo.xml";
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A
    // reader that opened it that way would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = quvara::test::testHome() + "/folder.xml";
    ASSERT_TRUE(QDir().mkpath(folder));
    // A little-endian byte order mark, then each ASCII character followed by a zero byte, so a
    // plain byte search for "<!ENTITY" finds nothing. The result is 138 bytes, well under the 512
    // limit, so its size is not what gets it refused.
    QByteArray utf16Entity = "\xff\xfe";
    for (const char c : QByteArray("<!DOCTYPE demo [<!ENTITY a \"b\">]><demo><demoItem path=\"&a;\"/></demo>"))
        utf16Entity += QByteArray(1, c) + '\0';
    // Valid apart from its length, which leaves the size as the reason for refusing it.
    const QByteArray oversized = "<demo><demoItem path=\"a.mp3\"/>" + QByteArray(600, ' ') + "</demo>";

    struct Case
    {
        const char* name;
        QString path;
        QByteArray data;
    };
    // A case with empty data is read from its path; the others pass their bytes and no path.
    const Case cases[] = {
        {"a FIFO named as the catalogue", fifo, {}},
        {"a folder named as the catalogue", folder, {}},
        {"a file above the size limit", writeCatalogue("big.xml", oversized), {}},
        {"downloaded bytes above the size limit", {}, oversized},
        {"an entity declaration", {}, "<!DOCTYPE demo [<!ENTITY a \"b\">]><demo><demoItem path=\"&a;\"/></demo>"},
        {"an entity declaration in UTF-16", writeCatalogue("utf16.xml", utf16Entity), {}},
        {"an external entity", {}, "<!DOCTYPE demo [<!ENTITY a SYSTEM \"/etc/passwd\">]><demo><demoItem/></demo>"},
        {"not XML", writeCatalogue("junk.xml", "\x01\x02 not xml"), {}},
    };
    Items items;
    // Starts with one item in the list, so a failing read that cleared it would show as much as
    // one that added to it.
    ASSERT_TRUE(dj::getDemoFromXML({}, &items.list, good));
    ASSERT_EQ(items.list.size(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(dj::getDemoFromXML(c.path, &items.list, c.data));
        EXPECT_EQ(items.list.size(), 1);
        EXPECT_LT(clock.elapsed(), 5000); // never waits on what the path names
    }
}

// With the limit at 8, an attribute of 9 characters or more is treated as if it were not there,
// while the item and its shorter attributes stay. Here "Short" is kept, and the 9 characters of
// "123456789" and "1.0000000" are not.
TEST(DemoCatalogTest, AttributesAboveTheLimitReadAsAbsent)
{
    const LoweredLimits limits;
    Items items;
    ASSERT_TRUE(dj::getDemoFromXML({},
        &items.list,
        "<root><demo><Track name=\"Short\" id=\"123456789\" bpm=\"1.0000000\"><url>b.mp3</url></Track></demo></root>"));
    ASSERT_EQ(items.list.size(), 1);
    const AudioMediaInfo defaults;
    EXPECT_EQ(items.list[0]->title, "Short");
    EXPECT_EQ(items.list[0]->id, "");
    EXPECT_FLOAT_EQ(items.list[0]->bpm, defaults.bpm);

    Items folder;
    // The numbers are valid and would read as 2, 5 and 120, so the defaults expected below can
    // come from their length alone.
    ASSERT_TRUE(dj::getDemoFromXML({},
        &folder.list,
        "<root><demoItem title=\"Way too long\" path=\"a.mp3\" channel=\"000000002\" key=\"000000005\""
        " bpm=\"120.000000\"/></root>"));
    ASSERT_EQ(folder.list.size(), 1);
    EXPECT_EQ(folder.list[0]->title, "");
    EXPECT_EQ(folder.list[0]->source, "a.mp3");
    EXPECT_EQ(folder.list[0]->deck, 0);
    EXPECT_EQ(folder.list[0]->key, -1);
    EXPECT_FLOAT_EQ(folder.list[0]->bpm, defaults.bpm);
}

TEST(DemoCatalogTest, SeededMutationsEndAndAFailedReadAddsNothing)
{
    const QByteArray originals[] = {
        "<demo><demoItem title=\"Groove\" path=\"tracks/groove.mp3\" channel=\"2\" bpm=\"124.5\" key=\"4\""
        " length=\"200.5\" bitrate=\"320\" beatpos=\"0.25\"/><demoItem path=\"b.mp3\"/></demo>",
        "<catalogue><list><demo><Track name=\"A\" artist=\"B\" id=\"7\" bpm=\"120\"><url>https://h/a/b.mp3</url>"
        "</Track><Pack name=\"P\"><url>https://h/p.djz</url></Pack></demo></list></catalogue>",
    };
    // The fixed seed repeats the same sequence in each run. The generator carries on from the
    // first original to the second, so changing the first or its count also changes the mutations
    // of the second.
    std::mt19937 random(20261219);
    QElapsedTimer clock;
    clock.start();
    int cases = 0;
    for (const QByteArray& original : originals) {
        for (int i = 0; i < 200; ++i, ++cases) {
            const QByteArray mutated = quvara::test::mutate(original, random);
            Items items;
            items.list.append(new AudioMediaInfo);
            // Through the file half the time, so the file path sees the same bytes.
            const bool read = i % 2 ? dj::getDemoFromXML({}, &items.list, mutated)
                                    : dj::getDemoFromXML(writeCatalogue("m.xml", mutated), &items.list, {});
            // Some mutations are still readable catalogues, so success is accepted with whatever
            // it added. A failure must leave just the item put in beforehand.
            if (!read) {
                EXPECT_EQ(items.list.size(), 1) << "mutation " << i;
            }
        }
    }
    // The time is printed for a person to compare; no check depends on it.
    std::cout << "[ measured ] " << cases << " mutations in " << clock.elapsed() << " ms (bound: a few seconds)"
              << std::endl;
}
