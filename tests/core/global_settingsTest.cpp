#include "core/global_settings.h"

#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using dj::global_settings;

namespace {

// Sets the two appearance flags for one test and restores the defaults after it.
class ThemeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        global_settings.lightTheme = false;
        global_settings.alternatePalette = true;
    }
    static void flags(bool light, bool alternate)
    {
        global_settings.lightTheme = light;
        global_settings.alternatePalette = alternate;
    }
    static QString sheet(QString text)
    {
        global_settings.convertStyleSheetToLightTheme(text);
        return text;
    }
};

} // namespace

TEST(GlobalSettings, RecordsStartWithTheirDefaults)
{
    const dj::cfg_deck deck;
    EXPECT_EQ(deck.breakStopTime, 640);
    EXPECT_FALSE(deck.lockCueOnScratch);
    const dj::cfg_mixer mixer;
    EXPECT_EQ(mixer.automix_fader_duration, 16);
    EXPECT_TRUE(mixer.master_limiter);
    EXPECT_FLOAT_EQ(mixer.crossfader_slope, 0.5f);
    const dj::cfg_browser browser;
    EXPECT_EQ(browser.preListenTime, 10u);
    EXPECT_EQ(browser.trackCover, 2);
    const dj::cfg_vjing vjing;
    EXPECT_EQ(vjing.msaa, 1);
    EXPECT_EQ(vjing.effects, (QList<int> {-2, -1, 3, 6, 15, 18, 36, 37, 40, 43}));
    const dj::cfg_record record = dj::cfg_record::withDefaults();
    EXPECT_EQ(record.outputFormat, "%TI% %DE% %AR% %AL%");
    EXPECT_TRUE(std::isinf(record.splitSizeKb));
    EXPECT_TRUE(record.directory.endsWith("/Music/Quvara/Records/Mix"));
    EXPECT_TRUE(record.outputFile.endsWith("/Documents/Quvara/playing.txt"));
    EXPECT_EQ(dj::cfg_connect().tidalQuality, dj::cfg_connect::TIDAL_LOSSLESS);
    const dj::cfg_gen gen;
    EXPECT_TRUE(gen.deckEqualizerEnabled);
    EXPECT_FLOAT_EQ(gen.snapSize, 1.0f);
    EXPECT_TRUE(gen.waveformColors.isIdentity());
    EXPECT_TRUE(gen.partyUid.isEmpty());
    EXPECT_EQ(gen.bpmType, (std::array<int32_t, 4> {1, 1, 1, 1}));
    EXPECT_EQ(gen.bpmRange, 3);
    EXPECT_TRUE(dj::cfg_browser::defaultDatabasePath().endsWith("/Documents/Quvara/Quvara.db"));
    EXPECT_EQ(global_settings.maxPitchRange.load(), 100);
}

TEST(GlobalSettings, LatencySnapsToTheNearestStepTiesDown)
{
    struct Case
    {
        int in, out;
    } cases[] = {{1, 64}, {96, 64}, {97, 128}, {300, 256}, {384, 256}, {5000, 1024}};
    for (const Case& c : cases)
        EXPECT_EQ(dj::cfg_sound_params::snapLatency(c.in), c.out) << c.in;
}

TEST(GlobalSettings, NoticesAndLearnMode)
{
    QSignalSpy changed(&global_settings, &dj::app_settings::settings_changed);
    emit global_settings.settings_changed(dj::SettingsCategory_enum(19));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<dj::SettingsCategory_enum>(), 19);

    QSignalSpy learned(&global_settings, &dj::app_settings::control_learned);
    global_settings.learnMode = 0;
    EXPECT_FALSE(dj::isLearnMode(dj::LEARN_MODE_CONTROL));
    EXPECT_FALSE(global_settings.learn_control(dj::UIActionEnum::close, 1, dj::control_value::set(3)));
    global_settings.learnMode = dj::LEARN_MODE_MIDI;
    EXPECT_FALSE(global_settings.learn_control(dj::UIActionEnum::close, 1, dj::control_value::set(3)));
    global_settings.learnMode = 3;
    EXPECT_TRUE(dj::isLearnMode(dj::LEARN_MODE_CONTROL));
    EXPECT_TRUE(global_settings.learn_control(dj::UIActionEnum::close, 2, dj::control_value::set(3)));
    global_settings.learnMode = 0;
    ASSERT_EQ(learned.count(), 1);
    EXPECT_EQ(learned.at(0).at(1).toInt(), 2);
}

TEST(GlobalSettings, ConfigurationFilesNeedBothFlags)
{
    EXPECT_FALSE(dj::LoadConfigFromFile());
    global_settings.loadConfigFromFile = true;
    EXPECT_FALSE(dj::LoadConfigFromFile());
    global_settings.internalFeatures = true;
    EXPECT_TRUE(dj::LoadConfigFromFile());
    global_settings.loadConfigFromFile = false;
    global_settings.internalFeatures = false;
}

