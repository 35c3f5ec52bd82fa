/*
 * Writes small mapping files into the test home and checks the headers a MidiFinderThread makes
 * from their root attributes. Most tests look paths up directly, two threads at once in one of
 * them; the last sets folders and a controller, then starts the thread and takes the list from its
 * finished signal. filesRead() measures the cache: it rises for a new or changed file and stays
 * put for a known one.
 */
#include "midi/MidiFinderThread.h"

#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace dj;

// Creates the file or empties an old one. The QFile closes as the function returns, so the text is
// flushed before the caller uses the path.
QString writeRoot(const QString& path, const QString& attributes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<midi %1><midi-device/></midi>").arg(attributes).toUtf8());
    return path;
}

TEST(MidiFinderThread, ReadsTheRootAttributes)
{
    struct Case
    {
        const char* attributes;
        uint16_t vid, pid;
        int firstDeck, secondDeck;
        QString reply;
        bool isDefault, hid;
    };
    // An attribute that cannot be read in full falls back to 0, empty or false, with no partial
    // value: decks="2,5" gives 0 and 0, not 2 and 0. The vid is read as hex, and the identity
    // reply loses its spaces and becomes upper case.
    const Case cases[] = {
        {R"(sysex="f0 7e 00 06 02 f7")", 0, 0, 0, 0, "F07E000602F7", false, false},
        {R"(vid="ABCD" pid="0")", 0xABCD, 0, 0, 0, {}, false, false},
        {R"(vid="0" pid="x")", 0, 0, 0, 0, {}, false, false},
        {R"(decks="2,4" default="1" hid="1")", 0, 0, 2, 4, {}, true, true},
        {R"(decks="2,5" default="x" hid="10000")", 0, 0, 0, 0, {}, false, false},
        {R"(decks="2")", 0, 0, 0, 0, {}, false, false},
        {R"(decks="2,4,1")", 0, 0, 0, 0, {}, false, false},
        {R"(decks="a,b")", 0, 0, 0, 0, {}, false, false},
    };
    MidiFinderThread finder;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        // A good name, map-name and version follow the attributes of each case, so a bad one must
        // not cost the others. The name "A|B" splits at the bar into two port names.
        const QString path = writeRoot(quvara::test::testHome() + QStringLiteral("/m%1.djm").arg(n++),
            QString::fromLatin1(c.attributes) + QStringLiteral(R"( name="A|B" map-name="M" version="3")"));
        const ConsoleMapping header = finder.get_mapping_from_path(path);
        EXPECT_EQ(header.filePath, path);
        EXPECT_EQ(header.mapName, QStringLiteral("M"));
        EXPECT_EQ(header.version, QStringLiteral("3"));
        EXPECT_EQ(header.id.portNames, (QStringList {QStringLiteral("A"), QStringLiteral("B")}));
        EXPECT_EQ(header.id.vid, c.vid);
        EXPECT_EQ(header.id.pid, c.pid);
        EXPECT_EQ(header.id.firstDeck, c.firstDeck);
        EXPECT_EQ(header.id.secondDeck, c.secondDeck);
        EXPECT_EQ(header.id.identityReply, c.reply);
        EXPECT_EQ(header.id.isDefault, c.isDefault);
        EXPECT_EQ(header.id.hid, c.hid);
    }

    // A missing file gives an empty filePath, but one whose root tag is cut off keeps its path and
    // has no map name, so a caller can tell the two apart.
    EXPECT_TRUE(finder.get_mapping_from_path(quvara::test::testHome() + "/missing.djm").filePath.isEmpty());
    const QString broken = quvara::test::testHome() + "/broken.djm";
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<midi map-name=\"x\"");
    file.close();
    const ConsoleMapping header = finder.get_mapping_from_path(broken);
    EXPECT_EQ(header.filePath, broken);
    EXPECT_TRUE(header.mapName.isEmpty());
}

