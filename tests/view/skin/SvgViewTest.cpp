/*
 * Loads SvgViews from a toggle drawing with an action and a value text, then checks the records
 * they hold, the actions they send and the pixels they draw. Clicks go to the child button and
 * loop messages to the view, so the tests cover the link between the two. The fixture registers
 * the value types carried in the QVariants and puts the theme flags back afterwards. A view has to
 * be loaded first, and given a size before it is clicked or rendered.
 */
#include "view/skin/SvgView.h"

#include "SkinTestSupport.h"
#include "core/MetaTypes.h"
#include "view/skin/textzone_view.h"
#include "view/widgets/SvgButton.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using dj::UIActionEnum;
using dj::view::SvgView;

namespace {

const QString kToggle = ":/ResSkin/res/res_skin/vectorial/test/toggle.svg";

using SvgViewTest = skintest::SkinTest;

} // namespace

// The text is read as value;deck, so "+1;3" is an increment of 1 on deck 3. Deck 7 is not taken
// over: "0;7" ends on channel 1. The third case takes its expected value from
// get_value_by_string_value itself, which holds the view to the shared parser.
TEST_F(SvgViewTest, ValueTextGivesValueAndDeck)
{
    struct Case
    {
        QString text;
        dj::ControlValueType_enum kind;
        double number;
        int channel;
    };
    const Case cases[] = {
        {"+1;3", dj::CONTROL_INCREMENT, 1, 3},
        {"0;7", dj::CONTROL_SET, 0, 1},
        {"", dj::get_value_by_string_value("").kind, dj::get_value_by_string_value("").number, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        SvgView view(nullptr);
        view.load(kToggle, UIActionEnum::moveGrid, c.text, false, QString(), false);
        EXPECT_EQ(view.record(dj::view::button_view::RightRecord).value.kind, c.kind);
        EXPECT_EQ(view.record(dj::view::button_view::RightRecord).value.number, c.number);
        EXPECT_EQ(view.record(dj::view::button_view::LeftRecord).channel, c.channel);
    }
    // The text names no deck here, and about is expected on channel 0.
    SvgView about(nullptr);
    about.load(kToggle, UIActionEnum::about, "0", true, QString(), false);
    EXPECT_EQ(about.record(dj::view::button_view::DefaultRecord).channel, 0);
}

TEST_F(SvgViewTest, ChildClicksSendTheButtonsAction)
{
    SvgView view(nullptr);
    view.load(kToggle, UIActionEnum::double_bpm, "0;2", false, QString(), false);
    // The click below at (5, 5) has to fall inside the view, so it gets a size first.
    view.resize(20, 10);
    QSignalSpy sent(&view, &dj::view::button_view::do_action);
    // The mouse event goes to the child, yet the spy listens to the view: the view has to pass the
    // click on with its own action and the deck from "0;2".
    QTest::mouseClick(view.svgButton(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0][0].value<UIActionEnum>(), UIActionEnum::double_bpm);
    EXPECT_EQ(sent[0][1].toInt(), 2);
}

TEST_F(SvgViewTest, RenderToggleFollowsLitAndLoopCaptionChangesColour)
{
    SvgView view(nullptr);
    view.load(kToggle, UIActionEnum::loop, "4;1", true, QString(), false);
    view.resize(53, 20);
    ASSERT_NE(view.label(), nullptr);
    EXPECT_FALSE(view.svgButton()->isStateSet());

    (void)skintest::render(view, qApp->devicePixelRatio());
    EXPECT_EQ(view.label()->overrideColor().name(), "#b3b3b3");

    // Four beats on deck 1 match the view's "4;1", which is what lights it.
    dj::AUDIOLoop loop;
    loop.start = 0;
    loop.length = 2;
    loop.beats = 4;
    view.received_audio_property_changed(dj::AUDIO_LOOP_INFO, 1, QVariant::fromValue(loop));
    ASSERT_TRUE(view.isLit());
    EXPECT_TRUE(view.svgButton()->isStateSet());
    const QImage lit = skintest::render(view, qApp->devicePixelRatio());
    EXPECT_EQ(view.label()->overrideColor().name(), "#000000");
    // The boxed child fills with the accent and shows its "selected" group in the middle.
    EXPECT_EQ(skintest::pixelAt(lit, 2, 2).name(), view.svgButton()->accentColour());
    // (The caption's resolved "4" stands in the middle; the group is read beside it.)
    EXPECT_EQ(skintest::pixelAt(lit, 18, 9).name(), view.svgButton()->accentColour());

    // Only the length changes; beats still says 4. A length of 0 means no loop, so the match on
    // beats alone must not keep the view lit.
    loop.length = 0;
    view.received_audio_property_changed(dj::AUDIO_LOOP_INFO, 1, QVariant::fromValue(loop));
    EXPECT_FALSE(view.svgButton()->isStateSet());
    const QImage dark = skintest::render(view, qApp->devicePixelRatio());
    EXPECT_EQ(skintest::pixelAt(dark, 2, 2).name(), "#191919");
    EXPECT_EQ(skintest::pixelAt(dark, 18, 9).name(), "#202020");
}
