/*
 * Runs the pack and unpack threads on real files and checks what they leave on disk. Workspace
 * supplies the folders, makePack the samples, and runToEnd starts a thread and waits for its
 * result. With m_archivePath set, PackThread writes an archive and uses the folder it was given as
 * temporary space; without it, that folder becomes the pack itself. Both successful and failed
 * runs are also checked for leftovers.
 */
#include "tools/samplepack/PackThread.h"

#include "PackFixture.h"
#include "core/SamplePackDescription.h"
#include "support/TestHome.h"
#include "support/WavFixture.h"
#include "tools/samplepack/LibarchiveUtil.h"
#include "tools/samplepack/RemoveDir.h"
#include "tools/samplepack/UnpackThread.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace packtest;

namespace {

// Folders for one test below the test home. The members are initialised in the order they are
// declared, so root has to stay ahead of samples and out, which are built from it.
struct Workspace
{
    QString root = quvara::test::testHome() + QStringLiteral("/work");
    QString samples = root + QStringLiteral("/samples");
    QString out = root + QStringLiteral("/out");
    Workspace()
    {
        QDir().mkpath(samples);
        QDir().mkpath(out);
    }
    // Creates the folder and returns its path with a trailing slash, so file names can be appended
    // directly: temp("a") gives "<root>/tmp-a/".
    QString temp(const QString& name) const
    {
        const QString path = root + QStringLiteral("/tmp-") + name + QLatin1Char('/');
        QDir().mkpath(path);
        return path;
    }
};

QStringList names(const QList<Entry>& entries)
{
    QStringList list;
    for (const Entry& e : entries)
        list << e.name;
    return list;
}

} // namespace

TEST(SamplePackArchive, EntriesAreNamedOncePerFileInPackOrderWithCoverAndDescriptionLast)
{
    Workspace w;
    dj::AUDIOPackInfo pack = makePack(w.samples, 2);
    // Same file in two slots; three files called x.wav from three folders; a dotted name.
    pack.cells[0][2] = pack.cells[0][0];
    // The second page starts with four empty cells: three take an x.wav from the folders d0 to d2,
    // the last takes a.b.wav.
    QList<dj::SampleInfo> page(4);
    for (int i = 0; i < 3; ++i) {
        const QString folder = w.samples + QStringLiteral("/d%1").arg(i);
        QDir().mkpath(folder);
        page[i].file = folder + QStringLiteral("/x.wav");
        page[i].title = QStringLiteral("x%1").arg(i);
        // The three x.wav files last 0.1, 0.2 and 0.3 seconds, so their contents tell them apart
        // once they are renamed.
        ASSERT_TRUE(quvara::test::writeSilence(page[i].file, 0.1 * (i + 1)));
    }
    page[3].file = w.samples + QStringLiteral("/a.b.wav");
    page[3].title = QStringLiteral("ab");
    ASSERT_TRUE(quvara::test::writeSilence(page[3].file, 0.2));
    pack.cells.append(page);

    const QString archive = w.out + QStringLiteral("/drums.djz");
    dj::PackThread thread(pack, w.temp(QStringLiteral("a")));
    thread.m_archivePath = archive;
    ASSERT_TRUE(runToEnd(thread)) << thread.errorText().toStdString();

    const QList<Entry> entries = readArchive(archive);
    // The repeated s1.wav appears once, the second and third x.wav become x_1.wav and x_2.wav, and
    // a.b.wav is cut at its first dot to a.wav. Cover and description close the list.
    EXPECT_EQ(names(entries),
        QStringList({"s1.wav", "s2.wav", "x.wav", "x_1.wav", "x_2.wav", "a.wav", "cover.png", "default.djs"}));
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name.toStdString());
        EXPECT_TRUE(e.regular);
        EXPECT_EQ(e.perm, 0644);
    }
    EXPECT_EQ(entries[0].data, readAll(pack.cells[0][0].file));
    // Entry 4 is x_2.wav and must hold the third folder's file, which shows that renaming did not
    // mix up the contents.
    EXPECT_EQ(entries[4].data, readAll(page[2].file));
    EXPECT_FALSE(QImage::fromData(entries[6].data).isNull());
    // The temporary folder is gone and the description names the entries.
    EXPECT_FALSE(QFileInfo::exists(w.root + QStringLiteral("/tmp-a")));
    // The description reader takes a path, so the last entry is written out to a file first.
    const QString description = w.root + QStringLiteral("/default.djs");
    ASSERT_TRUE(writeFile(description, entries.last().data));
    QList<QList<dj::SampleInfo>> cells;
    ASSERT_TRUE(dj::getDJSSampleListFromXML(description, cells));
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells[0][0].file, "s1.wav");
    // Both cells that share the sample refer to the single entry s1.wav.
    EXPECT_EQ(cells[0][2].file, "s1.wav");
    EXPECT_EQ(cells[1][2].file, "x_2.wav");
    EXPECT_EQ(cells[1][3].file, "a.wav");
}

