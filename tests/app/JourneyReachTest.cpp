// Controls a DJ reaches for less often, pressed as a person does in the real program: deck 1's
// loop roll and beat jump pads on the demo track, told by where in the track the master
// capture plays from and by the remaining time on screen; the track menu's Smart Mix, which
// starts from the row the menu was opened on; and Automix started while deck 1 already plays,
// which lets that track play on until the list's first track is mixed in; both mixes are
// stopped again and no further track follows. The tone tracks in the music folder each sound
// at a pitch of their own, so the capture tells which one plays.
#include "JourneyPresses.h"
#include "JourneyProgram.h"
#include "JourneySoundMeasures.h"
#include "JourneyWidgetsMatch.h"

#include "../platform/analysis/AnalysisSignals.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

namespace quvara::test {

namespace {

struct Tone
{
    const char* file; // also its title in the table
    double hz;
};

// Apart from each other and from the 1 kHz clicks the analysis finds the tempo in. The last
// is the one deck 1 plays when Automix starts; the playlist holds the other three.
constexpr std::array<Tone, 4> kTones {{{"reach-a", 300.0}, {"reach-b", 520.0}, {"reach-c", 2400.0}, {"reach-d", 700.0}}};
constexpr double kTrackSeconds = 40.0;
constexpr double kWindowSeconds = 0.5;
// The rate the demo track and the capture are compared at: low enough for a quick search,
// high enough that the hats' noise tells one beat of the pattern from the next.
constexpr double kCompareRate = 11025.0;

double parseSeconds(const QString& text)
{
    static const QRegularExpression time("(\\d+):(\\d+(?:\\.\\d+)?)");
    const QRegularExpressionMatch m = time.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() * 60 + m.captured(2).toDouble() : std::nan("");
}

// Deck 1's demo track, to tell where in it a stretch of the capture was played from.
struct TrackMap
{
    std::vector<float> track; // at kCompareRate
    double seconds() const { return double(track.size()) / kCompareRate; }
    // The track time (s) the 0.2 s of `sound` from frame `at` on were played from, searched
    // within `spread` seconds of `around`; the correlation found in `score`.
    double whereFrom(const JourneySound& sound, int64_t at, double around, double spread, double* score) const
    {
        if (!std::isfinite(around)) {
            around = seconds() / 2;
            spread = seconds() / 2;
        }
        const std::vector<float> needle = reduced(sound.mono(at, int64_t(0.2 * sound.rate)), sound.rate, kCompareRate);
        const int64_t from = std::clamp<int64_t>(int64_t((around - spread) * kCompareRate), 0, int64_t(track.size()));
        const int64_t to = std::clamp<int64_t>(int64_t((around + spread + 0.2) * kCompareRate), from, int64_t(track.size()));
        const std::vector<float> hay(track.begin() + from, track.begin() + to);
        const int64_t found = findMatch(hay, needle, score);
        return found < 0 ? std::nan("") : double(from + found) / kCompareRate;
    }
};

// The band level of each tone in every half second of a capture.
struct Levels
{
    std::vector<std::array<double, kTones.size()>> windows;
    double top() const
    {
        double m = -300.0;
        for (const auto& w : windows)
            for (double v : w)
                m = std::max(m, v);
        return m;
    }
    // Within 25 dB of the loudest any tone is in the capture (an absent tone's band holds
    // only the clicks' spill, some 40 dB down), and above the spill's level itself: in a
    // silent capture nothing is heard.
    bool heard(size_t t, int i) const
    {
        return i >= 0 && i < int(windows.size()) && windows[size_t(i)][t] > std::max(top() - 25.0, 20.0);
    }
    int firstHeard(size_t t, int from = 0) const
    {
        for (int i = std::max(0, from); i < int(windows.size()); ++i)
            if (heard(t, i))
                return i;
        return -1;
    }
    // The first window from `from` on where a tone other than `t` is heard; its tone in `which`.
    int firstOther(size_t t, int from, size_t* which) const
    {
        for (int i = std::max(0, from); i < int(windows.size()); ++i)
            for (size_t u = 0; u < kTones.size(); ++u)
                if (u != t && heard(u, i)) {
                    *which = u;
                    return i;
                }
        return -1;
    }
};

// The windows of `sound` that `levels` does not hold yet, added: a long capture is measured
// once as it grows.
void extendLevels(Levels& levels, const JourneySound& sound)
{
    if (sound.rate <= 0)
        return;
    const int64_t step = int64_t(kWindowSeconds * sound.rate);
    for (int64_t at = int64_t(levels.windows.size()) * step; at + step <= sound.frames(); at += step) {
        const std::vector<float> mono = sound.mono(at, step);
        std::array<double, kTones.size()> w {};
        for (size_t t = 0; t < kTones.size(); ++t)
            w[t] = bandDb(mono, sound.rate, kTones[t].hz - 20.0, kTones[t].hz + 20.0);
        levels.windows.push_back(w);
    }
}

Levels levelsOf(const JourneySound& sound)
{
    Levels levels;
    extendLevels(levels, sound);
    return levels;
}

void printLevels(const char* what, const Levels& levels)
{
    std::printf("[journey reach] %s, tone levels (dB: a b c d) per %.1f s:", what, kWindowSeconds);
    for (size_t i = 0; i < levels.windows.size(); ++i) {
        if (i % 4 == 0)
            std::printf("\n  %5.1f s:", double(i) * kWindowSeconds);
        const auto& w = levels.windows[i];
        std::printf("  [%6.1f %6.1f %6.1f %6.1f]", w[0], w[1], w[2], w[3]);
    }
    std::printf("\n");
    std::fflush(stdout);
}

size_t toneIndex(const QString& title)
{
    for (size_t t = 0; t < kTones.size(); ++t)
        if (title == kTones[t].file)
            return t;
    return kTones.size();
}

} // namespace

class ReachJourney : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        const QString music = s_program->home() + "/Music";
        QDir().mkpath(music);
        s_written = true;
        for (const Tone& tone : kTones)
            s_written = s_written && writeWav(music + "/" + tone.file + ".wav", toneOverClicks(tone.hz, kTrackSeconds));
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

