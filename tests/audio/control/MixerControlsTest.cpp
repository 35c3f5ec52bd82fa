/*
 * Checks the crossfader curves on their own, then the mixer through an engine with four fake
 * decks, where deck n is decks[n - 1]. A test sends UI values from 0 to UI_MAX through act(),
 * which returns once the engine thread has handled them, so the values recorded by the fakes and
 * the messages from sent() can be read straight after. The engine turns the UI range into its own
 * units: 0 to 100 for faders and deck levels, 0 to 1 for master and headphone volume, -1 to 1 for
 * equaliser knobs. Tests may change global_settings.mixer freely because SetUp resets it.
 */
#include "EngineFixture.h"
#include "audio/control/CrossfaderCurves.h"
#include "core/AudioRecords.h"
#include "core/Constants.h"
#include "core/global_settings.h"

#include <algorithm>

using namespace dj;
using UA = dj::UIActionEnum;
using namespace dj::audio;
using namespace quvara::control::test;

// Positions run from 0 (side A) to 100 (side B). On the slope curve at 25, A still has its full
// gain while B is at 0.9172; at the centre both have 0.9586. The cut curve already has B fully
// open at 0.5, a disabled crossfader leaves both sides at 1 wherever it stands, and the reversed
// one swaps the sides.
TEST(CrossfaderCurvesTest, GainsByCurveAndPosition)
{
    CrossfaderCurves curves;
    cfg_mixer slope;
    cfg_mixer cut;
    cut.crossfader_curve = cfg_mixer::CROSSFADER_CUT;
    cfg_mixer off;
    off.crossfader_enabled = false;
    cfg_mixer reversed;
    reversed.hamster_enabled = true;

    struct Case
    {
        const char* name;
        const cfg_mixer* mixer;
        bool automix;
        float position;
        float gainA;
        float gainB;
    };
    const Case cases[] = {
        {"slope centre", &slope, false, 50, 0.9586f, 0.9586f},
        {"slope quarter", &slope, false, 25, 1.0f, 0.9172f},
        {"slope full B", &slope, false, 100, 0.0f, 1.0f},
        {"slope full A", &slope, false, 0, 1.0f, 0.0f},
        {"cut: side B open at 0.5", &cut, false, 0.5f, 1.0f, 1.0f},
        {"cut: side A closed at 100", &cut, false, 100, 0.0f, 1.0f},
        {"disabled", &off, false, 100, 1.0f, 1.0f},
        {"reversed: side A follows the B curve", &reversed, false, 100, 1.0f, 0.0f},
        {"automix curves", &slope, true, 0, 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No gain is negative, so a side that fadeValues leaves unwritten fails the comparison.
        float a = -1.0f;
        float b = -1.0f;
        curves.fadeValues(c.position, *c.mixer, c.automix, a, b);
        EXPECT_NEAR(a, c.gainA, 1e-4);
        EXPECT_NEAR(b, c.gainB, 1e-4);
    }
}

// A curve needs two points and must reach the position asked for: the first has a single point,
// the second ends at 0.5 and is asked for 0.75. Both return false and leave the caller's gain as
// it was.
TEST(CrossfaderCurvesTest, CurvesThatCannotAnswerLeaveTheGain)
{
    float gain = 0.25f;
    EXPECT_FALSE(CrossfaderCurves::gainOnCurve({{0, 0}}, 0.5f, gain));
    EXPECT_FALSE(CrossfaderCurves::gainOnCurve({{0, 0}, {0.5, 0}}, 0.75f, gain));
    EXPECT_EQ(gain, 0.25f);
}

using MixerControlsTest = EngineTest;

// With the crossfader fully on side B, a deck on A is silent, a deck on both sides takes the
// larger gain, and a deck on no side keeps full gain. Band faders treat that last deck
// differently: there it follows side A.
TEST_F(MixerControlsTest, CrossfaderActionFadesTheAssignedDecks)
{
    decks[0].assign(true, false);
    decks[1].assign(false, true);
    decks[2].assign(true, true);
    decks[3].assign(false, false);
    act(UA::crossfader, 0, control_value::set(UI_MAX));
    EXPECT_FLOAT_EQ(decks[0].fade, 0.0f);
    EXPECT_FLOAT_EQ(decks[1].fade, 1.0f);
    EXPECT_FLOAT_EQ(decks[2].fade, 1.0f);
    EXPECT_FLOAT_EQ(decks[3].fade, 1.0f);
    const auto messages = sent(AUDIO_CROSSFADER);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_DOUBLE_EQ(messages.last().value.value<AudioProp>().value, 100.0);

    // Moving deck 2 to side A as well: it follows side A's gain at once.
    act(UA::crossfader_set_value_source_left, 2, control_value::set(1));
    // After the previous action deck 2 is on both sides; taking it off B leaves A alone, whose
    // gain is 0 at position 100. The crossfader itself is not moved again.
    act(UA::crossfader_set_value_source_right, 2, control_value::set(0));
    EXPECT_FLOAT_EQ(decks[1].fade, 0.0f);
    ASSERT_FALSE(sent(AUDIO_PROPERTY_64).isEmpty());
    EXPECT_TRUE(sent(AUDIO_PROPERTY_64).last().value.toBool());
}

// On the slope curve side A is already down to 0.9586 at the centre, so full gain on deck 1 with
// the fader sent to 70 shows that the layout holds it on A.
TEST_F(MixerControlsTest, PrepareLayoutHoldsTheCrossfaderOnSideA)
{
    decks[0].assign(true, false);
    engine->invokeAndWait([this] { engine->setLayoutMode(DecksConfig::MODE_PREPARE); });
    act(UA::crossfader, 0, control_value::set(UI_MAX * 0.7));
    EXPECT_FLOAT_EQ(decks[0].fade, 1.0f);
    act(UA::crossfader, 0, control_value::set(0));
    EXPECT_FLOAT_EQ(decks[0].fade, 1.0f);
    EXPECT_DOUBLE_EQ(sent(AUDIO_CROSSFADER).last().value.value<AudioProp>().value, 0.0);
}

TEST_F(MixerControlsTest, MasterVolumeCarriesTheHeadroom)
{
    global_settings.mixer.update([](cfg_mixer& m) { m.master_headroom = -3; });
    // Storing the setting is not enough: the engine is told afterwards, on its own thread, to take
    // it up.
    engine->invokeAndWait([this] { engine->receive_settings_changed(SETTINGS_MIXER); });
    act(UA::master_volume, 0, control_value::set(UI_MAX));
    // -3 dB as a factor is 10^(-3/20) = 0.70795. The headroom goes into the effective gain only;
    // the reported master volume stays at the knob's 1.0.
    EXPECT_NEAR(engine->effectiveMasterGain(), 0.70795f, 1e-5);
    EXPECT_DOUBLE_EQ(sent(AUDIO_MASTER_VOLUME).last().value.value<AudioProp>().value, 1.0);
    EXPECT_EQ(sent(AUDIO_PROPERTY_159).last().value.toBool(), true);

    EXPECT_FLOAT_EQ(BassControl::headroomFactor(0.0), 1.0f);
    // The plain formula would give about 1.2e-16 for -318.5 dB, which EXPECT_FLOAT_EQ does not
    // accept as 0, so very low values must end in real silence.
    EXPECT_FLOAT_EQ(BassControl::headroomFactor(-318.5), 0.0f);
}

// Decks 2 and 4 form the pair. A link is reported once for each of them, in that order, and from
// then on level and pre-listen actions on deck 2 are applied to deck 4 too.
TEST_F(MixerControlsTest, LinkedMixersFollowDeckTwo)
{
    act(UA::link_mixers, 2, control_value(CONTROL_AUTO));
    const auto links = sent(AUDIO_PROPERTY_162);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].channel, 2);
    EXPECT_EQ(links[1].channel, 4);
    EXPECT_TRUE(links[1].value.toBool());

    act(UA::level, 2, control_value::set(UI_MAX / 2.0));
    act(UA::pfl_select, 2, control_value(CONTROL_AUTO));
    EXPECT_FLOAT_EQ(decks[3].volume, 50.0f);
    EXPECT_TRUE(decks[3].m_prelisten);
    EXPECT_FLOAT_EQ(engine->getDeckLevel(4), 50.0f);
    EXPECT_FLOAT_EQ(decks[0].volume, 100.0f); // deck 1 is not linked

    act(UA::link_mixers, 4, control_value(CONTROL_AUTO)); // either deck of the pair unlinks
    act(UA::level, 2, control_value::set(UI_MAX));
    // Unlinking does not put deck 4 back: it keeps the 50 it got while linked, although deck 2 has
    // moved on to 100.
    EXPECT_FLOAT_EQ(decks[3].volume, 50.0f);
}

