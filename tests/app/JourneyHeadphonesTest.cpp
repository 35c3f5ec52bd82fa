// Headphone journeys through the real program on a four-channel null card (output 1, the
// master's) and a stereo one (output 2): a Headphones row added on the audio page while a
// deck plays, pre-listen on outputs 3&4, the cue/mix knob, the sample rate, and quitting.
// What each output plays is read from its capture and measured.
#include "JourneyPresses.h"
#include "JourneyProgram.h"
#include "JourneySoundMeasures.h"
#include "JourneyWidgetsMatch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace quvara::test {

namespace {

constexpr int kCard = 1; // the four-channel card the master plays on

// The first `seconds` of the demo track that the first start loads on `deck`, as mono at
// the file's rate (`rate`); empty when it cannot be read.
std::vector<float> demoTrack(const QString& home, int deck, double seconds, int* rate)
{
    std::vector<float> mono = demoTrackMono(home, deck, rate);
    mono.resize(std::min(mono.size(), static_cast<size_t>(std::max(0.0, seconds * *rate))));
    return mono;
}

class HeadphoneJourney : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        s_program->setEnvironment("QUVARA_NULL_AUDIO", "outputs:2,inputs:1,channels:4/2");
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
        // A journey that failed with the settings window open leaves it to Cancel.
        const JourneyWidgets list = program().widgets();
        if (findIn(list, "_addOutputsPushButton"))
            for (const JourneyWidget& w : list)
                if (w.className == "QPushButton" && w.text.trimmed() == "Cancel" && !w.rect.isEmpty()) {
                    program().click(w);
                    program().waitUntil([](const JourneyWidgets& now) { return !findIn(now, "_addOutputsPushButton"); });
                    break;
                }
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
    void pressResting(QPoint at) { program().pressResting(at); }
    // Opens the settings window on its audio tab, from the profile menu.
    bool openAudioPage()
    {
        program().click(need("profile_menu"));
        const JourneyWidget entry = needWhere(
            [](const JourneyWidget& w) { return w.className == "menuitem" && w.text == "Settings"; },
            "the profile menu's Settings entry");
        pressResting(entry.centre());
        return program().waitUntil([](const JourneyWidgets& list) { return findIn(list, "_addOutputsPushButton"); });
    }
    bool pressOk()
    {
        program().click(needWhere(
            [](const JourneyWidget& w) { return w.className == "QPushButton" && w.text.trimmed() == "OK"; }, "OK"));
        return program().waitUntil([](const JourneyWidgets& now) {
            return !findIn(now, "_addOutputsPushButton") && findIn(now, "play_button_deck1", 1);
        });
    }
    // The output rows' boxes named `name`, top to bottom.
    std::vector<JourneyWidget> rowBoxes(const QString& name) { return program().topToBottom(name); }
    // The row of the Headphones output, adding one when there is none; -1 when it fails.
    int headphonesRow()
    {
        program().waitUntil([&](const JourneyWidgets&) { return !rowBoxes("hAudioOutputType").empty(); }, 20000);
        std::vector<JourneyWidget> types = rowBoxes("hAudioOutputType");
        for (const JourneyWidget& w : program().widgets())
            if (w.className == "QComboBox")
                std::printf("[journey] box %s: %s\n", qPrintable(w.name), qPrintable(w.text));
        for (size_t i = 0; i < types.size(); ++i)
            if (types[i].text == "Headphones")
                return int(i);
        const size_t before = types.size();
        program().click(need("_addOutputsPushButton"));
        if (!program().waitUntil([&](const JourneyWidgets&) { return rowBoxes("hAudioOutputType").size() == before + 1; }))
            return -1;
        types = rowBoxes("hAudioOutputType");
        return choose(types.back(), "Headphones") ? int(types.size()) - 1 : -1;
    }
    bool choose(const JourneyWidget& box, const QString& text) { return program().chooseInBox(box, text); }
    // On the audio page: the Headphones row onto `channels`, then OK.
    bool routeHeadphones(const QString& channels)
    {
        if (!openAudioPage())
            return false;
        const int row = headphonesRow();
        EXPECT_GE(row, 0) << "no Headphones row";
        return row >= 0 && choose(rowBoxes("hAudioOutputs").at(size_t(row)), channels) && pressOk();
    }
    // Drags the fader until it shows `value` (its ends: 0 or where it started); a drag moves
    // it by the distance the pointer travels.
    bool moveFader(const JourneyWidget& fader, int value)
    {
        for (int attempt = 0;; ++attempt) {
            const JourneyWidgets list = program().widgets();
            const JourneyWidget* now = findIn(list, fader.name, fader.deck);
            if (!now || now->value == value || attempt == 4)
                return now && now->value == value;
            const int step = (now->value > value ? 1 : -1) * (fader.rect.height() + 40);
            program().drag(now->centre(), now->centre() + QPoint(0, step));
            pause(300);
        }
    }
    // Waits until the card has played `seconds` more than it had; false when it stalls.
    bool cardGrows(double seconds, int timeoutMs = 30000) { return program().captureGrows(kCard, seconds, timeoutMs); }

