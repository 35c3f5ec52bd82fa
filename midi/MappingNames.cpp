/*
 * Turns packed deck numbers, controls and actions into the values and names that the mapping
 * editors show. A deck and a sample slot share one integer, which the first functions split, build
 * and name. The action names come from globalMappingActionList, with get_action_name as the
 * fallback, so they depend on that catalogue being loaded.
 */
#include "midi/MappingNames.h"

#include "midi/MidiUtils.h"

namespace dj {

int getChannelAndSample(int packed, int* channel, int* slot)
{
    // 2005 gives deck 2 and slot 5, 1000 gives deck 1 and slot 0, and 3 gives deck 3 and slot -1.
    // Negative values such as -1 pass through as the channel.
    const int c = packed < 1000 ? packed : packed / 1000;
    const int s = packed < 1000 ? -1 : packed % 1000;
    if (channel)
        *channel = c;
    if (slot)
        *slot = s;
    return s;
}

int mergeChannelAndSample(int channel, int slot)
{
    if (slot < 0)
        return channel;
    // The deck is raised to at least 1, because a bare slot number would be read back as a deck:
    // deck 0 with slot 5 becomes 1005, not 5.
    return slot + 1000 * std::max(channel, 1);
}

QString getChanName(int channel)
{
    if (channel == 0)
        return QStringLiteral("Default deck");
    if (channel == -1)
        return QStringLiteral("Active deck");
    return QStringLiteral("Deck %1").arg(channel);
}

QString getChannelAndSampleName(int channel)
{
    if (channel < 1000)
        return getChanName(channel);
    return getChanName(channel / 1000) + QStringLiteral(" (sample %1)").arg(channel % 1000);
}

MappingControlType_enum getMappingCtrlType(const ConsoleControl& control)
{
    if (!control.input.isEmpty()) {
        // Only the first input message decides the type; outputs count only when there is no
        // input.
        const InputConsoleMessage& input = control.input.first();
        if (input.type == CONSOLE_MESSAGE_INTERVAL || input.type == CONSOLE_MESSAGE_PAD_INTERVAL)
            return input.incremental ? MAPPING_CONTROL_ENCODER : MAPPING_CONTROL_KNOB;
        return MAPPING_CONTROL_BUTTON;
    }
    return control.outputs.isEmpty() ? MAPPING_CONTROL_NO_MESSAGE : MAPPING_CONTROL_OUTPUT;
}

int getMappingMessages(const ConsoleControl& control, int* first, int* second)
{
    int a = 0;
    int b = 0;
    if (!control.input.isEmpty()) {
        a = control.input.first().message.message;
        b = control.lsbInput.isEmpty() ? 0 : control.lsbInput.first().message.message;
    } else if (!control.outputs.isEmpty()) {
        a = control.outputs.first().message.message;
    }
    if (first)
        *first = a;
    if (second)
        *second = b;
    return b;
}

bool compareMessages(int a, int b)
{
    // The bits above the low 16 are ignored, so 0x7F3C90 and 0x003C90 are equal.
    return (a & 0xFFFF) == (b & 0xFFFF);
}

QString getMappingNotation(const ConsoleControl& control)
{
    int first = 0;
    const int second = getMappingMessages(control, &first, nullptr);
    return midi::MidiUtils::getMessageNotation(first, second);
}

QString getActionName(const MappingAction& entry)
{
    return entry.shortText.isEmpty() ? get_action_name(entry.action) : entry.shortText;
}

QString getActionName(UIActionEnum action)
{
    for (const MappingAction& entry : std::as_const(globalMappingActionList)) {
        if (entry.action == action)
            return getActionName(entry);
    }
    return get_action_name(action);
}

QString getActionName(const ConsoleAction& action)
{
    const MappingControlType_enum type = getMappingCtrlType(action.control);
    for (const MappingAction& entry : std::as_const(globalMappingActionList)) {
        // One action can have several entries, so value kind and control type must match too; the
        // first match wins.
        if (entry.action == action.action && entry.actionValue.kind == action.value.kind && entry.controlType == type)
            return getActionName(entry);
    }
    return get_action_name(action.action);
}

} // namespace dj
