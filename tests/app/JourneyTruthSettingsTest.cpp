// What the settings and the title bar say, against what the program does: the headphone
// knobs against what the phones play, the sample rate chosen on the audio page through OK,
// config.xml, a restart and the card, the language the General tab shows, Esc on the help
// overlay, the words said where there is no controller or no service, and the usage channel
// that reports nothing from before it was switched on. The program plays on a four-channel
// null card (master on 1&2, the phones routed to 3&4) and reports usage to the mock services.
#include "JourneyProgram.h"
#include "JourneySoundMeasures.h"
#include "JourneyWidgetsMatch.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace quvara::test {

namespace {

constexpr int kCard = 1; // the four-channel card: the master on 1&2, the phones on 3&4
constexpr int kUiMax = 32766;

const JourneyWidget* findText(const JourneyWidgets& list, const QString& part)
{
    for (const JourneyWidget& w : list)
        if (!w.rect.isEmpty() && w.text.contains(part, Qt::CaseInsensitive)) // alerts show in capitals
            return &w;
    return nullptr;
}

// How much of the master the phones carry: the best normalised correlation of a quarter
// second of the phones with the master around the same moment (the phones may lag it by a
// block, so lags up to a tenth of a second either way).
double masterInPhones(const JourneyCapture& c)
{
    const int64_t count = c.rate / 4, lag = c.rate / 10;
    const int64_t at = c.frames() - count - lag;
    const std::vector<float> phones = c.pair(2, at, count);
    const std::vector<float> master = c.pair(0, at - lag, count + 2 * lag);
    double score = 0.0;
    findMatch(master, phones, &score);
    return score;
}

class TruthSettingsJourney : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        s_program->setEnvironment("QUVARA_NULL_AUDIO", "outputs:2,inputs:1,channels:4/2");
        // The usage endpoints on 127.0.0.1; the choice asked already, both channels off.
        s_services = std::make_unique<QProcess>();
        s_services->start(QUVARA_MOCK_SERVICES);
        QString base;
        QElapsedTimer timer;
        timer.start();
        while (base.isEmpty() && timer.elapsed() < 30000 && s_services->waitForReadyRead(1000)) {
            s_printed += QString::fromUtf8(s_services->readAllStandardOutput());
            base = QRegularExpression("<analytics-endpoint>([^<]+)</analytics-endpoint>").match(s_printed).captured(1);
        }
        const QString documents = s_program->home() + "/Documents/Quvara";
        QDir().mkpath(documents);
        QFile config(documents + "/config.xml");
        s_configured = !base.isEmpty() && config.open(QIODevice::WriteOnly)
            && config.write(QString("<config><general><tracker-endpoint>%1/trackers.php</tracker-endpoint>"
                                    "<usage-choices-version>1</usage-choices-version><analytics>0</analytics>"
                                    "<quvara-tracker>0</quvara-tracker></general>"
                                    "<about><latest_version>9.0</latest_version><news-id>1</news-id></about>"
                                    "<audio><outputs-samplerate>44100</outputs-samplerate></audio></config>")
                                .arg(base)
                                .toUtf8())
                > 0;
        config.close();
        s_started = s_configured && s_program->start();
    }
    static void TearDownTestSuite()
    {
        s_program.reset();
        if (s_services) {
            s_services->kill();
            s_services->waitForFinished(5000);
            s_services.reset();
        }
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_configured) << "the mock services did not start";
        ASSERT_TRUE(s_started) << s_program->log().toStdString();
        ASSERT_TRUE(s_program->isRunning()) << s_program->log().toStdString();
        // A journey that failed with the settings window open leaves it with OK.
        const JourneyWidgets list = program().widgets();
        for (const JourneyWidget& w : list)
            if (w.className == "tab" && w.name == "settingsTabBar" && w.lit && !w.rect.isEmpty()) {
                pressButton("OK");
                break;
            }
    }
    JourneyProgram& program() { return *s_program; }
    void pause(int ms) { QThread::msleep(ulong(ms)); }

    JourneyWidget need(const QString& name, int deck = kAny)
    {
        const std::optional<JourneyWidget> w = program().waitFor(
            [&](const JourneyWidget& x) { return x.name == name && (deck == kAny || x.deck == deck) && !x.rect.isEmpty(); });
        EXPECT_TRUE(w.has_value()) << "no widget " << name.toStdString();
        return w.value_or(JourneyWidget {});
    }
    JourneyWidget needWhere(const std::function<bool(const JourneyWidget&)>& match, const char* what)
    {
        return needOnScreen(program(), match, what);
    }
    void pressResting(QPoint at) { program().pressResting(at); }
    int valueOf(const QString& name)
    {
        const JourneyWidgets list = program().widgets();
        const JourneyWidget* w = findIn(list, name);
        return w ? w->value : -1;
    }
    // Opens an entry of the profile menu.
    void profileMenu(const QString& entry)
    {
        program().click(need("profile_menu"));
        pressResting(needWhere([&](const JourneyWidget& w) { return w.className == "menuitem" && w.text == entry; },
            "the profile menu's entry")
                         .centre());
    }
    bool settingsOpen()
    {
        return program().waitUntil([](const JourneyWidgets& list) {
            for (const JourneyWidget& x : list)
                if (x.className == "tab" && x.name == "settingsTabBar" && x.lit && !x.rect.isEmpty())
                    return true;
            return false;
        });
    }
    // The settings tab whose title is `title` (as the bar draws it, in capitals); true once
    // its page shows `widget`.
    bool showTab(const QString& title, const QString& widget)
    {
        const JourneyWidget tab = needWhere(
            [&](const JourneyWidget& w) { return w.className == "tab" && w.name == "settingsTabBar" && w.text == title; },
            "the settings tab");
        program().click(tab);
        return program().waitUntil([&](const JourneyWidgets& list) { return findIn(list, widget); });
    }
    // Presses the settings window's button of that text; true once the main view is back.
    bool pressButton(const QString& text)
    {
        QStringList buttons;
        for (const JourneyWidget& w : program().widgets())
            if (w.className == "QPushButton" && !w.rect.isEmpty()) {
                buttons << w.text.trimmed();
                if (w.text.trimmed() != text)
                    continue;
                program().click(w);
                return program().waitUntil([](const JourneyWidgets& now) {
                    for (const JourneyWidget& x : now)
                        if (x.className == "tab" && x.name == "settingsTabBar" && x.lit && !x.rect.isEmpty())
                            return false;
                    return findIn(now, "play_button_deck1", 1) != nullptr;
                });
            }
        ADD_FAILURE() << "no button " << text.toStdString() << " among: " << buttons.join(" | ").toStdString();
        return false;
    }
    bool openAudioPage()
    {
        profileMenu("Settings");
        return settingsOpen() && program().waitUntil([](const JourneyWidgets& list) { return findIn(list, "_addOutputsPushButton"); });
    }
    std::vector<JourneyWidget> rowBoxes(const QString& name) { return program().topToBottom(name); }
    bool choose(const JourneyWidget& box, const QString& text) { return program().chooseInBox(box, text); }
    bool cardGrows(double seconds, int timeoutMs = 30000) { return program().captureGrows(kCard, seconds, timeoutMs); }
    // Drags the knob or fader by `pixels` (up is positive) until it shows `value`.
    bool turn(const QString& name, int pixels, int value, int deck = kAny)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const JourneyWidgets list = program().widgets();
            const JourneyWidget* now = findIn(list, name, deck);
            if (!now)
                return false;
            if (now->value == value)
                return true;
            program().drag(now->centre(), now->centre() - QPoint(0, pixels));
            pause(300);
        }
        const JourneyWidgets list = program().widgets();
        const JourneyWidget* now = findIn(list, name, deck);
        return now && now->value == value;
    }
    QString configText() const
    {
        QFile file(program().home() + "/Documents/Quvara/config.xml");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    const JourneyProgram& program() const { return *s_program; }
    // What the mock services printed since the start: one line per report received.
    QString servicesSaid()
    {
        s_services->waitForReadyRead(200);
        s_printed += QString::fromUtf8(s_services->readAllStandardOutput());
        return s_printed;
    }

    static std::unique_ptr<JourneyProgram> s_program;
    static std::unique_ptr<QProcess> s_services;
    static QString s_printed;
    static bool s_configured;
    static bool s_started;
};

