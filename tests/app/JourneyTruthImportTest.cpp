// What the browser shows of an import, held against the files and the library, in the real
// program under Xvfb: an iTunes library with one damaged entry keeps every other entry and
// its playlists and says which entry it skipped; a row dragged in a playlist shown sorted by
// title moves in the playlist's own order, on screen and in the stored order.
#include "JourneyDragSource.h"
#include "JourneyPresses.h"
#include "JourneyProgram.h"
#include "JourneyWidgetsMatch.h"

#include "support/WavFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace quvara::test {

namespace {

constexpr int kTunes = 20;
constexpr int kDamaged = 8; // the entry whose values cannot be read
// The playlists of the iTunes library and the tunes each holds.
const QList<int> kWarmUp {1, 8, 20};
const QList<int> kPeakHour {2, 3, 4, 5, 6, 7, 9};

// The reorder playlist's tracks in their stored order: by title they read alpha .. echo.
const QStringList kStoredOrder {"delta", "bravo", "echo", "alpha", "charlie"};

// The track table's rows top to bottom, as their titles.
QStringList shownTitles(const JourneyWidgets& list)
{
    std::vector<JourneyWidget> rows;
    for (const JourneyWidget& w : list)
        if (isTableRow(w))
            rows.push_back(w);
    std::sort(rows.begin(), rows.end(), [](const JourneyWidget& a, const JourneyWidget& b) { return a.rect.top() < b.rect.top(); });
    QStringList titles;
    for (const JourneyWidget& row : rows)
        titles << tableTitle(row);
    return titles;
}

QString tuneTitle(int n)
{
    return QString("Tune %1").arg(n, 2, 10, QChar('0'));
}

// An iTunes library of kTunes tracks, one entry a line, whose kDamaged-th entry holds a value
// that is no number and a number left open; the line that entry starts on in `damagedLine`.
QByteArray iTunesLibrary(const QString& folder, int* damagedLine)
{
    QStringList lines {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">",
        "<plist version=\"1.0\">", "<dict>", "<key>Major Version</key><integer>1</integer>", "<key>Tracks</key>", "<dict>"};
    for (int n = 1; n <= kTunes; ++n) {
        const QString location = QUrl::fromLocalFile(folder + "/" + tuneTitle(n) + ".wav").toString();
        QString values = QString("<key>Name</key><string>%1</string><key>Artist</key><string>Quvara</string>").arg(tuneTitle(n));
        if (n == kDamaged) {
            *damagedLine = int(lines.size()) + 1;
            values = "<key>Size</key><integer>abc</integer><key>Total Time</key><integer>12";
        }
        lines << QString("<key>%1</key><dict><key>Track ID</key><integer>%1</integer>%2<key>Location</key><string>%3</string></dict>")
                     .arg(n)
                     .arg(values, location);
    }
    lines << "</dict>" << "<key>Playlists</key>" << "<array>";
    const auto playlist = [&](const QString& name, const QString& id, const QList<int>& tunes) {
        QString items;
        for (int n : tunes)
            items += QString("<dict><key>Track ID</key><integer>%1</integer></dict>").arg(n);
        lines << QString("<dict><key>Name</key><string>%1</string><key>Playlist Persistent ID</key><string>%2</string>"
                         "<key>Playlist Items</key><array>%3</array></dict>")
                     .arg(name, id, items);
    };
    playlist("Warm Up", "A1B2C3D4E5F60001", kWarmUp);
    playlist("Peak Hour", "A1B2C3D4E5F60002", kPeakHour);
    lines << "</array>" << "</dict>" << "</plist>";
    return lines.join('\n').toUtf8() + '\n';
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeSilences(const QString& folder, const QStringList& names)
{
    if (!QDir().mkpath(folder))
        return false;
    WavSpec small;
    small.sampleRate = 8000;
    small.channels = 1;
    for (const QString& name : names)
        if (!writeSilence(folder + "/" + name + ".wav", 2.0, small))
            return false;
    return true;
}

// The stored order of the playlist `name`, as the file names (without suffix) of its entries,
// read from a copy of the library's files (the log with it), so the read changes nothing the
// program finds.
QStringList storedOrder(const QString& libraryFolder, const QString& name)
{
    QStringList order;
    QTemporaryDir copy;
    for (const char* suffix : {"", "-wal"})
        if (QFile::exists(libraryFolder + "/Quvara.db" + suffix))
            QFile::copy(libraryFolder + "/Quvara.db" + suffix, copy.path() + "/Quvara.db" + suffix);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "truth-import-order");
        db.setDatabaseName(copy.path() + "/Quvara.db");
        if (db.open()) {
            QSqlQuery q(db);
            constexpr int kTrackEntry = 3; // a playlist's row for one of its tracks
            q.prepare("SELECT data FROM playlists2 WHERE type = :type AND name = :name ORDER BY order_in_list");
            q.bindValue(":type", kTrackEntry);
            q.bindValue(":name", name);
            if (q.exec())
                while (q.next())
                    order << QFileInfo(q.value(0).toString()).completeBaseName();
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("truth-import-order");
    return order;
}

class TruthImportJourney : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        const QString music = s_program->home() + "/Music";
        QStringList tunes;
        for (int n = 1; n <= kTunes; ++n)
            tunes << tuneTitle(n);
        s_written = writeSilences(music + "/Tunes", tunes)
            && writeFile(music + "/iTunes/iTunes Music Library.xml", iTunesLibrary(music + "/Tunes", &s_damagedLine))
            && writeSilences(music + "/Reorder", kStoredOrder);
        s_started = s_written && s_program->start();
    }
    static void TearDownTestSuite() { s_program.reset(); }