TEST(GlobalSettings, DeviceStateIsFoundOrAdded)
{
    dj::console_id a;
    a.portNames = {"Ctl A"};
    global_settings.setDeviceDecks(a, 3, 4);
    EXPECT_EQ(global_settings.deviceState(a).deck1, 3);
    dj::console_id b;
    b.portNames = {"Ctl B"};
    EXPECT_EQ(global_settings.deviceState(b).deck2, 0);
}

TEST_F(ThemeTest, ColoursInvertExceptTheAccents)
{
    struct Case
    {
        QColor in, out;
    } cases[] = {
        {QColor("#191919"), QColor("#e6e6e6")},
        {QColor("#ffffff"), QColor("#000000")},
        {QColor("#808080"), QColor("#7f7f7f")},
        {QColor("#00a4ff"), QColor("#00a4ff")},
        {QColor("#5632ed"), QColor("#5632ed")},
        {QColor("#60B1D6"), QColor("#60b1d6")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.name().toStdString());
        QColor color = c.in;
        global_settings.convertColorToLightTheme(color);
        EXPECT_EQ(color, c.out);
    }
    QColor half(0, 0, 0, 128);
    global_settings.convertColorToLightTheme(half);
    EXPECT_EQ(half, QColor(255, 255, 255, 128));
}

TEST_F(ThemeTest, PaletteSwapsAccentsCaseSensitively)
{
    const QString text = "border: 1px solid #60b1d6; color: #66e2ff; x:#60B1D6";
    QString alternate = text;
    flags(false, true);
    global_settings.convertStyleSheetPalette(alternate);
    EXPECT_EQ(alternate, "border: 1px solid #5632ed; color: #6380ff; x:#60B1D6");
    QString plain = text;
    flags(false, false);
    global_settings.convertStyleSheetPalette(plain);
    EXPECT_EQ(plain, "border: 1px solid #00a4ff; color: #66e2ff; x:#60B1D6");
}

TEST_F(ThemeTest, HexColoursAreRewrittenInPlace)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"a{color:#fff;background:#000000}", "a{color:#000000;background:#ffffff}"},
        {"#abc", "#554433"},
        {"#abcdef1", "#5432101"},
        {"QWidget#panel{}", "QWidget#panel{}"},
        {"QPushButton#add", "QPushButton#552222"},
        {"#60b1d6 #12", "#60b1d6 #12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        QByteArray bytes(c.in);
        global_settings.convertHexColorsToLightTheme(bytes);
        EXPECT_EQ(bytes, QByteArray(c.out));
    }
}

TEST_F(ThemeTest, StyleSheetsFollowTheWorkedExamples)
{
    flags(true, true);
    struct Case
    {
        QString in;
        QString out;
    } cases[] = {
        {"QPushButton { background-color: #191919; border-color: #60b1d6; color: rgba(38, 38, 38, 50%);}",
            "QPushButton { background-color: #e6e6e6; border-color: #60b1d6; color:rgba(217,217,217,50);}"},
        {"color: rgb(10, 20, 30);", "color:#f5ebe1;"},
        {"color: rgba(10,20,30,100%);", "color:#f5ebe1;"},
        {"color: rgba(10,20,30,75%);", "color:rgba(245,235,225,75);"},
        {"qlineargradient(x1:0, stop:0 rgba(0,0,0,50%), stop:1 #121212)",
            "qlineargradient(x1:0, stop:0 rgba(0,0,0,50%), stop:1 #ededed)"},
        {"background: none; background: transparent;", "background: none; background: transparent;"},
        {"color: rgb(1,2);", "color: rgb(1,2);"},
        {QString::fromUtf8("QLabel{color:#000} \xc3\xa9t\xc3\xa9 \xe4\xb8\xad"),
            QString::fromUtf8("QLabel{color:#ffffff} \xc3\xa9t\xc3\xa9 \xe4\xb8\xad")},
        {"image: url(a.svg); icon: b_settings.png", "image: url(a_light.svg); icon: b_settings_light.png"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(sheet(c.in), c.out);
    }
    flags(false, true);
    EXPECT_EQ(sheet("url(a_light.svg) b_settings_light.png #000"), "url(a.svg) b_settings.png #ffffff");
    EXPECT_EQ(global_settings.convertStyleSheetIfLightTheme("#000"), "#000");
    flags(true, true);
    EXPECT_EQ(global_settings.convertStyleSheetIfLightTheme("#000"), "#ffffff");

    QPushButton button;
    button.setStyleSheet("color: #000000;");
    global_settings.convertWidgetToLightTheme(&button);
    EXPECT_EQ(button.styleSheet(), "color: #ffffff;");
}