    JourneyWidget need(const QString& name, int deck = kAny)
    {
        return needOnScreen(program(), [&](const JourneyWidget& x) { return x.name == name && (deck == kAny || x.deck == deck); },
            qPrintable(QString("%1 of deck %2").arg(name).arg(deck)));
    }
    QString textOf(const QString& name, int deck)
    {
        const JourneyWidgets list = program().widgets();
        const JourneyWidget* w = findIn(list, name, deck);
        return w ? w->text : QString();
    }
    std::string onScreen()
    {
        std::string out;
        for (const JourneyWidget& w : program().widgets())
            if (w.className == "row" || w.className == "menuitem" || w.name == "alertText" || w.name.startsWith("song_title"))
                out += "\n  " + w.className.toStdString() + " " + w.name.toStdString() + ": " + w.text.toStdString()
                    + (w.lit ? " (lit)" : "");
        return out;
    }

    // --- The pads ---------------------------------------------------------------------------

    // The text the skinned box lying over `area` shows now; empty when there is none.
    QString boxText(const QRect& area)
    {
        for (const JourneyWidget& w : program().widgets())
            if (w.className == "SuperBox" && !w.rect.isEmpty() && area.contains(w.rect.center()))
                return w.text;
        return {};
    }
    // Deck 1's pad-mode selector, the box between its arrows, set to `mode` as a person
    // does: its list opened, the row rested on and pressed. True once the box shows it.
    bool choosePadMode(const QString& mode)
    {
        const JourneyWidget next = need("_trackModeNext", 1);
        const std::optional<JourneyWidget> box = program().waitFor([&](const JourneyWidget& w) {
            return w.name == "_trackMode" && !w.rect.isEmpty() && std::abs(w.centre().y() - next.centre().y()) < 10
                && w.rect.right() <= next.rect.left() + 2 && next.rect.left() - w.rect.right() < 20;
        });
        if (!box)
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (boxText(box->rect) == mode)
                return true;
            program().click(box->centre());
            const std::optional<JourneyWidget> row = program().waitFor(
                [&](const JourneyWidget& w) {
                    return w.className == "row" && w.text == mode && !w.rect.isEmpty() && !box->rect.intersects(w.rect);
                },
                5000);
            if (!row)
                continue;
            program().pressResting(row->centre());
            if (program().waitUntil([&](const JourneyWidgets&) { return boxText(box->rect) == mode; }, 10000))
                return true;
        }
        return false;
    }
    // Deck 1's place in its track as the screen tells it: its length less the time it shows left.
    double shownPosition(const TrackMap& map) { return map.seconds() - parseSeconds(textOf("_remaining_time_text", 1)); }
    const TrackMap& demoMap()
    {
        if (s_map.track.empty()) {
            int rate = 0;
            const std::vector<float> mono = demoTrackMono(program().home(), 1, &rate);
            if (rate > 0)
                s_map.track = reduced(mono, rate, kCompareRate);
        }
        return s_map;
    }
    // Deck 1 playing, far enough from the end of its track for a journey: a deck played on
    // past its first 40 s is sent back to its cue point (the cue button while it plays) first.
    void playDeckOneEarly(const TrackMap& map)
    {
        ASSERT_TRUE(program().setDeckPlaying(1, true));
        const double at = shownPosition(map);
        if (!std::isfinite(at) || at > 40.0) {
            program().click(need("cue_button_deck1", 1));
            const bool back = program().waitUntil([&](const JourneyWidgets&) { return shownPosition(map) < 5.0; }, 20000);
            report("pads", "deck 1 back at its cue point from (s)", at, "< 5 after the cue button");
            ASSERT_TRUE(back) << "the cue button did not send deck 1 back";
        }
        ASSERT_TRUE(program().setDeckPlaying(1, true));
    }

    // --- The library and the mix ------------------------------------------------------------

    QString alertText() { return textOf("alertText", kAny); }
    std::optional<JourneyWidget> mixButton()
    {
        return program().waitFor([](const JourneyWidget& w) { return w.name == "smartMix" && !w.rect.isEmpty(); });
    }
    bool mixButtonLit(bool lit, int timeoutMs)
    {
        return program().waitFor([&](const JourneyWidget& w) { return w.name == "smartMix" && w.lit == lit; }, timeoutMs)
            .has_value();
    }
    // The rows of tone tracks the table lists, top to bottom.
    QStringList listedTones(const JourneyWidgets& list)
    {
        std::vector<JourneyWidget> found;
        for (const JourneyWidget& w : list)
            if (isTableRow(w) && toneIndex(tableTitle(w)) < kTones.size())
                found.push_back(w);
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.rect.top() < b.rect.top(); });
        QStringList titles;
        for (const JourneyWidget& w : found)
            titles << tableTitle(w);
        return titles;
    }
    // Opens the tree's `row` (under `category`) until the table lists `rows` tone tracks.
    QStringList openList(const QString& category, const QString& row, int rows)
    {
        QStringList titles;
        for (int attempt = 0; attempt < 3 && titles.size() != rows; ++attempt) {
            const std::optional<JourneyWidget> entry = program().treeEntry(category, row);
            if (!entry)
                continue;
            program().click(*entry);
            program().waitUntil(
                [&](const JourneyWidgets& list) {
                    titles = listedTones(list);
                    return titles.size() == rows;
                },
                20000);
        }
        return titles;
    }
    // The music folder's tone tracks analysed once (Analyze -> All on them all), each
    // showing a key.
    bool analysed()
    {
        if (s_analysed)
            return true;
        QStringList titles;
        for (const Tone& tone : kTones)
            titles << tone.file;
        if (openList("Finder", "Music", int(kTones.size())).size() != int(kTones.size()) || !program().selectTrackRows(titles))
            return false;
        const auto running = [](const JourneyWidgets& list) { return findIn(list, "stopAnalysis") != nullptr; };
        if (!program().chooseFromRowMenu(tableRowTitled(titles.front()), "Analyze", "All"))
            return false;
        program().waitUntil(running, 60000);
        s_analysed = program().waitUntil(
            [&](const JourneyWidgets& list) {
                return !running(list) && std::all_of(titles.begin(), titles.end(), [&](const QString& t) {
                    const auto row = std::find_if(list.begin(), list.end(), tableRowTitled(t));
                    return row != list.end() && !keyOf(row->text).isEmpty();
                });
            },
            900000);
        return s_analysed;
    }
    // A right-click on the row, a press on the menu's entry `entry` (not in a submenu); false
    // when the menu did not offer it in three tries.
    bool chooseFromTrackMenu(const QString& title, const QString& entry)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<JourneyWidget> row = program().waitFor(tableRowTitled(title), 10000);
            if (!row)
                return false;
            const QPoint at(row->rect.left() + row->rect.width() / 4, row->centre().y());
            program().xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "3"});
            const std::optional<JourneyWidget> item = program().waitFor(
                [&](const JourneyWidget& w) { return w.className == "menuitem" && w.text == entry && w.enabled && !w.rect.isEmpty(); },
                10000);
            if (!item) {
                program().key("Escape");
                continue;
            }
            program().xdotool({"mousemove", "--sync", QString::number(item->centre().x()), QString::number(item->centre().y()),
                "sleep", "0.3", "click", "1"});
            return true;
        }
        return false;
    }
    // Waits until the capture from `from` on has the tone `first` and then another tone come
    // in while `first` is still heard; the levels, and where each came in (windows).
    Levels waitForMix(int64_t from, size_t first, double timeoutSeconds, int* firstFrom, int* nextFrom, size_t* next)
    {
        Levels levels;
        program().waitUntil(
            [&](const JourneyWidgets&) {
                extendLevels(levels, program().soundSince(from));
                *firstFrom = levels.firstHeard(first);
                *nextFrom = *firstFrom < 0 ? -1 : levels.firstOther(first, *firstFrom + 1, next);
                return *nextFrom >= 0 && int(levels.windows.size()) > *nextFrom + 2;
            },
            int(timeoutSeconds * 1000));
        return levels;
    }
    // After a stop the tracks playing then play out and no other comes in, however long they
    // play: the tone levels over a track's length and more, from once the stop is taken.
    void expectNothingFollows(const char* journey)
    {
        const Levels tail = levelsOf(program().listen(kTrackSeconds + 6.0));
        printLevels("after the stop", tail);
        double ours = -300.0, others = -300.0;
        QStringList playing;
        for (size_t t = 0; t < kTones.size(); ++t) {
            const bool on = tail.heard(t, 0) || tail.heard(t, 1);
            if (on)
                playing << kTones[t].file;
            double& loudest = on ? ours : others;
            for (const auto& w : tail.windows)
                loudest = std::max(loudest, w[t]);
        }
        report(journey, "loudest other tone after the stop (dB)", others,
            QString("30 below the %1 playing at the stop, %2").arg(playing.join(" and ")).arg(ours, 0, 'f', 1));
        EXPECT_FALSE(playing.isEmpty()) << "nothing plays at the stop";
        EXPECT_LT(others, ours - 30.0) << "another track came in after the stop";
        EXPECT_TRUE(mixButtonLit(false, 2000)) << "the mix button lit again";
    }
    void stopEverything()
    {
        if (mixButtonLit(true, 1000))
            if (const std::optional<JourneyWidget> button = mixButton()) {
                program().click(*button);
                mixButtonLit(false, 20000);
            }
        program().setDeckPlaying(1, false);
        program().setDeckPlaying(2, false);
    }

    static std::unique_ptr<JourneyProgram> s_program;
    static bool s_written;
    static bool s_started;
    static bool s_analysed;
    static TrackMap s_map;
};