std::unique_ptr<JourneyProgram> TruthSettingsJourney::s_program;
std::unique_ptr<QProcess> TruthSettingsJourney::s_services;
QString TruthSettingsJourney::s_printed;
bool TruthSettingsJourney::s_configured = false;
bool TruthSettingsJourney::s_started = false;

TEST_F(TruthSettingsJourney, FirstStartNoticeIsAnswered)
{
    QString why;
    EXPECT_TRUE(program().answerFirstStartNotice(&why)) << why.toStdString();
}

// The CUE/MIX and VOL knobs show what the phones play: at the start, after the audio page's
// OK, and as they are turned. Deck 1 plays on the master; deck 2 plays pre-listened with its
// fader down, so the phones carry deck 2 and, at a half mix, deck 1 beside it.
TEST_F(TruthSettingsJourney, HeadphoneKnobsShowWhatThePhonesPlay)
{
    const int mixAtStart = valueOf("cue_mix_slider"), volumeAtStart = valueOf("headphones_slider");
    report("1", "CUE/MIX knob at start", mixAtStart, "16383 (a half mix)");
    report("1", "VOL knob at start", volumeAtStart, "32766 (full)");
    EXPECT_NEAR(mixAtStart, kUiMax / 2, 1);
    EXPECT_EQ(volumeAtStart, kUiMax);

    // The phones onto 3&4 of the card, OK.
    ASSERT_TRUE(openAudioPage());
    program().waitUntil([&](const JourneyWidgets&) { return !rowBoxes("hAudioOutputType").empty(); }, 20000);
    std::vector<JourneyWidget> types = rowBoxes("hAudioOutputType");
    int row = -1;
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].text == "Headphones")
            row = int(i);
    if (row < 0) {
        const size_t before = types.size();
        program().click(need("_addOutputsPushButton"));
        ASSERT_TRUE(program().waitUntil([&](const JourneyWidgets&) { return rowBoxes("hAudioOutputType").size() == before + 1; }));
        types = rowBoxes("hAudioOutputType");
        ASSERT_TRUE(choose(types.back(), "Headphones"));
        row = int(types.size()) - 1;
    }
    ASSERT_TRUE(choose(rowBoxes("hAudioOutputs").at(size_t(row)), "Outputs 3&4"));
    ASSERT_TRUE(pressButton("OK"));
    pause(1000);
    report("1", "CUE/MIX knob after OK", valueOf("cue_mix_slider"), "16383");
    report("1", "VOL knob after OK", valueOf("headphones_slider"), "32766");
    EXPECT_NEAR(valueOf("cue_mix_slider"), kUiMax / 2, 1);
    EXPECT_EQ(valueOf("headphones_slider"), kUiMax);

    if (!findIn(program().widgets(), "pfl_deck1_2", 2))
        program().click(need("hMixerPanelSwitch"));
    ASSERT_TRUE(turn("_deck_volume_fader", -400, 0, 2)) << "deck 2's fader does not go down";
    const JourneyWidget cue = need("pfl_deck1_2", 2);
    if (!cue.lit)
        program().click(cue);
    ASSERT_TRUE(program().waitUntil([](const JourneyWidgets& now) {
        const JourneyWidget* w = findIn(now, "pfl_deck1_2", 2);
        return w && w->lit;
    }, 10000)) << "deck 2's headphone button does not light";
    ASSERT_TRUE(program().setDeckPlaying(1, true));
    ASSERT_TRUE(program().setDeckPlaying(2, true));
    ASSERT_TRUE(cardGrows(2.0));

    // A half mix at full volume: deck 2 loud in the phones, deck 1 plainly in them too.
    JourneyCapture heard = program().capture(kCard);
    ASSERT_EQ(heard.channels, 4);
    const double halfPhones = pairDb(heard, 2, 1.0), halfMaster = masterInPhones(heard);
    report("1", "phones level at the knobs' start values (dBFS)", halfPhones, "> -40");
    report("1", "correlation of the phones with the master (deck 1) at a half mix", halfMaster, "0.3 .. 0.95");
    EXPECT_GT(halfPhones, -40.0);
    EXPECT_GT(halfMaster, 0.3);
    EXPECT_LT(halfMaster, 0.95);

    // VOL to the bottom: the knob reads 0 and the phones fall silent; back up, they play.
    ASSERT_TRUE(turn("headphones_slider", -300, 0)) << "the VOL knob does not reach 0";
    ASSERT_TRUE(cardGrows(1.5));
    const double silent = pairDb(program().capture(kCard), 2, 0.5);
    report("1", "phones level, VOL at 0 (dBFS)", silent, "< -60");
    EXPECT_LT(silent, -60.0);
    ASSERT_TRUE(turn("headphones_slider", 300, kUiMax));
    ASSERT_TRUE(cardGrows(1.5));
    const double back = pairDb(program().capture(kCard), 2, 0.5);
    report("1", "phones level, VOL back at full (dBFS)", back, "> -40");
    EXPECT_GT(back, -40.0);

    // CUE/MIX to the cue end: the knob reads 0, the phones carry deck 2 alone, and with deck 2
    // standing they are silent (deck 1 has left them).
    ASSERT_TRUE(turn("cue_mix_slider", -300, 0)) << "the CUE/MIX knob does not reach 0";
    ASSERT_TRUE(cardGrows(1.5));
    heard = program().capture(kCard);
    const double cueOnly = masterInPhones(heard), cuePhones = pairDb(heard, 2, 1.0);
    // Two dance tracks playing at once can correlate closely on their kicks alone, so the
    // correlation cannot tell deck 1 from deck 2 here: it is told, and the silence below
    // (deck 2 standing) is what shows deck 1 has left the phones.
    report("1", "correlation of the phones with the master, CUE/MIX at 0", cueOnly, "(told only)");
    report("1", "phones level, CUE/MIX at 0 (dBFS)", cuePhones, "> -40");
    EXPECT_GT(cuePhones, -40.0);
    ASSERT_TRUE(program().setDeckPlaying(2, false));
    ASSERT_TRUE(cardGrows(1.5));
    const double withoutDeck2 = pairDb(program().capture(kCard), 2, 0.5);
    report("1", "phones level, CUE/MIX at 0 and deck 2 standing (dBFS)", withoutDeck2, "< -60");
    EXPECT_LT(withoutDeck2, -60.0);
    ASSERT_TRUE(program().setDeckPlaying(1, false));
}

