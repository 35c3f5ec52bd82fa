/*
 * Hands packed MIDI words and raw HID reports to a MidiInputThread on the test's own thread and
 * checks the actions it emits. The mapped actions travel through the process-wide controllerLists,
 * so a test fills them before it builds the thread, and a signal spy collects what
 * send_midi_action carries. The thread object keeps state between calls (held buttons, the last
 * HID report, half of a 14-bit value), so the order of the calls inside a test matters.
 */
#include "core/ConsoleConditions.h"
#include "core/GetSeconds.h"
#include "core/global_settings.h"
#include "midi/MidiInputThread.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "MidiTestSupport.h"

#include <cmath>

using dj::midi::MidiInputThread;
using UA = dj::UIActionEnum;
using quvara::midi::test::mapped;

namespace {

// One emission of send_midi_action, copied out of the spy so that it outlives the next clear().
struct Sent
{
    UA action;
    int channel;
    dj::control_value value;
};

// Gives the action's first input for editing in place; the action must already have one. QList
// detaches on this non-const access, so editing a copied action leaves the one it was copied from
// as it was.
dj::InputConsoleMessage& inputOf(dj::ConsoleAction& a)
{
    return a.control.input.first();
}

// A controller "Pad" with the given mapping, and the thread that reads it (never started:
// the test hands it each cycle's events itself).
class Shaping : public ::testing::Test
{
protected:
    // These settings outlive the test, so whatever a test changed here would leak into the next.
    // The general settings are read, changed and written back whole, which keeps their other
    // fields.
    void TearDown() override
    {
        dj::global_settings.controllerLists.set({});
        auto general = dj::global_settings.general.get();
        general.useControlToStems = 0;
        dj::global_settings.general.set(general);
        const QMutexLocker lock(&dj::consoleConditions().mutex);
        dj::consoleConditions().values = {-1, -1, -1, -1};
    }

    // Stores the actions before it constructs the thread, then points the shared spy at that
    // thread. Call it before feed(), which needs the spy.
    std::unique_ptr<MidiInputThread> threadFor(const QList<dj::ConsoleAction>& actions)
    {
        dj::console_id id;
        id.portNames = {QStringLiteral("Pad")};
        dj::global_settings.controllerLists.update([&](dj::ControllerLists& lists) {
            lists.mappedActions = {{id, actions}};
        });
        auto thread = std::make_unique<MidiInputThread>(id);
        spy = std::make_unique<QSignalSpy>(thread.get(), &MidiInputThread::send_midi_action);
        return thread;
    }

    // Runs one read cycle and returns just that cycle's actions, since the spy is cleared first.
    // The messages are taken by value because processMidiEvents() may rewrite its buffer to keep
    // an event for the next cycle; the count it returns for that is dropped here.
    std::vector<Sent> feed(MidiInputThread& thread, std::vector<int32_t> messages)
    {
        spy->clear();
        thread.processMidiEvents(messages.data(), int(messages.size()));
        std::vector<Sent> sent;
        for (const auto& args : *spy)
            sent.push_back({args[0].value<UA>(), args[1].toInt(), args[2].value<dj::control_value>()});
        return sent;
    }

    std::unique_ptr<QSignalSpy> spy;
};

} // namespace

