/*
 * Checks how packed deck numbers, controls and mapped actions become the names and message words
 * used to describe a mapping. Controls are built by hand from input and output messages, then
 * classified and printed. Action names are looked up in a global catalogue list, which the last
 * test fills and empties again.
 */
#include "midi/MappingNames.h"

#include <gtest/gtest.h>

namespace {

using namespace dj;

TEST(MappingNames, Channels)
{
    // A packed number is channel * 1000 + slot, so 2003 splits into channel 2 and slot 3. Numbers
    // below 1000 hold no slot and come back whole with slot -1. In the other direction a slot
    // needs a real deck, so channels 0 and -1 count as deck 1 and (0, 5) packs to 1005.
    struct Split
    {
        int packed, channel, slot;
    };
    for (const auto& c : {Split {2003, 2, 3}, Split {999, 999, -1}, Split {-1, -1, -1}}) {
        int channel = 0, slot = 0;
        EXPECT_EQ(getChannelAndSample(c.packed, &channel, &slot), c.slot);
        EXPECT_EQ(channel, c.channel);
        EXPECT_EQ(slot, c.slot);
    }
    EXPECT_EQ(getChannelAndSample(4002, nullptr, nullptr), 2);
    EXPECT_EQ(mergeChannelAndSample(0, 5), 1005);
    EXPECT_EQ(mergeChannelAndSample(3, -1), 3);
    EXPECT_EQ(mergeChannelAndSample(3, 0), 3000);
    EXPECT_EQ(mergeChannelAndSample(-1, 2), 1002);
    EXPECT_EQ(getChannelAndSampleName(1002), QStringLiteral("Deck 1 (sample 2)"));
    EXPECT_EQ(getChannelAndSampleName(0), QStringLiteral("Default deck"));
    EXPECT_EQ(getChannelAndSampleName(-1), QStringLiteral("Active deck"));
    EXPECT_EQ(getChannelAndSampleName(7), QStringLiteral("Deck 7"));
}

TEST(MappingNames, ControlsAndMessages)
{
    ConsoleControl none;
    EXPECT_EQ(getMappingCtrlType(none), MAPPING_CONTROL_NO_MESSAGE);
    EXPECT_TRUE(getMappingNotation(none).isEmpty());

    ConsoleControl led;
    OutputConsoleMessage out;
    out.message = QStringLiteral("90 3C 7F");
    led.outputs.append(out);
    EXPECT_EQ(getMappingCtrlType(led), MAPPING_CONTROL_OUTPUT);
    EXPECT_EQ(getMappingNotation(led), QStringLiteral("90 3C"));

    ConsoleControl pitch;
    InputConsoleMessage in;
    in.type = CONSOLE_MESSAGE_INTERVAL;
    in.message = QStringLiteral("b0 0a {value}");
    pitch.input.append(in);
    ConsoleMessage lsb;
    lsb.message = QStringLiteral("B0 2A {value}");
    pitch.lsbInput.append(lsb);
    EXPECT_EQ(getMappingCtrlType(pitch), MAPPING_CONTROL_KNOB);
    EXPECT_EQ(getMappingNotation(pitch), QStringLiteral("B0 0A + B0 2A"));
    int first = 0;
    // The return value describes the low-byte message and the out parameter the main one. The
    // status sits in the lowest byte, so B0 0A becomes 0x0AB0, and {value} adds nothing.
    EXPECT_EQ(getMappingMessages(pitch, &first, nullptr), 0x2AB0);
    EXPECT_EQ(first, 0x0AB0);
    pitch.input[0].incremental = true;
    EXPECT_EQ(getMappingCtrlType(pitch), MAPPING_CONTROL_ENCODER);
    // The incremental flag is still set here, yet a set-type input counts as a button: the type
    // decides first.
    pitch.input[0].type = CONSOLE_MESSAGE_SET;
    EXPECT_EQ(getMappingCtrlType(pitch), MAPPING_CONTROL_BUTTON);

    // The third byte, the value, is ignored; 3C against 3D in the second byte makes the messages
    // differ.
    EXPECT_TRUE(compareMessages(0x7F3C90, 0x003C90));
    EXPECT_FALSE(compareMessages(0x7F3C90, 0x7F3D90));
}

TEST(MappingNames, ActionNamesComeFromTheCatalogue)
{
    globalMappingActionList.clear();
    MappingAction up;
    up.action = UIActionEnum::browser_up_down;
    up.actionValue = control_value(CONTROL_SET, 1);
    up.shortText = QStringLiteral("Browser up");
    MappingAction down = up;
    down.actionValue.number = 0;
    down.shortText = QStringLiteral("Browser down");
    MappingAction unnamed;
    unnamed.action = UIActionEnum::sync;
    globalMappingActionList = {up, down, unnamed};

    ConsoleAction mapped;
    mapped.action = UIActionEnum::browser_up_down;
    mapped.value = control_value(CONTROL_SET, 0);
    InputConsoleMessage button;
    mapped.control.input.append(button);
    EXPECT_EQ(getActionName(mapped), QStringLiteral("Browser up"));
    // With an interval input the catalogue text no longer applies and the raw action name is
    // shown.
    mapped.control.input[0].type = CONSOLE_MESSAGE_INTERVAL;
    EXPECT_EQ(getActionName(mapped), QStringLiteral("browser_up_down"));
    EXPECT_EQ(getActionName(UIActionEnum::sync), QStringLiteral("sync"));
    // Two entries share this action, so a lookup by action alone yields the first in list order.
    EXPECT_EQ(getActionName(UIActionEnum::browser_up_down), QStringLiteral("Browser up"));
    EXPECT_EQ(getActionName(down), QStringLiteral("Browser down"));
    globalMappingActionList.clear();
}

} // namespace