TEST_F(MixerControlsTest, CrossfaderSettingsActions)
{
    struct Case
    {
        double value;
        float slopeReport;
    };
    // The middle value gives 0.5, since 16383 is half of the UI range. The two ends are reported
    // as 0.0001 and 0.9999, so the slope never reaches 0 or 1 here.
    for (const Case c : {Case {16383, 0.5f}, Case {0, 0.0001f}, Case {UI_MAX, 0.9999f}}) {
        act(UA::set_crossfader_slope, 0, control_value::set(c.value));
        EXPECT_FLOAT_EQ(sent(AUDIO_PROPERTY_158).last().value.toFloat(), c.slopeReport) << c.value;
    }

    decks[0].assign(true, false);
    act(UA::set_crossfader_enabled, 0, control_value::set(0));
    act(UA::crossfader, 0, control_value::set(UI_MAX));
    EXPECT_FLOAT_EQ(decks[0].fade, 1.0f);
    EXPECT_FALSE(sent(AUDIO_PROPERTY_159).last().value.toBool());
    // The action also writes the shared mixer settings, not just the engine's state.
    EXPECT_FALSE(global_settings.mixer.get().crossfader_enabled);

    act(UA::set_crossfader_enabled, 0, control_value::set(1));
    act(UA::set_crossfader_mode, 0, control_value::set(1));
    EXPECT_EQ(sent(AUDIO_PROPERTY_157).last().value.toInt(), int(cfg_mixer::CROSSFADER_CUT));
    // No crossfader action came after the enabling: the engine kept the position 100 set while it
    // was disabled and applies it again, so side A drops to 0.
    EXPECT_FLOAT_EQ(decks[0].fade, 0.0f);
}

