// Effect units and pad panels through the real program: an effect picked from a slot's list
// is shown and heard (a custom effect made on the Effects page too), the pad-mode arrows step
// through every mode both ways, a slicer pad lights while it is held and the deck plays its
// slice, and the open layout list marks the layout in force. What the master plays is read
// from its capture and measured.
#include "JourneyDragSource.h"
#include "JourneyProgram.h"

#include "support/WavFixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace quvara::test {

namespace {

constexpr int kAny = -100;

const JourneyWidget* findIn(const JourneyWidgets& list, const QString& name, int deck = kAny)
{
    for (const JourneyWidget& w : list)
        if (w.name == name && (deck == kAny || w.deck == deck) && !w.rect.isEmpty())
            return &w;
    return nullptr;
}

void report(const char* journey, const QString& what, double value, const QString& bound)
{
    std::printf("[journey %s] %s = %.3f (bound %s)\n", journey, qPrintable(what), value, qPrintable(bound));
    std::fflush(stdout);
}

// Short tone bursts with silence between them: what an echo adds lies in the silences. The
// gaps differ, so that no echo delay (a share of whatever tempo the track is given) lands
// every echo on a later burst.
std::vector<float> bursts(int rate, double seconds)
{
    constexpr double kOn = 0.1, kHz = 1000.0;
    constexpr double kGaps[] = {1.3, 1.7, 1.1, 1.9};
    std::vector<float> out(size_t(seconds * rate) * 2, 0.0f);
    double start = 0.5;
    for (int burst = 0; start + kOn < seconds; start += kGaps[burst++ % 4]) {
        for (int64_t f = int64_t(start * rate); f < int64_t((start + kOn) * rate); ++f) {
            const double in = double(f) / rate - start;
            const double edge = std::min({1.0, in / 0.005, (kOn - in) / 0.005});
            out[size_t(2 * f)] = out[size_t(2 * f + 1)] = float(0.5 * edge * std::sin(2.0 * M_PI * kHz * double(f) / rate));
        }
    }
    return out;
}

// The share of 20 ms frames of `mono` louder than -60 dBFS.
double soundingShare(const std::vector<float>& mono, int rate)
{
    const size_t frame = size_t(rate / 50);
    size_t sounding = 0, frames = 0;
    for (size_t at = 0; at + frame <= mono.size(); at += frame, ++frames) {
        const std::vector<float> part(mono.begin() + long(at), mono.begin() + long(at + frame));
        sounding += rmsDb(part) > -60.0 ? 1 : 0;
    }
    return frames ? double(sounding) / double(frames) : 0.0;
}

// The best normalised correlation of `mono` with itself `lag` frames later (searched within
// `spread` frames around it), over the first `count` frames.
double selfMatch(const std::vector<float>& mono, int64_t lag, int64_t spread, int64_t count, int64_t* bestLag)
{
    double best = -1.0;
    for (int64_t l = std::max<int64_t>(1, lag - spread); l <= lag + spread; ++l) {
        if (l + count > int64_t(mono.size()))
            break;
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (int64_t i = 0; i < count; ++i) {
            const double a = mono[size_t(i)], b = mono[size_t(i + l)];
            ab += a * b;
            aa += a * a;
            bb += b * b;
        }
        const double r = aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
        if (r > best) {
            best = r;
            *bestLag = l;
        }
    }
    return best;
}

class EffectsPadsJourney : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        QElapsedTimer timer;
        timer.start();
        s_started = s_program->start();
        std::printf("[journey] program start took %.1f s\n", double(timer.elapsed()) / 1000.0);
    }
    static void TearDownTestSuite() { s_program.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_program->log().toStdString();
        ASSERT_TRUE(s_program->isRunning()) << s_program->log().toStdString();
    }
    JourneyProgram& program() { return *s_program; }
    void pause(int ms) { QThread::msleep(ulong(ms)); }

    JourneyWidget need(const QString& name, int deck = kAny)
    {
        const std::optional<JourneyWidget> w = program().waitFor(
            [&](const JourneyWidget& x) { return x.name == name && (deck == kAny || x.deck == deck) && !x.rect.isEmpty(); });
        EXPECT_TRUE(w.has_value()) << "no widget " << name.toStdString() << " of deck " << deck;
        return w.value_or(JourneyWidget {});
    }
    JourneyWidget needWhere(const std::function<bool(const JourneyWidget&)>& match, const char* what)
    {
        return needOnScreen(program(), match, what);
    }
    void pressResting(QPoint at)
    {
        program().xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "sleep", "0.3",
            "mousedown", "1", "sleep", "0.1", "mouseup", "1"});
    }
    // The text the skinned box lying over `area` shows now; empty when there is none.
    QString boxText(const QRect& area)
    {
        for (const JourneyWidget& w : program().widgets())
            if (w.className == "SuperBox" && !w.rect.isEmpty() && area.contains(w.rect.center()))
                return w.text;
        return {};
    }
    // Picks `text` in the skinned box over `area` as a person does: open its list, rest on the
    // row, press it. True once the box shows it.
    bool choose(const QRect& area, const QString& text)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            program().click(area.center());
            const std::optional<JourneyWidget> row = program().waitFor(
                [&](const JourneyWidget& w) {
                    return w.className == "row" && w.text == text && !w.rect.isEmpty() && !area.intersects(w.rect);
                },
                5000);
            if (!row)
                continue;
            pressResting(row->centre());
            if (program().waitUntil([&](const JourneyWidgets&) { return boxText(area) == text; }, 10000))
                return true;
        }
        return false;
    }
    // The effect slots of unit 1, left to right.
    std::vector<JourneyWidget> unitSlots(const JourneyWidgets& list)
    {
        std::vector<JourneyWidget> fxSlots;
        for (const JourneyWidget& w : list)
            if (w.name == "_fxTitleAndSelect" && w.deck == 1 && !w.rect.isEmpty())
                fxSlots.push_back(w);
        std::sort(fxSlots.begin(), fxSlots.end(), [](const auto& a, const auto& b) { return a.rect.left() < b.rect.left(); });
        return fxSlots;
    }
    // The widget named `name` of unit 1's panel: the nearest of that name right of slot 1 in
    // the panel's row.
    std::optional<JourneyWidget> ofUnit1(const JourneyWidgets& list, const JourneyWidget& slot1, const QString& name)
    {
        std::optional<JourneyWidget> best;
        for (const JourneyWidget& w : list)
            if (w.name == name && !w.rect.isEmpty() && w.rect.left() > slot1.rect.left()
                && std::abs(w.centre().y() - slot1.centre().y()) < 60
                && (!best || w.rect.left() < best->rect.left()))
                best = w;
        return best;
    }
    // Waits until the button found as `button` (same name, same place) is lit.
    bool becomesLit(const JourneyWidget& button)
    {
        return program().waitUntil([&](const JourneyWidgets& now) {
            for (const JourneyWidget& w : now)
                if (w.name == button.name && w.rect == button.rect)
                    return w.lit;
            return false;
        }, 10000);
    }
    // Deck 1's pad-mode selector: the one between deck 1's arrows.
    JourneyWidget modeSelector()
    {
        const JourneyWidget next = need("_trackModeNext", 1);
        const std::optional<JourneyWidget> box = program().waitFor([&](const JourneyWidget& w) {
            return w.name == "_trackMode" && !w.rect.isEmpty() && std::abs(w.centre().y() - next.centre().y()) < 10
                && w.rect.right() <= next.rect.left() + 2 && next.rect.left() - w.rect.right() < 20;
        });
        EXPECT_TRUE(box.has_value()) << "deck 1's pad-mode selector is not on screen";
        return box.value_or(JourneyWidget {});
    }
    // The caption of deck 1's pad-mode selector.
    QString padMode() { return boxText(modeSelector().rect); }

    static std::unique_ptr<JourneyProgram> s_program;
    static bool s_started;
};

