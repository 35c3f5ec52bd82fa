// What the library's screen says, held against what the library holds, in the real program
// under Xvfb: the status bar's total of the shown list is the sum of the stored lengths, also
// after the program was killed and started again; tracks never analysed show no tempo after a
// restart, in the table and on a deck; and files dropped on a deck that cannot be played are
// named with the reason.
#include "JourneyDragSource.h"
#include "JourneyPresses.h"
#include "JourneyProgram.h"
#include "JourneyWidgetsMatch.h"

#include "support/WavFixture.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quvara::test {

namespace {

// Lengths whose fractions add up to seconds the whole seconds alone lack (30.025 s against 27 s).
constexpr double kLengths[] = {2.5, 3.25, 4.75, 5.5, 6.125, 7.9};
constexpr int kTracks = int(std::size(kLengths));

// The cell of a row that reads as a tempo ("90.0"), empty when it shows none.
QString tempoCell(const QString& row)
{
    for (const QString& cell : row.split(" | ")) {
        bool ok = false;
        const double bpm = cell.trimmed().toDouble(&ok);
        if (ok && cell.contains(u'.') && bpm >= 40.0 && bpm <= 250.0)
            return cell.trimmed();
    }
    return {};
}

// As the status bar writes a duration: h:mm:ss from an hour on, else m:ss.
QString prettyTime(int seconds)
{
    const int h = seconds / 3600;
    const int m = seconds / 60 % 60;
    const int s = seconds % 60;
    return h > 0 ? QString("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'))
                 : QString("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
}

// The count and the stored lengths' sum of the library's tracks below `folder`, read from a
// copy of its files (the log with it), so the read changes nothing the program finds.
std::pair<int, double> storedLengths(const QString& libraryFolder, const QString& folder)
{
    std::pair<int, double> result {-1, 0.0};
    QTemporaryDir copy;
    for (const char* suffix : {"", "-wal"})
        if (QFile::exists(libraryFolder + "/Quvara.db" + suffix))
            QFile::copy(libraryFolder + "/Quvara.db" + suffix, copy.path() + "/Quvara.db" + suffix);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "truth-library");
        db.setDatabaseName(copy.path() + "/Quvara.db");
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare("SELECT count(*), total(length) FROM tracks WHERE absolutepath LIKE :folder");
            q.bindValue(":folder", folder + "/%");
            if (q.exec() && q.next())
                result = {q.value(0).toInt(), q.value(1).toDouble()};
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("truth-library");
    return result;
}

// A file whose name holds bytes a QString cannot carry: written under a plain name, then
// renamed by the system's own call.
bool writeUnderRawName(const QString& folder, const QByteArray& name)
{
    const QString plain = folder + "/.raw-name.wav";
    WavSpec small;
    small.sampleRate = 8000;
    small.channels = 1;
    return writeSilence(plain, 2.0, small)
        && ::rename(QFile::encodeName(plain).constData(), (QFile::encodeName(folder) + "/" + name).constData()) == 0;
}

class TruthLibraryJourney : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        s_written = writeTracks(s_program->home() + "/Music/Truth") && writeDrops(s_program->home() + "/Drops");
        s_started = s_written && s_program->start();
    }
    static void TearDownTestSuite()
    {
        // The temporary home cannot remove a name it cannot spell: that one goes first.
        if (s_program)
            ::unlink((QFile::encodeName(s_program->home()) + "/Drops/bad \xff name.wav").constData());
        s_program.reset();
    }

    void SetUp() override
    {
        expectReady(program(), s_written, "the fixture files could not be written", s_started, s_answered);
    }

    // Silent tracks named "truth N", of the lengths above.
    static bool writeTracks(const QString& folder)
    {
        if (!QDir().mkpath(folder))
            return false;
        WavSpec small;
        small.sampleRate = 8000;
        small.channels = 1;
        for (int i = 0; i < kTracks; ++i)
            if (!writeSilence(folder + QString("/truth %1.wav").arg(i + 1), kLengths[i], small))
                return false;
        return true;
    }

    // Files a deck cannot play: a name that is not UTF-8, one with a line break, a link to
    // nothing, two links to each other and a folder.
    static bool writeDrops(const QString& folder)
    {
        const QByteArray root = QFile::encodeName(folder);
        return QDir().mkpath(folder) && writeUnderRawName(folder, "bad \xff name.wav")
            && writeUnderRawName(folder, "two\nlines.wav")
            && ::symlink((root + "/gone.wav").constData(), (root + "/dangling.wav").constData()) == 0
            && ::symlink((root + "/loop b.wav").constData(), (root + "/loop a.wav").constData()) == 0
            && ::symlink((root + "/loop a.wav").constData(), (root + "/loop b.wav").constData()) == 0
            && ::mkdir((root + "/folder.wav").constData(), 0755) == 0;
    }

    JourneyProgram& program() { return *s_program; }
    QString libraryFolder() const { return s_program->home() + "/Documents/Quvara"; }

