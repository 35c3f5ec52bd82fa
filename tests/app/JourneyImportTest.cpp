// Folders imported through the library's menu in the real program under Xvfb, as a new user
// does it: the status line counts the files while they are stored and says how many it took,
// All Songs, showing, lists them when the import ends, Analyze chosen at once analyses every
// one, links are followed once, and names that are not valid UTF-8 are named, not lost.
#include "JourneyPresses.h"
#include "JourneyProgram.h"
#include "JourneyWidgetsMatch.h"

#include "../platform/analysis/AnalysisSignals.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quvara::test {

namespace {

// Enough files that the import runs for a while: a person reads the count going up.
constexpr int kCountedFiles = 3000;

// Tempo and key to find: drums, bass and chords, each at a tempo of its own.
constexpr double kGrooveBpms[] = {96.0, 110.0, 120.0, 128.0, 140.0};

void report(const QString& what, double value, const QString& bound)
{
    std::printf("[journey import] %s = %.3f (bound %s)\n", qPrintable(what), value, qPrintable(bound));
    std::fflush(stdout);
}

// The songs the status bar counts ("502 SONGS"), -1 when it shows no count.
int songsCounted(const JourneyWidgets& list)
{
    const JourneyWidget* info = named(list, "totalInfo");
    bool ok = false;
    const int songs = info ? info->text.section(' ', 0, 0).toInt(&ok) : -1;
    return ok ? songs : -1;
}

// The cell of a row that reads as a tempo ("120.0"), 0 when it shows none.
double tempoOf(const QString& row)
{
    for (const QString& cell : row.split(" | ")) {
        bool ok = false;
        const double bpm = cell.trimmed().toDouble(&ok);
        if (ok && cell.contains(u'.') && bpm >= 40.0 && bpm <= 250.0)
            return bpm;
    }
    return 0.0;
}

// Title -> row, for the rows on screen whose title starts with `prefix`, and how often each
// title shows.
struct Rows
{
    std::map<QString, QString> byTitle;
    std::map<QString, int> shown;
};

Rows rowsStarting(const JourneyWidgets& list, const QString& prefix)
{
    Rows rows;
    for (const JourneyWidget& w : list)
        if (isShownTrackRow(w) && titleOf(w).startsWith(prefix)) {
            rows.byTitle[titleOf(w)] = w.text;
            ++rows.shown[titleOf(w)];
        }
    return rows;
}

std::string describe(const Rows& rows)
{
    std::string out;
    for (const auto& [title, row] : rows.byTitle)
        out += "\n  " + std::to_string(rows.shown.at(title)) + "x " + row.toStdString();
    return out;
}

// A file whose path below `folder` holds bytes that are not UTF-8: written under a plain
// name, then renamed by the system's own call, which takes any bytes.
bool writeUnderRawName(const QString& folder, const QByteArray& name)
{
    const QString plain = folder + "/.raw-name.wav";
    WavSpec small;
    small.sampleRate = 8000;
    small.channels = 1;
    return writeSilence(plain, 2.0, small)
        && ::rename(QFile::encodeName(plain).constData(), (QFile::encodeName(folder) + "/" + name).constData()) == 0;
}

bool makeLink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

class ImportJourney : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        const QString music = s_program->home() + "/Music";
        s_written = writeGrooves(music + "/Grooves") && writeLinked(music + "/Linked", s_program->home() + "/Other Drive/Set")
            && writeOddNames(music + "/Odd Names") && writeClips(music + "/Import Me");
        QElapsedTimer timer;
        timer.start();
        s_started = s_written && s_program->start();
        std::printf("[journey import] program start took %.1f s\n", double(timer.elapsed()) / 1000.0);
    }
    static void TearDownTestSuite() { s_program.reset(); }

    void SetUp() override
    {
        expectReady(program(), s_written, "the music folders could not be written", s_started, s_answered);
    }

    // One file of drums, bass and chords per tempo.
    static bool writeGrooves(const QString& folder)
    {
        if (!QDir().mkpath(folder))
            return false;
        for (const double bpm : kGrooveBpms) {
            Groove spec;
            spec.bpm = bpm;
            spec.seconds = 20.0;
            if (!writeWav(folder + QString("/groove %1.wav").arg(int(bpm)), groove(spec)))
                return false;
        }
        return true;
    }

    // Music of its own, a folder linked in from another drive, a link back up (a loop) and a
    // second link to a folder of its own.
    static bool writeLinked(const QString& folder, const QString& drive)
    {
        WavSpec small;
        small.sampleRate = 8000;
        small.channels = 1;
        return QDir().mkpath(folder + "/Own") && QDir().mkpath(drive)
            && writeSilence(folder + "/Own/linked own 1.wav", 2.0, small)
            && writeSilence(folder + "/Own/linked own 2.wav", 2.0, small)
            && writeSilence(drive + "/linked drive 1.wav", 2.0, small)
            && writeSilence(drive + "/linked drive 2.wav", 2.0, small) && makeLink(drive, folder + "/From Drive")
            && makeLink(folder, folder + "/Own/Loop") && makeLink(folder + "/Own", folder + "/Own Again");
    }

    // Two plain names, a file and a folder whose names are not UTF-8.
    static bool writeOddNames(const QString& folder)
    {
        WavSpec small;
        small.sampleRate = 8000;
        small.channels = 1;
        return QDir().mkpath(folder) && writeSilence(folder + "/odd plain 1.wav", 2.0, small)
            && writeSilence(folder + "/odd plain 2.wav", 2.0, small) && writeUnderRawName(folder, "odd \xff name.wav")
            && ::mkdir((QFile::encodeName(folder) + "/odd \xfe\xfd folder").constData(), 0755) == 0
            && writeUnderRawName(folder, "odd \xfe\xfd folder/odd inside.wav");
    }

    // Short, silent and each a file of its own, in nested folders as a music folder is.
    static bool writeClips(const QString& folder)
    {
        WavSpec small;
        small.sampleRate = 8000;
        small.channels = 1;
        for (int i = 0; i < kCountedFiles; ++i) {
            const QString sub = folder + QString("/%1/%2").arg(i / 100).arg(i / 10 % 10);
            if (!QDir().mkpath(sub) || !writeSilence(sub + QString("/clip %1.wav").arg(i, 4, 10, QChar('0')), 0.25, small))
                return false;
        }
        return true;
    }

    JourneyProgram& program() { return *s_program; }

    // The rows and status texts on screen, for a failure's message.
    std::string screenText()
    {
        std::string out;
        for (const JourneyWidget& w : program().widgets())
            if (w.className == "row" || w.className == "menuitem" || w.name == "alertText" || w.name == "totalInfo")
                out += "\n  " + w.className.toStdString() + " " + w.name.toStdString() + ": " + w.text.toStdString()
                    + (w.lit ? " (selected)" : "");
        return out;
    }

    // All Songs shown, with no search left from an earlier journey.
    void showAllSongs()
    {
        ASSERT_NO_FATAL_FAILURE(clickAllSongs(program()));
        // The count on the status bar follows the list on the next frames.
        program().waitUntil([](const JourneyWidgets& list) { return songsCounted(list) >= 0; }, 10000);
        QThread::msleep(1500);
    }

    // All Songs' button -> Import Folder -> the folder typed into the dialog's name field.
    void importFolder(const QString& folder)
    {
        ASSERT_NO_FATAL_FAILURE(showAllSongs());
        ASSERT_NO_FATAL_FAILURE(importFolderFromAllSongs(program(), folder));
    }

    // The songs the status bar counts once it counts `wanted` (what it counts after the
    // time-out otherwise); a count beyond it shows at once.
    int songsReaching(int wanted)
    {
        int songs = -1;
        program().waitUntil([&](const JourneyWidgets& list) {
            songs = songsCounted(list);
            return songs >= wanted;
        }, 30000);
        return songs;
    }

    // The library's search field given `text`; the rows the table then shows whose titles
    // start with `prefix`, once `count` distinct titles show (or after the time-out).
    Rows searchFor(const QString& text, const QString& prefix, size_t count)
    {
        const std::optional<JourneyWidget> search = program().waitFor([](const JourneyWidget& w) {
            return w.className.contains("LineEdit") && w.name.contains("search", Qt::CaseInsensitive) && !w.rect.isEmpty();
        });
        if (!search)
            return {};
        program().click(*search);
        program().key("ctrl+a");
        program().type(text);
        program().key("Return");
        Rows rows;
        program().waitUntil([&](const JourneyWidgets& list) {
            rows = rowsStarting(list, prefix);
            return rows.byTitle.size() >= count;
        }, 30000);
        // A second look a moment later: a row listed twice may come with a later refresh.
        QThread::msleep(1500);
        return rowsStarting(program().widgets(), prefix);
    }

    // Selects every row of the table (a click on one, then Ctrl+A); false when the rows of
    // these titles do not all show as selected.
    bool selectAll(const QString& onTitle, const std::vector<QString>& titles)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<JourneyWidget> row
                = program().waitFor([&](const JourneyWidget& w) { return isShownTrackRow(w) && titleOf(w) == onTitle; }, 10000);
            if (!row)
                return false;
            program().click(QPoint(row->rect.left() + row->rect.width() / 4, row->centre().y()));
            program().key("ctrl+a");
            if (program().waitUntil([&](const JourneyWidgets& list) {
                    return std::all_of(titles.begin(), titles.end(), [&](const QString& title) {
                        return std::any_of(list.begin(), list.end(),
                            [&](const JourneyWidget& w) { return isShownTrackRow(w) && titleOf(w) == title && w.lit; });
                    });
                }, 5000))
                return true;
        }
        return false;
    }

    // The texts the status line shows until `done` holds on a dump (or the time-out), each
    // once, in the order they came.
    QStringList watchStatus(const std::function<bool(const JourneyWidgets&, const QStringList&)>& done, int timeoutMs,
        bool* held = nullptr)
    {
        QStringList seen;
        QList<qint64> at; // when each text first showed, ms from the start of the watch
        QElapsedTimer timer;
        timer.start();
        const bool ok = program().waitUntil([&](const JourneyWidgets& list) {
            if (const JourneyWidget* alert = named(list, "alertText"))
                if (!alert->text.isEmpty() && (seen.isEmpty() || seen.last() != alert->text)) {
                    seen << alert->text;
                    at << timer.elapsed();
                }
            return done(list, seen);
        }, timeoutMs);
        if (held)
            *held = ok;
        for (qsizetype i = 0; i < seen.size(); ++i)
            std::printf("[journey import] status at %.1f s: %s\n", double(at[i]) / 1000.0, qPrintable(seen[i]));
        return seen;
    }

    static bool saw(const QStringList& seen, const QString& text)
    {
        return seen.contains(text, Qt::CaseInsensitive);
    }

    void dumpOnFailure(const char* what)
    {
        const QString shot = QDir::tempPath() + QString("/journey-import-%1.png").arg(what);
        program().screenshot().save(shot);
        QProcess count;
        count.start("sqlite3", {program().home() + "/Documents/Quvara/Quvara.db", "SELECT count(*) FROM tracks"});
        count.waitForFinished(10000);
        std::printf("[journey import] stored rows: %s\n", count.readAllStandardOutput().constData());
        std::printf("[journey import] screen at the end: %s%s\n%s\n", qPrintable(shot), screenText().c_str(),
            qPrintable(program().log().right(6000)));
    }

    static std::unique_ptr<JourneyProgram> s_program;
    static bool s_written;
    static bool s_started;
    static bool s_answered;
};

