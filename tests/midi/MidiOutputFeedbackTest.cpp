// Engine state on a controller: property dispatch, colours, the master SysEx, timed
// displays, in-use lights and position feedback, fed with the engine's own payloads.
#include "OutputDeviceFixture.h"
#include "MidiTestSupport.h"

#include "core/ConstantsTables.h"
#include "midi/MidiUtils.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <set>
#include <utility>

using namespace quvara::midi::test;
using UA = dj::UIActionEnum;

namespace {

// Gives colour c the code 0x10 + c as hex text, so a test can work out the expected data byte from
// the colour's index. The keys are the lower-case colour names.
dj::ConsoleColorTable colorTable()
{
    dj::ConsoleColorTable colors;
    for (int c = 0; c < dj::PAD_COLOR_COUNT; ++c) {
        const QString name = dj::padColorToString(c).toLower();
        colors.insert(name, dj::ConsoleColor {name, QString::number(0x10 + c, 16), QStringLiteral("01")});
    }
    return colors;
}

// The handlers differ in which of the two numbers they read, so the rows below set them apart: key
// shift is driven by value with uiValue 0, the band fader by uiValue with value 0.
dj::AudioProp prop(double uiValue, double value)
{
    dj::AudioProp p;
    p.uiValue = uiValue;
    p.value = value;
    return p;
}

dj::AudioCue cue(int number, int color, double seconds = 1.0)
{
    dj::AudioCue c;
    c.number = number;
    c.color = color;
    c.position = seconds;
    return c;
}

// The deck number indexes blocks as it stands, with no shift to a zero base: pitchWithRatio(1, r)
// fills blocks[1] and leaves the other blocks at their defaults.
dj::FullPitchInfo pitchWithRatio(int deck, double ratio)
{
    dj::FullPitchInfo info;
    info.blocks[std::size_t(deck)].pitchFactor = ratio;
    return info;
}

// The messages of one control (by its first data byte).
std::vector<int32_t> only(const std::vector<int32_t>& sent, int data1)
{
    // The status byte is not compared, so the note-on and the note-off of one button are both
    // kept, in the order they were sent.
    std::vector<int32_t> kept;
    for (int32_t m : sent)
        if (((m >> 8) & 0xFF) == data1)
            kept.push_back(m);
    return kept;
}

// Works on its own copy, so the result of lit() can be given a value within one expression.
dj::ConsoleAction withValue(dj::ConsoleAction a, const dj::control_value& value)
{
    a.value = value;
    return a;
}

} // namespace

TEST_F(OutputDevice, HotCuePadsTakeTheirCueColourAndGoDarkWhenTheCueGoes)
{
    // The pad has two outputs for the same cue: a toggle on B0 24 and a colour on 90 24. Lighting
    // sends the toggle first, and darkening sends the colour first, as the two expectations below
    // show.
    dj::ConsoleAction pad = withValue(lit(UA::hot_cue, 1, "B0 24 {value}", false), dj::control_value::set(3));
    pad.control.outputs.append(output("90 24 {value}", dj::CONSOLE_MESSAGE_COLOR));
    makeDevice({pad}, colorTable());

    device->received_audio_property_changed(dj::AUDIO_CUE, 1, QVariant::fromValue(cue(2, dj::PAD_GREEN)));
    EXPECT_TRUE(written().empty()) << "another cue";
    device->received_audio_property_changed(dj::AUDIO_CUE, 1, QVariant::fromValue(cue(3, dj::PAD_RED)));
    EXPECT_EQ(written(), (std::vector<int32_t> {0x7F24B0, (0x10 + dj::PAD_RED) << 16 | 0x2490}));
    device->received_audio_property_changed(dj::AUDIO_PROPERTY_5, 1, QVariant::fromValue(cue(3, dj::PAD_RED)));
    EXPECT_EQ(written(), (std::vector<int32_t> {0x002490, 0x0024B0})) << "colour to its min, toggle to 0";

    // The code "zz" is not a hex number, so the call has to report failure and send nothing, not
    // fall back to some other value.
    dj::ConsoleColor bad {QStringLiteral("bad"), QStringLiteral("zz"), QStringLiteral("00")};
    EXPECT_FALSE(device->setMidiOutWithColor(pad, bad, dj::midi::MODE_COLOR_ON));
    EXPECT_TRUE(written().empty());
}

