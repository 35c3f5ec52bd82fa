// The key a person reads in the track table after Analyze: the real program on a profile of
// its own, whose music folder holds chord cadences of known key, analysed from the browser's
// own menu by real clicks, again and again, all at once and one at a time.
#include "JourneyProgram.h"
#include "JourneyWidgetsMatch.h"

#include "../platform/analysis/AnalysisSignals.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace quvara::test {

namespace {

struct Piece
{
    const char* file; // its title in the table is the file's name
    int tonic; // semitones above C
    bool minor;
    const char* openKey; // as the table shows it in the notation a fresh profile chooses
};

// I-IV-V7-I and i-iv-V7-i in four keys.
const Piece kPieces[] = {
    {"cadence-c-major", 0, false, "1D"},
    {"cadence-a-minor", 9, true, "1m"},
    {"cadence-g-major", 7, false, "2D"},
    {"cadence-b-minor", 11, true, "3m"},
};

// Silence beside them: it has no key to show.
const char* const kSilence = "silence";

// Title -> the whole row as shown, for the rows of the pieces and the silence.
using Table = std::map<QString, QString>;

Table piecesShown(const JourneyWidgets& list)
{
    Table rows;
    for (const JourneyWidget& w : list) {
        if (!isTrackRow(w))
            continue;
        for (const Piece& piece : kPieces)
            if (titleOf(w) == piece.file)
                rows[piece.file] = w.text;
        if (titleOf(w) == kSilence)
            rows[kSilence] = w.text;
    }
    return rows;
}

std::string describe(const Table& table)
{
    std::string out;
    for (const auto& [title, row] : table)
        out += "\n  " + row.toStdString();
    return out;
}

} // namespace

class JourneyKeys : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        const QString music = s_program->home() + "/Music";
        QDir().mkpath(music);
        s_written = true;
        for (const Piece& piece : kPieces)
            s_written = s_written
                && writeWav(music + "/" + piece.file + ".wav", cadence(piece.tonic, piece.minor, 2.0, 24.0, 44100));
        s_written = s_written && writeSilence(music + "/" + kSilence + ".wav", 24.0);
        QElapsedTimer timer;
        timer.start();
        s_started = s_program->start();
        std::printf("[journey keys] program start took %.1f s\n", double(timer.elapsed()) / 1000.0);
    }
    static void TearDownTestSuite() { s_program.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_written);
        ASSERT_TRUE(s_started) << s_program->log().toStdString();
        ASSERT_TRUE(s_program->isRunning()) << s_program->log().toStdString();
    }

    JourneyProgram& program() { return *s_program; }

    // The first start's modal notice about stems stands before everything else.
    void answerFirstNotice()
    {
        QString why;
        ASSERT_TRUE(program().answerFirstStartNotice(&why)) << why.toStdString();
    }

    // The rows and menu entries on screen, for a failure's message.
    std::string rowsOnScreen()
    {
        std::string rows;
        for (const JourneyWidget& w : program().widgets())
            if (w.className == "row" || w.className == "menuitem")
                rows += "\n  " + w.className.toStdString() + " " + w.name.toStdString() + ": " + w.text.toStdString()
                    + (w.lit ? " (selected)" : "");
        return rows;
    }

    // Finder (the strip's folder icon) -> Music in the browser's tree, until the table lists
    // every file of the folder.
    void openMusicFolder()
    {
        const auto treeRow = [&](const QString& text) {
            return program().waitFor(
                [&](const JourneyWidget& w) { return w.className == "row" && w.text == text && !w.rect.isEmpty(); }, 10000);
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::optional<JourneyWidget> music = treeRow("Music");
            if (!music) {
                // The folder icon of the category strip: captioned "Finder", or, where the strip
                // shows its icons alone, saying so in its tip.
                const std::optional<JourneyWidget> finder = program().waitFor(
                    [](const JourneyWidget& w) {
                        return (w.tip == "Finder" || (w.className == "QLabel" && w.text == "Finder")) && !w.rect.isEmpty();
                    }, 10000);
                ASSERT_TRUE(finder) << "the browser shows no Finder; the rows on screen:" << rowsOnScreen();
                program().click(*finder);
                music = treeRow("Music");
            }
            if (!music)
                continue;
            program().click(*music);
            if (program().waitUntil([](const JourneyWidgets& list) { return piecesShown(list).size() == std::size(kPieces) + 1; },
                    20000))
                return;
        }
        FAIL() << "the table does not list the pieces of the music folder; the rows on screen:" << rowsOnScreen();
    }

    // Selects the rows of these pieces (all of them: a click and Ctrl+A), as a person does.
    bool select(const std::vector<QString>& titles)
    {
        const auto selected = [&](const JourneyWidgets& list) {
            std::vector<QString> lit;
            for (const JourneyWidget& w : list)
                if (isTrackRow(w) && w.lit)
                    lit.push_back(titleOf(w));
            std::sort(lit.begin(), lit.end());
            return lit;
        };
        std::vector<QString> wanted = titles;
        std::sort(wanted.begin(), wanted.end());
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<JourneyWidget> row = program().waitFor(
                [&](const JourneyWidget& w) { return isTrackRow(w) && titleOf(w) == titles.front(); }, 10000);
            if (!row)
                return false;
            program().click(QPoint(row->rect.left() + row->rect.width() / 4, row->centre().y()));
            if (titles.size() > 1)
                program().key("ctrl+a");
            if (program().waitUntil([&](const JourneyWidgets& list) { return selected(list) == wanted; }, 5000))
                return true;
        }
        return false;
    }

    // Right-click on a selected row -> Analyze -> `entry`, pressed; false when the menu did
    // not offer it.
    bool pickFromAnalyze(const QString& onRow, const QString& entry)
    {
        return program().chooseFromRowMenu(
            [&](const JourneyWidget& w) { return isTrackRow(w) && titleOf(w) == onRow; }, "Analyze", entry);
    }

    // Analyze -> All, then the end of the analysis: the stop button the window shows while it
    // runs has come and gone, and every one of `titles` shows a key. The table as it shows
    // then; empty when the analysis did not start or end.
    Table analyzeAll(const QString& onRow, const std::vector<QString>& titles)
    {
        const auto running = [](const JourneyWidgets& list) {
            return std::any_of(list.begin(), list.end(), [](const JourneyWidget& w) { return w.name == "stopAnalysis" && !w.rect.isEmpty(); });
        };
        QElapsedTimer timer;
        timer.start();
        if (!pickFromAnalyze(onRow, "All"))
            return {};
        const bool started = program().waitUntil(running, 60000);
        Table shown;
        const bool ended = program().waitUntil([&](const JourneyWidgets& list) {
            if (running(list))
                return false;
            shown = piecesShown(list);
            return std::all_of(titles.begin(), titles.end(), [&](const QString& t) { return !keyOf(shown[t]).isEmpty(); });
        }, 900000);
        std::printf("[journey keys] analysis of %zu tracks: %s after %.1f s\n", titles.size(),
            ended ? "ended" : "did not end", double(timer.elapsed()) / 1000.0);
        EXPECT_TRUE(started) << "the stop button never showed: the analysis did not start";
        if (!ended)
            return {};
        // A last refresh of the rows may follow the end: the table as it stands a moment later.
        QThread::msleep(2000);
        return piecesShown(program().widgets());
    }

    static std::unique_ptr<JourneyProgram> s_program;
    static bool s_written;
    static bool s_started;
};