std::unique_ptr<JourneyProgram> EffectsPadsJourney::s_program;
bool EffectsPadsJourney::s_started = false;

TEST_F(EffectsPadsJourney, FirstStartNoticeIsAnswered)
{
    QString why;
    EXPECT_TRUE(program().answerFirstStartNotice(&why)) << why.toStdString();
}

// The arrows beside deck 1's pad-mode selector step through the five modes, round both ends.
TEST_F(EffectsPadsJourney, PadModeArrowsStepThroughEveryModeBothWays)
{
    const QStringList modes {"HOT CUE", "LOOP ROLL", "SLICER", "BEAT JUMP", "STEMS"};
    ASSERT_EQ(padMode(), "HOT CUE");
    // Found afresh for every press: the slicer's switch takes room in the row on its page.
    const auto press = [&](const QString& arrow, const QString& expected) {
        program().click(need(arrow, 1));
        return program().waitUntil([&](const JourneyWidgets&) { return padMode() == expected; }, 10000);
    };
    int steps = 0;
    for (int i = 1; i <= 5; ++i) {
        const QString expected = modes[i % 5];
        const bool moved = press("_trackModeNext", expected);
        EXPECT_TRUE(moved) << "next did not show " << expected.toStdString() << "; the selector reads "
                           << padMode().toStdString();
        steps += moved ? 1 : 0;
    }
    for (int i = 4; i >= 0; --i) {
        const QString expected = modes[i];
        const bool moved = press("_trackModePrev", expected);
        EXPECT_TRUE(moved) << "previous did not show " << expected.toStdString() << "; the selector reads "
                           << padMode().toStdString();
        steps += moved ? 1 : 0;
    }
    report("pads", "arrow presses that showed the mode expected", steps, "10");
}