TEST_F(OutputDevice, PropertiesLightTheirActionsFromTheEnginesPayloads)
{
    // One row feeds its payloads to a fresh device in order. The sent list covers all of them
    // together, so a payload that must stay silent shows up as a missing message.
    struct Case
    {
        const char* name;
        dj::ConsoleAction action;
        dj::AUDIOEnum property;
        std::vector<std::pair<int, QVariant>> messages; // deck, payload
        std::vector<int32_t> sent;
        int controlToStems = 0;
    };
    // The second message carries the low seven bits. A ratio of 1.0 is the middle of 0-16383: 8191
    // = 63 * 128 + 127, so 3F then 7F. Ratio 1.5 gives 7F and 7F, and the low half is sent again
    // although it did not change. The closing payload, a plain 0, adds no message.
    dj::ConsoleAction pitch = lit(UA::pitch, 1, "B0 00 {value}", false);
    dj::ConsoleMessage lsb;
    lsb.message = dj::MidiMessageParser(QStringLiteral("B0 20 {value}"));
    pitch.control.lsbInput = {lsb};
    // With stems on the roll pads, the pad of each roll size shows one stem: lit when it
    // plays, left alone by another stem, dark when it stops.
    const auto rollPad = [&](double size, int stem) {
        // The modulo picks a different stem for each pad, wrapping stem 3 round to stem 0. Three
        // payloads but two messages prove that the other stem neither lights nor darkens this pad.
        // The trailing 2 is the controlToStems setting that the row needs.
        return Case {"loop roll pads show stems",
            withValue(lit(UA::loop_roll, 1, "B0 07 {value}", false), dj::control_value::set(size)),
            dj::AUDIO_STEMS_STATES,
            {{1, QVariant::fromValue(dj::AudioStem {stem, true})},
             {1, QVariant::fromValue(dj::AudioStem {(stem + 1) % 4, true})},
             {1, QVariant::fromValue(dj::AudioStem {stem, false})}},
            {0x7F07B0, 0x0007B0}, 2};
    };
    // A row usually pairs a payload that lights the control with one that darkens it, since a
    // first payload alone would not show that the light can go out. In the band fader row the
    // darkening payload comes from deck 2 although the action has channel 1.
    const Case cases[] = {
        {"master volume range (0.5, 1]", withValue(lit(UA::master_volume, 0, "B0 07 {value}", false),
                                                   dj::control_value::range(0.5, 1.0)),
         dj::AUDIO_MASTER_VOLUME,
         {{0, QVariant::fromValue(prop(0, 0.75))}, {0, QVariant::fromValue(prop(0, 0.5))}},
         {0x7F07B0, 0x0007B0}},
        {"slip cool-down value 1 is a raw 2, -2 is 0", lit(UA::slip_cooldown_value, 1, "B0 07 {value}", false),
         dj::AUDIO_SLIP_COOLDOWN_VALUE, {{1, QVariant(1)}, {1, QVariant(-2)}}, {0x0207B0, 0x0007B0}},
        {"sync follows the engine's pair", lit(UA::sync, 1, "B0 07 {value}", false), dj::AUDIO_SYNC_ENABLED,
         {{1, QVariant::fromValue(std::pair<bool, int> {true, 1})},
          {1, QVariant::fromValue(std::pair<bool, int> {false, 1})}},
         {0x7F07B0, 0x0007B0}},
        rollPad(0.0625, 0),
        rollPad(0.125, 1),
        rollPad(0.25, 2),
        rollPad(0.5, 3),
        {"motorised pitch fader in two halves", pitch, dj::AUDIO_PITCH,
         {{0, QVariant::fromValue(pitchWithRatio(1, 0.5))}, {0, QVariant::fromValue(pitchWithRatio(1, 1.0))},
          {0, QVariant::fromValue(pitchWithRatio(1, 1.5))}, {1, QVariant(0)}},
         {0x0000B0, 0x0020B0, 0x3F00B0, 0x7F20B0, 0x7F00B0, 0x7F20B0}},
        {"headphone mix lit at the master end only", lit(UA::headphone_mix, 0, "B0 07 {value}", false),
         dj::AUDIO_PROPERTY_53, {{0, QVariant::fromValue(prop(32766, 1.0))}, {0, QVariant::fromValue(prop(16383, 0.5))}},
         {0x7F07B0, 0x0007B0}},
        {"key shift reads the engine's AudioProp", withValue(lit(UA::key_shift, 1, "B0 07 {value}", false),
                                                             dj::control_value::set(2)),
         dj::AUDIO_KEY, {{1, QVariant::fromValue(prop(0, 2))}, {1, QVariant::fromValue(prop(0, 0))}},
         {0x7F07B0, 0x0007B0}},
        {"band fader buttons on any channel", withValue(lit(UA::bassfader, 1, "B0 07 {value}", false),
                                                        dj::control_value::set(16383)),
         dj::AUDIO_BASS_FADER,
         {{1, QVariant::fromValue(prop(16383, 0))}, {2, QVariant::fromValue(prop(0, 0))}}, {0x7F07B0, 0x0007B0}},
        {"browser folder button", withValue(lit(UA::browser_folder_files, 1, "B0 07 {value}", false),
                                            dj::control_value::set(1)),
         dj::AUDIO_PROPERTY_72, {{1, QVariant(4)}, {1, QVariant(2)}, {1, QVariant(3)}}, {0x7F07B0, 0x0007B0}},
    };
    for (const Case& c : cases) {
        // The value tells the roll pads apart.
        SCOPED_TRACE(testing::Message() << c.name << ", value " << c.action.value.number);
        // The setting is global and is written for each row, including the rows that want 0, so
        // the roll pad rows cannot leak their 2 into the rows after them. It comes before
        // makeDevice so that the device is built under it.
        dj::global_settings.general.update([&](auto& general) { general.useControlToStems = c.controlToStems; });
        makeDevice({c.action});
        for (const auto& [deck, payload] : c.messages)
            device->received_audio_property_changed(c.property, deck, payload);
        EXPECT_EQ(written(), c.sent);
    }
    // Puts the global setting back to 0 for the tests that run after this one.
    dj::global_settings.general.update([](auto& general) { general.useControlToStems = 0; });
}