    std::string screenText()
    {
        std::string out;
        for (const JourneyWidget& w : program().widgets())
            if (w.className == "row" || w.className == "menuitem" || w.name == "alertText" || w.name == "totalInfo")
                out += "\n  " + w.className.toStdString() + " " + w.name.toStdString() + ": " + w.text.toStdString();
        return out;
    }

    void showAllSongs()
    {
        ASSERT_NO_FATAL_FAILURE(clickAllSongs(program()));
        QThread::msleep(1500);
    }

    // All Songs' button -> Import Folder -> the folder typed into the dialog's name field.
    void importFolder(const QString& folder)
    {
        ASSERT_NO_FATAL_FAILURE(showAllSongs());
        ASSERT_NO_FATAL_FAILURE(importFolderFromAllSongs(program(), folder));
    }

    // The search field given `text`; the rows shown whose titles start with "truth ", once all
    // the tracks show (or after the time-out).
    std::map<QString, QString> searchTruth()
    {
        std::map<QString, QString> rows;
        const std::optional<JourneyWidget> search = program().waitFor([](const JourneyWidget& w) {
            return w.className.contains("LineEdit") && w.name.contains("search", Qt::CaseInsensitive) && !w.rect.isEmpty();
        });
        if (!search)
            return rows;
        program().click(*search);
        program().key("ctrl+a");
        program().type("truth");
        program().key("Return");
        program().waitUntil([&](const JourneyWidgets& list) {
            rows.clear();
            for (const JourneyWidget& w : list)
                if (isShownTrackRow(w) && titleOf(w).startsWith("truth "))
                    rows[titleOf(w)] = w.text;
            return int(rows.size()) == kTracks;
        }, 60000);
        return rows;
    }

    // The status bar's total once it counts the shown tracks ("6 SONGS, 0:30" -> "0:30").
    QString shownTotal(int songs)
    {
        QString total;
        program().waitUntil([&](const JourneyWidgets& list) {
            const JourneyWidget* info = named(list, "totalInfo");
            if (!info || info->text.section(' ', 0, 0).toInt() != songs)
                return false;
            total = info->text.section(',', 1).trimmed();
            return !total.isEmpty();
        }, 30000);
        return total;
    }

    // The shown total of the truth tracks against the stored lengths' sum, and their tempo
    // cells, which show none: none of them was analysed.
    void checkTotalAndTempi(const char* when)
    {
        SCOPED_TRACE(when);
        const std::map<QString, QString> rows = searchTruth();
        ASSERT_EQ(int(rows.size()), kTracks) << screenText();
        const QString shown = shownTotal(kTracks);
        const auto [count, seconds] = storedLengths(libraryFolder(), program().home() + "/Music/Truth");
        const QString stored = prettyTime(int(std::floor(seconds + 1e-6)));
        report("truth", QString("%1: shown total of %2 tracks").arg(when).arg(kTracks), shown, stored + " from the library");
        EXPECT_EQ(count, kTracks);
        EXPECT_EQ(shown, stored) << screenText();
        for (const auto& [title, row] : rows) {
            SCOPED_TRACE(title.toStdString());
            EXPECT_EQ(tempoCell(row), QString()) << row.toStdString();
        }
    }

    static std::unique_ptr<JourneyProgram> s_program;
    static bool s_written;
    static bool s_started;
    static bool s_answered;
};

std::unique_ptr<JourneyProgram> TruthLibraryJourney::s_program;
bool TruthLibraryJourney::s_written = false;
bool TruthLibraryJourney::s_started = false;
bool TruthLibraryJourney::s_answered = false;

} // namespace

// Six tracks imported: the shown total is the sum of their stored lengths (30.025 s show as
// 0:30, not the 0:27 of their whole seconds), before and after the program was killed and
// started again, and not one of them, never analysed, shows a tempo.
TEST_F(TruthLibraryJourney, TheShownTotalIsTheLibrarysSumAndNoTempoShowsThatWasNeverMeasured)
{
    ASSERT_NO_FATAL_FAILURE(importFolder(program().home() + "/Music/Truth"));
    ASSERT_TRUE(program().waitUntil([](const JourneyWidgets& list) {
        const JourneyWidget* alert = named(list, "alertText");
        return alert && alert->text.contains(QString("Import finished: %1 files").arg(kTracks), Qt::CaseInsensitive);
    }, 120000)) << "the import did not end" << screenText();
    // The rows are stored once the import has ended and the library wrote them.
    ASSERT_TRUE(program().waitUntil([&](const JourneyWidgets&) {
        return storedLengths(libraryFolder(), program().home() + "/Music/Truth").first == kTracks;
    }, 60000)) << "the library did not store the tracks";
    ASSERT_NO_FATAL_FAILURE(checkTotalAndTempi("before the kill"));

    ASSERT_TRUE(program().kill());
    ASSERT_TRUE(program().start()) << program().log().toStdString();
    // A start after a kill may ask the first start's question again.
    const auto isNotice = [](const JourneyWidget& w) { return w.text.contains("STEMs requires", Qt::CaseInsensitive); };
    if (const std::optional<JourneyWidget> notice = program().waitFor(isNotice, 15000))
        if (const std::optional<JourneyWidget> ok = program().nearestWithText(*notice, "OK"))
            program().click(*ok);
    ASSERT_NO_FATAL_FAILURE(showAllSongs());
    ASSERT_NO_FATAL_FAILURE(checkTotalAndTempi("after the kill and a start"));
}