TEST_F(Shaping, KnobsFadersAndEncodersScaleToTheInterfaceRange)
{
    dj::ConsoleAction knob = mapped(UA::crossfader, 0, "B0 07 {value}", dj::CONSOLE_MESSAGE_INTERVAL);
    dj::ConsoleAction inverted = mapped(UA::master_volume, 0, "B0 08 {value}", dj::CONSOLE_MESSAGE_INTERVAL);
    inputOf(inverted).inverted = true;
    dj::ConsoleAction encoder = mapped(UA::browser_up_down, 0, "B0 09 {value}", dj::CONSOLE_MESSAGE_SET);
    inputOf(encoder).incremental = true;
    // Increments count up from 1, decrements count down from 0x7F: 0x03 is three steps up, 0x7D is
    // three steps down (7F, 7E, 7D) and 0x40 is 64 steps down.
    inputOf(encoder).incrementRange = {0x01, 0x3F};
    inputOf(encoder).decrementRange = {0x7F, 0x40};
    dj::ConsoleAction broken = mapped(UA::pitch, 1, "B0 0A {value}", dj::CONSOLE_MESSAGE_INTERVAL, 0x10, 0x10);
    dj::ConsoleAction noSteps = encoder;
    // The copy needs a controller number of its own. On 09 both encoders would answer the same
    // word, and the cases allow one action per feed.
    inputOf(noSteps).message = dj::MidiMessageParser(QStringLiteral("B0 0B {value}"));
    inputOf(noSteps).stepsPerTurn = 0;
    dj::ConsoleAction fader14 = mapped(UA::gain, 1, "B0 0C {value}", dj::CONSOLE_MESSAGE_INTERVAL);
    dj::ConsoleMessage lsb;
    lsb.message = dj::MidiMessageParser(QStringLiteral("B0 2C {value}"));
    fader14.control.lsbInput = {lsb};
    auto thread = threadFor({knob, inverted, encoder, broken, noSteps, fader14});

    const double step = 32766.0 / 128.0;
    struct Case
    {
        std::vector<int32_t> messages;
        UA action;
        dj::ControlValueType_enum kind;
        double number;
    };
    // A word holds the status in its low byte, then the two data bytes: 0x3F07B0 is B0 07 3F. One
    // 7-bit unit is 32766 / 127 = 258, but both middle values land on the exact centre: 0x3F would
    // give 16254 and 0x40 would give 16512, and each must give 16383. A 14-bit pair counts 2 per
    // unit and is centred too, as 0x40 and 0x00 join to 8192, which would give 16384.
    const Case cases[] = {
        {{0x0007B0}, UA::crossfader, dj::CONTROL_SET, 0},
        {{0x3F07B0}, UA::crossfader, dj::CONTROL_SET, 16383},
        {{0x4007B0}, UA::crossfader, dj::CONTROL_SET, 16383},
        {{0x7F07B0}, UA::crossfader, dj::CONTROL_SET, 32766},
        {{0x0008B0}, UA::master_volume, dj::CONTROL_SET, 32766},
        {{0x4008B0}, UA::master_volume, dj::CONTROL_SET, 16383},
        {{0x7F08B0}, UA::master_volume, dj::CONTROL_SET, 0},
        {{0x0309B0}, UA::browser_up_down, dj::CONTROL_INCREMENT, 3 * step},
        {{0x7D09B0}, UA::browser_up_down, dj::CONTROL_DECREMENT, 3 * step},
        {{0x4009B0}, UA::browser_up_down, dj::CONTROL_DECREMENT, 64 * step},
        {{0x010BB0}, UA::browser_up_down, dj::CONTROL_INCREMENT, step}, // steps per turn 0 counts as 128
        {{0x400CB0, 0x002CB0}, UA::gain, dj::CONTROL_SET, 16383},
        {{0x7F0CB0, 0x7F2CB0}, UA::gain, dj::CONTROL_SET, 32766},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.messages.front());
        const auto sent = feed(*thread, c.messages);
        // Holds for the 14-bit pairs as well: two words that arrive in one cycle make one action,
        // not a coarse one followed by a fine one.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].action, c.action);
        EXPECT_EQ(sent[0].value.kind, c.kind);
        EXPECT_NEAR(sent[0].value.number, c.number, 1e-6);
        EXPECT_TRUE(sent[0].value.pressed);
    }
    EXPECT_TRUE(feed(*thread, {0x200AB0}).empty()) << "max = min cannot be scaled";
}