TEST_F(OutputDevice, MasterTrackInformationIsSevenBitClean)
{
    makeDevice({}, {}, true);
    dj::AudioMediaInfo media;
    // The accented letter and the note symbol, which lies outside the 16-bit range, both need
    // bytes above 0x7F in UTF-8. MIDI reserves such bytes for status, so they must be escaped in
    // some form and still come back as the same title.
    media.title = QStringLiteral("Caf\u00e9 \U0001F3B5 Mix");
    media.bpm = 124.0f;
    media.length = 200.7;
    device->received_audio_property_changed(dj::AUDIO_TRACK_INFO, 1, QVariant::fromValue(media));

    // The text may be split over several SysEx messages. Each one loses five leading bytes and the
    // closing byte, six in all, and the rest is joined in sending order. The size check keeps the
    // length from going negative.
    QByteArray payload;
    for (const auto& w : ref->writes()) {
        ASSERT_TRUE(w.sysex);
        ASSERT_GE(w.bytes.size(), 6u);
        payload.append(reinterpret_cast<const char*>(w.bytes.data()) + 5, qsizetype(w.bytes.size()) - 6);
    }
    for (const char byte : payload)
        ASSERT_LT(uint8_t(byte), 0x80) << payload.constData();
    // A checksum stands before the JSON. Its length is taken from the checksum of an empty array,
    // which relies on the length being the same for any input.
    const QByteArray json = payload.mid(dj::midi::generateCheckSum(QByteArray()).size());
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(object.value("N").toString(), media.title) << json.constData();
    // The length of 200.7 seconds arrives as a whole number, cut and not rounded.
    EXPECT_EQ(object.value("L").toInt(), 200);
    EXPECT_EQ(object.value("D").toInt(), 1);
}

