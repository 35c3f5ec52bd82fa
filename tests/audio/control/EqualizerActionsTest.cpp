// The equaliser actions reach the engine's own decks: band knobs, kills, their copy onto a
// linked deck, and the band faders' fade per crossfader side.
#include "EngineFixture.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/effects/DeckEqualizer.h"
#include "core/Constants.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"

#include <gtest/gtest.h>
#include <memory>

using namespace dj;
using namespace dj::audio;
using UA = dj::UIActionEnum;

namespace {

class EqualizerActionsTest : public ::testing::Test
{
protected:
    void SetUp() override { engine = quvara::control::test::engineWithOwnDecks(cfg_mixer {}); }
    void TearDown() override { engine.reset(); }

    void act(UA action, int channel, control_value value)
    {
        engine->invokeAndWait([&] { engine->received_ui_action(action, channel, value); });
    }
    double band(int deck, int b)
    {
        double v = 0;
        engine->invokeAndWait([&] {
            BassStream* s = engine->stream(deck);
            b == 0 ? s->getBass(&v) : b == 1 ? s->getMid(&v) : s->getTreble(&v);
        });
        return v;
    }
    bool killed(int deck, int b)
    {
        bool on = false;
        engine->invokeAndWait([&] { on = engine->stream(deck)->isBandKilled(b); });
        return on;
    }

    std::unique_ptr<BassControl> engine;
};

TEST_F(EqualizerActionsTest, KnobsAndKillsReachTheDeckAndItsLinkedPartner)
{
    act(UA::bass, 1, control_value::set(0)); // the knob's bottom
    EXPECT_DOUBLE_EQ(band(1, 0), -1.0);
    act(UA::high, 1, control_value::set(UI_MAX));
    EXPECT_DOUBLE_EQ(band(1, 2), 1.0);

    act(UA::kill_bass, 1, control_value(CONTROL_AUTO)); // a press toggles
    EXPECT_TRUE(killed(1, 0));
    act(UA::kill_bass, 1, control_value(CONTROL_AUTO));
    EXPECT_FALSE(killed(1, 0));
    act(UA::kill_bass, 1, control_value::set(1)); // a set value gives the state
    act(UA::kill_bass, 1, control_value::set(1));
    EXPECT_TRUE(killed(1, 0));
    control_value skinPress; // the mixer's switch presses with the value 0: it toggles too
    skinPress.pressed = true;
    act(UA::kill_bass, 1, skinPress);
    EXPECT_FALSE(killed(1, 0));
    act(UA::kill_bass, 1, skinPress);
    EXPECT_TRUE(killed(1, 0));

    act(UA::link_mixers, 2, control_value(CONTROL_AUTO));
    act(UA::medium, 2, control_value::set(UI_MAX));
    act(UA::kill_high, 2, control_value(CONTROL_AUTO));
    EXPECT_DOUBLE_EQ(band(4, 1), 1.0);
    EXPECT_TRUE(killed(4, 2));
    EXPECT_DOUBLE_EQ(band(3, 1), 0.0); // deck 3 is not linked
    EXPECT_FALSE(killed(3, 2));
}

TEST_F(EqualizerActionsTest, BandFaderFadesEachSide)
{
    engine->invokeAndWait([this] {
        engine->stream(1)->setCFPos(CF_POS_LEFT, true);
        engine->stream(2)->setCFPos(CF_POS_RIGHT, true);
        engine->stream(3)->setCFPos(CF_POS_LEFT, true);
        engine->stream(3)->setCFPos(CF_POS_RIGHT, true);
    });
    act(UA::bassfader, 0, control_value::set(UI_MAX)); // fully side B
    std::array<float, 4> fades {};
    engine->invokeAndWait([&] {
        for (int d = 1; d <= 4; ++d)
            fades[size_t(d - 1)] = engine->stream(d)->equalizer().fade(DeckEqualizer::Low);
    });
    EXPECT_FLOAT_EQ(fades[0], 0.0f); // side A
    EXPECT_FLOAT_EQ(fades[1], 1.0f); // side B
    EXPECT_FLOAT_EQ(fades[2], 1.0f); // both sides: the larger gain
    EXPECT_FLOAT_EQ(fades[3], 0.0f); // no side follows side A
    EXPECT_EQ(engine->getBassfader(), 100);
}

} // namespace