TEST(MidiFinderThread, CachesUntilTheFileChanges)
{
    MidiFinderThread finder;
    const QString path = writeRoot(quvara::test::testHome() + "/a.djm", R"(map-name="one")");
    EXPECT_EQ(finder.get_mapping_from_path(path).mapName, QStringLiteral("one"));
    EXPECT_EQ(finder.get_mapping_from_path(path).mapName, QStringLiteral("one"));
    EXPECT_EQ(finder.filesRead(), 1);

    writeRoot(path, R"(map-name="two")");
    QFile file(path);
    // Both texts have the same length and may be written within one tick of the file clock, so the
    // time is moved 10 s ahead to make the change show. ReadWrite keeps the text, where WriteOnly
    // alone would truncate it.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime);
    file.close();
    EXPECT_EQ(finder.get_mapping_from_path(path).mapName, QStringLiteral("two"));
    EXPECT_EQ(finder.get_mapping_from_path(path).mapName, QStringLiteral("two"));
    EXPECT_EQ(finder.filesRead(), 2);
}

// The scan thread and the GUI thread probe the same files at once.
TEST(MidiFinderThread, TwoThreadsShareTheCache)
{
    MidiFinderThread finder;
    QStringList paths;
    for (int i = 0; i < 50; ++i)
        paths.append(writeRoot(quvara::test::testHome() + QStringLiteral("/f%1.djm").arg(i),
            QStringLiteral("map-name=\"%1\"").arg(i)));
    const auto probe = [&] {
        for (int round = 0; round < 200; ++round) {
            for (int i = 0; i < paths.size(); ++i)
                ASSERT_EQ(finder.get_mapping_from_path(paths[i]).mapName, QString::number(i));
        }
    };
    std::thread scan(probe);
    probe();
    scan.join();
    // Both threads may miss on the same file at the same moment and each read it, so 2 x 50 reads
    // are allowed for the 20,000 lookups.
    EXPECT_LE(finder.filesRead(), 100);
}

} // namespace

// The scan lists the first folder and then the second, each by name, and reports on its own
// thread the headers made for one controller; a file that is no mapping, or another
// controller's, is left out. A second scan finds every header cached.
TEST(MidiFinderThread, ScansTheFoldersInOrderForOneController)
{
    const QString factory = quvara::test::testHome() + "/factory";
    const QString user = quvara::test::testHome() + "/user";
    ASSERT_TRUE(QDir().mkpath(factory) && QDir().mkpath(user));
    const QString pad = QStringLiteral(R"(name="Pad")");
    const QString b = writeRoot(factory + "/b.djm", pad);
    const QString a = writeRoot(factory + "/A.xml", pad);
    writeRoot(factory + "/keys.djm", R"(name="Keys")");
    writeRoot(factory + "/notes.txt", pad);
    const QString c = writeRoot(user + "/c.djm", pad);
    QFile broken(user + "/broken.djm");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<midi name=\"Pad\"");
    broken.close();

    MidiFinderThread finder;
    finder.setFolders({factory, user});
    console_id wanted;
    wanted.portNames = QStringList {QStringLiteral("Pad")};
    finder.setConsole(wanted);
    QStringList paths;
    QThread* reportedOn = nullptr;
    // With no receiver object the lambda runs directly on the emitting thread, so currentThread()
    // is the finder itself. The wait() below ends after run() has, which makes paths and
    // reportedOn readable without a lock.
    QObject::connect(&finder, &MidiFinderThread::midi_finder_finished, [&](const QList<ConsoleMapping>& found) {
        reportedOn = QThread::currentThread();
        paths.clear();
        for (const ConsoleMapping& header : found)
            paths.append(header.filePath);
    });
    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan);
        finder.start();
        ASSERT_TRUE(finder.wait(20000));
        EXPECT_EQ(paths, (QStringList {a, b, c}));
        EXPECT_EQ(reportedOn, &finder);
        EXPECT_EQ(finder.scannedConsole(), wanted);
        // The five are A.xml, b.djm, keys.djm, c.djm and broken.djm. The broken file and the other
        // controller's count once too, so a file left out of the result is still remembered.
        EXPECT_EQ(finder.filesRead(), 5) << "the second scan reads nothing again";
    }
}