TEST_F(OutputDevice, SettingsReloadSortsActionsIntoTheFeedbackLists)
{
    // This action is given no outputs, so it has nothing to light and must not reach the device's
    // list.
    dj::ConsoleAction silent;
    silent.action = UA::cue_play;
    silent.channel = 1;
    makeDevice({lit(UA::play, 1, "90 01 7F", true), lit(UA::level, 1, "B0 02 {value}", false),
                lit(UA::led_jog, 1, "B0 03 {value}", false), lit(UA::loop_slice, 1, "90 04 7F", true),
                lit(UA::sync, 1, "90 05 7F", true), silent});
    using L = MidiOutputDevice;
    // Six actions go in. Level, jog and slice move to lists of their own and the silent one is
    // dropped, which leaves play and sync. Play is counted twice, here and in its own list.
    EXPECT_EQ(device->outputActions().size(), 2) << "play stays beside sync; an action without outputs goes";
    EXPECT_EQ(device->specialActions(L::PlayList).size(), 1);
    EXPECT_EQ(device->specialActions(L::LevelList).size(), 1);
    EXPECT_EQ(device->specialActions(L::JogLedList).size(), 1);
    EXPECT_EQ(device->specialActions(L::SliceList).size(), 1);
}

TEST_F(OutputDevice, CoolDownCountsDownAndEnergyLevelsPickTheirCode)
{
    // The span is 0 to 1, yet the counts 16 to 0 are expected as they are: this output type sends
    // the number without scaling it to the span.
    dj::ConsoleAction coolDown = lit(UA::slip_cooldown, 1, "B0 30 {value}", false, 0, 1, dj::CONSOLE_MESSAGE_SET);
    // The span starts at 5 so that the fallback can be told from a plain 0. Level 2 picks the
    // second entry, 20. Level 9 is past the list and gives the min, 5. Level 0 sends 0, below the
    // min.
    dj::ConsoleAction energy = lit(UA::send_energy, 0, "B0 31 {value}", false, 5, 127, dj::CONSOLE_MESSAGE_INTERVAL);
    energy.control.outputs.first().values = {10, 20, 30};
    // No span: level 0 would divide by zero.
    dj::ConsoleAction flat = lit(UA::send_energy, 0, "B0 32 {value}", false, 4, 4, dj::CONSOLE_MESSAGE_INTERVAL);
    makeDevice({coolDown, energy, flat});

    device->received_audio_property_changed(dj::AUDIO_SLIP_COOLDOWN_VALUE, 1, QVariant(2)); // one beat
    // The 160 ms are split into 16 steps of 10 ms, which makes 17 messages with both ends counted.
    // The wait ends when the timer has stopped by itself.
    device->received_audio_property_changed(dj::AUDIO_SLIP_COOLDOWN, 1, QVariant(qint64(160)));
    EXPECT_TRUE(waitFor([&] { return !device->isTimerRunning(coolDown.control.name); }));
    std::vector<int32_t> expected;
    for (int k = 16; k >= 0; --k)
        expected.push_back(k << 16 | 0x30B0);
    EXPECT_EQ(written(), expected) << "16 ... 0 at t/16";
    // With no time to count down there is no step length to run a timer on, so one message goes
    // out at once and no timer may be left behind.
    device->received_audio_property_changed(dj::AUDIO_SLIP_COOLDOWN, 1, QVariant(qint64(0)));
    EXPECT_EQ(written(), std::vector<int32_t> {16 << 16 | 0x30B0}) << "t = 0 shows only the count";
    EXPECT_FALSE(device->isTimerRunning(coolDown.control.name));

    // The output without a span still sends its min, but never level 0's division.
    const std::pair<int, std::vector<int32_t>> levels[] = {
        {2, {20 << 16 | 0x31B0, 4 << 16 | 0x32B0}}, {0, {0x0031B0}}, {9, {5 << 16 | 0x31B0}}};
    // The levels run on one device, so the order matters. At level 9 the flat output would send 4
    // again, but 4 is what it sent at level 2, so the cache drops it.
    for (const auto& [level, sent] : levels) {
        SCOPED_TRACE(level);
        device->received_audio_property_changed(dj::AUDIO_MASTER_ENERGY_LEVEL, 1, QVariant(level));
        EXPECT_EQ(written(), sent);
    }
}