TEST_F(Shaping, ButtonsSendPressesAndOnlyTheReleasesThatCount)
{
    dj::ConsoleAction play = mapped(UA::play_pause, 1, "90 3C {value}", dj::CONSOLE_MESSAGE_TOGGLE);
    dj::ConsoleAction momentary = mapped(UA::cue_play, 1, "90 3D {value}", dj::CONSOLE_MESSAGE_TOGGLE);
    momentary.value = dj::control_value(dj::CONTROL_AUTO, 0, true);
    dj::ConsoleAction shift = mapped(UA::shift, 0, "90 3E {value}", dj::CONSOLE_MESSAGE_TOGGLE);
    dj::ConsoleAction tempShift = mapped(UA::shift, 0, "90 3F {value}", dj::CONSOLE_MESSAGE_TOGGLE);
    // The shift and tempShift buttons differ in their note and in this value, whose last argument
    // is true. That is enough to make the release of tempShift send two actions where shift sends
    // one.
    tempShift.value = dj::control_value(dj::CONTROL_AUTO, 0, true);
    dj::ConsoleAction pad = mapped(UA::sample_load_play, 1001, "99 30 {value}", dj::CONSOLE_MESSAGE_PAD_INTERVAL);
    inputOf(pad).velocity = true;
    auto thread = threadFor({play, momentary, shift, tempShift, pad});

    struct Case
    {
        int32_t message;
        std::vector<std::pair<UA, bool>> sent; // action, pressed
    };
    // A note-on with velocity 0 is a release. For play_pause and the pad it sends nothing, so a
    // missing filter would show up here as a second trigger.
    const Case cases[] = {
        {0x7F3C90, {{UA::play_pause, true}}},
        {0x003C90, {}},
        {0x003D90, {{UA::cue_play, false}}},
        {0x003E90, {{UA::shift, false}}},
        {0x003F90, {{UA::shift, false}, {UA::shift, false}}},
        {0x003099, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.message);
        const auto sent = feed(*thread, {c.message});
        ASSERT_EQ(sent.size(), c.sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].action, c.sent[i].first);
            EXPECT_EQ(sent[i].value.pressed, c.sent[i].second);
        }
    }
    // A velocity is scaled without the knobs' pull to the centre: 0x40 is 64 x 258 = 16512, not
    // 16383. It travels in the value's extra field beside the normal press.
    const auto struck = feed(*thread, {0x403099});
    ASSERT_EQ(struck.size(), 1u);
    const auto velocity = struck[0].value.extra.value<dj::velocity_data>();
    EXPECT_TRUE(velocity.hasVelocity);
    EXPECT_EQ(velocity.velocity, 16512);
    EXPECT_TRUE(struck[0].value.pressed);
}