std::unique_ptr<JourneyProgram> ReachJourney::s_program;
bool ReachJourney::s_written = false;
bool ReachJourney::s_started = false;
bool ReachJourney::s_analysed = false;
TrackMap ReachJourney::s_map;

TEST_F(ReachJourney, FirstStartNoticeIsAnswered)
{
    QString why;
    EXPECT_TRUE(program().answerFirstStartNotice(&why)) << why.toStdString();
}

// LOOP ROLL chosen while deck 1 plays its demo track: the "1" pad held loops one beat (the
// capture keeps coming back by a beat to a place within a beat of the track), and let go the
// deck plays on from where it would have been had the pad never been pressed.
// Off for now: its measure of where the capture plays from cannot tell one beat of this track
// from the next. A quarter second matches the place a beat (or two) on or back as surely as its
// own (0.9 to 0.99), in straight play before the press and after the release too, so now and
// then a held loop seems to move by a beat, and its span or heard length misses its bound by
// exactly that. It wants a track whose beats differ, or a measure that follows the loop's own
// hypotheses, before it can judge the roll's place.
TEST_F(ReachJourney, DISABLED_LoopRollPadLoopsWhileHeldAndPlaysOnWhereItWouldHaveBeen)
{
    const TrackMap& map = demoMap();
    ASSERT_GT(map.seconds(), 60.0) << "deck 1's demo track cannot be read";
    ASSERT_NO_FATAL_FAILURE(playDeckOneEarly(map));
    ASSERT_TRUE(choosePadMode("LOOP ROLL"));
    const double bpm = deckBpm(program(), 1);
    report("loop roll", "deck 1 tempo (BPM)", bpm, "> 40");
    ASSERT_GT(bpm, 40.0);
    const double beat = 60.0 / bpm;
    const JourneyWidget pad = need("pad1_5", 1);
    ASSERT_TRUE(pad.text.contains("1")) << "the fifth loop roll pad reads " << pad.text.toStdString();
    const auto padLit = [](bool lit) {
        return [lit](const JourneyWidgets& list) {
            const JourneyWidget* w = findIn(list, "pad1_5", 1);
            return w && w->lit == lit;
        };
    };

    const QString leftBefore = textOf("_remaining_time_text", 1);
    const double shownBefore = shownPosition(map);
    const int64_t base = program().soundFrames();
    // A second played as it is, the pad held until it lights (the roll is on) and for some
    // five loops more, then let go until it is dark and for three seconds more.
    program().listen(1.0);
    program().xdotool({"mousemove", "--sync", QString::number(pad.centre().x()), QString::number(pad.centre().y()),
        "sleep", "0.2", "mousedown", "1"});
    const bool lit = program().waitUntil(padLit(true), 20000);
    program().listen(2.5);
    program().xdotool({"mouseup", "1"});
    const bool dark = program().waitUntil(padLit(false), 20000);
    program().listen(3.0);
    // What the screen says now, beside what the output has played by now: the reading of
    // the capture below takes a while on a busy machine, and the deck plays on meanwhile.
    const QString leftAfter = textOf("_remaining_time_text", 1);
    const double shownRun = shownPosition(map) - shownBefore;
    const int64_t playedFrames = program().soundFrames() - base;
    report("loop roll", "the held pad lit, then dark when let go (1 = yes)", lit && dark, "1");
    EXPECT_TRUE(lit && dark);

    // Where the capture played from, every quarter second: near where the quarter before
    // leads (the loop's return lies within that), else near where the deck would have been
    // with no loop. A stretch that spans the loop's return or the release matches less well
    // and tells nothing.
    constexpr double kStep = 0.25;
    constexpr double kSure = 0.8;
    const JourneySound sound = program().soundSince(base);
    ASSERT_GT(sound.rate, 0);
    std::vector<double> where;
    std::vector<double> scores;
    const int64_t step = int64_t(kStep * sound.rate);
    for (int64_t at = 0; at + int64_t(0.2 * sound.rate) <= sound.frames(); at += step) {
        const double t = double(at) / sound.rate;
        double score = 0.0;
        double p = where.empty() ? map.whereFrom(sound, at, shownBefore, 4.0, &score)
                                 : map.whereFrom(sound, at, where.back() + kStep, 0.6, &score);
        if (!where.empty() && score < 0.9) {
            double unlooped = 0.0;
            const double q = map.whereFrom(sound, at, where.front() + t, 1.5, &unlooped);
            if (unlooped > score) {
                p = q;
                score = unlooped;
            }
        }
        where.push_back(p);
        scores.push_back(score);
    }
    std::printf("[journey loop roll] capture time -> track time (correlation):");
    for (size_t i = 0; i < where.size(); ++i)
        std::printf("%s %.2f->%.3f (%.2f)", i % 6 == 0 ? "\n " : "", double(i) * kStep, where[i], scores[i]);
    std::printf("\n");
    report("loop roll", "correlation before the press", scores.empty() ? 0.0 : scores[0], ">= 0.8");
    ASSERT_GE(scores.empty() ? 0.0 : scores[0], kSure);

    // Returns to an earlier place: the loop going round. Each return tells the loop's length:
    // where the quarter before would have led less where the capture went on from.
    std::vector<size_t> back;
    double period = 0.0;
    for (size_t i = 1; i < where.size(); ++i)
        if (scores[i] >= kSure && scores[i - 1] >= kSure && where[i] < where[i - 1] - 0.1) {
            back.push_back(i);
            period += where[i - 1] + kStep - where[i];
        }
    report("loop roll", "returns to an earlier place while held", double(back.size()), ">= 4");
    ASSERT_GE(back.size(), 4u) << "the held pad does not loop the deck";
    period /= double(back.size());
    report("loop roll", "loop length heard (s)", period, QString("one beat, %1 +- 0.02").arg(beat, 0, 'f', 3));
    EXPECT_NEAR(period, beat, 0.02);
    // From the first return to the last: within one beat. The quarter before the first return
    // is left out: a press a busy machine takes late lets the deck run on past the loop's end
    // until the loop engages, and a loop that moves while held still shows as a wider span.
    double low = 1e9, high = -1e9;
    for (size_t i = back.front(); i <= back.back(); ++i)
        if (scores[i] >= kSure) {
            low = std::min(low, where[i]);
            high = std::max(high, where[i]);
        }
    report("loop roll", "span of track times played while held (s)", high - low,
        QString("< one beat and a step, %1 s").arg(beat + 0.02, 0, 'f', 3));
    EXPECT_LT(high - low, beat + 0.02);

    // Let go: the last second runs with the capture, and its track time is where it would
    // have been had the deck never looped.
    ASSERT_GT(where.size(), back.back() + 6) << "too little capture after the last return";
    bool runs = true;
    for (size_t i = where.size() - 4; i < where.size(); ++i)
        runs = runs && scores[i] >= kSure && std::abs(where[i] - where[i - 1] - kStep) < 0.05;
    report("loop roll", "the deck runs on after the release (1 = yes)", runs, "1");
    ASSERT_TRUE(runs) << "the deck does not play on after the release";
    const size_t last = where.size() - 1;
    const double drift = (where[last] - where[0]) - double(last) * kStep;
    const double held = double(back.back() - back.front()) * kStep;
    report("loop roll", "track time after the release less where it would have been (s)", drift,
        QString("within +-0.05; some -%1 had the loop's place been kept").arg(held, 0, 'f', 1));
    EXPECT_NEAR(drift, 0.0, 0.05) << "the deck does not play on from where it would have been";
    // The screen agrees: the time left (whole seconds) runs on as if no loop had been played.
    const double soundRun = double(playedFrames) / sound.rate;
    report("loop roll", "time shown to have played (\"" + leftBefore + "\" left, then \"" + leftAfter
            + "\") less the capture's time (s)",
        shownRun - soundRun, "within +-1.5, the display's second and the reading's delay");
    EXPECT_NEAR(shownRun, soundRun, 1.5);
}