TEST_F(OutputDevice, TimersEndWithTheirActionOrDevice)
{
    dj::ConsoleAction move = lit(UA::loop_in_move, 1, "B0 33 {value}", false);
    makeDevice({move});
    device->received_audio_property_changed(dj::AUDIO_LOOP_IN_MOVE, 1, QVariant(true));
    // The light is switched by the timer, so the test has to wait for the first tick before it
    // reads the messages.
    EXPECT_TRUE(waitFor([&] { return !ref->writes().empty(); }, 2000));
    EXPECT_EQ(written(), std::vector<int32_t> {0x7F33B0}) << "the first blink lights";
    EXPECT_TRUE(device->isTimerRunning(move.control.name));

    // The mapping goes while the light blinks: the timer finds no action and stops.
    dj::global_settings.controllerLists.update([&](dj::ControllerLists& lists) { lists.mappedActions = {{id, {}}}; });
    emit dj::global_settings.settings_changed(dj::SETTINGS_MIDI);
    EXPECT_TRUE(waitFor([&] { return !device->isTimerRunning(move.control.name); }, 2000));

    // The mapping was emptied above, so a new device with the action is needed to get a timer
    // running again.
    makeDevice({move});
    device->received_audio_property_changed(dj::AUDIO_LOOP_IN_MOVE, 1, QVariant(true));
    device.reset(); // with its timer running: nothing may fire into it (ASan watches)
    // The condition is never true, so this simply lets 300 ms pass, long enough for a leftover
    // blink timer to fire if one had outlived the device.
    waitFor([] { return false; }, 300);
}

TEST_F(OutputDevice, RestoringADeckShowsItsCuesInPadOrder)
{
    QList<dj::ConsoleAction> pads;
    for (int i = 0; i < 11; ++i) {
        // Pad i gets note 0x40 + i as two hex digits and the value i + 1, so the first pad is 90
        // 40 with value 1.
        dj::ConsoleAction pad = lit(UA::hot_cue, 1, QStringLiteral("90 %1 {value}").arg(0x40 + i, 2, 16), false, 0,
                                    0x7F, dj::CONSOLE_MESSAGE_COLOR);
        pad.value = dj::control_value::set(i + 1);
        pads.append(pad);
    }
    makeDevice(pads, colorTable());
    // Without this, an off message already sent while the device was set up could be dropped as a
    // repeat, and the expected list would come out short.
    device->clearCache();
    // A cue under key n lands on the pad with value n + 1: key 0 lights note 0x40 and key 2 lights
    // note 0x42.
    dj::AudioCueMap cues {{0, cue(0, dj::PAD_BLUE)}, {2, cue(2, dj::PAD_GREEN)}};
    device->restoreInUseDeckLeds(1, cues, QVariant::fromValue(dj::InUseDualData {}));
    std::vector<int32_t> expected {(0x10 + dj::PAD_BLUE) << 16 | 0x4090, (0x10 + dj::PAD_GREEN) << 16 | 0x4290};
    // These are indexes, so 3 to 8 stand for notes 0x43 to 0x48. The data byte for dark is 0,
    // which is why nothing is shifted into the third byte.
    for (int pad = 3; pad <= 8; ++pad)
        expected.push_back((0x40 + pad) << 8 | 0x90);
    EXPECT_EQ(written(), expected) << "cue 0, nothing, cue 2, pads 4-9 off, nothing after";
}