TEST_F(Shaping, ConditionsStemsAndHeldPitch)
{
    dj::ConsoleAction conditioned = mapped(UA::play_pause, 1, "90 40 {value}", dj::CONSOLE_MESSAGE_TOGGLE);
    conditioned.conditions = {2, -1, -1, -1};
    dj::ConsoleAction unset = mapped(UA::cue_play, 1, "90 41 {value}", dj::CONSOLE_MESSAGE_TOGGLE);
    // A condition of 0 is met while the slot is at -1 and fails once the slot holds 2; a condition
    // of 2 behaves the other way round. The two buttons therefore swap roles when the slot changes
    // below.
    unset.conditions = {0, -1, -1, -1};
    dj::ConsoleAction slice = mapped(UA::loop_slice, 2, "90 42 {value}", dj::CONSOLE_MESSAGE_TOGGLE);
    slice.value = dj::control_value(dj::CONTROL_SET, 3);
    dj::ConsoleAction nudge1 = mapped(UA::pitch, 1, "90 43 {value}", dj::CONSOLE_MESSAGE_TOGGLE);
    dj::ConsoleAction nudge3 = mapped(UA::pitch, 3, "90 44 {value}", dj::CONSOLE_MESSAGE_TOGGLE);
    auto general = dj::global_settings.general.get();
    // With this switch on, the loop_slice action with value 3 must come out as stem_bass on the
    // same channel 2.
    general.useControlToStems = 1;
    dj::global_settings.general.set(general);
    auto thread = threadFor({conditioned, unset, slice, nudge1, nudge3});

    // The lock ends with the lambda, so it is not held while feed() runs the matching.
    const auto setSlot = [](int value) {
        const QMutexLocker lock(&dj::consoleConditions().mutex);
        dj::consoleConditions().values[0] = value;
    };
    setSlot(-1);
    EXPECT_TRUE(feed(*thread, {0x7F4090}).empty());
    EXPECT_EQ(feed(*thread, {0x7F4190}).size(), 1u);
    setSlot(2);
    EXPECT_EQ(feed(*thread, {0x7F4090}).size(), 1u);
    EXPECT_TRUE(feed(*thread, {0x7F4190}).empty());

    const auto stems = feed(*thread, {0x7F4290});
    ASSERT_EQ(stems.size(), 1u);
    EXPECT_EQ(stems[0].action, UA::stem_bass);
    EXPECT_EQ(stems[0].channel, 2);

    // A held pitch button fires every 31 cycles; one on channel 3 never.
    EXPECT_TRUE(feed(*thread, {0x7F4390, 0x7F4490}).empty());
    int pitches = 0;
    // 62 cycles are two full periods of 31, hence two actions. The press itself sent nothing, so a
    // held pitch button acts through processHeldControls() alone.
    for (int cycle = 0; cycle < 62; ++cycle) {
        spy->clear();
        thread->processHeldControls();
        pitches += int(spy->size());
        if (!spy->isEmpty()) {
            EXPECT_EQ((*spy)[0][1].toInt(), 1);
        }
    }
    EXPECT_EQ(pitches, 2);
    feed(*thread, {0x004390});
    // Clearing after the release leaves the count to the cycles that follow; 62 of them would
    // bring two more actions if the button still counted as held.
    spy->clear();
    for (int cycle = 0; cycle < 62; ++cycle)
        thread->processHeldControls();
    EXPECT_TRUE(spy->isEmpty()) << "released";
}

TEST_F(Shaping, SendRatioPassesItsShareOfTheMessages)
{
    dj::ConsoleAction half = mapped(UA::headphone_mix, 1, "B0 10 {value}", dj::CONSOLE_MESSAGE_SET);
    // The messages come in separate cycles, so the share has to be kept in the thread between
    // calls. A ratio of 50 passes 5 of 10, and 150 passes all 10 without sending any twice.
    inputOf(half).sendRatio = 50;
    dj::ConsoleAction more = mapped(UA::headphone_mix, 2, "B0 11 {value}", dj::CONSOLE_MESSAGE_SET);
    inputOf(more).sendRatio = 150;
    more.control.name = QStringLiteral("fast wheel");
    auto thread = threadFor({half, more});
    int halfSent = 0;
    int moreSent = 0;
    for (int i = 0; i < 10; ++i) {
        halfSent += int(feed(*thread, {0x0110B0}).size());
        moreSent += int(feed(*thread, {0x0111B0}).size());
    }
    EXPECT_EQ(halfSent, 5);
    EXPECT_EQ(moreSent, 10);
}

