/*
 * Checks textzone_view, the skin label built from one semicolon-separated descriptor string, by
 * constructing zones and reading back rows, colours, channel and scroll state. The tests drive a
 * zone in three ways: direct setter calls, simulated mouse input, and signals emitted by a GUIView
 * hub after connectAllDJWidgets has wired the zone to it. Overflow and colours are judged after an
 * offscreen render, since drawing is what brings the scroll state up to date. The palette flag and
 * the scroll timer are shared by all zones, so tests set the flag themselves before relying on it.
 */
#include "view/skin/ReadableText.h"
#include "view/skin/textzone_view.h"

#include "SkinTestSupport.h"
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "view/skin/GUIView.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTime>
#include <gtest/gtest.h>

using dj::global_settings;
using dj::view::textzone_view;

namespace {

class TextZoneTest : public skintest::SkinTest
{
protected:
    // The tail is glued on after the last field, so it must bring its own semicolon: ";125" adds
    // one more field, which is read as letter spacing. Commas inside the font field do not split
    // it.
    static QString descriptor(const QString& text, const QString& color = "#b3b3b3", const QString& tail = {})
    {
        return "0;1;0;" + text + ";" + color + ";Roboto,-1,12,5,75,0,0,0,0,0;1;1;left;100;20;0;0" + tail;
    }
};

// A parent that counts the presses that reach it.
class PressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    // The base handler is not called, so the event stays accepted and stops here. Qt hands a press
    // to the parent only when the child ignored it, which makes this count a measure of what the
    // child let through.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

} // namespace

TEST_F(TextZoneTest, AlternativesCycleOnClickAndSingleLinesPassTheClick)
{
    PressCounter parent;
    parent.resize(200, 50);
    // Declared after its parent, so it is destroyed first and removes itself from the parent's
    // child list. In the other order the parent would try to delete an object on the stack.
    textzone_view multi(&parent, descriptor("a||b"), true);
    multi.setGeometry(0, 0, 100, 20);
    ASSERT_EQ(multi.lines().size(), 2);
    QStringList shown {multi.displayText()};
    // Two clicks on two alternatives go a, b, a, so the second click also covers the wrap back to
    // the first.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(&multi, Qt::LeftButton);
        shown << multi.displayText();
    }
    EXPECT_EQ(shown, (QStringList {"a", "b", "a"}));
    EXPECT_EQ(parent.presses, 0);

    // With a single row there is nothing to cycle, so the press must travel on to the parent and
    // raise its count from 0 to 1.
    textzone_view caption(&parent, descriptor("high"), false);
    caption.setGeometry(0, 20, 100, 20);
    QTest::mouseClick(&caption, Qt::LeftButton);
    EXPECT_EQ(parent.presses, 1);
}

