// The help overlay over a plain window: which area lights, where the balloon goes, which
// links open.
#include "view/widgets/Help.h"

#include <QApplication>
#include <QHoverEvent>
#include <QUrl>
#include <gtest/gtest.h>

using dj::view::Balloon;
using dj::view::Help;

namespace {

// The overlay is a child of the window, which deletes it, so the fixture has no teardown. The
// window is never shown.
class HelpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(1200, 800);
        help = new Help(&window);
        help->setGeneralHelp(QStringLiteral("general"));
    }
    void hoverTo(QPoint pos)
    {
        // Sent straight to the overlay, so neither the real pointer nor a visible window is
        // involved. The position is in the overlay's own coordinates.
        QHoverEvent event(QEvent::HoverMove, pos, pos, QPoint(0, 0));
        QApplication::sendEvent(help, &event);
    }
    QWidget window;
    Help* help = nullptr;
};

TEST_F(HelpTest, TheInnermostAreaUnderThePointerLights)
{
    QMultiMap<QString, QRect> map;
    map.insert(QStringLiteral("outer"), QRect(100, 100, 600, 400));
    map.insert(QStringLiteral("inner"), QRect(200, 200, 100, 50));
    help->setMap(map);
    help->showHelp(false, false);

    hoverTo({220, 220});
    // The highlight is the area grown by 3 px on each side, here (197, 197) with a size of 106 x
    // 56.
    EXPECT_EQ(help->highlighted(), QRect(200, 200, 100, 50).adjusted(-3, -3, 3, 3));
    // Back onto the outer area: the highlight leaves the nested one, and the next move
    // lights the outer area.
    hoverTo({600, 450});
    hoverTo({600, 450});
    EXPECT_EQ(help->highlighted(), QRect(100, 100, 600, 400).adjusted(-3, -3, 3, 3));
    // Outside every area nothing lights.
    hoverTo({1150, 780});
    EXPECT_TRUE(help->highlighted().isNull());
    // With nothing lit, no cell may stay hidden from an earlier balloon placement.
    EXPECT_TRUE(help->hiddenCells().isEmpty());
}

TEST_F(HelpTest, ADoubleMatchLeavesOnlyTheFinalBandHidden)
{
    // "a outer" sorts before "b inner": one pass places the balloon twice.
    QMultiMap<QString, QRect> map;
    // QMultiMap iterates in key order, so the names decide which area is matched first. The
    // pointer at (60, 530) lies in both.
    map.insert(QStringLiteral("a outer"), QRect(0, 500, 1200, 280));
    map.insert(QStringLiteral("b inner"), QRect(50, 520, 100, 40));
    help->setMap(map);
    help->showHelp(false, false);
    hoverTo({60, 530});
    EXPECT_EQ(help->highlighted(), QRect(50, 520, 100, 40).adjusted(-3, -3, 3, 3));
    int hidden = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            hidden += help->cell(r, c)->isHidden() ? 1 : 0;
    // One placement hides one row or column of the 3 x 3 grid. Had the first placement's band
    // stayed hidden beside a different second one, the count would be 5 or 6.
    EXPECT_EQ(hidden, 3);
    EXPECT_EQ(help->hiddenCells().size(), 3);
    for (QWidget* cell : help->hiddenCells())
        EXPECT_TRUE(cell->isHidden());
}

TEST_F(HelpTest, SelectCurrentFindsTheGeneralHelpAndNotificationsCloseOnLeaving)
{
    QMultiMap<QString, QRect> map;
    map.insert(QStringLiteral("general"), QRect(900, 10, 40, 20));
    map.insert(QStringLiteral("notice"), QRect(100, 100, 50, 50));
    help->setMap(map);
    // No hover is needed here: the area is found by its key, which equals the general help text
    // set in SetUp().
    help->showHelp(true, false);
    EXPECT_EQ(help->highlighted(), QRect(900, 10, 40, 20).adjusted(-3, -3, 3, 3));
    // The area starts 10 px from the window's top, which leaves no room for a balloon above it.
    EXPECT_EQ(help->side(), Help::Below);
    help->hideHelp();
    EXPECT_TRUE(help->isHidden());

    help->showHelp(false, true);
    hoverTo({120, 120});
    EXPECT_FALSE(help->highlighted().isNull());
    // In notification mode, leaving the area closes the whole overlay instead of only clearing the
    // highlight.
    hoverTo({600, 600});
    EXPECT_TRUE(help->isHidden());
}

TEST(BalloonTest, OnlyWebAndMailLinksOpen)
{
    QStringList opened;
    // Stands in for the real opener, so no link leaves the test and each one let through is
    // recorded in order.
    auto open = [&](const QUrl& url) {
        opened << url.toString();
        return true;
    };
    for (const char* link : {"https://example.org/a", "http://example.org", "mailto:team@example.org",
             "file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "relative/path"})
        Balloon::openLink(QString::fromLatin1(link), open);
    EXPECT_EQ(opened, (QStringList {"https://example.org/a", "http://example.org", "mailto:team@example.org"}));
}

} // namespace