// Settings → General shows the language the interface runs in (nothing stored, no locale
// naming a language of the list: English).
TEST_F(TruthSettingsJourney, TheGeneralTabShowsTheLanguageInUse)
{
    profileMenu("Settings");
    ASSERT_TRUE(settingsOpen());
    ASSERT_TRUE(showTab("GENERAL", "label_3"));
    const JourneyWidget box = need("comboBox");
    report("6", "language shown is English (1 = yes)", box.text == "English", "1");
    EXPECT_EQ(box.text, "English") << "the interface runs in English";
    EXPECT_TRUE(pressButton("OK"));
}

// Esc on the help overlay closes it and leaves the window as it was (full screen at a
// first start), the overlay gone rather than shifted.
TEST_F(TruthSettingsJourney, EscapeOnTheHelpOverlayClosesOnlyTheOverlay)
{
    auto mainWindow = [&] {
        return needWhere([](const JourneyWidget& w) { return w.className == "dj::view::DJMainWindow"; }, "the main window");
    };
    const JourneyWidget before = mainWindow();
    const QStringList statesBefore = program().windowStates("Quvara");
    profileMenu("Integrated help");
    const JourneyWidget overlay = need("Help");
    report("12", "overlay top minus window top before Esc (px)", overlay.rect.top() - before.rect.top(), "0");
    EXPECT_EQ(overlay.rect, before.rect);
    program().key("Escape");
    EXPECT_TRUE(program().waitUntil([](const JourneyWidgets& list) { return !findIn(list, "Help"); }, 10000))
        << "Esc leaves the help overlay up";
    pause(1000);
    const JourneyWidget after = mainWindow();
    report("12", "window height after Esc (px)", after.rect.height(), QString::number(before.rect.height()));
    EXPECT_EQ(after.rect, before.rect) << "Esc changed the window";
    EXPECT_EQ(program().windowStates("Quvara"), statesBefore) << "Esc changed the window's state";
}