std::unique_ptr<JourneyProgram> ImportJourney::s_program;
bool ImportJourney::s_written = false;
bool ImportJourney::s_started = false;
bool ImportJourney::s_answered = false;

} // namespace

// Import Folder, then at once, as the rows show, select all -> Analyze -> All: every imported
// track shows a tempo near its own and a key, none left out because the import was still
// reading or storing them.
TEST_F(ImportJourney, AnalyzeRightAfterAnImportAnalysesEveryImportedTrack)
{
    ASSERT_NO_FATAL_FAILURE(importFolder(program().home() + "/Music/Grooves"));
    std::vector<QString> titles;
    for (const double bpm : kGrooveBpms)
        titles.push_back(QString("groove %1").arg(int(bpm)));
    bool shown = false;
    const QStringList before = watchStatus([&](const JourneyWidgets& list, const QStringList&) {
        return rowsStarting(list, "groove ").byTitle.size() == titles.size();
    }, 120000, &shown);
    ASSERT_TRUE(shown) << "All Songs does not list the grooves" << screenText();
    const bool finished = saw(before, QString("Import finished: %1 files").arg(titles.size()));
    std::printf("[journey import] the rows showed %s the import's end\n", finished ? "after" : "before");

    ASSERT_TRUE(selectAll(titles.front(), titles)) << "the rows could not be selected" << screenText();
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(program().chooseFromRowMenu(
        [&](const JourneyWidget& w) { return isShownTrackRow(w) && titleOf(w) == titles.front(); }, "Analyze", "All"))
        << "the menu offered no Analyze -> All" << screenText();
    const auto running = [](const JourneyWidgets& list) {
        return std::any_of(list.begin(), list.end(), [](const JourneyWidget& w) { return w.name == "stopAnalysis" && !w.rect.isEmpty(); });
    };
    const bool started = program().waitUntil(running, 60000);
    Rows rows;
    const bool analysed = program().waitUntil([&](const JourneyWidgets& list) {
        if (running(list))
            return false;
        rows = rowsStarting(list, "groove ");
        return std::all_of(titles.begin(), titles.end(), [&](const QString& title) {
            return !keyOf(rows.byTitle[title]).isEmpty() && tempoOf(rows.byTitle[title]) > 0.0;
        });
    }, 900000);
    report("seconds until every groove shows a tempo and a key", double(timer.elapsed()) / 1000.0, "900");
    EXPECT_TRUE(started) << "the stop button never showed: the analysis did not start";
    EXPECT_TRUE(analysed) << "not every imported track was analysed:" << describe(rows);
    std::printf("[journey import] after Analyze:%s\n", describe(rows).c_str());
    for (const double bpm : kGrooveBpms) {
        const QString title = QString("groove %1").arg(int(bpm));
        SCOPED_TRACE(title.toStdString());
        EXPECT_EQ(rows.shown[title], 1) << describe(rows);
        const double measured = tempoOf(rows.byTitle[title]);
        report(title + " tempo shown", measured, QString("%1 +- 1, or half or double").arg(bpm));
        // A tempo detector may settle on a half or double of the played tempo.
        const double ratio = measured / bpm;
        EXPECT_TRUE(std::abs(measured - bpm) <= 1.0 || std::abs(ratio - 0.5) < 0.01 || std::abs(ratio - 2.0) < 0.02)
            << rows.byTitle[title].toStdString();
    }
    if (!analysed)
        dumpOnFailure("analyze");
}

