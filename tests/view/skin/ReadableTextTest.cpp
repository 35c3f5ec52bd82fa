// Text colours held readable on the theme's panels: dim colours move just past the bound
// in the theme's direction, keeping their hue; readable ones and colours meant for lit or
// inverted faces stay as they are.
#include "view/skin/ReadableText.h"

#include "core/ConstantsTables.h"

#include <gtest/gtest.h>

using namespace dj::view;

namespace {

const QColor kDarkPanel("#2d2d2d");
const QColor kLightPanel("#d2d2d2");

// The ratio every contrast check measures with, on pairs whose ratio is known: black on
// white is 21:1 either way round, a colour on itself 1:1, and the grey #777777 on white
// 4.48:1, just short of the 4.5 bound.
TEST(ReadableText, ContrastRatioOfKnownPairs)
{
    struct Case
    {
        const char* text;
        const char* background;
        double ratio;
    };
    const Case cases[] = {
        {"#000000", "#ffffff", 21.0},
        {"#ffffff", "#000000", 21.0},
        {"#000000", "#000000", 1.0},
        {"#ffffff", "#ffffff", 1.0},
        {"#2d2d2d", "#2d2d2d", 1.0},
        {"#777777", "#ffffff", 4.48},
        {"#ff0000", "#ffffff", 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " on " + c.background);
        EXPECT_NEAR(contrastRatio(QColor(c.text), QColor(c.background)), c.ratio, 0.005);
    }
}

TEST(ReadableText, DimColoursMovePastTheBoundKeepingTheirHue)
{
    struct Case
    {
        const char* colour;
        bool light;
    };
    const Case cases[] = {
        {"#808080", false}, // caption grey on the dark panels
        {"#666666", false}, // unset pad number
        {"#5632ed", false}, // alternate accent on black
        {"#7f7f7f", true},  // caption grey inverted
        {"#ff00ff", true},  // key green inverted
        {"#9a9a9a", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        const QColor given(c.colour);
        const QColor panel = c.light ? kLightPanel : kDarkPanel;
        ASSERT_LT(contrastRatio(given, panel), kReadableContrast);
        const QColor drawn = readableTextColor(given, c.light);
        const double ratio = contrastRatio(drawn, panel);
        std::printf("%s on %s: %s, contrast %.2f (bound %.1f)\n", c.colour, qPrintable(panel.name()),
            qPrintable(drawn.name()), ratio, kReadableContrast);
        EXPECT_GE(ratio, kReadableContrast);
        EXPECT_LT(ratio, kReadableContrast + 1.5) << "moved further than needed";
        EXPECT_EQ(given.hslHue(), drawn.hslHue());
        EXPECT_NEAR(given.hslSaturationF(), drawn.hslSaturationF(), 0.02);
        if (c.light)
            EXPECT_LT(drawn.lightnessF(), given.lightnessF());
        else
            EXPECT_GT(drawn.lightnessF(), given.lightnessF());
    }
}

TEST(ReadableText, ReadableAndFarSideColoursStayAsTheyAre)
{
    struct Case
    {
        const char* colour;
        bool light;
    };
    const Case cases[] = {
        {"#b3b3b3", false}, // already readable
        {"#ffffff", false},
        {"#000000", false}, // black on a lit button
        {"#1f1f1f", false},
        {"#4c4c4c", true},  // already readable
        {"#ffffff", true},  // white on a dark button
        {"#e6e6e6", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour << (c.light ? " light" : " dark"));
        EXPECT_EQ(readableTextColor(QColor(c.colour), c.light), QColor(c.colour));
    }
    EXPECT_FALSE(readableTextColor(QColor(), false).isValid());
}

// Small dark type on the light panels shows its core short of the pen, so it moves further;
// the dark theme and larger type keep the usual aim.
TEST(ReadableText, SmallTypeOnTheLightPanelsAimsFurther)
{
    const QColor inverted("#999999"); // the mixer's deck numbers, 10 px
    const double small = contrastRatio(readableTextColor(inverted, true, kSmallTypePixels), kLightPanel);
    const double large = contrastRatio(readableTextColor(inverted, true, kSmallTypePixels + 1), kLightPanel);
    std::printf("small type %.2f, larger type %.2f (bound %.1f)\n", small, large, kReadableContrast);
    EXPECT_GE(small, kReadableContrast + 1.5);
    EXPECT_LT(large, kReadableContrast + 1.0);
    EXPECT_EQ(readableTextColor(inverted, true, 0), readableTextColor(inverted, true, kSmallTypePixels + 1));
    for (const char* dark : {"#666666", "#808080", "#b3b3b3"})
        EXPECT_EQ(readableTextColor(QColor(dark), false, kSmallTypePixels), readableTextColor(QColor(dark), false))
            << dark;
}

// A colour always drawn on the panels (a key's, from the key wheel) reads in both themes,
// the bright ones beyond the light panels included, and keeps its hue.
TEST(ReadableText, PanelColoursReadInBothThemes)
{
    double worst = 21.0;
    for (const char* name : dj::openKeyColors)
        for (const bool light : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (light ? " light" : " dark"));
            const QColor given(QString::fromLatin1(name));
            const QColor drawn = readableTextColor(given, light, 0, true);
            const double ratio = contrastRatio(drawn, light ? kLightPanel : kDarkPanel);
            worst = std::min(worst, ratio);
            EXPECT_GE(ratio, kReadableContrast);
            EXPECT_NEAR(given.hslHue(), drawn.hslHue(), 1);
        }
    std::printf("least key contrast on the panels %.2f (bound %.1f)\n", worst, kReadableContrast);
    // Without it, a bright colour on the light panels is taken as meant for another face.
    EXPECT_EQ(readableTextColor(QColor("#40ff81"), true), QColor("#40ff81"));
}

TEST(ReadableText, AlphaIsKept)
{
    QColor half("#808080");
    half.setAlpha(128);
    const QColor drawn = readableTextColor(half, false);
    EXPECT_EQ(drawn.alpha(), 128);
    EXPECT_NE(drawn.rgb(), half.rgb());
}

} // namespace