TEST_F(Shaping, HidReportsAreMatchedByTheirChangesAgainstTheControllersOwnList)
{
    // Fields in the last byte of a 4-byte report: an endless knob counting 0-255, a wheel.
    dj::ConsoleAction knob = mapped(UA::browser_up_down, 0, QString(), dj::CONSOLE_MESSAGE_SET, 0, 255);
    inputOf(knob).incremental = true;
    inputOf(knob).incrementRange = {0x01, 0x3F};
    inputOf(knob).decrementRange = {0x7F, 0x40};
    inputOf(knob).hidMessage.setReportID(1);
    // Offsets count from the report's first byte, which holds the ID: bit 24 is the start of byte
    // 3, the last of four.
    inputOf(knob).hidMessage.setBitOffeset(24);
    inputOf(knob).hidMessage.setBitLength(8);
    // Copied after the field is set up, so the wheel reads the same byte and is told apart by its
    // report ID.
    dj::ConsoleAction wheel = knob;
    wheel.action = UA::spin_wheel;
    wheel.channel = 1;
    wheel.fileChannel = 1;
    wheel.control.name = QStringLiteral("wheel");
    inputOf(wheel).hidMessage.setReportID(2);
    auto thread = threadFor({knob, wheel});

    auto report = [&](std::vector<uint8_t> bytes) {
        spy->clear();
        thread->processHidReport(bytes.data(), int(bytes.size()));
        std::vector<Sent> sent;
        for (const auto& args : *spy)
            sent.push_back({args[0].value<UA>(), args[1].toInt(), args[2].value<dj::control_value>()});
        return sent;
    };
    const double step = 32766.0 / 128.0;
    struct Case
    {
        std::vector<uint8_t> bytes;
        int sent; // 0 nothing, +1 one step up, -1 one step down
    };
    // The cases form one sequence, since each report is compared with the one stored before it.
    // Differences wrap at 256, so 255 -> 0 is one step up and not 255 down. A report of another
    // length is stored but not compared: after the 5-byte 9, the 4-byte 10 sends nothing, and then
    // 11 sends one step.
    const Case cases[] = {
        {{1, 0, 0, 255}, 0}, // nothing to compare with yet
        {{1, 0, 0, 0}, +1}, // 255 -> 0 wrapped forward
        {{1, 0, 0, 255}, -1}, // 0 -> 255 wrapped back
        {{1, 0, 0, 255}, 0}, // no change
        {{1, 0, 0, 9, 0}, 0}, // another length
        {{1, 0, 0, 10}, 0}, // the stored report is the 5-byte one
        {{1, 0, 0, 11}, +1},
        {{}, 0},
        {{9}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes, last " << int(c.bytes.empty() ? -1 : c.bytes.back()));
        const auto sent = report(c.bytes);
        if (c.sent == 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].action, UA::browser_up_down);
        EXPECT_EQ(sent[0].value.kind, c.sent > 0 ? dj::CONTROL_INCREMENT : dj::CONTROL_DECREMENT);
        EXPECT_NEAR(sent[0].value.number, step, 1e-6);
    }

    // The wheel's file channel 1 stamps wheel slot 0; 50 ms later the first deck stops.
    dj::console_id stopper;
    stopper.portNames = {QStringLiteral("Pad")};
    stopper.wheelStop = true;
    dj::global_settings.controllers.set({stopper});
    // The first report with ID 2 is a baseline and its result is not checked; the change from 5 to
    // 6 is the turn that starts the wait for the stop.
    report({2, 0, 0, 5});
    ASSERT_EQ(report({2, 0, 0, 6}).size(), 1u);
    spy->clear();
    const double start = dj::GetSeconds();
    // Polls as the read loop would, with 5 s as a limit in case no stop comes. The clock starts
    // after the turn was stamped, so the measured time can fall a little short of 50 ms; the check
    // allows 45.
    while (spy->isEmpty() && dj::GetSeconds() < start + 5.0)
        thread->releaseWheels();
    const double waitedMs = (dj::GetSeconds() - start) * 1000.0;
    EXPECT_GE(waitedMs, 45.0) << "stopped after " << waitedMs << " ms (bound 50 ms)";
    for (int i = 0; i < 100; ++i)
        thread->releaseWheels();
    ASSERT_EQ(spy->size(), 1) << "exactly one stop";
    EXPECT_EQ(spy->at(0)[0].value<UA>(), UA::stop_wheel);
    EXPECT_EQ(spy->at(0)[1].toInt(), 1) << "firstDeck 0 means deck 1";
    // TearDown() does not touch this list, so the test empties it.
    dj::global_settings.controllers.set({});
}

