#include "browser/CrossfaderElements.h"

#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace dj::view;

namespace {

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
