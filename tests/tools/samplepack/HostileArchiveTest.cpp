/*
 * Gives the unpack thread archives with unwanted entries, oversized contents, broken bytes and
 * random mutations, and judges it by what is on disk afterwards. writeArchive turns a list of
 * items into a tar, zip or 7z file. The fixture lays out an installed pack beside an outside
 * folder holding one file, and keeps a snapshot of the pack. A refused archive must leave all of
 * that as it was, and an accepted one may change just the files it holds. ArchiveLimits is shared
 * by the whole process, so tests lower it and TearDown puts the defaults back.
 */
#include "tools/samplepack/UnpackThread.h"

#include "PackFixture.h"
#include "support/Mutations.h"
#include "support/TestHome.h"
#include "tools/samplepack/LibarchiveUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <functional>
#include <iostream>
#include <random>
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

using namespace packtest;

namespace {

// The constructor lets the tables below leave out trailing values. Names and links are raw bytes,
// handed to the archive as they stand, so an entry can carry a path that no ordinary packing tool
// would write.
struct Item
{
    Item(QByteArray name, int type = AE_IFREG, QByteArray data = {}, QByteArray link = {}, bool hardLink = false,
        bool sizeUnknown = false)
        : name(std::move(name)), type(type), data(std::move(data)), link(std::move(link)), hardLink(hardLink),
          sizeUnknown(sizeUnknown)
    {
    }
    QByteArray name;
    int type = AE_IFREG;
    QByteArray data;
    QByteArray link; // symbolic or hard link target
    // When set, link is written as a hard link target and type stays a regular file. A symbolic
    // link is chosen by type alone.
    bool hardLink = false;
    bool sizeUnknown = false;
};

enum class Format { Tar, Zip, SevenZip };

// Returns false if the archive cannot be opened, a header is refused or closing fails. The first
// failure ends the loop, but the archive is still closed and freed.
bool writeArchive(const QString& path, Format format, const QList<Item>& items)
{
    archive* a = archive_write_new();
    switch (format) {
    // This variant adds extended headers where the plain tar fields are too small, which lets it
    // hold a path of over 1,000 bytes.
    case Format::Tar: archive_write_set_format_pax_restricted(a); break;
    case Format::Zip: archive_write_set_format_zip(a); break;
    case Format::SevenZip: archive_write_set_format_7zip(a); break;
    }
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Item& item : items) {
        if (!ok)
            break;
        archive_entry* e = archive_entry_new();
        archive_entry_copy_pathname(e, item.name.constData());
        archive_entry_set_filetype(e, mode_t(item.type));
        archive_entry_set_perm(e, 0644);
        if (item.type == AE_IFLNK)
            archive_entry_copy_symlink(e, item.link.constData());
        if (item.hardLink)
            archive_entry_copy_hardlink(e, item.link.constData());
        // Without a size in the header a reader cannot judge the entry by what it announces and
        // has to count the bytes as they come.
        if (item.sizeUnknown)
            archive_entry_unset_size(e);
        else
            archive_entry_set_size(e, item.data.size());
        ok = archive_write_header(a, e) == ARCHIVE_OK;
        if (ok && !item.data.isEmpty())
            archive_write_data(a, item.data.constData(), size_t(item.data.size()));
        archive_entry_free(e);
    }
    // Closing writes the end of the archive, so its result counts as well. It stands left of the
    // && so that it runs even when ok is already false.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Goes last into each archive built here, so a bad entry is met before it and a refusal is not
// down to a pack that lacks its description.
const Item kDescription {"default.djs", AE_IFREG, "<pack title=\"x\"/>", {}, false, false};

class SamplePackHostileArchive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = quvara::test::testHome() + QStringLiteral("/h");
        packs = root + QStringLiteral("/packs");
        outside = root + QStringLiteral("/outside");
        // The trailing slash matters, as file names are appended to this string directly.
        installed = packs + QStringLiteral("/Pack/");
        QDir().mkpath(outside);
        QDir().mkpath(installed);
        // The title differs from the one in kDescription, so a replaced description shows up in a
        // snapshot. The snapshot is taken last, when both pack files are in place.
        ASSERT_TRUE(writeFile(installed + "default.djs", "<pack title=\"installed\"/>"));
        ASSERT_TRUE(writeFile(installed + "s1.wav", QByteArray(3000, 'w')));
        ASSERT_TRUE(writeFile(outside + "/victim.txt", "victim"));
        before = snapshot(installed);
    }
    void TearDown() override { ArchiveLimits::current() = ArchiveLimits {}; }

    // The archive must fail to unpack, over the installed pack and as a new pack, and
    // leave everything as it was.
    void expectRefused(const QString& archive)
    {
        for (const QString& target : {installed, packs + QStringLiteral("/Fresh/")}) {
            SCOPED_TRACE(target.toStdString());
            dj::UnpackThread thread(archive, target);
            EXPECT_FALSE(runToEnd(thread));
            EXPECT_FALSE(thread.errorText().isEmpty());
            EXPECT_EQ(snapshot(installed), before);
            EXPECT_FALSE(QFileInfo::exists(packs + QStringLiteral("/Fresh")));
            // Hidden entries are listed too, so a working folder left behind beside the pack would
            // fail the check.
            EXPECT_EQ(QDir(packs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList({"Pack"}));
            EXPECT_EQ(snapshot(outside).keys(), QStringList({"victim.txt"}));
            EXPECT_EQ(readAll(outside + "/victim.txt"), "victim");
        }
    }

    QString root, packs, outside, installed;
    QMap<QString, QByteArray> before;
};

} // namespace

