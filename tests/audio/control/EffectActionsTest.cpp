// The engine's effects services on its own decks: the effect list every deck takes, the
// effect-unit and effect-bank actions, the filter knob and its copy onto a linked strip,
// the deck commands of double effects, macro mode, and an effect heard in the output.
#include "../engine/EngineTestSupport.h"
#include "EngineFixture.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/effects/DeckEffectBanks.h"
#include "audio/effects/DeckFilterKnob.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/EffectConfig.h"
#include "core/Constants.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>

using namespace dj;
using namespace dj::audio;
using UA = dj::UIActionEnum;
namespace et = quvara::engine::test;

namespace {

control_value pressed(control_value v)
{
    v.pressed = true;
    return v;
}

control_value withExtra(control_value v, int extra)
{
    v.extra = extra;
    return v;
}

// An engine whose four decks are its own players, each with a deck mixer on no output.
class EffectActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cfg_mixer mixer;
        mixer.effects_slots = {1, 2, 3, 4};
        engine = quvara::control::test::engineWithOwnDecks(mixer);
        QObject::connect(
            engine.get(), &BassControl::send_audio_property_changed, engine.get(),
            [this](AUDIOEnum p, int c, const QVariant& v) {
                reports.append({p, c, v});
            },
            Qt::DirectConnection);
    }
    void TearDown() override { engine.reset(); }

    void act(UA action, int channel, control_value value)
    {
        engine->invokeAndWait([&] { engine->received_ui_action(action, channel, value); });
    }
    // Runs `look` on the engine thread with deck d's effect banks.
    void onBanks(int d, const std::function<void(DeckEffectBanks&)>& look)
    {
        engine->invokeAndWait([&] { look(engine->stream(d)->effectBanks()); });
    }
    int sentCount(AUDIOEnum property, int channel)
    {
        int n = 0;
        engine->invokeAndWait([&] {
            for (const auto& m : std::as_const(reports))
                n += m.property == property && m.channel == channel ? 1 : 0;
        });
        return n;
    }

    std::unique_ptr<BassControl> engine;
    QList<AudioPropCacheMessage> reports; // appended on the engine thread only
};

TEST_F(EffectActionsTest, EveryDeckTakesTheEffectListWithFullWetnessAndAnOrder)
{
    EffectConfig* list = engine->effectConfig();
    ASSERT_NE(list, nullptr);
    int chains = 0;
    int doubles = 0;
    QString firstChain;
    for (int i = 0; IAudioEffect* e = list->getEffect(i); ++i) {
        const bool isDouble = qobject_cast<CAudioDoubleEffect*>(e) != nullptr;
        if (!isDouble && chains == 0)
            firstChain = e->GetName();
        (isDouble ? doubles : chains) += 1;
    }
    ASSERT_GT(chains, 3);
    ASSERT_GT(doubles, 1);
    QList<int> identity;
    for (int i = 0; i < chains; ++i)
        identity << i;
    for (int d = 1; d <= 4; ++d) {
        SCOPED_TRACE(d);
        onBanks(d, [&](DeckEffectBanks& banks) {
            EXPECT_EQ(banks.slotCount(0), chains);
            EXPECT_EQ(banks.slotCount(1), chains);
            EXPECT_EQ(banks.filterKnobList().size(), doubles);
            EXPECT_EQ(banks.slotAt(0, 0).name, firstChain);
            EXPECT_EQ(banks.slotAt(1, 0).name, firstChain);
            EXPECT_EQ(banks.order(0), identity);
            EXPECT_EQ(banks.order(1), identity);
            EXPECT_FLOAT_EQ(banks.status().wetness0, 1.0f);
            EXPECT_FLOAT_EQ(banks.status().wetness1, 1.0f);
            EXPECT_FALSE(banks.bankOn(0));
        });
    }

    // Set up quietly; the views learn the effect units and filter effects from refresh_ui.
    EXPECT_EQ(sentCount(AUDIO_PROPERTY_39, 1), 0);
    EXPECT_EQ(sentCount(AUDIO_EFFECT_BANK_WETNESS, 1), 0);
    std::array<int, 4> doubleReports {};
    for (int d = 1; d <= 4; ++d)
        doubleReports[size_t(d - 1)] = sentCount(AUDIO_DOUBLE_EFFECTS, d);
    act(UA::refresh_ui, 0, control_value(CONTROL_AUTO));
    EXPECT_GE(sentCount(AUDIO_PROPERTY_39, 1), 1);
    EXPECT_GE(sentCount(AUDIO_PROPERTY_39, 2), 1);
    for (int d = 1; d <= 4; ++d) {
        EXPECT_EQ(sentCount(AUDIO_DOUBLE_EFFECTS, d), doubleReports[size_t(d - 1)] + 1) << d;
        EXPECT_EQ(sentCount(AUDIO_EFFECT_BANK_WETNESS, d), 1) << d;
    }

    // The list is followed: an effect added later reaches all four decks.
    auto* added = new CAudioEffectZPEffect(12000, -4900);
    added->SetName(QStringLiteral("Added"));
    list->addEffect(added);
    for (int d = 1; d <= 4; ++d) {
        onBanks(d, [&](DeckEffectBanks& banks) {
            ASSERT_EQ(banks.slotCount(0), chains + 1);
            EXPECT_EQ(banks.slotAt(0, chains).name, QStringLiteral("Added"));
            EXPECT_EQ(banks.slotAt(1, chains).name, QStringLiteral("Added"));
        });
    }
}