TEST_F(OutputDevice, PositionFeedbackDrivesRingsPlayAndCueLedsAndDisplays)
{
    // The first entry of deckPositions is deck 1. The beat defaults to -1 for the steps that do
    // not test the beat flash.
    auto position = [](double deck1Seconds, double beat = -1.0) {
        dj::AudioSongPos pos;
        pos.deckPositions[0] = deck1Seconds;
        pos.generalBeatCounter = beat;
        return QVariant::fromValue(pos);
    };
    dj::ConsoleAction ring = withValue(lit(UA::led_jog, 1, "B0 40 {value}", false, 0, 100, dj::CONSOLE_MESSAGE_INTERVAL),
                                       dj::control_value(dj::CONTROL_AUTO));
    dj::ConsoleAction play = lit(UA::play_pause, 1, "90 0B 7F", true);
    dj::ConsoleAction cueLed = lit(UA::cue_stop, 1, "90 0C 7F", true);
    dj::ConsoleAction slicer = lit(UA::loop_move_selection, 1, "B0 41 {value}", false, 0, 14, dj::CONSOLE_MESSAGE_INTERVAL);
    dj::ConsoleAction noSpan = lit(UA::loop_move_selection, 1, "B0 42 {value}", false, 0, 0, dj::CONSOLE_MESSAGE_INTERVAL);
    dj::ConsoleAction meter = withValue(lit(UA::level_left, 1, "B0 43 {value}", false, 0, 127, dj::CONSOLE_MESSAGE_INTERVAL),
                                        dj::control_value(dj::CONTROL_AUTO));
    makeDevice({ring, play, cueLed, slicer, noSpan, meter});
    double now = 0.1;
    // The device reads its time from this variable, so assigning to it moves the blink phase on
    // without any waiting.
    device->setClock([&] { return now; });

    // The ring turns 0.55 times a second: 0.9 s is 0.495 of a turn, and 1.9 s is 1.045 turns, of
    // which the whole turn is dropped. On a span of 0 to 100 that gives 49 and 4.
    device->received_audio_position_changed(dj::AUDIO_POSITION, 0, position(0.9));
    device->received_audio_position_changed(dj::AUDIO_POSITION, 0, position(1.9));
    EXPECT_EQ(only(written(), 0x40), (std::vector<int32_t> {49 << 16 | 0x40B0, 4 << 16 | 0x40B0}))
        << "0.495 and 0.045 of a turn";

    // A paused deck's play button flashes for min(200 ms, half a beat) at each beat.
    device->received_audio_property_changed(dj::AUDIO_PLAY_STATE, 1, QVariant(1));
    // Drops the messages of the state change so that the loop sees its own.
    written();
    struct Flash
    {
        double bpm;
        double beat;
        bool lit;
    };
    // At 120 bpm a beat lasts 500 ms, so the 200 ms limit applies and the light goes out at 0.4 of
    // a beat. At 200 bpm a beat lasts 300 ms, and half of it, 150 ms, is shorter, so it goes out
    // at 0.5. Lit and dark rows alternate, so each row has to send a change.
    const Flash flashes[] = {{120, 10.39, true}, {120, 10.41, false}, {200, 3.49, true}, {200, 3.51, false}};
    for (const Flash& f : flashes) {
        SCOPED_TRACE(f.bpm * 1000 + f.beat);
        dj::FullPitchInfo info;
        info.blocks[0].tempo = f.bpm;
        info.blocks[0].pitchFactor = 1.0;
        device->received_audio_property_changed(dj::AUDIO_PITCH, 0, QVariant::fromValue(info));
        device->received_audio_position_changed(dj::AUDIO_POSITION, 0, position(0.0, f.beat));
        const std::vector<int32_t> onlyPlay = only(written(), 0x0B);
        ASSERT_FALSE(onlyPlay.empty());
        // The last message is what the button shows in the end, whatever was sent on the way
        // there.
        EXPECT_EQ(onlyPlay.back(), f.lit ? 0x7F0B90 : 0x000B80);
    }

    // Away from its cue the cue LED blinks 250 ms on, 250 ms off.
    device->received_audio_property_changed(dj::AUDIO_CUE, 1, QVariant::fromValue(cue(0, dj::PAD_RED, 10.0)));
    written();
    // The phase is the clock time modulo 0.5 s, not the position, which stays at 5.0: 100.10 and
    // 100.60 are 0.10 into a period and lit, 100.30 is 0.30 in and dark.
    const std::pair<double, int32_t> blink[] = {{100.10, 0x7F0C90}, {100.30, 0x000C80}, {100.60, 0x7F0C90}};
    for (const auto& [seconds, sent] : blink) {
        now = seconds;
        device->received_audio_position_changed(dj::AUDIO_POSITION, 0, position(5.0));
        std::vector<int32_t> got = written();
        // A position report can also move the ring and the play button, so the cue message is
        // searched for among the others.
        EXPECT_NE(std::find(got.begin(), got.end(), sent), got.end()) << seconds;
    }

    device->received_audio_property_changed(dj::AUDIO_SLICER_LENGTH, 1, QVariant(0.375));
    EXPECT_EQ(written(), std::vector<int32_t> {14 << 16 | 0x41B0}) << "index 14; a max of 0 is skipped";

    dj::VisualsSource levels;
    // The level lies above full scale on purpose: 1.3 * 127 would not fit a seven-bit data byte,
    // so it has to be held at 127.
    levels.left[1] = 1.3f;
    device->receive_audio_visuals_changed(dj::AUDIOEnum(0), 0, QVariant::fromValue(levels));
    EXPECT_EQ(written(), std::vector<int32_t> {0x7F43B0});
}