    void SetUp() override
    {
        expectReady(program(), s_written, "the fixture files could not be written", s_started, s_answered);
    }

    JourneyProgram& program() { return *s_program; }
    QString libraryFolder() const { return s_program->home() + "/Documents/Quvara"; }

    std::string screenText()
    {
        std::string out;
        for (const JourneyWidget& w : program().widgets())
            if (w.className == "row" || w.className == "menuitem" || w.name == "alertText" || w.name == "totalInfo"
                || w.name == "CategoryItemWidget")
                out += "\n  " + w.className.toStdString() + " " + w.name.toStdString() + " [" + w.tip.toStdString()
                    + "]: " + w.text.toStdString();
        return out;
    }

    // The category strip's entry of that name (the strip shows icons; each names itself in
    // its tooltip).
    static auto stripEntry(const QString& name)
    {
        return [name](const JourneyWidget& w) { return w.name == "CategoryItemWidget" && w.tip == name && !w.rect.isEmpty(); };
    }

    static auto treeRow(const QString& text)
    {
        return [text](const JourneyWidget& w) { return w.className == "row" && w.text.trimmed() == text && !w.rect.isEmpty(); };
    }

    // The strip's entry pressed until the tree shows the row `shows` (a press may be taken
    // late); `seen` is given every dump on the way.
    bool openCategory(const QString& name, const QString& shows,
        const std::function<void(const JourneyWidgets&)>& seen = [](const JourneyWidgets&) {})
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<JourneyWidget> entry = program().waitFor(stripEntry(name));
            if (!entry)
                return false;
            program().click(*entry);
            if (program().waitUntil([&](const JourneyWidgets& list) {
                    seen(list);
                    return std::any_of(list.begin(), list.end(), treeRow(shows));
                }, 30000))
                return true;
        }
        return false;
    }

    // The tree's row pressed until the track table lists `count` rows; the titles it shows.
    QStringList openList(const QString& row, int count)
    {
        QStringList titles;
        for (int attempt = 0; attempt < 3 && titles.size() != count; ++attempt) {
            const std::optional<JourneyWidget> node = program().waitFor(treeRow(row));
            if (!node)
                break;
            program().click(QPoint(node->rect.left() + 30, node->centre().y()));
            program().waitUntil([&](const JourneyWidgets& list) {
                titles = shownTitles(list);
                return titles.size() == count;
            }, 20000);
        }
        return titles;
    }

    static std::unique_ptr<JourneyProgram> s_program;
    static bool s_written;
    static bool s_started;
    static bool s_answered;
    static int s_damagedLine;
};

std::unique_ptr<JourneyProgram> TruthImportJourney::s_program;
bool TruthImportJourney::s_written = false;
bool TruthImportJourney::s_started = false;
bool TruthImportJourney::s_answered = false;
int TruthImportJourney::s_damagedLine = 0;

} // namespace

// The music folder's iTunes library, whose 8th entry is damaged: its node in the browser lists
// both playlists with every tune that reads (the damaged one left out) and says on the status
// line that one entry was skipped, and on which line of the file.
TEST_F(TruthImportJourney, AnITunesLibraryWithOneDamagedEntryKeepsEveryOtherEntry)
{
    QStringList alerts;
    const auto noteAlert = [&](const JourneyWidgets& list) {
        if (const JourneyWidget* alert = named(list, "alertText"); alert && !alert->text.isEmpty() && !alerts.contains(alert->text))
            alerts << alert->text;
    };
    ASSERT_TRUE(openCategory("iTunes", "Warm Up", noteAlert)) << "the iTunes node lists no playlist" << screenText();
    const QString said = QString("1 entry could not be read and was skipped, at line %1").arg(s_damagedLine);
    const auto saidIt = [&] {
        return std::any_of(alerts.begin(), alerts.end(), [&](const QString& a) { return a.contains(said, Qt::CaseInsensitive); });
    };
    const bool told = saidIt() || program().waitUntil([&](const JourneyWidgets& list) {
        noteAlert(list);
        return saidIt();
    }, 30000);
    report("truth import", "the status line after the iTunes node opened", alerts.join(" / "), "\"..." + said + "...\"");
    EXPECT_TRUE(told) << screenText() << program().log().right(6000).toStdString();
    EXPECT_TRUE(program().waitFor(treeRow("Peak Hour"), 5000)) << "the second playlist is missing" << screenText();

    struct Case
    {
        const char* playlist;
        QList<int> tunes;
    };
    for (const Case& c : {Case {"Warm Up", kWarmUp}, Case {"Peak Hour", kPeakHour}}) {
        SCOPED_TRACE(c.playlist);
        QStringList expected;
        for (int n : c.tunes)
            if (n != kDamaged)
                expected << tuneTitle(n);
        const QStringList shown = openList(c.playlist, int(expected.size()));
        report("truth import", QString("tunes the playlist %1 lists").arg(c.playlist), shown.join(", "), expected.join(", "));
        QStringList sortedShown = shown;
        sortedShown.sort();
        EXPECT_EQ(sortedShown, expected) << screenText();
    }
    EXPECT_TRUE(program().isRunning());
}