// Values outside 0 to 1 are brought to the nearer end: 1.5 becomes 1 and -1 becomes 0. The checks
// sit in the same call as the setters, so they read the values on the engine's thread.
TEST_F(MixerControlsTest, GlobalStreamAndSampleVolumesAreClamped)
{
    engine->invokeAndWait([this] {
        engine->setStreamsVolume(1.5f);
        engine->setSamplesVolume(0.25f);
        EXPECT_FLOAT_EQ(engine->getStreamsVolume(), 1.0f);
        EXPECT_FLOAT_EQ(engine->getSamplesVolume(), 0.25f);
        engine->setStreamsVolume(-1.0f);
        EXPECT_FLOAT_EQ(engine->getStreamsVolume(), 0.0f);
        engine->setStreamsVolume(1.0f);
    });
}

TEST_F(MixerControlsTest, HeadphoneActionsReachEveryDeck)
{
    act(UA::headphone_mix, 0, control_value::set(UI_MAX));
    act(UA::headphone_volume, 0, control_value::set(UI_MAX / 2.0));
    for (const auto& deck : decks) {
        EXPECT_FLOAT_EQ(deck.headphoneMix, 1.0f);
        EXPECT_FLOAT_EQ(deck.headphoneVolume, 0.5f);
    }
    EXPECT_DOUBLE_EQ(engine->headphoneMix(), 1.0);

    // The cue button's press puts the headphones on the pre-listened decks alone; its
    // release changes nothing.
    control_value press(CONTROL_AUTO, 0, true);
    press.pressed = true;
    act(UA::headphone_cue, 0, press);
    for (const auto& deck : decks)
        EXPECT_FLOAT_EQ(deck.headphoneMix, 0.0f);
    EXPECT_DOUBLE_EQ(sent(AUDIO_PROPERTY_53).last().value.value<AudioProp>().uiValue, 0.0);
    // Moves the mix away from the 0 the press left, so a release that acted as another press would
    // show up in the check below.
    act(UA::headphone_mix, 0, control_value::set(UI_MAX / 2.0));
    control_value release(CONTROL_AUTO, 0, true);
    act(UA::headphone_cue, 0, release);
    EXPECT_FLOAT_EQ(decks[2].headphoneMix, 0.5f);
}