TEST(SamplePackArchive, VendorPackGetsBuiltInCoverAndOurArtist)
{
    Workspace w;
    dj::AUDIOPackInfo pack = makePack(w.samples, 1);
    pack.pack.artist = QStringLiteral("LOOPMASTERS");
    pack.pack.coverPath = w.samples + QStringLiteral("/own.png");
    // The pack brings a cover of 8 by 8 pixels, yet the archive must hold a picture of the
    // built-in cover's size.
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(pack.pack.coverPath));
    const QString archive = w.out + QStringLiteral("/v.djz");
    dj::PackThread thread(pack, w.temp(QStringLiteral("v")));
    thread.m_archivePath = archive;
    ASSERT_TRUE(runToEnd(thread));
    const QList<Entry> entries = readArchive(archive);
    // Stops the test on a mismatch, because the entries are accessed by index right after.
    ASSERT_EQ(names(entries), QStringList({"s1.wav", "cover.png", "default.djs"}));
    EXPECT_EQ(QImage::fromData(entries[1].data).size(), dj::PackThread::defaultCover().size());
    EXPECT_TRUE(entries[2].data.contains("artist=\"QUVARA\"")) << entries[2].data.toStdString();
}

TEST(SamplePackArchive, FailedPackLeavesNoArchiveAndKeepsAnEarlierOne)
{
    Workspace w;
    const QString archive = w.out + QStringLiteral("/p.djz");
    const QByteArray earlier = "an earlier archive";
    struct Case
    {
        const char* name;
        bool removeSample;
        long long failWritesAfter;
    };
    // -1 switches the simulated write failure off, so the first case fails only through its
    // missing sample; the second has all samples but its writes fail after 1000 bytes.
    const Case cases[] = {{"missing sample", true, -1}, {"disk full", false, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(archive, earlier));
        // Writes the samples anew on each pass, which brings back the s2.wav that the first case
        // removed.
        dj::AUDIOPackInfo pack = makePack(w.samples, 2);
        if (c.removeSample)
            QFile::remove(pack.cells[0][1].file);
        LibarchiveUtil::setWriteFailureAfterBytes(c.failWritesAfter);
        dj::PackThread thread(pack, w.temp(QStringLiteral("f")));
        thread.m_archivePath = archive;
        EXPECT_FALSE(runToEnd(thread));
        // The limit is set through a static function and outlasts the thread, so it is lifted
        // before anything else packs.
        LibarchiveUtil::setWriteFailureAfterBytes(-1);
        if (c.removeSample) {
            EXPECT_TRUE(thread.errorText().contains("s2.wav")) << thread.errorText().toStdString();
        }
        EXPECT_EQ(readAll(archive), earlier);
        // Hidden files are listed as well, so a half-written archive under another name would be
        // noticed.
        EXPECT_EQ(QDir(w.out).entryList(QDir::Files | QDir::Hidden), QStringList({"p.djz"}));
    }
    // A missing sample also fails a pack folder, whose earlier description stays.
    dj::AUDIOPackInfo pack = makePack(w.samples, 2);
    QFile::remove(pack.cells[0][1].file);
    // No archive path is set for this thread, so the folder is the destination and must keep its
    // earlier description.
    const QString folder = w.temp(QStringLiteral("folder"));
    ASSERT_TRUE(writeFile(folder + "default.djs", "earlier"));
    dj::PackThread thread(pack, folder);
    EXPECT_FALSE(runToEnd(thread));
    EXPECT_EQ(readAll(folder + "default.djs"), "earlier");
    EXPECT_FALSE(QFileInfo::exists(folder + "s2.wav"));
}