TEST_F(OutputDevice, EveryMasterDeviceGetsThePositionReport)
{
    // The fixture's single device set-up is undone by hand and replaced by one with two devices.
    // GoogleTest calls TearDown again after the test, so it has to bear a second call.
    TearDown();
    enumerate(true);
    const auto entries = MidiController::getInstance()->enum_midi_device_names();
    ASSERT_EQ(entries.size(), 2);
    MidiOutputDevice first(entries[0].id, 0, {}, {}, {}, true);
    MidiOutputDevice second(entries[1].id, 0, {}, {}, {}, true);
    // Removes what the two constructors sent, so that the count below covers position reports.
    ref->clearWrites();
    dj::AudioSongPos pos;
    pos.deckPositions[0] = 5.2;
    pos.deckPositions[1] = 0.0;
    first.received_audio_position_changed(dj::AUDIO_POSITION, 0, QVariant::fromValue(pos));
    second.received_audio_position_changed(dj::AUDIO_POSITION, 0, QVariant::fromValue(pos));
    // 5.2 and 5.9 lie in the same whole second, so the first device has nothing new to report. Its
    // last second must be kept per device: a shared one would have silenced the second device
    // above.
    pos.deckPositions[0] = 5.9;
    first.received_audio_position_changed(dj::AUDIO_POSITION, 0, QVariant::fromValue(pos));
    std::set<int> ports;
    int reports = 0;
    for (const auto& w : ref->writes())
        if (w.sysex) {
            ports.insert(int(w.port));
            ++reports;
        }
    EXPECT_EQ(ports.size(), 2u) << "both controllers get the report";
    EXPECT_EQ(reports, 2) << "no report while neither deck crossed a whole second";
}