// BEAT JUMP: with deck 1 playing, "+4" moves the track 4 beats on and "-8" 8 beats back, as
// the capture and the time left on screen tell; with the deck stopped the time left changes
// by the pad's beats and nothing else.
TEST_F(ReachJourney, BeatJumpPadsJumpByTheirBeats)
{
    const TrackMap& map = demoMap();
    ASSERT_GT(map.seconds(), 60.0) << "deck 1's demo track cannot be read";
    ASSERT_NO_FATAL_FAILURE(playDeckOneEarly(map));
    ASSERT_TRUE(choosePadMode("BEAT JUMP"));
    const double bpm = deckBpm(program(), 1);
    ASSERT_GT(bpm, 40.0);
    const double beat = 60.0 / bpm;
    const JourneyWidget plus4 = need("pad3_6", 1);
    const JourneyWidget minus8 = need("pad3_7", 1);
    ASSERT_EQ(plus4.text.trimmed(), "4") << plus4.text.toStdString();
    ASSERT_EQ(minus8.text.trimmed(), "8") << minus8.text.toStdString();

    struct Jump
    {
        const JourneyWidget& pad;
        double beats;
        const char* name;
    };
    for (const Jump& jump : {Jump {plus4, 4.0, "+4"}, Jump {minus8, -8.0, "-8"}}) {
        const double shownBefore = shownPosition(map);
        const int64_t base = program().soundFrames();
        program().listen(1.0);
        program().click(jump.pad);
        // The newest of the capture, until it plays from nearer where the jump leads than
        // where the deck was going (a busy program takes the press late): the best match
        // over both places tells.
        double first = 0.0, last = 0.0, from = std::nan(""), to = std::nan(""), capture = 0.0;
        program().waitUntil([&](const JourneyWidgets&) {
            const JourneySound sound = program().soundSince(base);
            if (sound.rate <= 0 || sound.frames() < int64_t(1.5 * sound.rate))
                return false;
            if (!std::isfinite(from))
                from = map.whereFrom(sound, 0, shownBefore, 4.0, &first);
            capture = double(sound.frames()) / sound.rate - 0.3;
            const double expected = from + capture + jump.beats * beat;
            to = map.whereFrom(sound, int64_t(capture * sound.rate), expected, (std::abs(jump.beats) + 2.0) * beat, &last);
            return std::abs(to - expected) < std::abs(jump.beats) * beat / 2;
        }, 30000);
        report("beat jump", QString("%1: correlations before and after").arg(jump.name), std::min(first, last), ">= 0.8");
        report("beat jump", QString("%1: track time moved less the capture's time (s)").arg(jump.name), to - from - capture,
            QString("%1 +- 0.05 (%2 beats)").arg(jump.beats * beat, 0, 'f', 3).arg(jump.beats));
        EXPECT_GE(std::min(first, last), 0.8);
        EXPECT_NEAR(to - from - capture, jump.beats * beat, 0.05) << "the pad did not jump by " << jump.name << " beats";
    }

    // Stopped: the time left changes by the pad's beats.
    ASSERT_TRUE(program().setDeckPlaying(1, false));
    const QString textBefore = textOf("_remaining_time_text", 1);
    const double leftBefore = parseSeconds(textBefore);
    program().click(plus4);
    double leftAfter = leftBefore;
    program().waitUntil([&](const JourneyWidgets&) {
        leftAfter = parseSeconds(textOf("_remaining_time_text", 1));
        return std::abs(leftAfter - leftBefore) > 0.5;
    }, 10000);
    report("beat jump",
        "+4 on the stopped deck: time left before (\"" + textBefore + "\") less after (\""
            + textOf("_remaining_time_text", 1) + "\") (s)",
        leftBefore - leftAfter, QString("%1 +- 1, the display's second").arg(4.0 * beat, 0, 'f', 3));
    EXPECT_NEAR(leftBefore - leftAfter, 4.0 * beat, 1.0);
    EXPECT_TRUE(choosePadMode("HOT CUE"));
}