// No controller: the MIDI button says so, and so does the Controllers page, its Add
// button included.
TEST_F(TruthSettingsJourney, WithoutAControllerTheMidiButtonAndPageSaySo)
{
    const QString word = "No MIDI port was found";
    program().click(need("pushButton_18"));
    const bool said = program().waitUntil([&](const JourneyWidgets& list) { return findText(list, word); }, 10000);
    report("11", "the MIDI button's press says no MIDI port was found (1 = yes)", said, "1");
    EXPECT_TRUE(said);
    const JourneyWidget light = need("pushButton_18");
    EXPECT_TRUE(light.tip.contains(word)) << "tooltip: " << light.tip.toStdString();
    const JourneyWidgets shown = program().widgets();
    if (const JourneyWidget* alert = findText(shown, word))
        std::printf("[journey 11] said by %s: %s\n", qPrintable(alert->name), qPrintable(alert->text));

    profileMenu("Settings");
    ASSERT_TRUE(settingsOpen());
    ASSERT_TRUE(showTab("MIDI", "_buttonAddMidi"));
    const JourneyWidget add = need("_buttonAddMidi");
    EXPECT_FALSE(add.enabled);
    EXPECT_TRUE(add.tip.contains(word)) << "the disabled + says nothing: " << add.tip.toStdString();
    EXPECT_TRUE(need("label_5").text.contains(word));
    EXPECT_TRUE(pressButton("OK"));
}

