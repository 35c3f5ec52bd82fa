// Smart mix and automix as a person starts them from the window's mix button, on a profile of
// its own whose music folder holds three analysed tone tracks, each at its own pitch, so the
// master capture tells which track plays: the first plays, the next comes in before it ends,
// the button lights, the plan shows, and the button stops it. A playlist whose files are
// missing or unanalysed says so and plays what it can; an empty one says so.
#include "JourneyProgram.h"

#include "../platform/analysis/AnalysisSignals.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace quvara::test {

namespace {

struct Tone
{
    const char* file; // also its title in the table
    double hz;
};

// Pitches apart from each other and from the 1 kHz beat clicks the analysis finds the tempo in.
const Tone kTones[] = {{"automix-a", 300.0}, {"automix-b", 520.0}, {"automix-c", 2400.0}};
// In the second playlist beside automix-c: a file deleted before the mix and one never analysed.
const char* const kGone = "automix-gone";
const char* const kRaw = "automix-raw";
constexpr double kTrackSeconds = 40.0;
constexpr double kWindowSeconds = 0.5;

std::vector<float> toneTrack(double hz)
{
    std::vector<float> out = clickTrack({.bpm = 120.0, .seconds = kTrackSeconds});
    const std::vector<float> tone = sine(hz, kTrackSeconds, 0.3, 44100, 2);
    for (size_t i = 0; i < out.size() && i < tone.size(); ++i)
        out[i] = std::clamp(out[i] + tone[i], -1.0f, 1.0f);
    return out;
}

std::function<bool(const JourneyWidget&)> treeRow(const QString& text)
{
    return [text](const JourneyWidget& w) { return w.className == "row" && w.text == text && !w.rect.isEmpty(); };
}

// The band level of each tone in every half second of a capture.
struct Levels
{
    std::vector<std::array<double, 3>> windows;
    // The first window from `from` on where tone t is heard: within 25 dB of the loudest
    // any tone is in the capture (an absent tone's band holds only the clicks' spill, some
    // 40 dB down); -1 when none is.
    int firstHeard(size_t t, int from = 0) const
    {
        for (int i = from; i < int(windows.size()); ++i)
            if (heard(t, i))
                return i;
        return -1;
    }
    bool heard(size_t t, int i) const
    {
        double top = -300.0;
        for (size_t u = 0; u < 3; ++u)
            top = std::max(top, loudest(u));
        return windows[size_t(i)][t] > top - 25.0;
    }
    double loudest(size_t t) const
    {
        double m = -300.0;
        for (const auto& w : windows)
            m = std::max(m, w[t]);
        return m;
    }
};

Levels levelsOf(const JourneySound& sound)
{
    Levels levels;
    if (sound.rate <= 0)
        return levels;
    const int64_t step = int64_t(kWindowSeconds * sound.rate);
    for (int64_t at = 0; at + step <= sound.frames(); at += step) {
        const std::vector<float> mono = sound.mono(at, step);
        std::array<double, 3> w {};
        for (size_t t = 0; t < 3; ++t)
            w[t] = bandDb(mono, sound.rate, kTones[t].hz - 20.0, kTones[t].hz + 20.0);
        levels.windows.push_back(w);
    }
    return levels;
}

void printLevels(const char* what, const Levels& levels)
{
    std::printf("[journey automix] %s, tone levels (dB) per %.1f s:", what, kWindowSeconds);
    for (size_t i = 0; i < levels.windows.size(); ++i) {
        if (i % 4 == 0)
            std::printf("\n  %5.1f s:", double(i) * kWindowSeconds);
        const auto& w = levels.windows[i];
        std::printf("  [%6.1f %6.1f %6.1f]", w[0], w[1], w[2]);
    }
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

class AutomixJourney : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        const QString music = s_program->home() + "/Music";
        QDir().mkpath(music);
        s_written = true;
        for (const Tone& tone : kTones)
            s_written = s_written && writeWav(music + "/" + tone.file + ".wav", toneTrack(tone.hz));
        s_written = s_written && writeWav(music + "/" + kGone + ".wav", toneTrack(700.0))
            && writeWav(music + "/" + kRaw + ".wav", toneTrack(1500.0));
        s_started = s_program->start();
    }
    static void TearDownTestSuite() { s_program.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_written);
        ASSERT_TRUE(s_started) << s_program->log().toStdString();
        ASSERT_TRUE(s_program->isRunning()) << s_program->log().toStdString();
    }

    JourneyProgram& program() { return *s_program; }
    void pause(int ms) { QThread::msleep(ulong(ms)); }

    std::string onScreen(const QStringList& classes = {"row", "menuitem", "textzone_view"})
    {
        std::string out;
        for (const JourneyWidget& w : program().widgets())
            if (classes.contains(w.className) || w.name == "alertText" || w.name == "song_item_widget")
                out += "\n  " + w.className.toStdString() + " " + w.name.toStdString() + ": " + w.text.toStdString()
                    + (w.lit ? " (lit)" : "");
        return out;
    }

    QString alertText()
    {
        for (const JourneyWidget& w : program().widgets())
            if (w.name == "alertText")
                return w.text;
        return {};
    }

    std::optional<JourneyWidget> mixButton()
    {
        return program().waitFor([](const JourneyWidget& w) { return w.name == "smartMix" && !w.rect.isEmpty(); });
    }

    bool mixButtonLit(bool lit, int timeoutMs)
    {
        return program().waitFor([&](const JourneyWidget& w) { return w.name == "smartMix" && w.lit == lit; }, timeoutMs)
            .has_value();
    }

    std::optional<JourneyWidget> treeEntry(const QString& category, const QString& row)
    {
        return program().treeEntry(category, row);
    }

    // Finder -> Music in the browser's tree, until the table lists every file written.
    void openMusicFolder()
    {
        const auto listed = [](const JourneyWidgets& list) {
            return std::count_if(list.begin(), list.end(), [](const JourneyWidget& w) {
                return isTableRow(w) && tableTitle(w).startsWith("automix-");
            }) == 5;
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<JourneyWidget> music = treeEntry("Finder", "Music");
            if (!music)
                continue;
            program().click(*music);
            if (program().waitUntil(listed, 20000))
                return;
        }
        FAIL() << "the table does not list the music folder:" << onScreen();
    }

    bool select(const QStringList& titles) { return program().selectTrackRows(titles); }

    // Analyze -> All on the selected rows, until the stop button has come and gone and each
    // of them shows a key.
    bool analyze(const QStringList& titles)
    {
        const auto running = [](const JourneyWidgets& list) {
            return std::any_of(list.begin(), list.end(),
                [](const JourneyWidget& w) { return w.name == "stopAnalysis" && !w.rect.isEmpty(); });
        };
        if (!program().chooseFromRowMenu(tableRowTitled(titles.front()), "Analyze", "All"))
            return false;
        program().waitUntil(running, 60000);
        return program().waitUntil(
            [&](const JourneyWidgets& list) {
                if (running(list))
                    return false;
                return std::all_of(titles.begin(), titles.end(), [&](const QString& t) {
                    const auto row = std::find_if(list.begin(), list.end(), tableRowTitled(t));
                    return row != list.end() && !keyOf(row->text).isEmpty();
                });
            },
            900000);
    }

    // The selected rows into a new playlist of that name, through the track menu.
    bool newPlaylist(const QString& onRow, const QString& name)
    {
        if (!program().chooseFromRowMenu(tableRowTitled(onRow), "Add to Playlist", "New Playlist")) {
            std::printf("[journey automix] the track menu offers no Add to Playlist -> New Playlist\n");
            return false;
        }
        QString why;
        if (!program().answerNameQuestion(name, &why)) {
            std::printf("[journey automix] %s\n", qPrintable(why));
            return false;
        }
        return treeEntry("Playlists", name).has_value();
    }

    // Opens the playlist and selects its first row; the titles it lists, in order.
    QStringList openPlaylist(const QString& name, int rows)
    {
        QStringList titles;
        for (int attempt = 0; attempt < 3 && titles.size() != rows; ++attempt) {
            const std::optional<JourneyWidget> entry = treeEntry("Playlists", name);
            if (!entry)
                return {};
            program().click(*entry);
            program().waitUntil(
                [&](const JourneyWidgets& list) {
                    std::vector<JourneyWidget> found;
                    for (const JourneyWidget& w : list)
                        if (isTableRow(w) && tableTitle(w).startsWith("automix-"))
                            found.push_back(w);
                    std::sort(found.begin(), found.end(),
                        [](const JourneyWidget& a, const JourneyWidget& b) { return a.rect.top() < b.rect.top(); });
                    titles.clear();
                    for (const JourneyWidget& w : found)
                        titles << tableTitle(w);
                    return titles.size() == rows;
                },
                20000);
        }
        if (rows > 0 && titles.size() == rows) {
            const std::optional<JourneyWidget> first = program().waitFor(tableRowTitled(titles.front()), 10000);
            if (first)
                program().click(QPoint(first->rect.left() + first->rect.width() / 4, first->centre().y()));
            pause(500);
        }
        return titles;
    }

    // Presses the mix button until it shows `lit` (a press a busy program misses is made
    // again, one the program took is not undone).
    bool pressMixButton(bool lit)
    {
        for (int press = 0; press < 3; ++press) {
            const std::optional<JourneyWidget> button = mixButton();
            if (!button)
                return false;
            program().click(*button);
            if (mixButtonLit(lit, 20000))
                return true;
        }
        return false;
    }

    static std::unique_ptr<JourneyProgram> s_program;
    static bool s_written;
    static bool s_started;
};