// With the slicer chosen while deck 1 plays, a held slicer pad lights and the deck repeats that
// slice (half a beat of a four-beat slicer); released, the pad goes dark.
TEST_F(EffectsPadsJourney, HeldSlicerPadLightsAndTheDeckPlaysItsSlice)
{
    ASSERT_TRUE(program().setDeckPlaying(1, true));
    const JourneyWidget selector = modeSelector();
    ASSERT_TRUE(choose(selector.rect, "SLICER")) << "the selector reads " << padMode().toStdString();
    // Choosing the slicer starts it: its switch beside the selector lights.
    const bool slicing = program().waitUntil([](const JourneyWidgets& list) {
        const JourneyWidget* toggle = findIn(list, "_slicerToggle", 1);
        return toggle && toggle->lit;
    }, 10000);
    EXPECT_TRUE(slicing) << "the slicer switch stays dark";
    const JourneyWidget pad = need("pad2_3", 1);
    // Deck 1's tempo, for the length of a slice.
    double bpm = 0.0;
    program().waitUntil([&](const JourneyWidgets& list) {
        static const QRegularExpression number("\\d+(?:\\.\\d+)?");
        const JourneyWidget* text = findIn(list, "bpm", 1);
        const QRegularExpressionMatch m = number.match(text ? text->text : QString());
        bpm = m.hasMatch() ? m.captured(0).toDouble() : 0.0;
        return bpm > 40.0;
    }, 10000);
    report("slicer", "deck 1 tempo (BPM)", bpm, "> 40");
    ASSERT_GT(bpm, 40.0);

    program().xdotool({"mousemove", "--sync", QString::number(pad.centre().x()), QString::number(pad.centre().y()),
        "sleep", "0.2", "mousedown", "1"});
    const bool lit = program().waitUntil([](const JourneyWidgets& list) {
        const JourneyWidget* w = findIn(list, "pad2_3", 1);
        return w && w->lit;
    }, 10000);
    pause(500);
    const JourneySound held = program().listen(2.0);
    program().xdotool({"mouseup", "1"});
    report("slicer", "the held pad is lit (1 = yes)", lit, "1");
    EXPECT_TRUE(lit);

    // Half a beat repeats: the sound matches itself one slice later.
    const std::vector<float> mono = held.mono(0, held.frames());
    const int64_t slice = int64_t(std::llround(30.0 / bpm * held.rate));
    int64_t lag = 0;
    const double match = selfMatch(mono, slice, slice / 50 + 2, std::min<int64_t>(held.rate, held.frames() - 2 * slice), &lag);
    report("slicer", "expected slice length (s)", double(slice) / held.rate, "30 / BPM");
    report("slicer", "lag of the best self-match (s)", double(lag) / held.rate, "within 2 % of the slice");
    report("slicer", "self-match one slice later while held", match, ">= 0.9");
    EXPECT_GE(match, 0.9);

    const bool dark = program().waitUntil([](const JourneyWidgets& list) {
        const JourneyWidget* w = findIn(list, "pad2_3", 1);
        return w && !w->lit;
    }, 10000);
    report("slicer", "the released pad is dark (1 = yes)", dark, "1");
    EXPECT_TRUE(dark);
    // Back to the hot cues: leaving the slicer ends it.
    EXPECT_TRUE(choose(modeSelector().rect, "HOT CUE"));
    EXPECT_TRUE(program().waitUntil([](const JourneyWidgets& list) {
        const JourneyWidget* toggle = findIn(list, "_slicerToggle", 1);
        return !toggle || !toggle->lit;
    }, 10000));
    EXPECT_TRUE(program().setDeckPlaying(1, false));
}