// A music folder with a folder linked in from another drive, a link back up to itself and
// a second link to one of its own folders: each file listed once, and the import counts each
// once.
TEST_F(ImportJourney, LinkedFoldersAreFollowedOnceAndALoopEnds)
{
    ASSERT_NO_FATAL_FAILURE(showAllSongs());
    const int songsBefore = songsCounted(program().widgets());
    ASSERT_NO_FATAL_FAILURE(importFolder(program().home() + "/Music/Linked"));
    bool ended = false;
    const QStringList seen = watchStatus([&](const JourneyWidgets&, const QStringList& texts) {
        return saw(texts, "Import finished: 4 files");
    }, 120000, &ended);
    EXPECT_TRUE(ended) << "the status line never said \"Import finished: 4 files\"" << screenText();
    const int songsAfter = songsReaching(songsBefore + 4);
    const Rows rows = searchFor("linked", "linked ", 4);
    std::printf("[journey import] linked rows:%s\n", describe(rows).c_str());
    report("songs added by the import of the linked folder", songsAfter - songsBefore, "4");
    for (const char* title : {"linked own 1", "linked own 2", "linked drive 1", "linked drive 2"}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(rows.shown.count(title) ? rows.shown.at(title) : 0, 1) << describe(rows);
    }
    EXPECT_EQ(rows.byTitle.size(), 4u) << describe(rows);
    if (!ended || rows.byTitle.size() != 4)
        dumpOnFailure("linked");
}