// Files dropped on deck 1 that cannot be played: each is named on the status line with the
// reason, deck 1 loads nothing and the program goes on.
TEST_F(TruthLibraryJourney, FilesADeckCannotPlayAreNamedWithTheReasonWhenDropped)
{
    const QString folder = program().home() + "/Drops";
    const QByteArray root = QFile::encodeName(folder);
    struct Case
    {
        const char* what;
        QByteArray path;
        QString said;
    };
    const Case cases[] = {
        {"not UTF-8", root + "/bad \xff name.wav", ": its name is not valid UTF-8"},
        {"a line break", root + "/two\nlines.wav", ": its name holds a line break"},
        {"a dangling link", root + "/dangling.wav", ": it is a link to " + folder + "/gone.wav, which does not exist"},
        {"links to each other", root + "/loop a.wav", ": it is a link that leads back to itself"},
        {"a folder", root + "/folder.wav", ": it is a folder, not an audio file"},
    };
    const std::optional<JourneyWidget> title = program().waitForName("song_title_deck1", 1);
    ASSERT_TRUE(title) << "no title of deck 1" << screenText();
    const QString before = title->text;
    std::vector<std::unique_ptr<DragSource>> sources; // each serves its drop while it lives
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QUrl url = QUrl::fromEncoded("file://" + c.path.toPercentEncoding("/"));
        sources.push_back(std::make_unique<DragSource>(program(), QList<QUrl> {url}, QRect(1500, 900, 160, 100)));
        DragSource& source = *sources.back();
        ASSERT_TRUE(source.waitReady()) << source.output().toStdString();
        ASSERT_TRUE(source.dropOn(QPoint(1580, 950), title->centre())) << source.output().toStdString();
        QString alert;
        const bool told = program().waitUntil([&](const JourneyWidgets& list) {
            const JourneyWidget* w = named(list, "alertText");
            alert = w ? w->text : QString();
            return alert.contains("Cannot play", Qt::CaseInsensitive) && alert.contains(c.said, Qt::CaseInsensitive);
        }, 30000);
        report("truth", QString("status line after dropping %1").arg(c.what), alert, QString("\"Cannot play ...%1\"").arg(c.said));
        EXPECT_TRUE(told) << alert.toStdString() << screenText();
        const std::optional<JourneyWidget> now = program().waitForName("song_title_deck1", 1, 5000);
        EXPECT_TRUE(now && now->text == before) << "deck 1 shows " << (now ? now->text.toStdString() : "nothing");
    }
    EXPECT_TRUE(program().isRunning());
}

// After the restart above, a track never measured loaded on deck 1 shows no tempo in the
// deck's header either, and its row still shows none.
TEST_F(TruthLibraryJourney, ADeckShowsNoTempoForATrackNeverMeasured)
{
    ASSERT_EQ(int(searchTruth().size()), kTracks) << screenText();
    const std::optional<JourneyWidget> row = program().waitFor(
        [](const JourneyWidget& w) { return isShownTrackRow(w) && titleOf(w) == "truth 6"; });
    ASSERT_TRUE(row) << screenText();
    const std::optional<JourneyWidget> title = program().waitForName("song_title_deck1", 1);
    ASSERT_TRUE(title) << "no title of deck 1";
    const auto deckShows = [](const JourneyWidgets& list) {
        for (const JourneyWidget& w : list)
            if (w.name == "song_title_deck1" && w.deck == 1 && w.text.contains("truth 6", Qt::CaseInsensitive))
                return true;
        return false;
    };
    bool loaded = false;
    for (int attempt = 0; attempt < 3 && !loaded; ++attempt) {
        program().drag(QPoint(row->rect.left() + row->rect.width() / 3, row->centre().y()), title->centre());
        loaded = program().waitUntil(deckShows, 20000);
    }
    ASSERT_TRUE(loaded) << "deck 1 did not load truth 6";
    // The header as it settles: several looks over two seconds, none of them a tempo.
    QString header;
    bool tempoShown = false;
    for (int look = 0; look < 4; ++look) {
        const std::optional<JourneyWidget> bpm = program().waitForName("bpm", 1, 5000);
        ASSERT_TRUE(bpm) << "no tempo text on deck 1";
        header = bpm->text;
        bool number = false;
        header.trimmed().toDouble(&number);
        tempoShown = tempoShown || number;
        QThread::msleep(500);
    }
    report("truth", "deck 1 header tempo of a track never measured", QString("\"%1\"").arg(header), "no number");
    EXPECT_FALSE(tempoShown) << header.toStdString();
    // Nor does its row take one from the deck.
    const std::optional<JourneyWidget> after = program().waitFor(
        [](const JourneyWidget& w) { return isShownTrackRow(w) && titleOf(w) == "truth 6"; }, 5000);
    ASSERT_TRUE(after) << screenText();
    EXPECT_EQ(tempoCell(after->text), QString()) << after->text.toStdString();
}

} // namespace quvara::test