TEST_F(SamplePackHostileArchive, EntriesThatLeaveTheFolderOrAreNotPlainFiles)
{
    const QByteArray outsideAbs = QFile::encodeName(outside);
    QByteArray longPath;
    // Each step adds 100 bytes, so the loop ends at 1,100 and the whole path has 1,105. The
    // components stay at 99 bytes, which leaves the total length as the thing tested; the 300-byte
    // case below tests a single component.
    while (longPath.size() < 1100)
        longPath += QByteArray(99, 'p') + '/';
    longPath += "f.wav";
    struct Case
    {
        const char* name;
        Format format;
        QList<Item> items;
    };
    // Relative to packs/Pack/, "../outside/x.wav" would land in packs/outside and "a/../../x.wav"
    // in packs itself, which the listing in expectRefused would show. The absolute path, and the
    // file written through the link, would land in the outside folder, whose snapshot would gain a
    // key. The link comes before the file beneath it, since it has to exist for that file to pass
    // through it. The hard link case guards the content of victim.txt.
    const Case cases[] = {
        {"parent folder", Format::Tar, {{"../outside/x.wav", AE_IFREG, "evil"}, kDescription}},
        {"nested parent", Format::Zip, {{"a/../../x.wav", AE_IFREG, "evil"}, kDescription}},
        {"absolute path", Format::Tar, {{outsideAbs + "/abs.wav", AE_IFREG, "evil"}, kDescription}},
        {"link to a folder outside", Format::Tar,
            {{"link", AE_IFLNK, {}, outsideAbs}, {"link/evil.wav", AE_IFREG, "evil"}, kDescription}},
        {"hard link", Format::Tar, {{"h.wav", AE_IFREG, {}, outsideAbs + "/victim.txt", true}, kDescription}},
        {"device", Format::Tar, {{"dev", AE_IFCHR, {}}, kDescription}},
        {"fifo", Format::Tar, {{"fifo", AE_IFIFO, {}}, kDescription}},
        {"1100-byte path", Format::Tar, {{longPath, AE_IFREG, "x"}, kDescription}},
        {"300-byte component", Format::Tar, {{QByteArray(300, 'c'), AE_IFREG, "x"}, kDescription}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = root + QStringLiteral("/hostile.djz");
        ASSERT_TRUE(writeArchive(archive, c.format, c.items));
        expectRefused(archive);
    }
}

TEST_F(SamplePackHostileArchive, BombsStopAtTheLimits)
{
    // Low limits let small archives go past them, so the test needs no huge files.
    ArchiveLimits::current().maxEntries = 100;
    ArchiveLimits::current().maxEntryBytes = 64 * 1024;
    ArchiveLimits::current().maxTotalBytes = 80 * 1024;
    QList<Item> many;
    for (int i = 0; i < 5000; ++i)
        many.append({QByteArray("e") + QByteArray::number(i), AE_IFREG, "x"});
    many.append(kDescription);
    struct Case
    {
        const char* name;
        Format format;
        QList<Item> items;
    };
    // Each case passes a different limit: 5,001 entries against 100, and one entry of 100 KiB
    // against 64. The three files of 40 KiB are each within the entry limit but reach 80 KiB after
    // two and 120 after the third, against a total of 80. The last case holds 200 KiB that its
    // header does not announce.
    const Case cases[] = {
        {"5,000 entries", Format::Tar, many},
        {"one entry past its limit", Format::SevenZip, {{"big.wav", AE_IFREG, QByteArray(100 * 1024, 0)}, kDescription}},
        {"sum past the total", Format::SevenZip,
            {{"a.wav", AE_IFREG, QByteArray(40 * 1024, 1)}, {"b.wav", AE_IFREG, QByteArray(40 * 1024, 2)},
                {"c.wav", AE_IFREG, QByteArray(40 * 1024, 3)}, kDescription}},
        {"header without the size", Format::Zip,
            {{"big.wav", AE_IFREG, QByteArray(200 * 1024, 0), {}, false, true}, kDescription}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = root + QStringLiteral("/bomb.djz");
        ASSERT_TRUE(writeArchive(archive, c.format, c.items));
        expectRefused(archive);
    }
}

TEST_F(SamplePackHostileArchive, BrokenFilesFailAtOnce)
{
    const QString good = root + QStringLiteral("/good.djz");
    ASSERT_TRUE(writeArchive(good, Format::Tar,
        {{"s1.wav", AE_IFREG, QByteArray(40000, 'n')}, {"s2.wav", AE_IFREG, QByteArray(40000, 'm')}, kDescription}));
    const QByteArray bytes = readAll(good);
    QByteArray corrupt = bytes;
    // The field holds octal digits, so a 9 can never be part of a valid checksum.
    corrupt.replace(148, 8, "99999999"); // the first header's checksum
    QByteArray garbage(5000, 0);
    // The fixed seed gives the same garbage on every run.
    QRandomGenerator random(7);
    for (char& b : garbage)
        b = char(random.bounded(256));
    struct Case
    {
        const char* name;
        QByteArray data;
    };
    // Half of the good archive holds s1.wav whole and breaks off inside s2.wav, so one entry has
    // been read in full by the time the failure comes. Even so, nothing of it may reach the pack.
    const Case cases[] = {
        {"truncated", bytes.left(bytes.size() / 2)},
        {"corrupt header", corrupt},
        {"garbage", garbage},
        {"empty file", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = root + QStringLiteral("/broken.djz");
        ASSERT_TRUE(writeFile(archive, c.data));
        expectRefused(archive);
    }
    const QString fifo = root + QStringLiteral("/fifo.djz");
    // A plain open of a fifo for reading blocks until a writer appears, and none does here. The
    // thread has to report an error instead of waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    expectRefused(fifo);
}

TEST_F(SamplePackHostileArchive, GoodArchiveOverInstalledPackReplacesNamesakesOnly)
{
    const QString archive = root + QStringLiteral("/update.djz");
    // The archive brings one new file and a new description but no s1.wav, which must therefore
    // keep its old content.
    ASSERT_TRUE(writeArchive(archive, Format::Zip, {{"s2.wav", AE_IFREG, "two"}, kDescription}));
    dj::UnpackThread thread(archive, installed);
    ASSERT_TRUE(runToEnd(thread)) << thread.errorText().toStdString();
    const auto files = snapshot(installed);
    EXPECT_EQ(files.value("s1.wav"), before.value("s1.wav"));
    EXPECT_EQ(files.value("s2.wav"), "two");
    EXPECT_EQ(files.value("default.djs"), kDescription.data);
    EXPECT_EQ(QDir(packs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"Pack"}));
}

TEST_F(SamplePackHostileArchive, MutatedArchivesFailCleanlyOrExtractWhatTheyHold)
{
    // Mutated sizes may claim anything: the limits keep each case small.
    ArchiveLimits::current().maxEntries = 64;
    ArchiveLimits::current().maxEntryBytes = 256 * 1024;
    ArchiveLimits::current().maxTotalBytes = 512 * 1024;
    // Both generators have fixed seeds, so the item data and the sequence of random numbers repeat
    // from run to run.
    QRandomGenerator noise(11);
    const auto bytes = [&](int n) {
        QByteArray data(n, 0);
        for (char& b : data)
            b = char(noise.bounded(256));
        return data;
    };
    // The contents come to less than 3 KB in four entries, far below the limits, so the unmutated
    // archive would not meet them.
    const QList<Item> items {{"s1.wav", AE_IFREG, bytes(1500)}, {"loops/", AE_IFDIR},
        {"loops/s2.wav", AE_IFREG, bytes(1200)}, kDescription};
    const Format formats[] = {Format::SevenZip, Format::Tar, Format::Zip};
    constexpr int kPerFormat = 100;
    const QString good = root + QStringLiteral("/good.djz");
    const QString mutant = root + QStringLiteral("/mutant.djz");
    const QString fresh = packs + QStringLiteral("/Fresh/");
    std::mt19937 random(2024);
    int refused = 0;
    int extracted = 0;
    QElapsedTimer clock;
    clock.start();
    for (const Format format : formats) {
        ASSERT_TRUE(writeArchive(good, format, items));
        const QByteArray original = readAll(good);
        for (int i = 0; i < kPerFormat; ++i) {
            const QByteArray data = quvara::test::mutate(original, random);
            SCOPED_TRACE(testing::Message() << "format " << int(format) << " case " << i);
            ASSERT_TRUE(writeFile(mutant, data));
            // Every other case unpacks over the installed pack, the rest as a new pack.
            const bool over = i % 2 == 0;
            const QString target = over ? installed : fresh;
            dj::UnpackThread thread(mutant, target);
            const bool ok = runToEnd(thread);
            // A QThread must not be destroyed while it runs, so the test stops here if the thread
            // has not ended.
            ASSERT_TRUE(thread.isFinished());
            EXPECT_EQ(snapshot(outside).keys(), QStringList({"victim.txt"}));
            if (!ok) {
                ++refused;
                EXPECT_FALSE(thread.errorText().isEmpty());
                EXPECT_EQ(snapshot(installed), before);
                EXPECT_EQ(QDir(packs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                    QStringList({"Pack"}));
                continue;
            }
            // A success needs an archive that reads to its end, and gives what a plain read
            // of the same bytes holds, over the pack's other files, and nothing else.
            ++extracted;
            // Unpacking over the pack starts from its old files, and a new pack starts from
            // nothing. Inserting under an existing name replaces the value, so where an archive
            // holds a name twice the later entry counts. Folder entries are left out, and
            // cleanPath turns a name such as "./s1.wav" into "s1.wav".
            QMap<QString, QByteArray> expected = over ? before : QMap<QString, QByteArray> {};
            bool complete = false;
            const QList<Entry> entries = readArchive(mutant, &complete);
            EXPECT_TRUE(complete) << "extracted from an archive that does not read to its end";
            for (const Entry& entry : entries)
                if (entry.regular)
                    expected.insert(QDir::cleanPath(entry.name), entry.data);
            EXPECT_EQ(snapshot(target), expected);
            EXPECT_EQ(QDir(packs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                over ? QStringList({"Pack"}) : QStringList({"Fresh", "Pack"}));
            // A success changed the disk, so the layout is rebuilt for the next case, which
            // compares against before again. The pack's files lie directly in its folder, so
            // creating that one folder is enough. Refused cases skip this, having just been
            // checked to have changed nothing.
            QDir(target).removeRecursively();
            QDir().mkpath(installed);
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                ASSERT_TRUE(writeFile(installed + it.key(), it.value()));
        }
    }
    std::cout << "mutants: " << 3 * kPerFormat << ", refused " << refused << ", extracted " << extracted << ", "
              << clock.elapsed() << " ms (bound: a few seconds)" << std::endl;
    // At least one of the 300 mutants has to be refused; the number extracted is printed but not
    // checked.
    EXPECT_GT(refused, 0);
}