// Tone bursts on deck 2 through effect unit 1: "Echo" picked in slot 1 replaces the slot's
// effect, stays shown, and once on fills the silences between the bursts.
TEST_F(EffectsPadsJourney, PickedEchoIsShownAndHeard)
{
    const QString wav = program().home() + "/bursts.wav";
    ASSERT_TRUE(writeWav(wav, bursts(44100, 150.0), {44100, 2, WavFormat::Pcm16}));
    const JourneyWidget title = need("song_title_deck1", 2);
    bool loaded = false;
    std::vector<std::unique_ptr<DragSource>> sources; // each serves its drop while it lives
    for (int attempt = 0; attempt < 2 && !loaded; ++attempt) {
        sources.push_back(std::make_unique<DragSource>(program(), wav, QRect(1500, 900, 160, 100)));
        ASSERT_TRUE(sources.back()->waitReady()) << sources.back()->output().toStdString();
        ASSERT_TRUE(sources.back()->dropOn(QPoint(1580, 950), title.centre())) << sources.back()->output().toStdString();
        loaded = program().waitUntil([](const JourneyWidgets& list) {
            const JourneyWidget* w = findIn(list, "song_title_deck1", 2);
            return w && w->text.contains("bursts");
        }, 20000);
    }
    ASSERT_TRUE(loaded) << "deck 2 shows " << need("song_title_deck1", 2).text.toStdString();

    const JourneyWidgets list = program().widgets();
    const std::vector<JourneyWidget> fxSlots = unitSlots(list);
    ASSERT_EQ(fxSlots.size(), 3u) << "unit 1 shows " << fxSlots.size() << " slots";
    const JourneyWidget slot1 = fxSlots[0];
    const std::optional<JourneyWidget> onDeck2 = ofUnit1(list, slot1, "_fx_switch_button2");
    const std::optional<JourneyWidget> slotOn = ofUnit1(list, slot1, "_toggleButton");
    ASSERT_TRUE(onDeck2 && slotOn) << "unit 1's deck 2 switch or slot 1's on button is not on screen";
    const QString before = boxText(slot1.rect);
    report("fx", "slot 1 shows \"" + before + "\" at first (1 = shown)", !before.isEmpty(), "1");

    // Unit 1 on deck 2, the deck playing, the slot still off: the dry bursts.
    program().click(*onDeck2);
    ASSERT_TRUE(becomesLit(*onDeck2)) << "unit 1's deck 2 switch stays dark";
    ASSERT_TRUE(program().setDeckPlaying(2, true));
    pause(1500);
    const JourneySound dry = program().listen(4.0);
    const double dryShare = soundingShare(dry.mono(0, dry.frames()), dry.rate);

    ASSERT_TRUE(choose(slot1.rect, "Echo")) << "slot 1 reads " << boxText(slot1.rect).toStdString();
    // The engine's answer keeps it: the slot still shows the picked effect a moment later.
    pause(1500);
    const QString shown = boxText(slot1.rect);
    report("fx", "slot 1 shows \"" + shown + "\" after Echo was picked (1 = Echo)", shown == "Echo", "1");
    EXPECT_EQ(shown, "Echo");

    program().click(*slotOn);
    EXPECT_TRUE(becomesLit(*slotOn)) << "slot 1's on button stays dark";
    pause(2000);
    const JourneySound wet = program().listen(4.0);
    const double wetShare = soundingShare(wet.mono(0, wet.frames()), wet.rate);
    report("fx", "share of 20 ms frames above -60 dBFS, dry", dryShare, "0.03 to 0.15 (the bursts)");
    report("fx", "share of 20 ms frames above -60 dBFS, with Echo", wetShare, ">= dry + 0.1");
    EXPECT_GT(dryShare, 0.03);
    EXPECT_LT(dryShare, 0.15);
    EXPECT_GE(wetShare, dryShare + 0.1);

    // The effect heard is the one shown: switched off again, the silences come back.
    program().click(*slotOn);
    pause(4000);
    const JourneySound after = program().listen(3.0);
    const double afterShare = soundingShare(after.mono(0, after.frames()), after.rate);
    report("fx", "share of 20 ms frames above -60 dBFS, Echo off again", afterShare, "< with Echo");
    EXPECT_LT(afterShare, wetShare);
    EXPECT_TRUE(program().setDeckPlaying(2, false));
}