TEST_F(Shaping, AFourteenBitMsbEndingACycleSendsSevenBitsNowAndTheJoinedValueNext)
{
    dj::ConsoleAction fader14 = mapped(UA::gain, 1, "B0 0C {value}", dj::CONSOLE_MESSAGE_INTERVAL);
    dj::ConsoleMessage lsb;
    lsb.message = dj::MidiMessageParser(QStringLiteral("B0 2C {value}"));
    fader14.control.lsbInput = {lsb};
    auto thread = threadFor({fader14});

    // The read loop's buffer: what this cycle read, then the carried event at the front.
    std::vector<int32_t> cycle {0x7F07B0, 0x200CB0};
    spy->clear();
    // The return value is the number of events kept, and they are moved to the front of the
    // buffer. The word for controller 07 has no action here, so the single emission is the
    // fader's.
    ASSERT_EQ(thread->processMidiEvents(cycle.data(), int(cycle.size())), 1) << "the MSB is kept for next cycle";
    EXPECT_EQ(cycle[0], 0x200CB0);
    ASSERT_EQ(spy->size(), 1);
    // At 7 bits, 0x20 gives 32 x 258 = 8256. Once the low half 0x10 arrives, the value becomes 2 x
    // (32 x 128 + 16) = 8224, so the second action corrects the first by a small amount.
    EXPECT_NEAR(spy->at(0)[2].value<dj::control_value>().number, std::floor(0x20 / 127.0 * 32766 + 0.5), 1e-6)
        << "sent at 7 bits now";

    const auto sent = feed(*thread, {cycle[0], 0x102CB0});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].action, UA::gain);
    EXPECT_NEAR(sent[0].value.number, 2.0 * ((0x20 << 7) + 0x10), 1e-6) << "the joined 14-bit value";

    std::vector<int32_t> again {0x200CB0};
    EXPECT_EQ(thread->processMidiEvents(again.data(), 1), 1) << "a lone MSB is carried again";
}

TEST_F(Shaping, AMasterControllersChannelTenMatchesOnlyTheMasterActions)
{
    dj::console_id pad;
    pad.portNames = {QStringLiteral("Pad")};
    dj::console_id master;
    master.portNames = {QStringLiteral("Master")};
    // All four actions use controller 07, two on channel 10 (status B9) and two on channel 1 (B0),
    // each with a different action. The action that comes out thus names the list it was taken
    // from.
    const dj::ConsoleAction own = mapped(UA::crossfader, 0, "B9 07 {value}", dj::CONSOLE_MESSAGE_INTERVAL);
    const dj::ConsoleAction ownFirst = mapped(UA::level, 1, "B0 07 {value}", dj::CONSOLE_MESSAGE_INTERVAL);
    const dj::ConsoleAction masterAction = mapped(UA::master_volume, 0, "B9 07 {value}", dj::CONSOLE_MESSAGE_INTERVAL);
    const dj::ConsoleAction masterFirst = mapped(UA::gain, 1, "B0 07 {value}", dj::CONSOLE_MESSAGE_INTERVAL);

    struct Case
    {
        const char* what;
        bool listed;
        bool flag;
        int32_t message;
        std::vector<UA> sent;
    };
    // The lists must not mix: with the flag on, channel 10 gives master_volume without the pad's
    // own crossfader, and channel 1 stays with the pad. A flag of false and no entry at all mean
    // the same.
    const Case cases[] = {
        {"flagged, channel 10", true, true, 0x4007B9, {UA::master_volume}},
        {"flagged, channel 1", true, true, 0x4007B0, {UA::level}},
        {"flag off, channel 10", true, false, 0x4007B9, {UA::crossfader}},
        {"not listed, channel 10", false, true, 0x4007B9, {UA::crossfader}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lists are replaced before the next thread is built, so each case starts with a fresh
        // thread. threadFor() does not fit, as it stores the actions of one controller.
        dj::global_settings.controllerLists.update([&](dj::ControllerLists& lists) {
            lists.mappedActions = {{pad, {own, ownFirst}}, {master, {masterAction, masterFirst}}};
            lists.masterFlags.clear();
            if (c.listed)
                lists.masterFlags = {{pad, c.flag}};
        });
        MidiInputThread thread(pad);
        spy = std::make_unique<QSignalSpy>(&thread, &MidiInputThread::send_midi_action);
        std::vector<UA> sent;
        for (const Sent& s : feed(thread, {c.message}))
            sent.push_back(s.action);
        EXPECT_EQ(sent, c.sent);
    }
}