// The CUE/MIX and VOL knobs are told what the phones play: at a refresh of the window (the
// start's values, a half mix at full volume) and after every action, a controller's included.
TEST_F(MixerControlsTest, HeadphoneKnobsHearWhatThePhonesPlay)
{
    // -1 stands for no message yet. It lies outside the UI range by more than the checks'
    // tolerance for the values used here, so a missing report fails instead of reading an empty
    // list.
    auto shown = [&](AUDIOEnum property) {
        const auto list = sent(property);
        return list.isEmpty() ? -1.0 : list.last().value.value<AudioProp>().uiValue;
    };
    struct Case
    {
        const char* what;
        UIActionEnum action;
        control_value value;
        double mixUi, volumeUi;
    };
    // The order matters, as each row starts from the state the one before left. A quarter of 32766
    // is 8191.5, hence 8192 with a tolerance of 1, and the volume reset must leave the mix at the
    // master end.
    const Case cases[] = {
        {"refresh at start", UA::refresh_ui, control_value(CONTROL_AUTO), 16383, 32766},
        {"volume to a quarter", UA::headphone_volume, control_value::set(UI_MAX / 4.0), 16383, 8192},
        {"mix to the master end", UA::headphone_mix, control_value::set(UI_MAX), 32766, 8192},
        {"refresh keeps both", UA::refresh_ui, control_value(CONTROL_AUTO), 32766, 8192},
        {"volume reset", UA::headphone_volume, control_value(CONTROL_RESET), 32766, 32766},
    };
    for (const Case& c : cases) {
        act(c.action, 0, c.value);
        EXPECT_NEAR(shown(AUDIO_PROPERTY_53), c.mixUi, 1.0) << c.what;
        EXPECT_NEAR(shown(AUDIO_PROPERTY_52), c.volumeUi, 1.0) << c.what;
    }
    EXPECT_NEAR(engine->headphoneLevel(), 1.0, 1e-9);
    EXPECT_NEAR(engine->headphoneMix(), 1.0, 1e-9);
}