TEST_F(OutputDevice, SamplerAndSlicerPadsFollowThePositionReport)
{
    auto pad = [](UA action, int channel, double number, const char* pattern) {
        return withValue(lit(action, channel, pattern, false), dj::control_value::set(number));
    };
    // Pads count from 1 while sample indexes count from 0, so a pad with number 1 stands for index
    // 0, "kick".
    makeDevice({pad(UA::sample_play_now, 1001, 1, "B0 50 {value}"), pad(UA::sample_play, 1001, 1, "B0 51 {value}"),
                pad(UA::slice_position, 1, 1, "B0 52 {value}"), pad(UA::slice_position, 1, 2, "B0 53 {value}"),
                pad(UA::loop_slice, 1, 2, "B0 54 {value}")});
    dj::AUDIODeckSamplersInfo samples;
    dj::AUDIOSamplerSlotInfo slot;
    slot.titles = {QStringLiteral("kick"), QStringLiteral("snare")};
    slot.paths = {QStringLiteral("/k.wav"), QStringLiteral("/s.wav")};
    slot.playing = true;
    slot.current = 0;
    samples.entries = {slot};
    device->received_audio_property_changed(dj::AUDIO_SAMPLES, 1, QVariant::fromValue(samples));
    // With a start of 0 and a length of 1.0, position 0.5 falls into slice 1 and position 1.5 into
    // slice 2.
    dj::AUDIOLoop slicer;
    slicer.start = 0.0;
    slicer.length = 1.0;
    device->received_audio_property_changed(dj::AUDIO_PROPERTY_132, 1, QVariant::fromValue(slicer));
    device->received_audio_property_changed(dj::AUDIO_LOOP_SLICER, 1, QVariant::fromValue(dj::AUDIOSlicer {{2}}));
    // Clears what the three payloads themselves sent, so that the checks below see the effect of
    // the position report.
    written();

    dj::AudioSongPos pos;
    pos.deckPositions[0] = 0.5;
    pos.slotSampleIndexes[0][0] = 0; // the position report names the sample: "play now" pads show it
    device->received_audio_position_changed(dj::AUDIO_POSITION, 0, QVariant::fromValue(pos));
    const std::vector<int32_t> sent = written();
    EXPECT_EQ(only(sent, 0x50), std::vector<int32_t> {0x7F50B0});
    EXPECT_TRUE(only(sent, 0x51).empty()) << "a plain pad of the slot keeps what it showed";
    EXPECT_EQ(only(sent, 0x52), std::vector<int32_t> {0x7F52B0}) << "slice 1 holds the position";
    EXPECT_EQ(only(sent, 0x53), std::vector<int32_t> {0x0053B0}) << "slice 2 does not";
    EXPECT_EQ(only(sent, 0x54), std::vector<int32_t> {0x7F54B0}) << "slice 2 is in the slicer's list";

    // An index of -1 names no sample, so the plain pad now follows the slot's record, with playing
    // set and current at 0. The "play now" pad gets no message at all, not even one to darken it.
    pos.slotSampleIndexes[0][0] = -1; // only the slot's record says it plays
    pos.deckPositions[0] = 1.5;
    device->received_audio_position_changed(dj::AUDIO_POSITION, 0, QVariant::fromValue(pos));
    const std::vector<int32_t> next = written();
    EXPECT_TRUE(only(next, 0x50).empty());
    EXPECT_EQ(only(next, 0x51), std::vector<int32_t> {0x7F51B0});
    EXPECT_EQ(only(next, 0x53), std::vector<int32_t> {0x7F53B0});
    EXPECT_EQ(only(next, 0x52), std::vector<int32_t> {0x0052B0});

    // Numbers from a hostile mapping stay defined.
    makeDevice({pad(UA::sample_play, 1001, 1e300, "B0 55 {value}"), pad(UA::loop_slice, 1, -1e300, "B0 56 {value}")});
    // There is no expectation here, as coming back is the result. Converting 1e300 or -1e300 to an
    // integer is undefined in C++, so the range has to be checked before the number is used as an
    // index.
    device->received_audio_position_changed(dj::AUDIO_POSITION, 0, QVariant::fromValue(pos));
}
