/*
 * Clicks and drags single controls of the crossfader strip and reads what they send through
 * do_action: an action number, a channel and a control value. The later tests let
 * populateCrossfaderStrip fill plain widgets, find the elements by type or object name, and
 * compare their places and sizes. Positions mean something only once the host has been resized and
 * shown, so that comes before any measuring. Elements made with new belong to their parent widget,
 * which deletes them.
 */
#include "browser/CrossfaderElements.h"

#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace dj::view;

namespace {

// Builds one switch, clicks near its middle and compares the first do_action it sends. Further
// signals are allowed, since a click is a press and a release. Called under SCOPED_TRACE, because
// a failure here would otherwise name this helper and not the switch.
template<typename Element> void expectSwitch(int action, int channel, int value)
{
    QWidget strip;
    auto* element = new Element(&strip);
    element->resize(15, 15);
    strip.show();
    QSignalSpy actions(element, &Element::do_action);
    QTest::mouseClick(element, Qt::LeftButton, {}, QPoint(7, 7));
    ASSERT_GE(actions.count(), 1);
    EXPECT_EQ(actions[0][0].toInt(), action);
    EXPECT_EQ(actions[0][1].toInt(), channel);
    EXPECT_EQ(int(actions[0][2].value<dj::control_value>().number), value);
}

TEST(CrossfaderElementsTest, DeckSwitchesSendTheirSideDeckAndValue)
{
    {
        SCOPED_TRACE("left deck 3");
        // The two switches differ in all three arguments: the left one sends action 126 with value
        // 0, the right one action 127 with value 1, each with its own deck as the channel.
        expectSwitch<crossfader_switch_left_deck3>(126, 3, 0);
    }
    {
        SCOPED_TRACE("right deck 1");
        expectSwitch<crossfader_switch_right_deck1>(127, 1, 1);
    }
}

TEST(CrossfaderElementsTest, TheCueMixKnobSendsItsActionOnTheDefaultChannel)
{
    QWidget strip;
    auto* knob = new cue_mix_slider(&strip);
    knob->resize(29, 29);
    strip.show();
    QSignalSpy actions(knob, &cue_mix_slider::do_action);
    QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(14, 14));
    for (int step = 1; step <= 5; ++step) {
        // Each step goes 4 px further up, from y 10 to y -6, where the release follows. The event
        // names no button as its cause but the left one as held, which is how Qt describes a drag.
        // It goes straight to the knob, so it arrives even above the knob's top edge.
        QMouseEvent move(QEvent::MouseMove, QPointF(14, 14 - 4 * step), knob->mapToGlobal(QPointF(14, 14 - 4 * step)),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(knob, &move);
    }
    QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(14, -6));
    ASSERT_GE(actions.count(), 1);
    EXPECT_EQ(actions[0][0].toInt(), 24);
    EXPECT_EQ(actions[0][1].toInt(), 0);
    // The pictures of the strip exist.
    headphones_image picture(&strip);
    EXPECT_FALSE(picture.normalImage().isNull());
}

} // namespace

#include "browser/CrossfaderStrip.h"

namespace {

TEST(CrossfaderElementsTest, TheStripPlacesTheHeadphoneGroupAndTheCrossfaderBetweenItsSwitches)
{
    QWidget headphones;
    QWidget middle;
    populateCrossfaderStrip(&headphones, &middle);
    EXPECT_EQ(headphones.findChildren<dj::view::textzone_view*>().size(), 2);
    EXPECT_EQ(headphones.findChildren<dj::view::slider_view*>().size(), 2);
    const auto switches = middle.findChildren<dj::view::button_view*>();
    ASSERT_EQ(switches.size(), 8);
    middle.resize(400, 40);
    middle.show();
    const auto* fader = middle.findChild<QWidget*>("crossfader_slider");
    ASSERT_NE(fader, nullptr);
    EXPECT_EQ(fader->size(), QSize(121, 28));
    // Left switches lie left of the crossfader, right ones right of it; deck 3 under deck 1.
    const auto* left1 = middle.findChild<QWidget*>("crossfader_switch_left_deck1");
    const auto* left3 = middle.findChild<QWidget*>("crossfader_switch_left_deck3");
    const auto* right1 = middle.findChild<QWidget*>("crossfader_switch_right_deck1");
    ASSERT_TRUE(left1 && left3 && right1);
    // Maps a widget's top left corner into the coordinates of middle, so that elements with
    // different parents can be compared.
    const auto x = [&](const QWidget* w) { return w->mapTo(&middle, QPoint(0, 0)); };
    EXPECT_LT(x(left1).x(), x(fader).x());
    EXPECT_GT(x(right1).x(), x(fader).x());
    EXPECT_EQ(x(left3).x(), x(left1).x());
    EXPECT_GT(x(left3).y(), x(left1).y());
}

} // namespace

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSpacerItem>

namespace {

// The headphone group as the browser panel hosts it: a grid with its 14 px spacer row, in a
// part that the tool row squeezes or widens. Every element keeps its size, in order.
TEST(CrossfaderElementsTest, TheHeadphoneKnobsKeepTheirSizeBesideTheirCaptions)
{
    // At 200 px the margins (44), the two captions (100) and the two sliders (56) use up the whole
    // width before the picture gets any, so the layout is under pressure. At 700 px there is width
    // to spare, which must go to the expanding spacer and not to the elements.
    for (const int width : {200, 700}) {
        SCOPED_TRACE(width);
        QWidget part;
        auto* row = new QHBoxLayout(&part);
        row->setContentsMargins(0, 0, 0, 0);
        row->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        auto* headphones = new QWidget(&part);
        auto* grid = new QGridLayout(headphones);
        grid->setVerticalSpacing(0);
        grid->setContentsMargins(22, 0, 22, 0);
        grid->addItem(new QSpacerItem(0, 14, QSizePolicy::Minimum, QSizePolicy::Fixed), 0, 0);
        row->addWidget(headphones);
        populateCrossfaderStrip(headphones, nullptr);
        part.resize(width, 40);
        part.show();
        // Lets waiting layout requests run, so that the geometry read below is the final one.
        QApplication::processEvents();
        const QStringList order {"headphones_image", "mixing_text", "cue_mix_slider", "level_text", "headphones_slider"};
        // QRect::right() is the last column inside the rectangle, so neighbours may touch: an
        // element at 0 with width 10 has right 9, and the next may start at 10. Starting from -1
        // lets the first element stand at 0.
        int right = -1;
        for (const QString& name : order) {
            const auto* w = headphones->findChild<QWidget*>(name);
            ASSERT_NE(w, nullptr) << name.toStdString();
            const QRect r(w->mapTo(&part, QPoint(0, 0)), w->size());
            EXPECT_GT(r.left(), right) << name.toStdString() << " overlaps what stands left of it";
            right = r.right();
            if (name.endsWith("_slider"))
                EXPECT_EQ(w->size(), QSize(28, 32)) << name.toStdString();
        }
        EXPECT_EQ(headphones->findChild<QWidget*>("mixing_text")->width(), 60);
        EXPECT_EQ(headphones->findChild<QWidget*>("level_text")->width(), 40);
    }
}

} // namespace