// A playlist shown sorted by title, its 4th row dragged onto its 1st: the rows show in the
// playlist's own order (#) with the dragged track moved to the place of the one it was dropped
// on, and the stored order is the same.
TEST_F(TruthImportJourney, ARowDraggedInAPlaylistSortedByTitleMovesInItsOwnOrder)
{
    // The playlist is made as a person makes one from a file manager: its files, in their
    // order, dropped on the strip's Playlists entry, and named.
    QStringList files;
    for (const QString& name : kStoredOrder)
        files << program().home() + "/Music/Reorder/" + name + ".wav";
    DragSource source(program(), files, QRect(1500, 900, 160, 100));
    ASSERT_TRUE(source.waitReady()) << source.output().toStdString();
    const std::optional<JourneyWidget> playlists = program().waitFor(stripEntry("Playlists"));
    ASSERT_TRUE(playlists);
    ASSERT_TRUE(source.dropOn(QPoint(1580, 950), playlists->centre())) << source.output().toStdString();
    QString why;
    ASSERT_TRUE(program().answerNameQuestion("Reorder", &why)) << why.toStdString() << screenText();
    ASSERT_TRUE(program().waitUntil([&](const JourneyWidgets&) { return storedOrder(libraryFolder(), "Reorder") == kStoredOrder; }))
        << "the playlist was not stored in the order dropped: " << storedOrder(libraryFolder(), "Reorder").join(", ").toStdString();
    ASSERT_TRUE(openCategory("Playlists", "Reorder")) << "the new playlist is not in the tree" << screenText();

    // Opened, and sorted by title with a press on its header.
    const QStringList opened = openList("Reorder", int(kStoredOrder.size()));
    ASSERT_EQ(opened.size(), kStoredOrder.size()) << screenText();
    QStringList byTitle = kStoredOrder;
    byTitle.sort();
    QStringList shown = opened;
    for (int attempt = 0; attempt < 3 && shown != byTitle; ++attempt) {
        const std::optional<JourneyWidget> header = program().waitFor(
            [](const JourneyWidget& w) { return w.className == "section" && w.text.trimmed() == "Title" && !w.rect.isEmpty(); });
        ASSERT_TRUE(header) << "no Title header" << screenText();
        program().click(*header);
        program().waitUntil([&](const JourneyWidgets& list) {
            shown = shownTitles(list);
            return shown == byTitle;
        }, 10000);
    }
    report("truth import", "the playlist's rows after a press on Title", shown.join(", "), byTitle.join(", "));
    ASSERT_EQ(shown, byTitle) << screenText();

    // Row 4 (delta, first in the stored order) onto row 1 (alpha, fourth): delta leaves its
    // place and takes alpha's, in the playlist's own order.
    QStringList expected = kStoredOrder;
    const qsizetype onto = expected.indexOf(byTitle[0]);
    const QString dragged = byTitle[3];
    expected.removeAll(dragged);
    expected.insert(onto, dragged);
    const auto rowOf = [&](const QString& title) {
        return program().waitFor(tableRowTitled(title));
    };
    bool moved = false;
    for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
        const std::optional<JourneyWidget> from = rowOf(dragged);
        const std::optional<JourneyWidget> to = rowOf(byTitle[0]);
        ASSERT_TRUE(from && to) << screenText();
        // Picked first, as a person picks the row before pulling it.
        const QPoint grip(from->rect.left() + from->rect.width() / 4, from->centre().y());
        program().click(grip);
        QThread::msleep(300);
        program().drag(grip, QPoint(to->rect.left() + to->rect.width() / 4, to->centre().y()));
        moved = program().waitUntil([&](const JourneyWidgets& list) {
            shown = shownTitles(list);
            return shown == expected;
        }, 10000);
    }
    report("truth import", "the playlist's rows after row 4 was dragged onto row 1", shown.join(", "), expected.join(", "));
    EXPECT_TRUE(moved) << screenText();
    QStringList stored;
    program().waitUntil([&](const JourneyWidgets&) {
        stored = storedOrder(libraryFolder(), "Reorder");
        return stored == expected;
    }, 30000);
    report("truth import", "the playlist's stored order after the drag", stored.join(", "), expected.join(", "));
    EXPECT_EQ(stored, expected);
}

} // namespace quvara::test