// SoundCloud not set up: its node's lists say why they are empty, and the accounts page says
// it on the page, naming the service and the settings it needs.
TEST_F(TruthSettingsJourney, AServiceNotSetUpSaysSoWhereItIsUsed)
{
    const QString word = "SoundCloud is not set up in this installation: it needs soundcloud-partner-endpoint";
    // The category strip shows its entries as icons, in its fixed order: SoundCloud is the
    // seventh (after Demos, Playlists, Finder, Sampler, iTunes and Beatport). The alert line
    // is shared with the library's own notices (a demo file's tags saved at a first start may
    // come just after): the node is chosen again, from the first entry, when they took it.
    auto stripEntry = [&](int row) {
        return needWhere([row](const JourneyWidget& w) { return w.className == "row" && w.text.isEmpty() && w.row == row; },
            "an entry of the category strip");
    };
    QStringList alerts;
    bool said = false;
    for (int attempt = 0; attempt < 3 && !said; ++attempt) {
        if (attempt > 0)
            program().click(stripEntry(0));
        program().click(stripEntry(6));
        EXPECT_TRUE(program().waitUntil([](const JourneyWidgets& list) {
            for (const JourneyWidget& w : list)
                if (w.name == "labelCategoryName" && w.text.trimmed() == "SOUNDCLOUD" && !w.rect.isEmpty())
                    return true;
            return false;
        }, 15000)) << "the browser does not show the SoundCloud node";
        said = program().waitUntil([&](const JourneyWidgets& list) {
            if (const JourneyWidget* alert = findIn(list, "alertText"); alert && !alerts.contains(alert->text))
                alerts << alert->text;
            return findText(list, word) != nullptr;
        }, 10000);
    }
    report("11", "the SoundCloud node says the service is not set up (1 = yes)", said, "1");
    EXPECT_TRUE(said) << "the alert line showed: " << alerts.join(" / ").toStdString();

    profileMenu("Settings");
    ASSERT_TRUE(settingsOpen());
    ASSERT_TRUE(showTab("CONNECT", "notSetUpNote"));
    const JourneyWidget note = need("notSetUpNote");
    EXPECT_TRUE(note.text.contains(word)) << note.text.toStdString();
    EXPECT_TRUE(pressButton("OK"));
}