TEST_F(EffectActionsTest, EffectActionsReachTheBanksOfTheirDecks)
{
    int slotOf2 = -1; // slot index of position 2, the same on every deck
    onBanks(1, [&](DeckEffectBanks& b) { slotOf2 = b.slotForPosition(0, 2); });
    ASSERT_GE(slotOf2, 0);
    auto slot = [&](int d, int bank, int index) {
        EffectSlot copy;
        onBanks(d, [&](DeckEffectBanks& b) { copy = b.slotAt(bank, index); });
        return copy;
    };
    auto copyOn = [&](int d, int bank, int index) {
        bool on = false;
        onBanks(d, [&](DeckEffectBanks& b) { on = b.slotAt(bank, index).effect->GetActive(); });
        return on;
    };
    auto status = [&](int d) {
        AUDIOEffectBankActivationStatus s;
        onBanks(d, [&](DeckEffectBanks& b) { s = b.status(); });
        return s;
    };

    struct Case
    {
        const char* name;
        UA action;
        int channel;
        control_value value;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"deck button assigns unit 1 to deck 2", UA::toggle_effect_bank, 2, control_value::set(1),
            [&] {
                EXPECT_TRUE(status(2).manualOn0);
                EXPECT_FALSE(status(1).manualOn0);
                EXPECT_FALSE(status(2).manualOn1);
            }},
        {"master button assigns unit 2 to every deck", UA::toggle_effect_bank, 0, control_value::set(2),
            [&] {
                for (int d = 1; d <= 4; ++d)
                    EXPECT_TRUE(status(d).macroOn1) << d;
                EXPECT_EQ(sentCount(AUDIO_EFFECT_BANK, 0), 1);
            }},
        {"unit 3 does not exist", UA::toggle_effect_bank, 1, control_value::set(3),
            [&] { EXPECT_FALSE(status(1).manualOn0 || status(1).manualOn1); }},
        {"toggle_effect switches position 2 of unit 1 on every deck", UA::toggle_effect, 1, control_value::set(2),
            [&] {
                for (int d = 1; d <= 4; ++d)
                    EXPECT_TRUE(slot(d, 0, slotOf2).active) << d;
                EXPECT_TRUE(copyOn(2, 0, slotOf2)); // deck 2 has unit 1: heard
                EXPECT_FALSE(copyOn(1, 0, slotOf2)); // deck 1 has not: only remembered
                EXPECT_GE(sentCount(AUDIO_PROPERTY_39, 1), 1);
            }},
        {"effect units are channels 1 and 2 only", UA::toggle_effect, 3, control_value::set(2),
            [&] { EXPECT_TRUE(slot(3, 0, slotOf2).active); }},
        {"effect_select makes position 3 current and keeps states", UA::effect_select, 1, control_value::set(3),
            [&] {
                onBanks(4, [&](DeckEffectBanks& b) {
                    EXPECT_EQ(b.currentEffect(), b.slotForPosition(0, 3));
                    EXPECT_FALSE(b.slotAt(0, b.slotForPosition(0, 3)).active);
                    EXPECT_TRUE(b.slotAt(0, slotOf2).active);
                });
            }},
        {"bank_wetness sets unit 2's wetness on every deck", UA::bank_wetness, 2, control_value::set(UI_MAX / 2.0),
            [&] {
                for (int d = 1; d <= 4; ++d) {
                    EXPECT_FLOAT_EQ(status(d).wetness1, 0.5f) << d;
                    EXPECT_FLOAT_EQ(status(d).wetness0, 1.0f) << d;
                }
            }},
        {"set_effect_param1 turns knob 0 of the slot named by the extra value", UA::set_effect_param1, 1,
            withExtra(control_value::set(UI_MAX), 2),
            [&] {
                for (int d = 1; d <= 4; ++d)
                    EXPECT_DOUBLE_EQ(slot(d, 0, slotOf2).params[0].value, 1000.0) << d;
            }},
        {"set_effect_param3 without an extra value turns the current effect", UA::set_effect_param3, 1,
            control_value::set(UI_MAX / 4.0),
            [&] {
                onBanks(3, [&](DeckEffectBanks& b) {
                    EXPECT_NEAR(b.slotAt(0, b.currentEffect()).params[2].value, 250.0, 0.1);
                    EXPECT_DOUBLE_EQ(b.slotAt(0, slotOf2).params[2].value, 0.0);
                });
            }},
        {"set_limits_param1 keeps knob 0 inside the range", UA::set_limits_param1, 1,
            withExtra(control_value::range(0, UI_MAX / 2.0), 2),
            [&] {
                for (int d = 1; d <= 4; ++d)
                    EXPECT_NEAR(slot(d, 0, slotOf2).params[0].value, 500.0, 0.1) << d;
            }},
        {"the release of a momentary toggle does nothing", UA::toggle_effect, 1,
            [] {
                control_value v(CONTROL_SET, 2, true);
                v.pressed = false;
                return v;
            }(),
            [&] { EXPECT_TRUE(slot(1, 0, slotOf2).active); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        act(c.action, c.channel, c.value);
        c.check();
    }
}

// An effect picked from a position's list takes that position over on every deck; the
// position keeps its on state, and the effect that gave way moves to where the picked one
// stood (switched off when no position shows it there).
TEST_F(EffectActionsTest, APickedEffectTakesItsPositionOverAndThePositionKeepsItsState)
{
    int chains = 0;
    onBanks(1, [&](DeckEffectBanks& b) { chains = b.slotCount(0); });
    ASSERT_GT(chains, 5);
    // A custom effect made after start-up can be picked as well.
    auto* custom = new CAudioEffectZPEffect(12000, -4900);
    custom->SetName(QStringLiteral("Custom effect 1"));
    engine->effectConfig()->addEffect(custom);
    act(UA::toggle_effect_bank, 1, control_value::set(1)); // unit 1 plays on deck 1
    act(UA::toggle_effect, 1, control_value::set(1));      // position 1 on

    struct Case
    {
        const char* name;
        int position;
        QVariant picked;
        QList<int> firstPositions; // the slots that positions 1 to 5 show afterwards
        QList<int> activeSlots;    // of slots 0 to 5 and the custom effect's
        int current;
    };
    const int c = chains; // the custom effect's slot
    const Case cases[] = {
        {"an effect no position shows replaces position 1's, which goes off", 1, 4, {4, 1, 2, 3, 0}, {4}, 4},
        {"picking the effect a shown position has swaps the two", 2, 4, {1, 4, 2, 3, 0}, {1}, 4},
        {"the custom effect at position 2, which is off", 2, c, {1, c, 2, 3, 0}, {1}, c},
        {"and at position 1, which is on: position 2 takes the effect that gave way", 1, c, {c, 1, 2, 3, 0}, {c}, c},
        {"an effect that does not exist changes nothing", 1, c + 5, {c, 1, 2, 3, 0}, {c}, c},
        {"a position that does not exist changes nothing", 0, 2, {c, 1, 2, 3, 0}, {c}, c},
        {"picking the effect a position has keeps everything", 1, c, {c, 1, 2, 3, 0}, {c}, c},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        control_value v = control_value::set(k.position);
        v.extra = k.picked;
        act(UA::effect_select, 1, v);
        for (int d = 1; d <= 4; ++d) {
            SCOPED_TRACE(d);
            onBanks(d, [&](DeckEffectBanks& b) {
                EXPECT_EQ(b.order(0).mid(0, 5), k.firstPositions);
                QList<int> active;
                for (int slot = 0; slot < b.slotCount(0); ++slot)
                    if (b.slotAt(0, slot).active)
                        active << slot;
                EXPECT_EQ(active, k.activeSlots);
                EXPECT_EQ(b.currentEffect(), k.current);
                EXPECT_EQ(b.order(1).mid(0, 3), (QList<int> {0, 1, 2})); // unit 2 untouched
            });
        }
    }
    // Deck 1 has the unit: the effect at position 1 is the one it hears.
    onBanks(1, [&](DeckEffectBanks& b) {
        EXPECT_TRUE(b.slotAt(0, c).effect->GetActive());
        EXPECT_FALSE(b.slotAt(0, 0).effect->GetActive());
        EXPECT_FALSE(b.slotAt(0, 4).effect->GetActive());
    });
    EXPECT_GE(sentCount(AUDIO_PROPERTY_39, 1), 4);
}

TEST_F(EffectActionsTest, MacroModeSwitchesTheFirstThreePositionsAndRestoresTheKnobs)
{
    act(UA::set_effect_param2, 2, withExtra(control_value::set(UI_MAX / 10.0), 1));
    double before = 0;
    onBanks(1, [&](DeckEffectBanks& b) { before = b.slotAt(1, b.slotForPosition(1, 1)).params[1].value; });
    ASSERT_GT(before, 0.0);

    act(UA::enable_macro_fx_panel, 2, control_value(CONTROL_AUTO));
    EXPECT_TRUE(engine->isMacroMode(1));
    EXPECT_FALSE(engine->isMacroMode(0));
    EXPECT_EQ(sentCount(AUDIO_PROPERTY_97, 2), 1);
    for (int d = 1; d <= 4; ++d) {
        onBanks(d, [&](DeckEffectBanks& b) {
            for (int p = 1; p <= 3; ++p)
                EXPECT_TRUE(b.slotAt(1, b.slotForPosition(1, p)).active) << d << " " << p;
            EXPECT_FALSE(b.slotAt(1, b.slotForPosition(1, 4)).active);
            EXPECT_FALSE(b.slotAt(0, b.slotForPosition(0, 1)).active);
        });
    }
    // Knobs moved in macro mode are given back when it ends; enabling twice saves nothing.
    act(UA::set_effect_param2, 2, withExtra(control_value::set(UI_MAX), 1));
    act(UA::enable_macro_fx_panel, 2, control_value(CONTROL_AUTO));
    act(UA::toggle_macro_fx_panel, 2, control_value::string("panel_macro_fx1_A^panel_macro_fx2_A"));
    EXPECT_FALSE(engine->isMacroMode(1));
    onBanks(4, [&](DeckEffectBanks& b) {
        const EffectSlot& first = b.slotAt(1, b.slotForPosition(1, 1));
        EXPECT_DOUBLE_EQ(first.params[1].value, before);
        EXPECT_FALSE(first.active);
    });
}

// The macro knob works in macro mode only: it sweeps the first parameter of the unit's first
// three positions, each through the range its slider gives it. "MACRO FX" shows and hides
// those sliders.
TEST_F(EffectActionsTest, MacroKnobSweepsTheFirstParametersThroughTheirRanges)
{
    act(UA::show_macrofx_range, 1, control_value::set(1));
    act(UA::show_macrofx_range, 2, control_value::set(1));
    act(UA::show_macrofx_range, 2, control_value::set(1));
    EXPECT_EQ(sentCount(AUDIO_PROPERTY_137, 1), 1);
    EXPECT_EQ(sentCount(AUDIO_PROPERTY_137, 2), 2);
    QVariant shown;
    engine->invokeAndWait([&] {
        for (const auto& m : std::as_const(reports))
            if (m.property == AUDIO_PROPERTY_137 && m.channel == 1)
                shown = m.value;
    });
    EXPECT_TRUE(shown.toBool());

    const auto knob = [&](int d, int position) {
        AudioProperty p;
        onBanks(d, [&](DeckEffectBanks& b) { p = b.slotAt(0, b.slotForPosition(0, position)).params[0]; });
        return p;
    };
    const double idle1 = knob(1, 1).value, idle4 = knob(1, 4).value;
    act(UA::set_macro_fx_amount, 1, control_value::set(UI_MAX));
    EXPECT_EQ(knob(1, 1).value, idle1) << "outside macro mode the knob does nothing";
    EXPECT_EQ(sentCount(AUDIO_PROPERTY_98, 1), 0);

    // Position 1 sweeps the upper half of its parameter, position 2 all of it.
    act(UA::set_limits_param1, 1, withExtra(control_value::range(UI_MAX / 2.0, UI_MAX), 1));
    act(UA::enable_macro_fx_panel, 1, control_value(CONTROL_AUTO));
    const AudioProperty low1 = knob(2, 1), low2 = knob(2, 2);
    act(UA::set_macro_fx_amount, 1, control_value::set(UI_MAX));
    const AudioProperty high1 = knob(2, 1), high2 = knob(2, 2);
    EXPECT_EQ(sentCount(AUDIO_PROPERTY_98, 1), 1);
    EXPECT_GT(low1.value, low1.minimum) << "position 1's range starts half way";
    EXPECT_DOUBLE_EQ(low2.value, low2.minimum);
    EXPECT_DOUBLE_EQ(high1.value, high1.maximum);
    EXPECT_DOUBLE_EQ(high2.value, high2.maximum);
    act(UA::set_macro_fx_amount, 1, control_value::set(0));
    EXPECT_DOUBLE_EQ(knob(3, 1).value, low1.value);
    EXPECT_DOUBLE_EQ(knob(3, 2).value, low2.value);
    EXPECT_EQ(knob(1, 4).value, idle4) << "a fourth position is not the unit's";
}

TEST_F(EffectActionsTest, FilterKnobAndFilterEffectsReachTheDeckAndItsLinkedStrip)
{
    auto filter = [&](int d) {
        std::tuple<double, int, bool> state;
        engine->invokeAndWait([&] {
            BassStream* s = engine->stream(d);
            state = {s->filterKnob().amount().value, s->filterKnob().choice(), s->isFilterEnabled()};
        });
        return state;
    };
    act(UA::link_mixers, 2, control_value(CONTROL_AUTO)); // decks 2 and 4

    // A momentary knob leaving the centre switches the pass filter on.
    control_value knob(CONTROL_SET, UI_MAX * 0.75, true);
    knob.pressed = true;
    act(UA::set_pass_filter_amount, 2, knob);
    auto [amount2, choice2, on2] = filter(2);
    EXPECT_NEAR(amount2, 0.5, 1e-3);
    EXPECT_TRUE(on2);
    auto [amount4, choice4, on4] = filter(4);
    EXPECT_NEAR(amount4, 0.5, 1e-3);
    EXPECT_EQ(std::get<0>(filter(3)), 0.0); // not linked

    act(UA::toggle_pass_filter, 2, control_value(CONTROL_AUTO));
    EXPECT_FALSE(std::get<2>(filter(2)));
    act(UA::toggle_pass_filter, 4, control_value(CONTROL_AUTO));
    EXPECT_TRUE(std::get<2>(filter(4)));
    EXPECT_TRUE(std::get<2>(filter(2))); // linked both ways

    act(UA::browse_filter_fx, 2, pressed(control_value(CONTROL_INCREMENT, 1)));
    std::tie(amount2, choice2, on2) = filter(2);
    std::tie(amount4, choice4, on4) = filter(4);
    EXPECT_EQ(choice2, 1);
    EXPECT_EQ(choice4, 1);
    EXPECT_TRUE(on2);
    EXPECT_TRUE(on4);
    EXPECT_EQ(std::get<1>(filter(3)), 0);

    act(UA::toggle_filter_fx, 2, pressed(control_value::set(3)));
    EXPECT_EQ(std::get<1>(filter(2)), 3);
    EXPECT_EQ(std::get<1>(filter(4)), 3);

    // The magic crossfader switch.
    bool magic = false;
    act(UA::magic_fade, 1, control_value(CONTROL_AUTO));
    engine->invokeAndWait([&] { magic = engine->stream(1)->filterKnob().magicMode(); });
    EXPECT_TRUE(magic);
}

TEST_F(EffectActionsTest, ADeckCommandThatMovesTheFilterKnobDoesNotLoop)
{
    // The pass filter's command drives the knob that fires it.
    engine->invokeAndWait([&] {
        engine->stream(1)->effectBanks().filterKnobList()[0].effect->SetDeckCommands(
            {DeckEffectConfig {int(UA::set_pass_filter_amount), {}, 0}});
    });
    act(UA::set_pass_filter_amount, 1, control_value::set(UI_MAX * 0.9));
    double amount = 0;
    engine->invokeAndWait([&] { amount = engine->stream(1)->filterKnob().amount().value; });
    EXPECT_NEAR(amount, 0.8, 1e-3);
}

TEST_F(EffectActionsTest, OperationsOfActionsWithoutAnIdWork)
{
    engine->invokeAndWait([&] {
        EXPECT_TRUE(engine->setEffectBank(3, 0, true));
        EXPECT_FALSE(engine->setEffectBank(3, 2, true));
        EXPECT_FALSE(engine->setEffectBank(5, 0, true));
        EXPECT_TRUE(engine->enableEffect(1, 2, true));
        EXPECT_FALSE(engine->enableEffect(3, 2, true));
    });
    act(UA::set_effect_param1, 1, withExtra(control_value::set(UI_MAX), 2));
    int slot = -1;
    onBanks(3, [&](DeckEffectBanks& b) {
        EXPECT_TRUE(b.manualOn(0));
        slot = b.slotForPosition(0, 2);
        EXPECT_TRUE(b.slotAt(0, slot).active);
        EXPECT_TRUE(b.slotAt(0, slot).effect->GetActive());
        EXPECT_DOUBLE_EQ(b.slotAt(0, slot).params[0].value, 1000.0);
    });
    engine->invokeAndWait([&] { EXPECT_TRUE(engine->resetAllEffects(3)); });
    onBanks(3, [&](DeckEffectBanks& b) {
        EXPECT_FALSE(b.slotAt(0, slot).active);
        EXPECT_FALSE(b.slotAt(0, slot).effect->GetActive());
        EXPECT_DOUBLE_EQ(b.slotAt(0, slot).params[0].value, 0.0);
    });
    onBanks(1, [&](DeckEffectBanks& b) { EXPECT_TRUE(b.slotAt(0, slot).active); }); // other decks keep theirs
}

// Deck commands on the engine's fake decks: what the actions they fire did to the decks.
using DeckCommandTest = quvara::control::test::EngineTest;

TEST_F(DeckCommandTest, CommandsFireTheirActionsWithTheirCurveValues)
{
    const QList<QPointF> curve {{0, 0}, {0.5, 0.25}, {1, 1}};
    const QList<DeckEffectConfig> commands {
        {int(UA::bass), curve, 0}, {int(UA::level), {}, 1}, {int(UA::nothing), curve, 0}, {9999, curve, 0}};
    engine->invokeAndWait([&] { engine->applyDeckEffectConfigList(commands, 0.75f, 2); });
    // 0.75 on the curve is 0.625 of the scale: a quarter above the knob's centre.
    EXPECT_NEAR(decks[1].knobs[0].value, 0.25, 1e-4);
    EXPECT_NEAR(decks[1].volume, 75.0, 1e-3); // two points or fewer: a straight line
    EXPECT_EQ(decks[0].knobs[0].value, 0.0);

    // Ending: commands with off behaviour 0 go back to the curve's centre, the others stay.
    engine->invokeAndWait([&] { engine->receiveDeckConfigEnded(2, commands); });
    EXPECT_NEAR(decks[1].knobs[0].value, -0.5, 1e-4); // 0.5 on the curve is 0.25 of the scale
    EXPECT_NEAR(decks[1].volume, 75.0, 1e-3);

    // The equaliser reset (no action id yet) puts every band back to its default.
    engine->invokeAndWait([&] { EXPECT_TRUE(engine->eqReset(2)); });
    EXPECT_EQ(decks[1].knobs[0].value, 0.0);
}

// ---------------------------------------------------------------------------------------
// Heard in the output

constexpr double kLowHz = 80.0;
constexpr double kHighHz = 5000.0;

// Amplitude of one frequency in the left channel (Goertzel).
double toneLevel(const std::vector<float>& interleaved, double hz)
{
    const size_t frames = interleaved.size() / 2;
    const double w = 2 * std::numbers::pi * hz / et::kRate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double s0 = interleaved[2 * i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) / double(frames);
}

class EffectRenderTest : public et::OutputTest
{
protected:
    void TearDown() override
    {
        engine.reset();
        et::OutputTest::TearDown();
    }
    void act(UA action, int channel, control_value value)
    {
        engine->invokeAndWait([&] { engine->received_ui_action(action, channel, value); });
    }
    // Renders the master (null output 3) in blocks, leaving the deck's decoder time.
    static std::vector<float> render(int frames)
    {
        std::vector<float> out;
        for (int done = 0; done < frames; done += 2048) {
            QThread::msleep(15);
            std::vector<float> block(2048 * 2, 0.0f);
            EXPECT_TRUE(BASS_NullRender(3, 2048, block.data()));
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
    // Both tones' levels once the effects' fades have settled.
    static std::pair<double, double> levels()
    {
        render(16384);
        const auto out = render(16384);
        return {toneLevel(out, kLowHz), toneLevel(out, kHighHz)};
    }

    std::unique_ptr<BassControl> engine;
};

TEST_F(EffectRenderTest, ALowCutOnAnEffectUnitTakesTheLowToneOut)
{
    const QString path = QDir::home().filePath("tones.wav");
    std::vector<float> tones = quvara::test::sine(kLowHz, 20.0, 0.25, et::kRate, 2);
    const std::vector<float> high = quvara::test::sine(kHighHz, 20.0, 0.25, et::kRate, 2);
    for (size_t i = 0; i < tones.size(); ++i)
        tones[i] += high[i];
    ASSERT_TRUE(quvara::test::writeWav(path, tones, {et::kRate, 2, quvara::test::WavFormat::Float32}));

    engine = std::make_unique<BassControl>();
    AudioElement master;
    master.type = AUDIO_ELEMENT_MASTER;
    master.device = nullOutput(3);
    engine->invokeAndWait([&] { engine->setElements({master}); });
    engine->initAndWait(0);
    ASSERT_TRUE(BASS_NullSetManual(3, TRUE));
    act(UA::load, 1, control_value::string(path));
    ASSERT_TRUE(quvara::control::test::waitLoaded(*engine, 1));
    act(UA::play, 1, control_value(CONTROL_AUTO));
    const auto [low0, high0] = levels();
    ASSERT_NEAR(low0, 0.25, 0.03);
    ASSERT_NEAR(high0, 0.25, 0.03);

    // "Low Cut" is the unit's first effect: unit 1 on deck 1, effect on, cut-off up.
    QString name;
    engine->invokeAndWait([&] {
        const DeckEffectBanks& b = engine->stream(1)->effectBanks();
        name = b.slotAt(0, b.slotForPosition(0, 1)).name;
    });
    ASSERT_EQ(name, QStringLiteral("Low Cut"));
    act(UA::toggle_effect_bank, 1, control_value::set(1));
    act(UA::toggle_effect, 1, control_value::set(1));
    act(UA::set_effect_param1, 1, withExtra(control_value::set(UI_MAX), 1));
    const auto [lowCut, highCut] = levels();
    EXPECT_LT(20 * std::log10(lowCut / low0), -20.0);
    EXPECT_NEAR(20 * std::log10(highCut / high0), 0.0, 3.0);

    // All dry: the unit's wetness at 0 brings the low tone back.
    act(UA::bank_wetness, 1, control_value::set(0));
    const auto [lowDry, highDry] = levels();
    EXPECT_NEAR(20 * std::log10(lowDry / low0), 0.0, 1.0);
    EXPECT_NEAR(20 * std::log10(highDry / high0), 0.0, 1.0);
}

} // namespace
