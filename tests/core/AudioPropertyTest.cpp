#include "core/AudioProperty.h"

#include "core/Constants.h"

#include <gtest/gtest.h>

namespace {

using namespace dj;

control_value setValue(double ui, bool takeover)
{
    control_value v = control_value::set(ui);
    v.takeover = takeover;
    return v;
}

// Applies a control value the way the engine does: the caller stores the result.
double apply(AudioProperty& p, control_value v, bool softTakeover = true)
{
    p.value = getNewAudioPropertyValue(v, &p, 0.0, softTakeover);
    return p.value;
}

TEST(AudioProperty, SoftTakeoverRefusesAJumpUntilTheControlCrossesTheValue)
{
    AudioProperty p(0.0, 1.0, 0.5);
    ASSERT_EQ(p.uiValue(), UI_MID);

    apply(p, setValue(17000, true)); // within 5 % of the scale: picked up
    EXPECT_EQ(p.uiValue(), 17000);
    EXPECT_TRUE(p.takeoverReached);

    const double before = p.value;
    apply(p, setValue(20000, true)); // a jump: refused and remembered
    EXPECT_EQ(p.value, before);
    EXPECT_FALSE(p.takeoverReached);
    EXPECT_EQ(p.lastUIValue, 20000);

    apply(p, setValue(19000, true)); // still on the same side, still too far
    EXPECT_EQ(p.value, before);

    apply(p, setValue(15000, true)); // passed over the current value: applied
    EXPECT_EQ(p.uiValue(), 15000);
    EXPECT_TRUE(p.takeoverReached);
}

TEST(AudioProperty, InvalidTakeoverValueOnlyRestartsTheTakeover)
{
    AudioProperty p(0.0, 1.0, 0.5);
    apply(p, setValue(30000, true));
    ASSERT_EQ(p.lastUIValue, 30000);
    control_value clear = setValue(0, true);
    clear.valid = false;
    EXPECT_EQ(apply(p, clear), 0.5);
    EXPECT_EQ(p.lastUIValue, -1);
    EXPECT_FALSE(p.takeoverReached);
}

TEST(AudioProperty, WithoutTakeoverASetAppliesAtOnce)
{
    AudioProperty p(0.0, 1.0, 0.5);
    apply(p, setValue(32766, false));
    EXPECT_DOUBLE_EQ(p.value, 1.0);
    apply(p, setValue(0, true), /*softTakeover=*/false);
    EXPECT_DOUBLE_EQ(p.value, 0.0);
}

TEST(AudioProperty, KindsResetCutBoostAndSteps)
{
    AudioProperty p(-12.0, 12.0, 0.0);
    p.value = 3.0;
    control_value reset(CONTROL_RESET), cut(CONTROL_CUT), boost(CONTROL_BOOST);
    EXPECT_EQ(getNewAudioPropertyValue(reset, &p, 0, true), 0.0);
    EXPECT_EQ(getNewAudioPropertyValue(cut, &p, 0, true), -12.0);
    EXPECT_EQ(getNewAudioPropertyValue(boost, &p, 0, true), 12.0);

    p.value = 0.0;
    control_value up(CONTROL_INCREMENT, 1638.3);
    EXPECT_NEAR(apply(p, up), 1.2, 1e-3); // a tenth of the upper half of the scale
    control_value down(CONTROL_DECREMENT, 40000);
    EXPECT_EQ(apply(p, down), -12.0); // clamped at the minimum
    EXPECT_EQ(getNewAudioPropertyValue(up, nullptr, 0, true), 0.0);
}

TEST(AudioProperty, TemporaryPressRestoresOnRelease)
{
    AudioProperty p(0.0, 1.0, 0.0);
    p.value = 0.25;
    control_value press = control_value::set(UI_MAX);
    press.temporary = true;
    press.pressed = true;
    EXPECT_DOUBLE_EQ(apply(p, press), 1.0);
    control_value release = press;
    release.pressed = false;
    EXPECT_DOUBLE_EQ(apply(p, release), 0.25);
    EXPECT_FALSE(p.hasSavedValue);
}

TEST(AudioProperty, ResetPutsValueToDefaultAndClearsTakeover)
{
    AudioProperty p(0.0, 1.0, 0.5);
    p.value = 0.9;
    p.lastUIValue = 100;
    p.takeoverReached = true;
    p.reset(0.0, 2.0, 1.0);
    EXPECT_EQ(p.minimum, 0.0);
    EXPECT_EQ(p.maximum, 2.0);
    EXPECT_EQ(p.value, 1.0);
    EXPECT_EQ(p.lastUIValue, -1);
    EXPECT_FALSE(p.takeoverReached);
}

TEST(AudioProperty, InterfaceScaleConversions)
{
    EXPECT_DOUBLE_EQ(UIValue2AudioValue(0, -1, 1), -1.0);
    EXPECT_DOUBLE_EQ(UIValue2AudioValue(UI_MAX, -1, 1), 1.0);
    EXPECT_DOUBLE_EQ(UIValue2AudioValue(UI_MID, 0, 4, 1), 1.0);
    EXPECT_DOUBLE_EQ(UIValue2AudioValue(UI_MAX, 0, 4, 1), 4.0);
    EXPECT_DOUBLE_EQ(UIValue2AudioValue(99999, 0, 1), 1.0);
    EXPECT_EQ(AudioValue2UIValue(1.0, 0, 4, 1), UI_MID);
    EXPECT_EQ(AudioValue2UIValue(2.5, 0, 4, 1), 24575); // 16383 + 8191.5, rounded
    EXPECT_EQ(AudioValue2UIValue(0.5, 0, 1), UI_MID);
    EXPECT_EQ(AudioValue2UIValue(5.0, 0, 1), UI_MAX);
    EXPECT_EQ(AudioValue2UIValue(1.0, 1, 1), 0); // an empty range does not divide by zero
}

} // namespace