// A band fader uses the crossfader's curve but touches one band only. The fakes start each band at
// -1, so a band still at -1 was never written.
TEST_F(MixerControlsTest, BandFadersAndMagicAmountFollowTheSides)
{
    decks[0].assign(true, false);
    decks[1].assign(false, true);
    decks[2].assign(true, true);
    decks[3].assign(false, false);
    // Slope curve at 25: side A 1, side B 0.9172.
    act(UA::mediumfader, 0, control_value::set(UI_MAX * 0.25));
    const float a = 1.0f;
    const float b = 0.9172f;
    EXPECT_NEAR(decks[0].eqFade[1], a, 1e-4);
    EXPECT_NEAR(decks[1].eqFade[1], b, 1e-4);
    EXPECT_NEAR(decks[2].eqFade[1], std::max(a, b), 1e-4);
    EXPECT_NEAR(decks[3].eqFade[1], a, 1e-4); // on no side: side A's share
    EXPECT_FLOAT_EQ(decks[0].eqFade[0], -1.0f); // the other bands stay
    EXPECT_NEAR(sent(AUDIO_MEDIUM_FADER).last().value.value<AudioProp>().value, 25.0, 0.01);

    act(UA::highfader, 0, control_value::set(UI_MAX));
    EXPECT_FLOAT_EQ(decks[0].eqFade[2], 0.0f);
    EXPECT_FLOAT_EQ(decks[1].eqFade[2], 1.0f);
    EXPECT_FLOAT_EQ(decks[3].eqFade[2], 0.0f);
    EXPECT_FLOAT_EQ(decks[3].fade, 1.0f); // the crossfader itself leaves it alone

    // The crossfader hands each side's deck the other side's fade as its effect amount.
    act(UA::crossfader, 0, control_value::set(UI_MAX * 0.25));
    // At 25 the deck on side A receives side B's 0.9172 and the deck on B receives side A's 1.
    // Decks on both sides or on none get 0, which the engine must have written, since the fakes
    // start at -1.
    EXPECT_NEAR(decks[0].magicAmount, b, 1e-4);
    EXPECT_NEAR(decks[1].magicAmount, a, 1e-4);
    EXPECT_FLOAT_EQ(decks[2].magicAmount, 0.0f);
    EXPECT_FLOAT_EQ(decks[3].magicAmount, 0.0f);
}