std::unique_ptr<JourneyProgram> AutomixJourney::s_program;
bool AutomixJourney::s_written = false;
bool AutomixJourney::s_started = false;

// Three analysed tone tracks in a playlist, its first row selected, SMART MIX pressed: the
// button lights, the next track waits on deck 2, the Assistant shows the plan of the one
// after, the first track plays and the next comes in before it ends; a second press during
// the glide stops the mix, and no third track follows.
TEST_F(AutomixJourney, SmartMixPlaysThePlaylistIntoItsNextTrackAndStops)
{
    QString why;
    ASSERT_TRUE(program().answerFirstStartNotice(&why)) << why.toStdString();
    ASSERT_NO_FATAL_FAILURE(openMusicFolder());
    const QStringList tones {kTones[0].file, kTones[1].file, kTones[2].file};
    ASSERT_TRUE(select(tones)) << "the tone rows could not be selected:" << onScreen();
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(analyze(tones)) << "the analysis did not end with a key on every tone:" << onScreen();
    std::printf("[journey automix] analysis of the three tones took %.1f s\n", double(timer.elapsed()) / 1000.0);
    ASSERT_TRUE(select(tones));
    ASSERT_TRUE(newPlaylist(tones.front(), "Automix Set")) << onScreen();
    // The second playlist, for the bad-input journey, from the music folder's rows.
    ASSERT_NO_FATAL_FAILURE(openMusicFolder());
    ASSERT_TRUE(select({kGone, kRaw, kTones[2].file})) << onScreen();
    ASSERT_TRUE(newPlaylist(kGone, "Broken Set")) << onScreen();

    const QStringList listed = openPlaylist("Automix Set", 3);
    ASSERT_EQ(listed.size(), 3) << onScreen();
    const QString first = listed.front();
    const size_t firstTone = size_t(tones.indexOf(first));
    ASSERT_LT(firstTone, 3u);

    const int64_t pressedAt = program().soundFrames();
    ASSERT_TRUE(pressMixButton(true)) << "SMART MIX stays unlit; the status line says \"" << alertText().toStdString()
                                      << "\"" << onScreen();

    // The next track waits on deck 2; the Assistant shows the plan of what follows it. (The
    // status line counts the mix unless a notice of the analysis still stands there.)
    QString next;
    program().waitUntil(
        [&](const JourneyWidgets& list) {
            for (const JourneyWidget& w : list)
                if (w.name.startsWith("song_title") && w.deck == 2)
                    for (const QString& t : tones)
                        if (t != first && w.text.contains(t))
                            next = t;
            return !next.isEmpty();
        },
        30000);
    ASSERT_FALSE(next.isEmpty()) << "deck 2 holds no other track of the playlist:" << onScreen();
    const size_t nextTone = size_t(tones.indexOf(next));
    const size_t thirdTone = 3 - firstTone - nextTone;
    const QString third = tones[int(thirdTone)];
    QStringList plan;
    program().waitUntil(
        [&](const JourneyWidgets& list) {
            std::vector<JourneyWidget> rows;
            for (const JourneyWidget& w : list)
                if (w.name == "song_item_widget" && !w.rect.isEmpty() && !w.text.isEmpty())
                    rows.push_back(w);
            std::sort(rows.begin(), rows.end(),
                [](const JourneyWidget& a, const JourneyWidget& b) { return a.rect.top() < b.rect.top(); });
            plan.clear();
            for (const JourneyWidget& w : rows)
                plan << w.text;
            return !plan.isEmpty();
        },
        20000);
    const QString status = alertText();
    std::printf("[journey automix] %s plays, %s waits on deck 2, the plan shows: %s; status \"%s\"\n", qPrintable(first),
        qPrintable(next), qPrintable(plan.join(", ")), qPrintable(status));
    EXPECT_EQ(plan, QStringList {third}) << "the Assistant does not show the plan's last track";

    // The capture from the press on: the first track, then the next coming in while the first
    // still sounds, before the first has played its length.
    Levels levels;
    int firstFrom = -1;
    int nextFrom = -1;
    program().waitUntil(
        [&](const JourneyWidgets&) {
            levels = levelsOf(program().soundSince(pressedAt));
            firstFrom = levels.firstHeard(firstTone);
            nextFrom = firstFrom < 0 ? -1 : levels.firstHeard(nextTone, firstFrom);
            return nextFrom >= 0 && int(levels.windows.size()) > nextFrom + 2;
        },
        int((kTrackSeconds + 40.0) * 1000));
    printLevels("smart mix", levels);
    ASSERT_GE(firstFrom, 0) << "the first track's tone never plays";
    std::printf("[journey automix] %s heard from %.1f s, %s from %.1f s (bound: before %.1f s, with %s still heard)\n",
        qPrintable(first), firstFrom * kWindowSeconds, qPrintable(next), nextFrom * kWindowSeconds,
        firstFrom * kWindowSeconds + kTrackSeconds, qPrintable(first));
    ASSERT_GE(nextFrom, 0) << "the next track never comes in";
    EXPECT_LT(nextFrom * kWindowSeconds, firstFrom * kWindowSeconds + kTrackSeconds - 1.0)
        << "the next track comes in only after the first ended";
    EXPECT_TRUE(levels.heard(firstTone, nextFrom) && levels.heard(firstTone, nextFrom + 2))
        << "the first track is gone as the next comes in: no mix";
    EXPECT_LT(levels.firstHeard(thirdTone), 0) << "the third track plays already";

    // Stop during the glide: the button goes out, the glide ends where it is and the third
    // track, which the glide's end would load, never comes, however long the two play on.
    ASSERT_TRUE(pressMixButton(false)) << "the second press does not stop the mix";
    const int64_t stoppedAt = program().soundFrames();
    const double rest = kTrackSeconds + 6.0;
    const Levels tail = levelsOf(program().listen(rest));
    printLevels("after the stop", tail);
    double thirdLoudest = -300.0;
    for (const auto& w : tail.windows)
        thirdLoudest = std::max(thirdLoudest, w[thirdTone]);
    std::printf("[journey automix] after the stop (%.1f s from frame %lld): %s at most %.1f dB (bound: 30 dB below "
                "%s's %.1f dB)\n",
        rest, static_cast<long long>(stoppedAt), qPrintable(third), thirdLoudest, qPrintable(next),
        levels.loudest(nextTone));
    EXPECT_LT(thirdLoudest, levels.loudest(nextTone) - 30.0) << "a third track came in after the stop";
    EXPECT_TRUE(mixButtonLit(false, 2000)) << "the button lit again";
}

