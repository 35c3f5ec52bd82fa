#include "audio/effects/DeckFilterKnob.h"

#include "audio/effects/DeckEffectBanks.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/EffectConfig.h"
#include "core/global_settings.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace dj::audio;

namespace {

dj::control_value knob(double v, bool temporary)
{
    dj::control_value cv = dj::control_value::set(dj::AudioValue2UIValue(v, -1, 1, 0));
    cv.temporary = temporary;
    return cv;
}

struct Deck
{
    EffectConfig list;
    DeckEffectBanks banks {1, nullptr};
    int pitchResets = 0;
    DeckFilterKnob filter {1, banks.filterKnobList(), {{}, [this] { ++pitchResets; }}};

    Deck()
    {
        banks.updateCustomEffects(&list);
        dj::global_settings.mixer.update([](dj::cfg_mixer& m) { m.effects_slots = {1, 2, 3, 4}; });
    }
    IAudioEffect* pass() { return banks.filterKnobList().first().effect; }
};

} // namespace

TEST(DeckFilterKnob, DeadZoneAndTemporaryValuesSwitchThePassFilter)
{
    Deck deck;
    ASSERT_GE(deck.banks.filterKnobList().size(), 5);
    EXPECT_EQ(deck.pass()->GetName(), QStringLiteral("FILTER"));

    // Outside the dead zone with a momentary control: the pass filter comes on with the value.
    float normalised = -1;
    deck.filter.setPassFilterAmount(knob(0.05, true), &normalised);
    EXPECT_TRUE(deck.pass()->GetActive());
    EXPECT_NEAR(deck.filter.amount().value, 0.05, 1e-3);
    EXPECT_NEAR(normalised, 0.525, 1e-3);
    auto* pass = qobject_cast<CAudioDoubleEffect*>(deck.pass());
    EXPECT_NEAR(pass->GetParamValue(0), 0.05, 1e-3);

    // Inside it: snapped to the centre, and switched off again.
    deck.filter.setPassFilterAmount(knob(0.03, true), nullptr);
    EXPECT_EQ(deck.filter.amount().value, 0.0);
    EXPECT_FALSE(deck.pass()->GetActive());

    // A non-momentary value only moves the knob.
    deck.filter.setPassFilterAmount(knob(-0.5, false), nullptr);
    EXPECT_FALSE(deck.pass()->GetActive());
    EXPECT_NEAR(deck.filter.amount().value, -0.5, 1e-3);
    for (const EffectSlot& s : deck.banks.filterKnobList())
        EXPECT_NEAR(qobject_cast<CAudioDoubleEffect*>(s.effect)->GetParamValue(0), -0.5, 1e-3);
}

TEST(DeckFilterKnob, FilterFxBrowsingWrapsAndNamesSelect)
{
    Deck deck;
    auto press = [](dj::control_value cv) {
        cv.pressed = true;
        return cv;
    };
    dj::control_value set4 = press(dj::control_value::set(4));
    set4.extra = false;
    deck.filter.toggleFilterFX(set4, true);
    EXPECT_EQ(deck.filter.choice(), 4);
    dj::control_value next = press(dj::control_value(dj::CONTROL_INCREMENT, 1));
    next.extra = false;
    deck.filter.toggleFilterFX(next, true);
    EXPECT_EQ(deck.filter.choice(), 1);

    QSignalSpy ended(&deck.filter, &DeckFilterKnob::deckConfigEnded);
    ASSERT_TRUE(deck.banks.filterKnobList()[1].effect->GetActive());
    dj::control_value byName = press(dj::control_value::string(QStringLiteral("reverb")));
    deck.filter.toggleFilterFX(byName, true);
    EXPECT_EQ(deck.filter.choice(), 1);
    const int reverb = dj::global_settings.mixer.get().effects_slots[0];
    EXPECT_EQ(deck.banks.filterKnobList()[reverb].name, QStringLiteral("REVERB"));
    EXPECT_TRUE(deck.banks.filterKnobList()[reverb].effect->GetActive());
    EXPECT_EQ(ended.size(), 1); // the previous filter effect ended its commands
}

TEST(DeckFilterKnob, MagicFaderFollowsTheCrossfaderInMagicMode)
{
    Deck deck;
    deck.filter.SetDSP_MagicCrossfaderEffect(0);
    ASSERT_NE(deck.filter.magicFader(), nullptr);
    EXPECT_EQ(deck.filter.magicFader()->getFilterList().size(), 1);
    deck.filter.toggleMagicCrossfader();
    ASSERT_TRUE(deck.filter.magicMode());
    deck.filter.setMagicCrossfaderAmount(1.0f);
    EXPECT_TRUE(deck.filter.magicFader()->GetActive());
    EXPECT_FLOAT_EQ(deck.filter.magicFader()->GetParamValue(0), 1000);
    deck.filter.setMagicCrossfaderAmount(0.0005f);
    EXPECT_FALSE(deck.filter.magicFader()->GetActive());
    EXPECT_EQ(deck.pitchResets, 1);
}