TEST(SamplePackArchive, FolderProgressReachesHundredAndArchiveExtractsByteForByte)
{
    Workspace w;
    dj::AUDIOPackInfo pack = makePack(w.samples, 4);
    const QString folder = w.temp(QStringLiteral("pack"));
    QList<float> progress;
    dj::PackThread folderThread(pack, folder);
    ASSERT_TRUE(runToEnd(folderThread, &progress));
    // The list is filled from the worker through a direct connection and is read only after
    // runToEnd has waited for the thread. last() needs at least one value.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_FLOAT_EQ(progress.last(), 100.0f);
    EXPECT_TRUE(QFileInfo(folder + "default.djs").isFile());
    EXPECT_TRUE(QFileInfo(folder + "cover.png").isFile());
    EXPECT_EQ(readAll(folder + "s3.wav"), readAll(pack.cells[0][2].file));

    const QString archive = w.out + QStringLiteral("/pack.djz");
    dj::PackThread packThread(pack, w.temp(QStringLiteral("t")));
    packThread.m_archivePath = archive;
    ASSERT_TRUE(runToEnd(packThread));
    // Neither this folder nor its parent exists yet, so the unpacking has to create both.
    const QString installed = w.root + QStringLiteral("/packs/Drums/");
    dj::UnpackThread unpack(archive, installed);
    ASSERT_TRUE(runToEnd(unpack)) << unpack.errorText().toStdString();
    const auto files = snapshot(installed);
    EXPECT_EQ(files.keys(), QStringList({"cover.png", "default.djs", "s1.wav", "s2.wav", "s3.wav", "s4.wav"}));
    // File numbers start at one and cells at zero: s1.wav belongs to cells[0][0].
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(files.value(QStringLiteral("s%1.wav").arg(i + 1)), readAll(pack.cells[0][i].file));
    // Nothing but the pack is left beside it.
    EXPECT_EQ(QDir(w.root + "/packs").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({"Drums"}));
}

TEST(SamplePackArchive, RemoveDirRemovesLinksWithoutFollowingThem)
{
    Workspace w;
    // One link to this folder lies inside a subfolder and one at the top of the doomed folder, so
    // both levels of the removal meet one. Following either would delete keep.txt.
    const QString outside = w.root + QStringLiteral("/outside");
    QDir().mkpath(outside);
    ASSERT_TRUE(writeFile(outside + "/keep.txt", "keep"));
    const QString doomed = w.root + QStringLiteral("/doomed");
    QDir().mkpath(doomed + "/inner");
    ASSERT_TRUE(writeFile(doomed + "/inner/f.txt", "x"));
    ASSERT_TRUE(QFile::link(outside, doomed + "/inner/link"));
    ASSERT_TRUE(QFile::link(outside, doomed + "/link2"));
    EXPECT_TRUE(dj::removeDir(doomed));
    EXPECT_FALSE(QFileInfo::exists(doomed));
    EXPECT_EQ(readAll(outside + "/keep.txt"), "keep");
    EXPECT_TRUE(dj::removeDir(doomed)); // already gone
}