// A usage channel switched on reports nothing from before the switch: the first batch's
// earliest event is stamped after the click.
TEST_F(TruthSettingsJourney, UsageReportsStartAtTheOptIn)
{
    profileMenu("Settings");
    ASSERT_TRUE(settingsOpen());
    ASSERT_TRUE(showTab("CONNECT", "trackerOptIn"));
    // Pages shown and closed before the switch: events that must not be reported.
    ASSERT_TRUE(showTab("GENERAL", "label_3"));
    ASSERT_TRUE(showTab("CONNECT", "trackerOptIn"));
    const JourneyWidget box = need("trackerOptIn");
    ASSERT_FALSE(box.lit);
    const qsizetype before = servicesSaid().size();
    const qint64 switched = QDateTime::currentMSecsSinceEpoch();
    program().click(box);
    ASSERT_TRUE(program().waitUntil([](const JourneyWidgets& list) {
        const JourneyWidget* w = findIn(list, "trackerOptIn");
        return w && w->lit;
    }, 10000));
    // Events after the switch: pages shown.
    ASSERT_TRUE(showTab("GENERAL", "label_3"));
    ASSERT_TRUE(showTab("CONNECT", "trackerOptIn"));
    EXPECT_TRUE(pressButton("OK"));
    QElapsedTimer waited;
    waited.start();
    QRegularExpressionMatch first;
    while (waited.elapsed() < 120000 && !first.hasMatch()) {
        first = QRegularExpression(R"re(/trackers\.php .*?"Time":"(\d+)")re").match(servicesSaid().mid(before));
        if (!first.hasMatch())
            pause(500);
    }
    ASSERT_TRUE(first.hasMatch()) << "no usage report came in two minutes; the services said:\n"
                                  << servicesSaid().mid(before).toStdString();
    const qint64 earliest = first.captured(1).toLongLong();
    report("13", "first reported event minus the moment of the switch (ms)", double(earliest - switched), ">= 0");
    EXPECT_GE(earliest, switched);
}

// The rate chosen on the audio page: OK, stored in config.xml, shown and played after a
// restart; the knobs show the phones' start values again.
TEST_F(TruthSettingsJourney, TheChosenRateIsKeptThroughARestart)
{
    ASSERT_TRUE(openAudioPage());
    const JourneyWidget box = need("combobox_samplerate");
    report("9", "rate shown before (Hz)", box.text.toDouble(), "44100");
    ASSERT_TRUE(choose(box, "48000"));
    ASSERT_TRUE(pressButton("OK"));
    EXPECT_TRUE(program().waitUntil([&](const JourneyWidgets&) {
        return configText().contains("<outputs-samplerate>48000</outputs-samplerate>");
    }, 20000)) << "config.xml keeps another rate after OK";
    ASSERT_TRUE(program().setDeckPlaying(1, true));
    ASSERT_TRUE(cardGrows(1.0));
    report("9", "the card's rate after OK (Hz)", program().capture(kCard).rate, "48000");
    EXPECT_EQ(program().capture(kCard).rate, 48000);
    ASSERT_TRUE(program().setDeckPlaying(1, false));

    ASSERT_TRUE(program().closeMainWindow());
    ASSERT_EQ(program().waitForExit(120000), 0) << program().log().toStdString();
    EXPECT_TRUE(configText().contains("<outputs-samplerate>48000</outputs-samplerate>"));
    ASSERT_TRUE(program().start()) << program().log().toStdString();

    EXPECT_NEAR(valueOf("cue_mix_slider"), kUiMax / 2, 1);
    EXPECT_EQ(valueOf("headphones_slider"), kUiMax);
    ASSERT_TRUE(cardGrows(1.0));
    report("9", "the card's rate after the restart (Hz)", program().capture(kCard).rate, "48000");
    EXPECT_EQ(program().capture(kCard).rate, 48000);
    ASSERT_TRUE(openAudioPage());
    const JourneyWidget shown = need("combobox_samplerate");
    report("9", "rate shown after the restart (Hz)", shown.text.toDouble(), "48000");
    EXPECT_EQ(shown.text, "48000");
    EXPECT_TRUE(pressButton("OK"));
}

TEST_F(TruthSettingsJourney, QuitsNormally)
{
    ASSERT_TRUE(program().closeMainWindow());
    EXPECT_EQ(program().waitForExit(120000), 0) << program().log().toStdString();
}

} // namespace

} // namespace quvara::test