// A folder with two plain names beside a file and a folder whose names are not UTF-8: the
// plain files are listed, the status line names the two left out, and the program goes on.
TEST_F(ImportJourney, NamesThatAreNotUtf8AreNamedOnTheStatusLine)
{
    ASSERT_NO_FATAL_FAILURE(showAllSongs());
    const int songsBefore = songsCounted(program().widgets());
    ASSERT_NO_FATAL_FAILURE(importFolder(program().home() + "/Music/Odd Names"));
    const QString folder = program().home() + "/Music/Odd Names/";
    // The end of the import says how many files it took and names the two it left out, the
    // bytes that are not UTF-8 shown as U+FFFD, a folder with its separator.
    const QString end = "Import finished: 2 files. 2 files or folders left out, their names are not valid UTF-8: ";
    const QString badFile = folder + QString::fromUtf8("odd \xEF\xBF\xBD name.wav");
    const QString badFolder = folder + QString::fromUtf8("odd \xEF\xBF\xBD\xEF\xBF\xBD folder/");
    const auto namesBoth = [&](const QString& text) {
        return text.startsWith(end, Qt::CaseInsensitive) && text.contains(badFile, Qt::CaseInsensitive)
            && text.contains(badFolder, Qt::CaseInsensitive);
    };
    bool told = false;
    watchStatus([&](const JourneyWidgets&, const QStringList& texts) { return std::any_of(texts.begin(), texts.end(), namesBoth); },
        120000, &told);
    EXPECT_TRUE(told) << "the status line did not name both names with the end of the import" << screenText();
    // Long enough to be read: it stands until something else is asked of the program.
    QElapsedTimer standing;
    standing.start();
    const bool cleared = program().waitUntil([&](const JourneyWidgets& list) {
        const JourneyWidget* alert = named(list, "alertText");
        return !told || !alert || !namesBoth(alert->text);
    }, 8000);
    report("seconds the names stood on the status line", double(standing.elapsed()) / 1000.0, ">= 8");
    EXPECT_FALSE(cleared) << "the names left the status line at once" << screenText();
    const int songsAfter = songsReaching(songsBefore + 2);
    const Rows rows = searchFor("odd", "odd ", 2);
    std::printf("[journey import] odd-name rows:%s\n", describe(rows).c_str());
    report("songs added by the import of the odd names", songsAfter - songsBefore, "2");
    EXPECT_EQ(rows.byTitle.size(), 2u) << describe(rows);
    for (const char* title : {"odd plain 1", "odd plain 2"})
        EXPECT_EQ(rows.shown.count(title) ? rows.shown.at(title) : 0, 1) << title << describe(rows);
    EXPECT_EQ(songsAfter - songsBefore, 2);
    EXPECT_TRUE(program().isRunning());
    if (!told || rows.byTitle.size() != 2)
        dumpOnFailure("names");
}