// Deck 1 plays a track of the folder; Automix is chosen in the mix button's menu and started
// on a playlist: deck 1's track is not cut, the playlist's first track waits on deck 2 and is
// mixed in before deck 1's track ends; the button stops the mix and no further track follows.
TEST_F(ReachJourney, AutomixStartedWhileDeckOnePlaysMixesOutOfItsTrack)
{
    stopEverything();
    ASSERT_TRUE(analysed()) << "the tone tracks were not analysed:" << onScreen();
    const QString playing = kTones[3].file;
    const QStringList set {kTones[0].file, kTones[1].file, kTones[2].file};
    ASSERT_EQ(openList("Finder", "Music", int(kTones.size())).size(), int(kTones.size())) << onScreen();

    // The playlist, through the track menu.
    {
        ASSERT_TRUE(program().selectTrackRows(set)) << onScreen();
        ASSERT_TRUE(program().chooseFromRowMenu(tableRowTitled(set.front()), "Add to Playlist", "New Playlist")) << onScreen();
        QString why;
        ASSERT_TRUE(program().answerNameQuestion("Reach Set", &why)) << why.toStdString() << onScreen();
        ASSERT_TRUE(program().treeEntry("Playlists", "Reach Set")) << onScreen();
        ASSERT_EQ(openList("Finder", "Music", int(kTones.size())).size(), int(kTones.size())) << onScreen();
    }

    // Deck 1 plays the fourth tone, dragged from the folder onto its title.
    const JourneyWidget title = need("song_title_deck1", 1);
    bool loaded = false;
    for (int attempt = 0; attempt < 3 && !loaded; ++attempt) {
        const std::optional<JourneyWidget> row = program().waitFor(tableRowTitled(playing), 10000);
        ASSERT_TRUE(row) << onScreen();
        program().drag(QPoint(row->rect.left() + row->rect.width() / 4, row->centre().y()), title.centre());
        loaded = program().waitUntil([&](const JourneyWidgets& list) {
            const JourneyWidget* w = findIn(list, "song_title_deck1", 1);
            return w && w->text.contains(playing);
        }, 20000);
    }
    ASSERT_TRUE(loaded) << "deck 1 shows " << textOf("song_title_deck1", 1).toStdString();
    // Played once the load has settled (the time left shows the whole track), until the time
    // left runs.
    program().waitUntil([&](const JourneyWidgets&) {
        return parseSeconds(textOf("_remaining_time_text", 1)) >= kTrackSeconds - 1.0;
    }, 20000);
    bool runs = false;
    for (int attempt = 0; attempt < 3 && !runs; ++attempt) {
        program().setDeckPlaying(1, true);
        runs = program().waitUntil([&](const JourneyWidgets&) {
            return parseSeconds(textOf("_remaining_time_text", 1)) < kTrackSeconds - 2.0;
        }, 10000);
    }
    ASSERT_TRUE(runs) << "deck 1 does not play " << playing.toStdString() << "; time left "
                      << textOf("_remaining_time_text", 1).toStdString();

    const QStringList listed = openList("Playlists", "Reach Set", 3);
    ASSERT_EQ(listed.size(), 3) << onScreen();
    const size_t firstTone = toneIndex(listed.front());
    // Automix in the button's menu, then the button.
    const JourneyWidget settings = need("smartMixSettings");
    program().click(settings);
    const std::optional<JourneyWidget> automix = program().waitFor(
        [](const JourneyWidget& w) { return w.className == "menuitem" && w.text == "Automix" && !w.rect.isEmpty(); }, 10000);
    ASSERT_TRUE(automix) << "the button's menu offers no Automix:" << onScreen();
    program().pressResting(automix->centre());
    pause(500);
    const double leftAtPress = parseSeconds(textOf("_remaining_time_text", 1));
    const int64_t pressedAt = program().soundFrames();
    bool lit = false;
    for (int press = 0; press < 3 && !lit; ++press) {
        const std::optional<JourneyWidget> button = mixButton();
        ASSERT_TRUE(button);
        program().click(*button);
        lit = mixButtonLit(true, 20000);
    }
    report("automix", "the mix button lit with deck 1 playing (1 = yes)", lit, "1");
    ASSERT_TRUE(lit) << "the status line says \"" << alertText().toStdString() << "\"";
    const bool waiting = program().waitUntil([&](const JourneyWidgets& list) {
        const JourneyWidget* w = findIn(list, "song_title_deck1", 2);
        return w && w->text.contains(listed.front());
    }, 30000);
    report("automix", QString("deck 2 shows %1, the playlist's first (1 = yes)").arg(listed.front()), waiting, "1");
    EXPECT_TRUE(waiting) << "deck 2 shows " << textOf("song_title_deck1", 2).toStdString();
    report("automix", "deck 1's time left at the press (s)", leftAtPress, "> 10");

    int firstFrom = -1, nextFrom = -1;
    size_t next = kTones.size();
    const Levels levels
        = waitForMix(pressedAt, toneIndex(playing), leftAtPress + 30.0, &firstFrom, &nextFrom, &next);
    printLevels("automix with deck 1 playing", levels);
    ASSERT_EQ(firstFrom, 0) << playing.toStdString() << " is not heard at the press";
    ASSERT_GE(nextFrom, 0) << "no track of the playlist comes in";
    // Deck 1's track sounds on without a break until the next comes in.
    int gaps = 0;
    for (int i = 0; i < nextFrom; ++i)
        gaps += levels.heard(toneIndex(playing), i) ? 0 : 1;
    report("automix", QString("half seconds without %1 before the next comes in").arg(playing), gaps, "0");
    EXPECT_EQ(gaps, 0) << "deck 1's track was cut";
    report("automix", QString("%1 comes in at (s)").arg(kTones[next].file), nextFrom * kWindowSeconds,
        QString("before deck 1's end at %1").arg(leftAtPress, 0, 'f', 1));
    EXPECT_EQ(next, firstTone) << "the playlist's first track is not the one that comes in";
    EXPECT_LT(nextFrom * kWindowSeconds, leftAtPress);
    report("automix", QString("%1 still heard as the next comes in (1 = yes)").arg(playing),
        levels.heard(toneIndex(playing), nextFrom + 1), "1");
    EXPECT_TRUE(levels.heard(toneIndex(playing), nextFrom + 1)) << "no mix: a cut";

    // The button stops it: the two play out and the playlist's second never comes.
    const std::optional<JourneyWidget> button = mixButton();
    ASSERT_TRUE(button);
    program().click(*button);
    const bool out = mixButtonLit(false, 20000);
    report("automix", "the mix button out after its press (1 = yes)", out, "1");
    ASSERT_TRUE(out);
    expectNothingFollows("automix");
    stopEverything();
}