TEST_F(TextZoneTest, DescriptorFieldsAndDefaults)
{
    textzone_view spaced(nullptr, descriptor("MASTER", "#b3b3b3", ";125"), false);
    EXPECT_DOUBLE_EQ(spaced.lines()[0].font.letterSpacing(), 125.0);
    EXPECT_EQ(spaced.lines()[0].font.letterSpacingType(), QFont::PercentageSpacing);
    textzone_view plain(nullptr, descriptor("MASTER"), false);
    // Compared with a freshly made QFont, so a missing spacing field must leave the font's own
    // spacing alone.
    EXPECT_EQ(plain.lines()[0].font.letterSpacing(), QFont().letterSpacing());

    // Short or broken descriptors fall back to the field defaults.
    textzone_view shortOne(nullptr, "x;nowhere;y;text", false);
    // The second field names the channel. An unknown word such as "nowhere" gives 0, while
    // "active" further down gives -1.
    EXPECT_EQ(shortOne.channel(), 0);
    EXPECT_FALSE(shortOne.isEditable());
    EXPECT_FALSE(shortOne.isCaps());
    EXPECT_TRUE(shortOne.lines()[0].scroll);
    EXPECT_EQ(shortOne.lines()[0].alignment, textzone_view::AlignCenterKw);

    // A bar separates rows. Both sides are empty here, and empty rows are dropped, so no row is
    // left to index.
    textzone_view empty(nullptr, descriptor("|"), false);
    EXPECT_TRUE(empty.lines().isEmpty());
    EXPECT_TRUE(empty.displayText().isEmpty());

    // The third field is 1, which turns "high" into "HIGH", and the field after the font is 0,
    // which switches scrolling off.
    textzone_view caps(
        nullptr, "0;active;1;high;#b3b3b3;Roboto,-1,10,5,75,0,0,0,0,0;0;1;vcenter_hright;37;10;0;0", false);
    EXPECT_EQ(caps.channel(), -1);
    EXPECT_EQ(caps.displayText(), "HIGH");
    EXPECT_FALSE(caps.lines()[0].scroll);
    EXPECT_EQ(textzone_view::drawingFlags(caps.lines()[0].alignment), Qt::AlignVCenter | Qt::AlignRight);

    textzone_view editable(nullptr, "1;2;0;%Pbpm;#00ff00;Open Sans,-1,12,5,70,0,0,0,0,0;1;1;center;65;30;0;0", true);
    ASSERT_NE(editable.lineEditor(), nullptr);
    // 132 is Qt::AlignCenter, that is AlignVCenter (128) plus AlignHCenter (4).
    EXPECT_EQ(int(editable.lineEditor()->alignment()), 132);
    EXPECT_TRUE(editable.followsProperties());
}

