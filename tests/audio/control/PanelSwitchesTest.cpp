// The engine's side of the main window's panel switches and layout rows, on the shared engine fixture.
#include "EngineFixture.h"

namespace {

using namespace dj;
using namespace dj::audio;
using UA = UIActionEnum;
using PanelSwitchesTest = quvara::control::test::EngineTest;

// Checks that a panel action with an automatic value flips the panel, while a set value forces it
// to the given state. Each change is announced once on that panel's own property.
TEST_F(PanelSwitchesTest, PanelSwitchesToggleSetAndAnswer)
{
    act(UA::toggle_fx_panel, 0, control_value(CONTROL_AUTO));
    act(UA::toggle_fx_panel, 0, control_value(CONTROL_AUTO));
    // Two flips report false, then true, so the panel was shown to begin with.
    const auto fx = sent(AUDIO_PROPERTY_138);
    ASSERT_EQ(fx.size(), 2);
    EXPECT_FALSE(fx[0].value.toBool());
    EXPECT_TRUE(fx[1].value.toBool());

    act(UA::toggle_mixer_panel, 0, control_value::set(0));
    act(UA::toggle_recording_panel, 0, control_value::set(1));
    ASSERT_EQ(sent(AUDIO_PROPERTY_139).size(), 1);
    EXPECT_FALSE(sent(AUDIO_PROPERTY_139)[0].value.toBool());
    // The stored flag must agree with the announcement, since a later flip starts from it.
    EXPECT_FALSE(engine->panelShown(1));
    EXPECT_TRUE(sent(AUDIO_PROPERTY_140)[0].value.toBool());
}

TEST_F(PanelSwitchesTest, LayoutRowsTravelInTheKindField)
{
    // The layout row is the value's kind, here 4. The number 225 is not what gets reported.
    act(UA::show_layout_id, 1, control_value(ControlValueType_enum(4), 225));
    ASSERT_EQ(sent(AUDIO_PROPERTY_141).size(), 1);
    EXPECT_EQ(sent(AUDIO_PROPERTY_141)[0].value.toInt(), 4);
    EXPECT_EQ(engine->layoutMode(), 4);
    // Rows outside the table are not answered.
    act(UA::show_layout_id, 1, control_value(ControlValueType_enum(9), 225));
    // Kind 9 added no report, so the count stays at 1 and the mode stays at 4.
    EXPECT_EQ(sent(AUDIO_PROPERTY_141).size(), 1);
    EXPECT_EQ(engine->layoutMode(), 4);

    act(UA::extend_browser, 0, control_value(CONTROL_AUTO));
    EXPECT_EQ(sent(AUDIO_PROPERTY_92).size(), 1);
}

TEST_F(PanelSwitchesTest, BrowsingActionsComeBackAsPropertiesOfTheirDeck)
{
    act(UA::browser_load_deck, 2, control_value(CONTROL_AUTO));
    // The step's whole control value comes back in the property, so its number 5 can be read from
    // it.
    act(UA::browser_step_up_down, 1, control_value::set(5));
    ASSERT_EQ(sent(AUDIO_PROPERTY_73).size(), 1);
    EXPECT_EQ(sent(AUDIO_PROPERTY_73)[0].channel, 2);
    ASSERT_EQ(sent(AUDIO_PROPERTY_71).size(), 1);
    EXPECT_EQ(sent(AUDIO_PROPERTY_71)[0].value.value<control_value>().number, 5.0);
}

TEST(DualUseTest, FlagsOfDecksOneToFourOnly)
{
    BassControl engine;
    engine.setDeckInDualUse(2, true);
    // Deck 7 is outside the range, so setting it is ignored and reading it back answers false.
    engine.setDeckInDualUse(7, true);
    EXPECT_FALSE(engine.isDeckInDualUse(1));
    EXPECT_TRUE(engine.isDeckInDualUse(2));
    EXPECT_FALSE(engine.isDeckInDualUse(0));
    EXPECT_FALSE(engine.isDeckInDualUse(7));
}

} // namespace