// A playlist of a deleted file, an unanalysed track and an analysed one: SMART MIX says which
// it leaves out and why, and plays the analysed one. The same playlist emptied: Automix
// chosen from the button's menu says there is nothing to play, and the button stays out.
TEST_F(AutomixJourney, BadPlaylistsSaySoAndPlayWhatTheyCan)
{
    ASSERT_TRUE(QFile::remove(program().home() + "/Music/" + kGone + ".wav"));
    // A person ends what the last mix left playing first.
    if (mixButtonLit(true, 1000))
        pressMixButton(false);
    program().setDeckPlaying(1, false);
    program().setDeckPlaying(2, false);
    const QStringList listed = openPlaylist("Broken Set", 3);
    ASSERT_EQ(listed.size(), 3) << onScreen();

    const int64_t pressedAt = program().soundFrames();
    ASSERT_TRUE(pressMixButton(true)) << "SMART MIX stays unlit; the status line says \"" << alertText().toStdString()
                                      << "\"";
    QString said;
    const bool told = program().waitUntil(
        [&](const JourneyWidgets&) {
            said = alertText();
            return said.contains(QString(kGone), Qt::CaseInsensitive) && said.contains(QString(kRaw), Qt::CaseInsensitive);
        },
        20000);
    std::printf("[journey automix] broken playlist: the status line says \"%s\"\n", qPrintable(said));
    EXPECT_TRUE(told) << "the status line does not name the missing and the unanalysed track";
    EXPECT_TRUE(said.contains("missing", Qt::CaseInsensitive)) << said.toStdString();
    EXPECT_TRUE(said.contains("not analysed", Qt::CaseInsensitive)) << said.toStdString();

    const JourneySound sound = [&] {
        program().listen(6.0);
        return program().soundSince(pressedAt);
    }();
    const Levels levels = levelsOf(sound);
    printLevels("broken playlist", levels);
    EXPECT_GE(levels.firstHeard(2), 0) << "the analysed track does not play";
    ASSERT_TRUE(pressMixButton(false)) << "the mix does not stop";

    // Emptied, and plain automix chosen from the button's menu.
    const std::optional<JourneyWidget> broken = program().waitFor(treeRow("Broken Set"), 10000);
    ASSERT_TRUE(broken);
    program().xdotool({"mousemove", "--sync", QString::number(broken->centre().x()),
        QString::number(broken->centre().y()), "click", "3"});
    const std::optional<JourneyWidget> clear = program().waitFor(
        [](const JourneyWidget& w) { return w.className == "menuitem" && w.text == "Clear" && w.enabled; }, 10000);
    ASSERT_TRUE(clear) << onScreen();
    program().click(*clear);
    ASSERT_TRUE(openPlaylist("Broken Set", 0).isEmpty());
    ASSERT_TRUE(program().waitUntil(
        [](const JourneyWidgets& list) { return std::none_of(list.begin(), list.end(), tableRowTitled(kTones[2].file)); },
        20000))
        << "Clear left rows:" << onScreen();

    const std::optional<JourneyWidget> settings
        = program().waitFor([](const JourneyWidget& w) { return w.name == "smartMixSettings" && !w.rect.isEmpty(); });
    ASSERT_TRUE(settings);
    program().click(*settings);
    const std::optional<JourneyWidget> automix = program().waitFor(
        [](const JourneyWidget& w) { return w.className == "menuitem" && w.text == "Automix" && !w.rect.isEmpty(); },
        10000);
    ASSERT_TRUE(automix) << "the button's menu offers no Automix:" << onScreen();
    program().click(*automix);
    pause(500);
    const std::optional<JourneyWidget> button = mixButton();
    ASSERT_TRUE(button);
    program().click(*button);
    const bool empty = program().waitUntil(
        [&](const JourneyWidgets&) {
            said = alertText();
            return said.contains("There are no tracks in the playlist.", Qt::CaseInsensitive);
        },
        20000);
    std::printf("[journey automix] empty playlist: the status line says \"%s\"\n", qPrintable(said));
    EXPECT_TRUE(empty) << "an empty playlist's automix says nothing";
    EXPECT_TRUE(mixButtonLit(false, 2000)) << "the button lit for an empty playlist";
}

} // namespace quvara::test