TEST_F(TextZoneTest, AccentColourFollowsThePalette)
{
    struct Case
    {
        bool alternate;
        QString field;
        QString shown;
    };
    // The descriptor colour #60b1d6 acts as the accent marker and is replaced according to the
    // palette. The last row shows that another colour is kept as written, even with the alternate
    // palette on.
    const Case cases[] = {
        {false, "#60b1d6", "#00a4ff"},
        {true, "#60b1d6", "#5632ed"},
        {true, "#123456", "#123456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        // Set before the zone is built, because this zone has no hub that could tell it about a
        // later change.
        global_settings.alternatePalette = c.alternate;
        textzone_view zone(nullptr, descriptor("x", c.field), false);
        EXPECT_EQ(zone.defaultColor(), c.shown);
        EXPECT_EQ(zone.currentColor().name(), c.shown);
    }

    // The hub's colour change moves an accent-coloured zone to the new accent.
    global_settings.alternatePalette = false;
    dj::view::GUIView hub;
    // The hub is the parent and deletes the zone, so there is no delete here. The zone must exist
    // before the hub connects its widgets.
    auto* zone = new textzone_view(&hub, descriptor("x", "#60b1d6"), false);
    hub.connectAllDJWidgets(&hub);
    global_settings.alternatePalette = true;
    emit hub.updateColors();
    EXPECT_EQ(zone->currentColor().name(), "#5632ed");
}

TEST_F(TextZoneTest, EachThemeUpdateMapsOnce)
{
    dj::view::GUIView hub;
    auto* zone = new textzone_view(&hub, descriptor("x", "#b3b3b3"), false);
    zone->setMouseOverColor("#ffffff");
    hub.connectAllDJWidgets(&hub);
    // The colour mapping undoes itself when applied twice. If one update mapped the colour twice,
    // for instance through a doubled connection, the first check would already find #b3b3b3 again
    // and fail.
    emit hub.updateTheme();
    EXPECT_NE(zone->defaultColor(), "#b3b3b3");
    emit hub.updateTheme();
    EXPECT_EQ(zone->defaultColor(), "#b3b3b3");
    EXPECT_EQ(zone->currentColor().name(), "#b3b3b3");
}

TEST_F(TextZoneTest, ScrollOffsetRunsOutRestsAndComesBack)
{
    // A row 100 px wider than the zone.
    auto offsetAt = [](int counter) {
        // scrollOffset takes the counter by reference and may move it on, so a copy is passed and
        // the jump is returned beside the offset.
        int c = counter;
        const int offset = textzone_view::scrollOffset(100, c);
        return std::pair {offset, c - counter};
    };
    for (int counter = 0; counter <= 18; ++counter)
        EXPECT_EQ(offsetAt(counter).first, 0) << counter;
    // One pixel per tick: counter 19 gives 1 and counter 118 gives the full 100.
    for (int counter = 19; counter <= 118; ++counter)
        EXPECT_EQ(offsetAt(counter).first, counter - 18) << counter;
    // At the far end the counter is pushed on by 37, so 119 becomes 156, the first value of the
    // way back.
    for (int counter = 119; counter <= 155; ++counter) {
        EXPECT_EQ(offsetAt(counter), (std::pair {100, 37})) << counter;
    }
    // The way back counts down from 100 at 156 to 1 at 255, with no further jump of the counter.
    for (int counter = 156; counter <= 255; ++counter)
        EXPECT_EQ(offsetAt(counter), (std::pair {256 - counter, 0})) << counter;
    for (int counter = 256; counter <= 273; ++counter)
        EXPECT_EQ(offsetAt(counter).first, 0) << counter;
}

TEST_F(TextZoneTest, OnlyOverflowingZonesJoinTheScrollTimer)
{
    QWidget parent;
    textzone_view zone(&parent, descriptor("a rather long title that overflows"), false);
    zone.resize(30, 20);
    (void)skintest::render(zone, 1);
    EXPECT_TRUE(zone.isJoinedToScrollTimer());
    EXPECT_TRUE(textzone_view::scrollTimer()->isActive());
    // The slot is called by hand, so the count does not depend on real time or on the event loop.
    zone.scroll_timer_timedout();
    EXPECT_EQ(zone.scrollCounter(), 2);
    EXPECT_TRUE(zone.isDirty());

    // Now the text fits. The next render takes the zone off the timer and resets its counter, so a
    // later overflow starts from the beginning.
    zone.resize(1000, 20);
    (void)skintest::render(zone, 1);
    EXPECT_FALSE(zone.isJoinedToScrollTimer());
    EXPECT_EQ(zone.scrollCounter(), 0);
    // Nothing scrolls: the shared timer stops, so it wakes nothing while the window idles.
    EXPECT_FALSE(textzone_view::scrollTimer()->isActive());
    EXPECT_EQ(textzone_view::scrollTimer()->interval(), textzone_view::kScrollIntervalMs);
}

TEST_F(TextZoneTest, SettersChangeTemplatesInPlace)
{
    textzone_view zone(nullptr, descriptor("%sampleX_Y|%cue"), false);
    // The channel packs deck and sampler as 3 * 1000 + 2 = 3002. In the template X becomes the
    // sampler 2 and Y the value 5.
    zone.updateSamplersInfo(3, 2, 5);
    EXPECT_EQ(zone.channel(), 3002);
    EXPECT_EQ(zone.lines()[0].text, "%sample2_5");
    zone.replaceTextFormat("%cue", "%namecue1", false);
    EXPECT_EQ(zone.lines()[1].text, "%namecue1");

    // The flag decides whether the new default is also shown at once. With false it is only
    // stored, and the zone keeps its present colour.
    zone.setDefaultColor("#ff0000", false);
    EXPECT_EQ(zone.currentColor().name(), "#b3b3b3");
    zone.setDefaultColor("#ff0000", true);
    EXPECT_EQ(zone.currentColor().name(), "#ff0000");
    zone.setPrepare(true);
    EXPECT_EQ(zone.currentColor().name(), "#ffffff");
    // Leaving the prepare state returns to the latest default, #ff0000, not to the colour from the
    // descriptor.
    zone.setPrepare(false);
    EXPECT_EQ(zone.currentColor().name(), "#ff0000");
}

TEST_F(TextZoneTest, DoubleClickOnAKeyAsksForTheKeyReset)
{
    textzone_view zone(nullptr, descriptor("%key"), true);
    zone.resize(100, 20);
    QSignalSpy actions(&zone, &textzone_view::do_action);
    QTest::mouseDClick(&zone, Qt::LeftButton);
    // An ASSERT, because the following lines index the first recorded signal. Its second argument
    // is the zone's channel, 1 from the descriptor.
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions[0][0].value<dj::UIActionEnum>(), dj::UIActionEnum::key);
    EXPECT_EQ(actions[0][1].toInt(), 1);
    EXPECT_EQ(actions[0][2].value<dj::control_value>().kind, dj::CONTROL_RESET);
}