// A custom effect made on the settings window's Effects page, with a Delay in its chain, plays
// on deck 2's bursts through unit 1. A new effect starts "Always enabled" and is heard at once
// with no switch on; cleared, the box leaves the bursts dry. Picked in slot 2 the effect is
// shown, stays silent while the slot is off, and fills the silences once the slot is on.
TEST_F(EffectsPadsJourney, CustomEffectFromTheEffectsPageIsPickedShownAndHeard)
{
    const auto menuEntry = [&](const QString& text) {
        pressResting(needWhere([&](const JourneyWidget& w) { return w.className == "menuitem" && w.text == text; },
            qPrintable("the menu entry " + text))
                         .centre());
    };
    const auto share = [&](double seconds) {
        const JourneySound sound = program().listen(seconds);
        return soundingShare(sound.mono(0, sound.frames()), sound.rate);
    };
    const auto alwaysEnabled = [](const JourneyWidgets& list) { return findIn(list, "_allwaysEnabledCheckBox"); };
    const JourneyWidgets list = program().widgets();
    const std::vector<JourneyWidget> fxSlots = unitSlots(list);
    ASSERT_EQ(fxSlots.size(), 3u);
    const JourneyWidget slot2 = fxSlots[1];
    const std::optional<JourneyWidget> onDeck2 = ofUnit1(list, fxSlots[0], "_fx_switch_button2");
    const std::optional<JourneyWidget> slot2On = ofUnit1(list, slot2, "_toggleButton");
    ASSERT_TRUE(onDeck2 && slot2On) << "unit 1's deck 2 switch or slot 2's on button is not on screen";
    // The bursts of the journey before are still on deck 2, unit 1 on that deck.
    ASSERT_TRUE(onDeck2->lit) << "unit 1's deck 2 switch is dark";
    const QString before = boxText(slot2.rect);
    ASSERT_TRUE(program().setDeckPlaying(2, true));
    pause(1500);
    const double dryShare = share(10.0);

    program().click(need("profile_menu"));
    menuEntry("Settings");
    program().click(needWhere([](const JourneyWidget& w) { return w.className == "tab" && w.text == "EFFECTS"; },
        "the settings window's EFFECTS tab"));
    program().click(need("_createEffectPushButton"));
    menuEntry("Create effect");
    ASSERT_TRUE(program().waitUntil([](const JourneyWidgets& now) {
        const JourneyWidget* name = findIn(now, "_currentEffectName");
        return name && name->text == "Custom effect 1";
    }, 10000)) << "no effect named Custom effect 1 was made";
    program().click(needWhere([](const JourneyWidget& w) { return w.className == "QPushButton" && w.text == "+"; },
        "the filter tabs' + button"));
    menuEntry("Delay");
    ASSERT_TRUE(program().waitUntil([](const JourneyWidgets& now) {
        return std::any_of(now.begin(), now.end(), [](const JourneyWidget& w) {
            return w.className == "tab" && w.text == "Delay" && !w.rect.isEmpty();
        });
    }, 10000)) << "the Delay filter has no tab";

    // Ticked, the effect runs on the deck although no switch of it is on.
    const JourneyWidgets page = program().widgets();
    const JourneyWidget* box = alwaysEnabled(page);
    ASSERT_TRUE(box) << "the Always enabled box is not on screen";
    const JourneyWidget always = *box;
    EXPECT_TRUE(always.lit) << "the new effect's Always enabled box is clear";
    pause(2500);
    const double tickedShare = share(5.0);
    program().click(always);
    ASSERT_TRUE(program().waitUntil([&](const JourneyWidgets& now) {
        const JourneyWidget* w = alwaysEnabled(now);
        return w && !w->lit;
    }, 10000)) << "the Always enabled box stays ticked";
    // Its fade-out lasts a second, and the delay's tail goes with it.
    pause(3000);
    const double clearedShare = share(5.0);
    program().click(needWhere([](const JourneyWidget& w) { return w.className == "QPushButton" && w.text == "OK"; }, "OK"));
    ASSERT_TRUE(program().waitUntil([](const JourneyWidgets& now) {
        return !findIn(now, "_createEffectPushButton") && findIn(now, "play_button_deck1", 1);
    })) << "the settings window stays open";

    ASSERT_TRUE(choose(slot2.rect, "Custom effect 1")) << "slot 2 reads " << boxText(slot2.rect).toStdString();
    // The engine's answer keeps it: a moment later the slot still shows it.
    pause(1500);
    const QString shown = boxText(slot2.rect);
    report("custom", "slot 2 shows \"" + shown + "\" after the custom effect was picked, \"" + before + "\" before (1 = it)",
        shown == "Custom effect 1", "1");
    EXPECT_EQ(shown, "Custom effect 1");
    // Slot 1 keeps the effect picked there in the journey before.
    EXPECT_EQ(boxText(fxSlots[0].rect), "Echo");
    const double offShare = share(15.0);

    program().click(*slot2On);
    EXPECT_TRUE(becomesLit(*slot2On)) << "slot 2's on button stays dark";
    // The delay repeats each burst seconds later: its echoes take two of its repeats to
    // build up, and a long window evens out how many bursts fall into it. One unit runs it
    // here where the always-enabled effect ran in both: it adds about half as much.
    pause(8000);
    const double onShare = share(15.0);
    program().click(*slot2On);
    EXPECT_TRUE(program().setDeckPlaying(2, false));

    report("custom", "share of 20 ms frames above -60 dBFS, dry", dryShare, "0.03 to 0.15 (the bursts)");
    report("custom", "share with the new effect always enabled, no switch on", tickedShare, ">= dry + 0.05");
    // How many bursts fall into a window moves the dry share by a few hundredths (0.06 to 0.10
    // seen): silent means within the bursts' own range, well below the effect running.
    report("custom", "share with Always enabled cleared", clearedShare, "<= 0.12 (the bursts alone)");
    report("custom", "share with the effect picked in slot 2, slot off", offShare, "<= 0.12 (the bursts alone)");
    report("custom", "share with slot 2 on", onShare, ">= slot off + 0.02");
    EXPECT_GT(dryShare, 0.03);
    EXPECT_LT(dryShare, 0.15);
    EXPECT_GE(tickedShare, dryShare + 0.05);
    EXPECT_LE(clearedShare, 0.12);
    EXPECT_LE(offShare, 0.12);
    EXPECT_GE(onShare, offShare + 0.02);
}