// The track menu's Smart Mix on the music folder's second row: the mix starts from that row's
// track, the button lights, the next track comes in before it ends, and the same entry, now
// "Stop Smart Mix", stops it: no third track follows.
TEST_F(ReachJourney, TrackMenuSmartMixStartsFromTheRowItWasOpenedOn)
{
    stopEverything();
    ASSERT_TRUE(analysed()) << "the tone tracks were not analysed:" << onScreen();
    const QStringList listed = openList("Finder", "Music", int(kTones.size()));
    ASSERT_EQ(listed.size(), int(kTones.size())) << onScreen();
    const QString start = listed[1];
    const size_t startTone = toneIndex(start);

    const int64_t pressedAt = program().soundFrames();
    ASSERT_TRUE(chooseFromTrackMenu(start, "Smart Mix")) << "the track menu offers no Smart Mix:" << onScreen();
    const bool lit = mixButtonLit(true, 30000);
    report("smart mix", "the mix button lit after the track menu's Smart Mix (1 = yes)", lit, "1");
    ASSERT_TRUE(lit) << "the status line says \"" << alertText().toStdString() << "\"";

    int firstFrom = -1, nextFrom = -1;
    size_t next = kTones.size();
    const Levels levels = waitForMix(pressedAt, startTone, kTrackSeconds + 40.0, &firstFrom, &nextFrom, &next);
    printLevels("track menu smart mix", levels);
    ASSERT_GE(firstFrom, 0) << start.toStdString() << ", the row the menu was opened on, never plays";
    size_t before = kTones.size();
    const int otherFirst = levels.firstOther(startTone, 0, &before);
    report("smart mix", QString("%1 (the menu's row) heard from (s)").arg(start), firstFrom * kWindowSeconds, "any");
    report("smart mix", "another tone heard before it (1 = yes)", otherFirst >= 0 && otherFirst < firstFrom, "0");
    EXPECT_FALSE(otherFirst >= 0 && otherFirst < firstFrom)
        << kTones[before].file << " plays before the row the menu was opened on";
    ASSERT_GE(nextFrom, 0) << "no next track comes in";
    report("smart mix", QString("%1 comes in at (s)").arg(kTones[next].file), nextFrom * kWindowSeconds,
        QString("before %1").arg(firstFrom * kWindowSeconds + kTrackSeconds - 1.0));
    EXPECT_LT(nextFrom * kWindowSeconds, firstFrom * kWindowSeconds + kTrackSeconds - 1.0);
    report("smart mix", QString("%1 still heard as the next comes in (1 = yes)").arg(start),
        levels.heard(startTone, nextFrom) && levels.heard(startTone, nextFrom + 1), "1");
    EXPECT_TRUE(levels.heard(startTone, nextFrom) && levels.heard(startTone, nextFrom + 1)) << "no mix: a cut";

    ASSERT_TRUE(chooseFromTrackMenu(start, "Stop Smart Mix")) << "the track menu offers no Stop Smart Mix:" << onScreen();
    const bool out = mixButtonLit(false, 20000);
    report("smart mix", "the mix button out after Stop Smart Mix (1 = yes)", out, "1");
    ASSERT_TRUE(out);
    expectNothingFollows("smart mix");
    stopEverything();
}

} // namespace quvara::test