    static std::unique_ptr<JourneyProgram> s_program;
    static bool s_started;
};

std::unique_ptr<JourneyProgram> HeadphoneJourney::s_program;
bool HeadphoneJourney::s_started = false;

// The first start's stems notice is modal: everything after it needs it gone.
TEST_F(HeadphoneJourney, FirstStartNoticeIsAnswered)
{
    QString why;
    EXPECT_TRUE(program().answerFirstStartNotice(&why)) << why.toStdString();
}

// (a) A Headphones row on the master's own outputs, OK while deck 1 plays: the card goes on
// playing deck 1 without a gap and the deck goes on moving.
TEST_F(HeadphoneJourney, HeadphonesOnTheMastersOutputsKeepTheSound)
{
    ASSERT_TRUE(program().setDeckPlaying(1, true));
    ASSERT_TRUE(cardGrows(1.0)); // deck 1 well into its track
    const int64_t before = program().capture(kCard).frames();
    ASSERT_TRUE(routeHeadphones("Outputs 1&2"));
    const bool grows = cardGrows(2.0);
    report("a", "the master's card plays on after OK (1 = yes)", grows, "1");
    ASSERT_TRUE(grows) << "the card stopped";
    const JourneyCapture heard = program().capture(kCard);
    const double level = pairDb(heard, 0, 1.0);
    report("a", "master level after OK (dBFS)", level, "> -40");
    EXPECT_GT(level, -40.0);
    EXPECT_TRUE(program().deckMoving(1)) << "deck 1 froze";
    // The same rate and buffer size: the card stays open and the master is silent for at most
    // the handover, two periods of the card's default buffer.
    ASSERT_GE(heard.frames(), before) << "the card was opened again";
    int64_t gap = 0;
    for (int64_t f = before, run = 0; f < heard.frames(); ++f) {
        const bool quiet = std::abs(heard.samples[size_t(f * heard.channels)]) < 1e-6f
            && std::abs(heard.samples[size_t(f * heard.channels + 1)]) < 1e-6f;
        run = quiet ? run + 1 : 0;
        gap = std::max(gap, run);
    }
    const int64_t bound = 2 * heard.rate / 200;
    report("a", "longest silence on the master from before OK (frames)", double(gap), "<= " + QString::number(bound));
    EXPECT_LE(gap, bound);
}