// The open layout list marks the layout in force, also after the pointer has rested on
// another row and left the list.
TEST_F(EffectsPadsJourney, OpenLayoutListMarksTheLayoutInForce)
{
    const JourneyWidget selector = need("hLayoutSelection");
    const QString current = selector.text;
    ASSERT_FALSE(current.isEmpty());
    // The list's rows: those on screen once it is open that were not before.
    QSet<QString> before;
    const auto key = [](const JourneyWidget& w) {
        return w.text + QString("@%1,%2,%3").arg(w.window).arg(w.rect.left()).arg(w.rect.top());
    };
    for (const JourneyWidget& w : program().widgets())
        if (w.className == "row")
            before.insert(key(w));
    const auto isListRow = [&](const JourneyWidget& w) {
        return w.className == "row" && !w.rect.isEmpty() && !before.contains(key(w));
    };
    // (The list is a window of its own inside the program's: a row may be listed twice.)
    const auto litRows = [&](const JourneyWidgets& list) {
        QStringList lit;
        for (const JourneyWidget& w : list)
            if (isListRow(w) && w.lit && !lit.contains(w.text))
                lit << w.text;
        return lit;
    };
    program().click(selector);
    QStringList lit;
    const bool marked = program().waitUntil([&](const JourneyWidgets& list) {
        lit = litRows(list);
        return lit == QStringList {current};
    }, 10000);
    EXPECT_TRUE(marked) << "the open list marks " << lit.join(", ").toStdString() << " while the box reads "
                        << current.toStdString();
    // Rest on another row, then move off the list.
    const std::optional<JourneyWidget> other
        = program().waitFor([&](const JourneyWidget& w) { return isListRow(w) && w.text != current; }, 5000);
    ASSERT_TRUE(other.has_value()) << "the layout list did not open";
    program().xdotool({"mousemove", "--sync", QString::number(other->centre().x()), QString::number(other->centre().y()),
        "sleep", "0.5"});
    const bool hovered = program().waitUntil([&](const JourneyWidgets& list) { return litRows(list) == QStringList {other->text}; }, 5000);
    program().xdotool({"mousemove", "--sync", QString::number(other->rect.right() + 300), QString::number(other->centre().y()),
        "sleep", "0.5"});
    const bool back = program().waitUntil([&](const JourneyWidgets& list) {
        lit = litRows(list);
        return lit == QStringList {current};
    }, 5000);
    report("layout", "the row under the pointer is marked (1 = yes)", hovered, "1");
    report("layout", "off the list the layout in force is marked again (1 = yes)", back, "1");
    EXPECT_TRUE(back) << "the list marks " << lit.join(", ").toStdString() << " while the box reads "
                      << current.toStdString();
    // Closed by choosing the layout in force again; the layout stays.
    const std::optional<JourneyWidget> same
        = program().waitFor([&](const JourneyWidget& w) { return isListRow(w) && w.text == current; }, 5000);
    ASSERT_TRUE(same.has_value());
    pressResting(same->centre());
    EXPECT_TRUE(program().waitUntil([&](const JourneyWidgets& list) { return litRows(list).isEmpty(); }, 5000));
    EXPECT_EQ(need("hLayoutSelection").text, current);
}

} // namespace

} // namespace quvara::test
