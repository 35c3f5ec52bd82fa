#pragma once

// Names of mapped controls and actions, as the mapping editors show them.
#include "core/ConsoleMapping.h"
#include "midi/MappingAction.h"

namespace dj {

// deck × 1000 + slot: the slot (-1 below 1000); channel and slot through the pointers.
int getChannelAndSample(int packed, int* channel, int* slot);
int mergeChannelAndSample(int channel, int slot);
QString getChanName(int channel);
QString getChannelAndSampleName(int channel);

MappingControlType_enum getMappingCtrlType(const ConsoleControl& control);
// The input's message and its LSB message, or the first output's; the second is returned.
int getMappingMessages(const ConsoleControl& control, int* first, int* second);
// Equal status and first data byte.
bool compareMessages(int a, int b);
QString getMappingNotation(const ConsoleControl& control);

QString getActionName(const ConsoleAction& action);
QString getActionName(UIActionEnum action);
QString getActionName(const MappingAction& entry);

} // namespace dj