// (b) The headphones on 3&4; deck 2 plays with its fader down and its headphone button
// lit: the phones carry deck 2 and the master does not. With its fader up and the cue/mix
// knob at the master end, the phones carry what the master carries.
TEST_F(HeadphoneJourney, PreListenOnOutputsThreeAndFour)
{
    ASSERT_TRUE(program().setDeckPlaying(1, false));
    ASSERT_TRUE(routeHeadphones("Outputs 3&4"));

    if (!findIn(program().widgets(), "pfl_deck1_2", 2))
        program().click(need("hMixerPanelSwitch"));
    const JourneyWidget fader = need("_deck_volume_fader", 2);
    ASSERT_TRUE(moveFader(fader, 0)) << "deck 2's fader does not go down";
    const JourneyWidget cue = need("pfl_deck1_2", 2);
    if (!cue.lit)
        program().click(cue);
    EXPECT_TRUE(program().waitUntil([](const JourneyWidgets& now) {
        const JourneyWidget* w = findIn(now, "pfl_deck1_2", 2);
        return w && w->lit;
    }, 10000)) << "deck 2's headphone button does not light";
    ASSERT_TRUE(program().setDeckPlaying(2, true));
    ASSERT_TRUE(cardGrows(2.0));
    const JourneyWidgets shown = program().widgets();
    if (const JourneyWidget* w = findIn(shown, "_deck_volume_fader", 2))
        report("b", "deck 2's fader after the drag down (from)", w->value, QString::number(fader.value));
    if (const JourneyWidget* w = findIn(shown, "cue_mix_slider"))
        report("b", "cue/mix knob value", w->value, "as it stands");
    const JourneyCapture cued = program().capture(kCard);
    ASSERT_EQ(cued.channels, 4);
    const double phones = pairDb(cued, 2, 1.5);
    const double master = pairDb(cued, 0, 1.5);
    report("b", "phones (3&4) with deck 2 cued, fader down (dBFS)", phones, "> -40");
    report("b", "master (1&2) with deck 2's fader down (dBFS)", master, "< -60");
    EXPECT_GT(phones, -40.0);
    EXPECT_LT(master, -60.0);
    // What the phones carry is deck 2's track: a fifth of a second of them found in the
    // track's first minute and a half.
    {
        int fileRate = 0;
        const std::vector<float> track = demoTrack(program().home(), 2, 90.0, &fileRate);
        ASSERT_FALSE(track.empty()) << "deck 2's demo track cannot be read";
        constexpr double kSearchRate = 5512.5;
        const int64_t count = int64_t(0.2 * cued.rate);
        const std::vector<float> needle
            = reduced(cued.pair(2, cued.frames() - int64_t(0.5 * cued.rate), count), cued.rate, kSearchRate);
        double score = 0.0;
        findMatch(reduced(track, fileRate, kSearchRate), needle, &score);
        report("b", "correlation of the phones with deck 2's file", score, ">= 0.9");
        EXPECT_GE(score, 0.9) << "the phones do not carry deck 2's track";
    }

    // Fader up, cue/mix turned to the master end.
    ASSERT_TRUE(moveFader(fader, fader.value)) << "deck 2's fader does not go up again";
    const JourneyWidget knob = need("cue_mix_slider");
    report("b", "cue/mix knob width (px)", knob.rect.width(), "28");
    EXPECT_EQ(knob.rect.width(), 28);
    program().drag(knob.centre(), knob.centre() - QPoint(0, 300));
    const JourneyWidgets turned = program().widgets();
    if (const JourneyWidget* w = findIn(turned, "cue_mix_slider"))
        report("b", "cue/mix knob value after turning it up (from)", w->value, QString::number(knob.value));
    ASSERT_TRUE(cardGrows(2.0));
    const JourneyCapture mixed = program().capture(kCard);
    const int64_t count = int64_t(1.0 * mixed.rate);
    const int64_t from = mixed.frames() - count;
    const std::vector<float> masterSound = mixed.pair(0, from, count);
    const std::vector<float> phonesSound = mixed.pair(2, from, count);
    const double level = rmsDb(masterSound);
    // The phones' feed may lag the master by a block: compared where they match best.
    double score = 0.0;
    const std::vector<float> middle(phonesSound.begin() + count / 4, phonesSound.begin() + count / 2);
    findMatch(masterSound, middle, &score);
    report("b", "master level, deck 2's fader up (dBFS)", level, "> -40");
    report("b", "phones level minus master level at full master mix (dB)", rmsDb(phonesSound) - level, "0 +- 1.5");
    report("b", "correlation of the phones with the master", score, ">= 0.95");
    EXPECT_GT(level, -40.0);
    EXPECT_NEAR(rmsDb(phonesSound) - level, 0.0, 1.5);
    EXPECT_GE(score, 0.95);
    ASSERT_TRUE(program().setDeckPlaying(2, false));
}

// (d) 48000 Hz chosen on the audio page: the card plays at 48000 Hz.
TEST_F(HeadphoneJourney, TheChosenRateIsTheCardsRate)
{
    ASSERT_TRUE(program().setDeckPlaying(1, true));
    ASSERT_TRUE(openAudioPage());
    const JourneyWidget box = need("combobox_samplerate");
    ASSERT_TRUE(choose(box, "48000"));
    ASSERT_TRUE(pressOk());
    ASSERT_TRUE(cardGrows(1.0));
    const JourneyCapture now = program().capture(kCard);
    report("d", "the card's capture rate (Hz)", now.rate, "48000");
    EXPECT_EQ(now.rate, 48000);
    EXPECT_GT(pairDb(now, 0, 0.5), -40.0);
    ASSERT_TRUE(program().setDeckPlaying(1, false));
}

// After all of it the program quits as usual.
TEST_F(HeadphoneJourney, QuitsNormally)
{
    ASSERT_TRUE(program().closeMainWindow());
    QElapsedTimer quitting;
    quitting.start();
    const int code = program().waitForExit(120000);
    report("quit", "seconds to exit", double(quitting.elapsed()) / 1000.0, "< 120");
    EXPECT_EQ(code, 0) << program().log().toStdString();
}

} // namespace

} // namespace quvara::test
