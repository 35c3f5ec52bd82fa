// The pure decisions of the controller: window geometry texts, the visuals' placement,
// the run count, the version migration, notifications and news links.
#include "app/MainController.h"

#include <gtest/gtest.h>

using dj::main::MainController;
using Mode = MainController::WindowPlacement::Mode;

// A stored text is width*height, then state marks: none for a normal window, one star for
// maximised, two for full screen. Without the separating star, as in 1280, it falls back to full
// screen with no size and no centring.
TEST(MainControllerGeometryTest, ResolutionTextPlacesTheMainWindow)
{
    const QSize available(1440, 900);
    struct Case
    {
        const char* text;
        Mode mode;
        QSize size;
        bool centred;
    };
    // Sizes are cut to the available 1440 by 900. 3000*2000 is too large both ways and opens
    // maximised though it carries no mark; 1440*800 fills the width alone and stays normal. Parts
    // that are no number count 0, so abc*def still gives a centred window.
    const Case cases[] = {
        {"", Mode::FullScreen, {}, false},
        {"1280", Mode::FullScreen, {}, false}, // no state mark counts as empty
        {"1280*800", Mode::Normal, {1280, 800}, true},
        {"1280*800*", Mode::Maximized, {1280, 800}, true},
        {"1280*800**", Mode::FullScreen, {1280, 800}, true},
        {"3000*2000", Mode::Maximized, {1440, 900}, true},
        {"1440*800", Mode::Normal, {1440, 800}, true},
        {"abc*def", Mode::Normal, {0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto placement = MainController::resolutionPlacement(c.text, available);
        EXPECT_EQ(c.mode, placement.mode);
        EXPECT_EQ(c.centred, placement.centred);
        if (c.centred) {
            EXPECT_EQ(c.size, placement.size);
        }
    }
    // The writer sets the marks the reader expects: the first flag adds one star, both flags
    // together add two.
    EXPECT_EQ("1440*900", MainController::resolutionText({1440, 900}, false, false));
    EXPECT_EQ("1440*900*", MainController::resolutionText({1440, 900}, true, false));
    EXPECT_EQ("1440*900**", MainController::resolutionText({1440, 900}, true, true));
}

// Without a known stored name the visuals avoid the main window's screen if there is another; a
// known name wins even when the main window is on that screen.
TEST(MainControllerGeometryTest, VisualsOpenOnTheOtherScreenOrAsStored)
{
    const MainController::ScreenInfo left {"DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}};
    const MainController::ScreenInfo right {"HDMI-1", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
    struct Case
    {
        const char* name;
        QList<MainController::ScreenInfo> screens;
        int mainScreen;
        const char* storedScreen;
        const char* storedResolution;
        int screen;
        QRect geometry;
        Mode mode;
    };
    // A stored size is centred: 800 by 600 on 1920 by 1080 starts at x (1920 - 800) / 2 = 560 and
    // y (1080 - 600) / 2 = 240. An empty resolution fills the screen maximised, and so does
    // 4000*3000 once it is cut to fit.
    const Case cases[] = {
        {"two screens", {left, right}, 0, "", "", 1, {1920, 0, 1920, 1080}, Mode::Maximized},
        {"one screen", {left}, 0, "", "", 0, {0, 0, 1920, 1080}, Mode::Maximized},
        {"stored screen", {left, right}, 1, "HDMI-1", "", 1, {1920, 0, 1920, 1080}, Mode::Maximized},
        {"unknown stored screen", {left, right}, 1, "VGA", "", 0, {0, 0, 1920, 1080}, Mode::Maximized},
        {"normal", {left}, 0, "DP-1", "800*600", 0, {560, 240, 800, 600}, Mode::Normal},
        {"maximised", {left}, 0, "DP-1", "800*600*", 0, {560, 240, 800, 600}, Mode::Maximized},
        {"full screen", {left}, 0, "DP-1", "800*600**", 0, {560, 240, 800, 600}, Mode::FullScreen},
        {"clamped", {left}, 0, "DP-1", "4000*3000", 0, {0, 0, 1920, 1080}, Mode::Maximized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placement =
            MainController::avsPlacement(c.screens, c.mainScreen, c.storedScreen, c.storedResolution);
        EXPECT_EQ(c.screen, placement.screen);
        EXPECT_EQ(c.geometry, placement.geometry);
        EXPECT_EQ(c.mode, placement.mode);
    }
    // With no screens the index is -1, so a caller has to check it before looking up a screen.
    EXPECT_EQ(-1, MainController::avsPlacement({}, -1, "", "").screen);
}

TEST(MainControllerGeometryTest, RunCountAndVersionMigration)
{
    struct Count
    {
        const char* stored;
        qint64 count;
        bool store;
    };
    // A text that is no number counts 0, and the count goes up by one. After 1999999999 it becomes
    // -1 and is stored; from then on a negative count comes back unchanged with store false.
    const Count counts[] = {
        {"", 1, true},
        {"abc", 1, true},
        {"0", 1, true},
        {"41", 42, true},
        {"1999999998", 1999999999, true},
        {"1999999999", -1, true},
        {"-1", -1, false},
        {"-5", -5, false},
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(c.stored);
        bool store = false;
        EXPECT_EQ(c.count, MainController::nextRunCount(c.stored, &store));
        EXPECT_EQ(c.store, store);
    }

    struct Version
    {
        const char* stored;
        bool clears;
    };
    // The answer turns between 6.3.2 and 6.4.0. A text without exactly three parts does not clear,
    // but x.y.z has three, reads as 0.0.0 and does.
    const Version versions[] = {
        {"6.3.2", true},
        {"5.9.9", true},
        {"6.3.1", true},
        {"6.4.0", false},
        {"6.3", false},
        {"6.3.2.1", false},
        {"x.y.z", true}, // parts that are no number count 0
        {"6.8.1", false},
        {"7.0.0", false},
    };
    for (const Version& v : versions) {
        SCOPED_TRACE(v.stored);
        EXPECT_EQ(v.clears, MainController::clearsMasterHeadroom(v.stored));
    }
}

TEST(MainControllerGeometryTest, NotificationsAndNewsLinks)
{
    // The é becomes its two UTF-8 bytes, %C3%A9. The percent sign must be encoded too, or decoding
    // could not restore the text exactly.
    const QString text = QString::fromUtf8("<b>Café</b> 100% ~ok");
    const QString stored = MainController::percentEncode(text);
    EXPECT_EQ("%3Cb%3ECaf%C3%A9%3C%2Fb%3E%20100%25%20~ok", stored);
    EXPECT_EQ(text, MainController::percentDecode(stored));

    EXPECT_EQ(text, MainController::notificationTexts("1", stored, stored).academy);
    // These flags empty both texts; 1 above lets them through.
    for (const char* hidden : {"0", "word", ""}) {
        const auto texts = MainController::notificationTexts(hidden, stored, stored);
        EXPECT_TRUE(texts.academy.isEmpty() && texts.help.isEmpty()) << hidden;
    }

    using Action = MainController::NewsLinkAction;
    struct Case
    {
        const char* link;
        Action action;
    };
    // Scheme and command match in either case. An empty or unknown command, another scheme and a
    // bare word lead to nothing.
    const Case cases[] = {
        {"https://quvara.app/news", Action::OpenUrl},
        {"HTTP://quvara.app", Action::OpenUrl},
        {"CMD://SHOWFX", Action::ShowFx},
        {"cmd://learning", Action::ShowLearning},
        {"cmd://stemsSettings", Action::StemsSettings},
        {"cmd://", Action::Nothing},
        {"cmd://other", Action::Nothing},
        {"ftp://quvara.app", Action::Nothing},
        {"word", Action::Nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.action, MainController::newsLinkAction(c.link)) << c.link;
}