std::unique_ptr<JourneyProgram> JourneyKeys::s_program;
bool JourneyKeys::s_written = false;
bool JourneyKeys::s_started = false;

// Analyze -> All twice on the whole music folder, then once more on each cadence alone: every
// run shows the same rows (key, tempo, every column), the key each cadence is written in, and
// no key for the silence; the deck a track is loaded on shows the table's key.
TEST_F(JourneyKeys, AnalyzeAllTwiceAndAloneShowsTheSameRightKeys)
{
    ASSERT_NO_FATAL_FAILURE(answerFirstNotice());
    ASSERT_NO_FATAL_FAILURE(openMusicFolder());
    std::vector<QString> titles;
    for (const Piece& piece : kPieces)
        titles.push_back(piece.file);
    std::vector<QString> everything = titles;
    everything.push_back(kSilence);
    std::vector<Table> runs;
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(select(everything)) << "the pieces could not be selected" << describe(piecesShown(program().widgets()));
        runs.push_back(analyzeAll(titles.front(), titles));
        ASSERT_EQ(runs.back().size(), everything.size()) << "run " << run << describe(runs.back());
        std::printf("[journey keys] run %d (all at once):%s\n", run, describe(runs.back()).c_str());
    }
    for (const Piece& piece : kPieces) {
        SCOPED_TRACE(piece.file);
        EXPECT_EQ(keyOf(runs[0][piece.file]).toStdString(), piece.openKey) << "the key is wrong";
        for (size_t run = 1; run < runs.size(); ++run)
            EXPECT_EQ(runs[run][piece.file].toStdString(), runs[0][piece.file].toStdString())
                << "Analyze " << run + 1 << " changed the row";
    }
    for (const Table& run : runs)
        EXPECT_EQ(keyOf(run.at(kSilence)).toStdString(), "") << "silence shows a key: " << run.at(kSilence).toStdString();

    // One at a time: each track analysed alone gives the row it had in the batch.
    Table alone;
    for (const QString& title : titles) {
        ASSERT_TRUE(select({title}));
        const Table shown = analyzeAll(title, {title});
        ASSERT_FALSE(shown.empty()) << title.toStdString();
        alone[title] = shown.at(title);
    }
    std::printf("[journey keys] one at a time:%s\n", describe(alone).c_str());
    for (const QString& title : titles)
        EXPECT_EQ(alone[title].toStdString(), runs[0][title].toStdString()) << "alone and in the batch differ";

    // The deck: the selected track (the last one) on deck 1 by its key, Shift+Left.
    const QString last = titles.back();
    program().key("shift+Left");
    QString deckKey;
    const bool loaded = program().waitUntil([&](const JourneyWidgets& list) {
        const auto title = std::find_if(list.begin(), list.end(),
            [](const JourneyWidget& w) { return w.name == "song_title_deck1" && w.deck == 1; });
        const auto key = std::find_if(list.begin(), list.end(),
            [](const JourneyWidget& w) { return w.name == "key_val_text_deck1" && w.deck == 1; });
        deckKey = key == list.end() ? QString() : key->text.trimmed();
        return title != list.end() && title->text.contains(last) && deckKey == keyOf(runs[0][last]);
    });
    std::printf("[journey keys] deck 1 shows key \"%s\", the table \"%s\"\n", qPrintable(deckKey),
        qPrintable(keyOf(runs[0][last])));
    EXPECT_TRUE(loaded) << "deck 1 does not show " << last.toStdString() << " with the table's key";
}

} // namespace quvara::test