// Thousands of files: the status line counts them while they are stored, then says how many
// the import took, and All Songs, showing, lists them.
TEST_F(ImportJourney, ImportFolderCountsTheFilesAndListsThemInAllSongs)
{
    ASSERT_NO_FATAL_FAILURE(showAllSongs());
    const int songsBefore = songsCounted(program().widgets());
    ASSERT_NO_FATAL_FAILURE(importFolder(program().home() + "/Music/Import Me"));
    // The alert line may show its text in capitals.
    static const QRegularExpression counting("(\\d+) (files found|remaining)", QRegularExpression::CaseInsensitiveOption);
    const QString end = QString("Import finished: %1 files").arg(kCountedFiles);
    int rows = 0;
    int songs = -1;
    bool listed = false;
    const QStringList seen = watchStatus([&](const JourneyWidgets& list, const QStringList& texts) {
        rows = 0;
        for (const JourneyWidget& w : list)
            if (isShownTrackRow(w) && titleOf(w).startsWith("clip "))
                ++rows;
        songs = songsCounted(list);
        return rows > 0 && songs - songsBefore >= kCountedFiles && saw(texts, end);
    }, 300000, &listed);
    // The counts seen before the end, each below the whole.
    QList<int> counts;
    for (const QString& text : seen) {
        if (saw({text}, end))
            break;
        const QRegularExpressionMatch match = counting.match(text);
        if (match.hasMatch() && match.captured(1).toInt() < kCountedFiles)
            counts << match.captured(1).toInt();
    }
    report("counts the status line showed while the import ran", counts.size(), ">= 1");
    report("rows of the imported clips on screen", rows, ">= 1");
    report("songs added", songs - songsBefore, QString::number(kCountedFiles));
    EXPECT_FALSE(counts.isEmpty()) << "the status line never showed a count while the import ran";
    EXPECT_TRUE(listed) << "All Songs shows " << rows << " clip rows and counts " << songs << " songs";
    EXPECT_EQ(songs - songsBefore, kCountedFiles);
    if (!listed)
        dumpOnFailure("count");
}

} // namespace quvara::test