TEST_F(TextZoneTest, RenderDrawsRowsInTheLineOrOverrideColour)
{
    QWidget parent;
    parent.setStyleSheet("background: #000000;");
    textzone_view zone(&parent, "0;1;0;XXXXXXXX;#ff0000;Roboto,-1,14,5,75,0,0,0,0,0;1;1;left;100;20;0;0", false);
    // A QWidget subclass paints a style sheet background only with this attribute. The black
    // ground is what the pixel checks below compare against.
    zone.setAttribute(Qt::WA_StyledBackground);
    zone.setGeometry(0, 0, 120, 24);
    auto countColour = [](const QImage& image, QRgb colour) {
        int n = 0;
        // The mask drops alpha, so only the red, green and blue parts have to match.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
        return n;
    };
    const qreal ratio = qApp->devicePixelRatio();
    // The second registration of these renders runs at ratio 2.
    EXPECT_EQ(
        ratio, qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0);
    // Pure red is too dark for the panels: it is drawn lightened to a readable red.
    const QRgb red = dj::view::readableTextColor(QColor("#ff0000"), false).rgb();
    // Guards the test itself: if the colour were not lightened, the counts below could not tell
    // the adjusted red from the raw one.
    ASSERT_NE(red & 0xffffff, 0xff0000u);
    QImage image = skintest::render(zone, ratio);
    // A lower bound is used because antialiased glyph edges mix with the background and do not
    // match exactly.
    EXPECT_GT(countColour(image, red), 10);
    // Left-aligned: nothing in the right third.
    for (int y = 0; y < image.height(); ++y)
        EXPECT_EQ(image.pixel(image.width() - 2, y) & 0xffffff, 0u);

    zone.setOverrideColor(QColor("#b3b3b3"));
    image = skintest::render(zone, ratio);
    EXPECT_EQ(countColour(image, red), 0);
    EXPECT_GT(countColour(image, qRgb(0xb3, 0xb3, 0xb3)), 10);
}

TEST_F(TextZoneTest, TheSecondTimerRepaintsOnlyWhenTheTextTurned)
{
    QWidget parent;
    textzone_view clock(&parent, descriptor("%hour"), false); // hours and minutes
    clock.resize(200, 20);
    // Taken before the render. If the minute turns while the test runs, a dirty zone is correct,
    // so the check below is then skipped.
    const QString minute = QTime::currentTime().toString(QStringLiteral("h:mm"));
    (void)skintest::render(clock, 1);
    clock.repaint_if_needed();
    clock.update_time_timedout();
    if (QTime::currentTime().toString(QStringLiteral("h:mm")) == minute) {
        EXPECT_FALSE(clock.isDirty());
    }

    textzone_view counter(&parent, descriptor("%counter"), false); // tenths of a second
    counter.resize(200, 20);
    (void)skintest::render(counter, 1);
    counter.repaint_if_needed();
    // 400 ms also spans several tenths, so the counter's text must have changed by the time the
    // tick compares it.
    QTest::qWait(400); // beyond the expansion cache
    counter.update_time_timedout();
    EXPECT_TRUE(counter.isDirty());
}