// Only a deck on side A, or one of the four on no side, brings the fader to 0; a deck the engine
// does not hold and a null pointer both end at 100.
TEST_F(MixerControlsTest, CrossfaderMovesFullyToADeck)
{
    decks[0].assign(true, false);
    decks[1].assign(false, true);
    FakeDeck stranger;
    struct Case
    {
        const char* name;
        dj::audio::Deck* deck;
        double expected;
    };
    const Case cases[] = {
        {"side A", &decks[0], 0.0},
        {"side B", &decks[1], 100.0},
        {"on no side: side A", &decks[3], 0.0},
        {"not one of the four", &stranger, 100.0},
        {"none", nullptr, 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from the centre, so the expected end is reached by a move and not left
        // over from the case before.
        engine->invokeAndWait([&] { engine->setCrossfader(50.0f); });
        engine->invokeAndWait([&] { engine->setCrossfaderOnDeck(c.deck); });
        engine->invokeAndWait([&] { EXPECT_DOUBLE_EQ(engine->getCrossfader(), c.expected); });
    }
}

// Without an input the volume lives on in the reported property alone: half the UI range is sent
// as 0.5, and 1.5 is accepted but sent as 1. The getter has no device to read and returns 0.
TEST_F(MixerControlsTest, MicrophoneVolumeWithoutInputsKeepsTheProperty)
{
    act(UA::mic_volume, 0, control_value::set(UI_MAX / 2.0));
    EXPECT_NEAR(sent(AUDIO_MIC_VOLUME).last().value.value<AudioProp>().value, 0.5, 1e-9);
    engine->invokeAndWait([this] {
        EXPECT_TRUE(engine->setMicVolume(1.5f));
        EXPECT_FLOAT_EQ(engine->getMicVolume(), 0.0f); // no input device to ask
    });
    EXPECT_DOUBLE_EQ(sent(AUDIO_MIC_VOLUME).last().value.value<AudioProp>().value, 1.0);
}

TEST_F(MixerControlsTest, SettingsReactionsAndRelays)
{
    // SetUp resets only the mixer settings, so the general ones are kept here and put back at the
    // end.
    const cfg_gen before = global_settings.general.get();
    auto general = before;
    general.snapSize = 0.25f;
    general.useControlToStems = 2;
    global_settings.general.set(general);
    engine->invokeAndWait([this] {
        engine->receive_settings_changed(SETTINGS_GENERAL);
        engine->receive_settings_changed(SETTINGS_CONTROL_TO_STEMS_CHANGED);
        engine->receive_settings_changed(SETTINGS_AUDIO); // no reaction
    });
    EXPECT_DOUBLE_EQ(sent(AUDIO_SNAP_SIZE).last().value.toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(engine->snapValue(), 0.25);
    const auto stems = sent(AUDIO_STEMS_STATES);
    ASSERT_EQ(stems.size(), 1);
    // Channel -1 instead of a deck number: the one message covers the stems as a whole.
    EXPECT_EQ(stems[0].channel, -1);
    EXPECT_EQ(stems[0].value.value<AudioStem>(), (AudioStem {STEM_ALL, false}));

    engine->invokeAndWait([this] {
        engine->recieved_audio_property_changed(AUDIO_PROPERTY_58, 1, 1); // automix trigger: kept back
        // The plain bool does not go out as it came in: the engine passes it on as a pair of the
        // state and the master deck's number.
        engine->recieved_audio_property_changed(AUDIO_SYNC_ENABLED, 2, true);
    });
    EXPECT_TRUE(sent(AUDIO_PROPERTY_58).isEmpty());
    const auto sync = sent(AUDIO_SYNC_ENABLED);
    ASSERT_EQ(sync.size(), 1);
    EXPECT_EQ(sync[0].channel, 2);
    const auto value = sync[0].value.value<std::pair<bool, int>>();
    EXPECT_TRUE(value.first);
    EXPECT_EQ(value.second, -1); // no master deck
    global_settings.general.set(before);
}

// The knob range maps linearly, so 0 gives -1, three quarters gives 0.75 * 2 - 1 = 0.5 and UI_MAX
// gives 1. Deck 4 must stay untouched until the link, take over the whole strip at that moment and
// then follow each move.
TEST_F(MixerControlsTest, EqualiserActionsAndLinkedStrips)
{
    act(UA::bass, 2, control_value::set(0)); // knob -1 ... 1: full cut
    act(UA::high, 2, control_value::set(UI_MAX));
    act(UA::kill_medium, 2, control_value(CONTROL_AUTO)); // toggles on
    EXPECT_DOUBLE_EQ(decks[1].knobs[0].value, -1.0);
    EXPECT_DOUBLE_EQ(decks[1].knobs[2].value, 1.0);
    EXPECT_TRUE(decks[1].kills[1]);
    EXPECT_DOUBLE_EQ(decks[3].knobs[0].value, 0.0); // not linked yet

    // Linking copies deck 2's strip onto deck 4; later moves follow.
    act(UA::link_mixers, 2, control_value(CONTROL_AUTO));
    EXPECT_DOUBLE_EQ(decks[3].knobs[0].value, -1.0);
    EXPECT_DOUBLE_EQ(decks[3].knobs[2].value, 1.0);
    EXPECT_TRUE(decks[3].kills[1]);
    act(UA::medium, 2, control_value::set(UI_MAX * 0.75));
    EXPECT_NEAR(decks[3].knobs[1].value, 0.5, 1e-4);

    // A momentary kill holds while pressed.
    control_value press(CONTROL_AUTO, 0, true);
    press.pressed = true;
    act(UA::kill_bass, 2, press);
    EXPECT_TRUE(decks[1].kills[0]);
    EXPECT_TRUE(decks[3].kills[0]);
    act(UA::kill_bass, 2, control_value(CONTROL_AUTO, 0, true));
    EXPECT_FALSE(decks[1].kills[0]);
    EXPECT_FALSE(decks[3].kills[0]);
    EXPECT_FALSE(decks[0].kills[0]); // deck 1 is nobody's partner here
}
