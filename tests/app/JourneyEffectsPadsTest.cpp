// Effect units and pad panels through the real program: an effect picked from a slot's list
// is shown and heard (a custom effect made on the Effects page too), the pad-mode arrows step
// through every mode both ways, a slicer pad lights while it is held and the deck plays its
// slice, and the open layout list marks the layout in force. What the master plays is read
// from its capture and measured.
#include "JourneyDragSource.h"
#include "JourneyPresses.h"
#include "JourneyProgram.h"
#include "JourneyWidgetsMatch.h"

#include "support/WavFixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace quvara::test {

namespace {

// Short tone bursts with silence between them: what an echo adds lies in the silences. The
// gaps differ, so that no echo delay (a share of whatever tempo the track is given) lands
// every echo on a later burst.
constexpr double kBurstOn = 0.1;
// Long enough for both effect journeys on a slow machine.
constexpr double kBurstsSeconds = 150.0;

// Where the bursts of the first `seconds` of the file start, in seconds.
std::vector<double> burstStarts(double seconds)
{
    constexpr double kGaps[] = {1.3, 1.7, 1.1, 1.9};
    std::vector<double> starts;
    double start = 0.5;
    for (int burst = 0; start + kBurstOn < seconds; start += kGaps[burst++ % 4])
        starts.push_back(start);
    return starts;
}

std::vector<float> bursts(int rate, double seconds)
{
    constexpr double kHz = 1000.0;
    std::vector<float> out(size_t(seconds * rate) * 2, 0.0f);
    for (const double start : burstStarts(seconds)) {
        for (int64_t f = int64_t(start * rate); f < int64_t((start + kBurstOn) * rate); ++f) {
            const double in = double(f) / rate - start;
            const double edge = std::min({1.0, in / 0.005, (kBurstOn - in) / 0.005});
            out[size_t(2 * f)] = out[size_t(2 * f + 1)] = float(0.5 * edge * std::sin(2.0 * M_PI * kHz * double(f) / rate));
        }
    }
    return out;
}

// A stretch of the master's capture: its first frame's number in the whole capture, and the sound.
struct Heard
{
    int64_t from = 0;
    JourneySound sound;
    double seconds(int64_t frame) const { return double(from + frame) / sound.rate; }
};

// Where the bursts heard lie in the file: the file's time at the capture's time 0 (its
// frame 0), found from the onsets of the dry bursts and the file's own pattern of gaps;
// nullopt when the onsets match no stretch of the pattern.
std::optional<double> burstClock(const Heard& dry, const std::vector<double>& starts, int* onsetsSeen)
{
    const std::vector<float> mono = dry.sound.mono(0, dry.sound.frames());
    float peak = 0.0f;
    for (float x : mono)
        peak = std::max(peak, std::fabs(x));
    // An onset: the first sample above a tenth of the peak after 50 ms below it.
    std::vector<double> onsets;
    const int64_t quiet = dry.sound.rate / 20;
    int64_t below = 0; // a burst the stretch starts in has no onset in it
    for (int64_t i = 0; i < int64_t(mono.size()); ++i) {
        if (std::fabs(mono[size_t(i)]) <= 0.1f * peak) {
            ++below;
            continue;
        }
        if (below >= quiet)
            onsets.push_back(dry.seconds(i));
        below = 0;
    }
    *onsetsSeen = int(onsets.size());
    if (peak <= 0.0f || onsets.size() < 4)
        return std::nullopt;
    const auto matches = [&](double clock) {
        int n = 0;
        for (double o : onsets)
            n += std::any_of(starts.begin(), starts.end(), [&](double s) { return std::fabs(s - (o + clock)) < 0.01; });
        return n;
    };
    // Every onset names a burst: the clock under which all of them fall on bursts.
    for (double s : starts) {
        const double clock = s - onsets.front();
        if (matches(clock) == int(onsets.size()))
            return clock;
    }
    return std::nullopt;
}

// The clock of a later stretch without echoes: the earlier clock moved by up to 50 ms to
// where the bursts of the stretch hold the most power. The master plays without a break, so
// it should not need to move; whatever it moves by is reported. (Loud echoes, dense after a
// few repeats, would pull it off the bursts: a stretch with them keeps the clock of the dry
// one before it.)
double heldClock(const Heard& heard, double clock, const std::vector<double>& starts)
{
    const std::vector<float> mono = heard.sound.mono(0, heard.sound.frames());
    const int rate = heard.sound.rate;
    std::vector<double> power(mono.size() + 1, 0.0); // power[i]: of the samples before i
    for (size_t i = 0; i < mono.size(); ++i)
        power[i + 1] = power[i] + double(mono[i]) * mono[i];
    const auto inBursts = [&](double c) {
        double sum = 0.0;
        for (double s : starts) {
            const int64_t a = int64_t(std::llround((s - c) * rate)) - heard.from;
            const int64_t b = a + int64_t(kBurstOn * rate);
            if (a >= 0 && b <= int64_t(mono.size()))
                sum += power[size_t(b)] - power[size_t(a)];
        }
        return sum;
    };
    double best = clock, bestPower = inBursts(clock);
    for (double shift = -0.05; shift <= 0.05; shift += 0.0005) {
        const double p = inBursts(clock + shift);
        if (p > bestPower * 1.0001) {
            best = clock + shift;
            bestPower = p;
        }
    }
    return best;
}

// What the master played around the bursts in a stretch, in dB (power of the mono sum).
struct EchoLevels
{
    int bursts = 0;      // bursts wholly in the stretch
    double burstDb = 0;  // during the bursts
    double gapDb = 0;    // between them, off every burst and the 50 ms after it
    double echoDb = 0;   // the loudest burst-long stretch of the gaps, the same time after every burst
    double echoLag = 0;  // that time, from each burst's start (s)
};

EchoLevels echoLevels(const Heard& heard, double clock, const std::vector<double>& starts)
{
    const std::vector<float> mono = heard.sound.mono(0, heard.sound.frames());
    const int rate = heard.sound.rate;
    const double begin = heard.seconds(0) + clock, end = heard.seconds(int64_t(mono.size())) + clock;
    std::vector<double> inside;
    for (double s : starts)
        if (s >= begin && s + kBurstOn <= end)
            inside.push_back(s);
    // The sample at file time t, or -1 outside the stretch.
    const auto sampleAt = [&](double t) { return int64_t(std::llround((t - clock) * rate)) - heard.from; };
    const auto onBurst = [&](double t) {
        return std::any_of(
            starts.begin(), starts.end(), [&](double s) { return t >= s - 0.02 && t < s + kBurstOn + 0.05; });
    };
    const auto db
        = [](double power, int64_t n) { return 10.0 * std::log10(std::max(n > 0 ? power / double(n) : 0.0, 1e-12)); };
    EchoLevels out;
    out.bursts = int(inside.size());
    double burstPower = 0.0, gapPower = 0.0;
    int64_t burstN = 0, gapN = 0;
    for (int64_t i = 0; i < int64_t(mono.size()); ++i) {
        const double t = heard.seconds(i) + clock;
        const double p = double(mono[size_t(i)]) * mono[size_t(i)];
        if (std::any_of(inside.begin(), inside.end(), [&](double s) { return t >= s && t < s + kBurstOn; })) {
            burstPower += p;
            ++burstN;
        } else if (!onBurst(t)) {
            gapPower += p;
            ++gapN;
        }
    }
    out.burstDb = db(burstPower, burstN);
    out.gapDb = db(gapPower, gapN);
    out.echoDb = -120.0;
    // An echo of each burst, 0.15 s to 1.8 s after it, where it falls in a gap.
    for (double lag = 0.15; lag <= 1.8; lag += 0.005) {
        double power = 0.0;
        int64_t n = 0;
        for (double s : inside) {
            const double t0 = s + lag;
            if (onBurst(t0) || onBurst(t0 + kBurstOn))
                continue;
            const int64_t a = sampleAt(t0), b = sampleAt(t0 + kBurstOn);
            if (a < 0 || b > int64_t(mono.size()))
                continue;
            for (int64_t i = a; i < b; ++i)
                power += double(mono[size_t(i)]) * mono[size_t(i)];
            n += b - a;
        }
        if (n > 0 && db(power, n) > out.echoDb) {
            out.echoDb = db(power, n);
            out.echoLag = lag;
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
    // Waits until the button found as `button` (same name, same place) shows `lit`.
    bool becomes(const JourneyWidget& button, bool lit, int timeoutMs = 10000)
    {
        return program().waitUntil([&](const JourneyWidgets& now) {
            for (const JourneyWidget& w : now)
                if (w.name == button.name && w.rect == button.rect)
                    return w.lit == lit;
            return false;
        }, timeoutMs);
    }
    bool becomesLit(const JourneyWidget& button) { return becomes(button, true); }
    // Presses the button until it shows `lit`, three presses at most: a busy program can lose
    // a press, and a switch left on would sound on in the journeys after.
    bool pressUntil(const JourneyWidget& button, bool lit)
    {
        for (int press = 0; press < 3; ++press) {
            if (becomes(button, lit, 500))
                return true;
            program().click(button);
            if (becomes(button, lit))
                return true;
        }
        return false;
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
    const double bpm = deckBpm(program(), 1);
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
    ASSERT_TRUE(writeWav(wav, bursts(44100, kBurstsSeconds), {44100, 2, WavFormat::Pcm16}));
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
    EXPECT_TRUE(pressUntil(*slotOn, false)) << "slot 1's on button stays lit";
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
// shown, stays silent while the slot is off, and once the slot is on every burst comes back
// as an echo in the silence after it, one beat later (the Delay's own time).
TEST_F(EffectsPadsJourney, CustomEffectFromTheEffectsPageIsPickedShownAndHeard)
{
    const auto menuEntry = [&](const QString& text) {
        pressResting(needWhere([&](const JourneyWidget& w) { return w.className == "menuitem" && w.text == text; },
            qPrintable("the menu entry " + text))
                         .centre());
    };
    const auto hear = [&](double seconds) {
        Heard heard;
        heard.from = program().soundFrames();
        QElapsedTimer waited;
        waited.start();
        for (heard.sound = program().soundSince(heard.from);
             (heard.sound.rate == 0 || heard.sound.frames() < int64_t(seconds * heard.sound.rate))
             && waited.elapsed() < 120000;
             heard.sound = program().soundSince(heard.from))
            pause(200);
        heard.sound.samples.resize(
            size_t(2 * std::min<int64_t>(int64_t(seconds * heard.sound.rate), heard.sound.frames())));
        return heard;
    };
    const auto alwaysEnabled = [](const JourneyWidgets& list) { return findIn(list, "_allwaysEnabledCheckBox"); };
    const JourneyWidgets list = program().widgets();
    const std::vector<JourneyWidget> fxSlots = unitSlots(list);
    ASSERT_EQ(fxSlots.size(), 3u);
    const JourneyWidget slot2 = fxSlots[1];
    const std::optional<JourneyWidget> onDeck2 = ofUnit1(list, fxSlots[0], "_fx_switch_button2");
    const std::optional<JourneyWidget> slot2On = ofUnit1(list, slot2, "_toggleButton");
    const std::optional<JourneyWidget> slot1On = ofUnit1(list, fxSlots[0], "_toggleButton");
    ASSERT_TRUE(onDeck2 && slot2On && slot1On) << "unit 1's deck 2 switch or a slot's on button is not on screen";
    // The journey before leaves its Echo in slot 1, switched off: off it must be, or it sounds here.
    ASSERT_TRUE(pressUntil(*slot1On, false)) << "slot 1's on button stays lit";
    // The bursts of the journey before are still on deck 2, unit 1 on that deck.
    ASSERT_TRUE(onDeck2->lit) << "unit 1's deck 2 switch is dark";
    const JourneyWidget* title = findIn(list, "song_title_deck1", 2);
    ASSERT_TRUE(title && title->text.contains("bursts")) << "deck 2 does not hold the bursts";
    const QString before = boxText(slot2.rect);
    ASSERT_TRUE(program().setDeckPlaying(2, true));
    pause(1500);
    const std::vector<double> starts = burstStarts(kBurstsSeconds);
    const Heard dry = hear(10.0);
    int onsets = 0;
    const std::optional<double> clock = burstClock(dry, starts, &onsets);
    ASSERT_TRUE(clock.has_value()) << "the " << onsets << " onsets heard dry fall on no stretch of the bursts";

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

    // A new Delay repeats once, a 32nd note later: the burst only sounds longer. As a person
    // making an echo does, a beat of delay ("1/4") and half of the sound fed back.
    const auto rowText = [&](int row) {
        const JourneyWidgets now = program().widgets();
        const JourneyWidget* label = findIn(now, QString("_param%1ValueLabel").arg(row));
        return label ? label->text : QString();
    };
    const auto valueHandle = [&](int row) {
        const JourneyWidgets now = program().widgets();
        const JourneyWidget* slider = findIn(now, QString("_param%1HorizontalSlider").arg(row));
        for (const JourneyWidget& w : now)
            if (slider && w.name == "_valFloatSlider" && !w.rect.isEmpty() && slider->rect.contains(w.rect.center()))
                return std::optional<JourneyWidget>(w);
        return std::optional<JourneyWidget>();
    };
    static const QStringList notes {"1/32", "1/16", "1/8", "3/16", "1/4", "3/8", "4/4"};
    const std::optional<JourneyWidget> delayHandle = valueHandle(3);
    ASSERT_TRUE(delayHandle) << "the Delay's delay row has no value handle on screen";
    // The handle lies at the slider's start: pressed there, the slider takes the keys. Each
    // key is waited for, and a late one that overshoots is stepped back.
    program().click(QPoint(delayHandle->rect.left() + 3, delayHandle->centre().y()));
    bool beatSet = false;
    for (int step = 0; step < 12; ++step) {
        const QString now = rowText(3);
        beatSet = now == "1/4";
        if (beatSet)
            break;
        program().key(notes.indexOf(now) < 4 ? "Right" : "Left");
        program().waitUntil([&](const JourneyWidgets&) { return rowText(3) != now; }, 10000);
    }
    report("custom", "the Delay's delay row reads \"" + rowText(3) + "\" (1 = 1/4)", beatSet, "1");
    ASSERT_TRUE(beatSet) << "the delay row reads " << rowText(3).toStdString();
    const auto feedback = [&] {
        bool ok = false;
        const double v = rowText(4).toDouble(&ok);
        return ok ? v : -1.0;
    };
    for (int attempt = 0; attempt < 3 && !(feedback() >= 0.3 && feedback() <= 0.7); ++attempt) {
        const std::optional<JourneyWidget> handle = valueHandle(4);
        ASSERT_TRUE(handle) << "the Delay's feedback row has no value handle on screen";
        // From the handle at the start to the middle.
        program().drag(QPoint(handle->rect.left() + 3, handle->centre().y()), handle->centre());
        program().waitUntil([&](const JourneyWidgets&) { return feedback() >= 0.3 && feedback() <= 0.7; }, 10000);
    }
    report("custom", "the Delay's feedback row", feedback(), "0.3 to 0.7 (about half fed back)");
    ASSERT_TRUE(feedback() >= 0.3 && feedback() <= 0.7);

    // Ticked, the effect runs on the deck although no switch of it is on.
    const JourneyWidgets page = program().widgets();
    const JourneyWidget* box = alwaysEnabled(page);
    ASSERT_TRUE(box) << "the Always enabled box is not on screen";
    const JourneyWidget always = *box;
    EXPECT_TRUE(always.lit) << "the new effect's Always enabled box is clear";
    pause(2500);
    const Heard ticked = hear(10.0);
    program().click(always);
    ASSERT_TRUE(program().waitUntil([&](const JourneyWidgets& now) {
        const JourneyWidget* w = alwaysEnabled(now);
        return w && !w->lit;
    }, 10000)) << "the Always enabled box stays ticked";
    // Its fade-out lasts a second, and the delay's tail goes with it.
    pause(3000);
    const Heard cleared = hear(10.0);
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
    const Heard off = hear(10.0);

    program().click(*slot2On);
    EXPECT_TRUE(becomesLit(*slot2On)) << "slot 2's on button stays dark";
    // The slot fades in over a second.
    pause(2500);
    const Heard on = hear(12.0);
    // Deck 2's tempo: the Delay's time is a beat of it.
    double bpm = 0.0;
    program().waitUntil([&](const JourneyWidgets& now) {
        static const QRegularExpression number("\\d+(?:\\.\\d+)?");
        const JourneyWidget* text = findIn(now, "bpm", 2);
        const QRegularExpressionMatch m = number.match(text ? text->text : QString());
        bpm = m.hasMatch() ? m.captured(0).toDouble() : 0.0;
        return bpm > 40.0;
    }, 30000);
    program().click(*slot2On);
    EXPECT_TRUE(program().setDeckPlaying(2, false));

    const double beat = bpm > 40.0 ? 60.0 / bpm : 0.0;
    report("custom", "deck 2 tempo (BPM)", bpm, "> 40");
    const std::pair<const char*, const Heard*> stretches[] = {
        {"dry", &dry}, {"always enabled", &ticked}, {"Always enabled cleared", &cleared},
        {"picked in slot 2, slot off", &off}, {"slot 2 on", &on}};
    std::vector<EchoLevels> levels;
    double held = *clock;
    for (const auto& [what, heard] : stretches) {
        const QString name = what;
        const bool sounding = name == "always enabled" || name == "slot 2 on";
        if (!sounding) {
            held = heldClock(*heard, held, starts);
            report("custom", name + ": where the bursts lie, against the first dry stretch (ms)",
                1000.0 * (held - *clock), "0 (searched within 50 of the stretch before)");
        }
        const EchoLevels l = echoLevels(*heard, held, starts);
        levels.push_back(l);
        report("custom", name + ": bursts heard", l.bursts, ">= 5");
        report("custom", name + ": burst level (dBFS)", l.burstDb, "> -40 (the bursts play)");
        report("custom", name + ": gaps below the bursts (dB)", l.burstDb - l.gapDb, sounding ? "-" : ">= 50 (silent)");
        report("custom", name + ": loudest echo below the bursts (dB)", l.burstDb - l.echoDb,
            sounding ? "<= 20 (plainly heard)" : ">= 50 (none)");
        report("custom", name + ": that echo's time after each burst (s)", l.echoLag,
            name == "slot 2 on" ? "one beat, " + QString::number(beat, 'f', 3) + " s, within 0.04 s"
                                : QString("- (a beat is %1 s)").arg(beat, 0, 'f', 3));
        EXPECT_GE(l.bursts, 5) << what;
        EXPECT_GT(l.burstDb, -40.0) << what;
        if (sounding) {
            EXPECT_LE(l.burstDb - l.echoDb, 20.0) << what;
        } else {
            // Only the bursts sound: silence between them.
            EXPECT_GE(l.burstDb - l.gapDb, 50.0) << what;
            EXPECT_GE(l.burstDb - l.echoDb, 50.0) << what;
        }
    }
    ASSERT_GT(bpm, 40.0) << "deck 2 shows no tempo";
    // One unit runs the Delay: each burst comes back a beat later (the low-pass in its
    // feedback smears the echoes a little later still). While it was always enabled both units
    // ran it one after the other, so the loudest echo may be the one two beats on. The bursts
    // have no steady beat: their grid's tempo wanders by a percent or two along the track, and
    // the tempo shown is read just after the stretch heard.
    EXPECT_NEAR(levels[4].echoLag, beat, 0.04);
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
