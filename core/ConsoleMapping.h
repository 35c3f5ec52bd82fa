#pragma once

// The in-memory model of one controller mapping: header, colours, physical controls with
// their messages, and the mapped actions. Plain values, copied freely; the controller
// runtime keeps its per-control timers and states beside them, keyed by control name.
#include "core/HidMessage.h"
#include "core/MidiMessageParser.h"
#include "core/UIActionEnum.h"
#include "core/console_id.h"
#include "core/control_value.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace dj {

enum ConsoleMessageType_enum : int32_t {
    CONSOLE_MESSAGE_TOGGLE = 0,
    CONSOLE_MESSAGE_INTERVAL = 1,
    CONSOLE_MESSAGE_PAD_INTERVAL = 2,
    CONSOLE_MESSAGE_COLOR = 3,
    CONSOLE_MESSAGE_SET = 4,
};

// "toggle", "interval", "pad_interval", "color", "set"; "toggle" for other numbers.
QString consoleMessageTypeText(ConsoleMessageType_enum type);

struct ConsoleMessage
{
    ConsoleMessageType_enum type = CONSOLE_MESSAGE_TOGGLE;
    int32_t min = 0;
    int32_t max = 0x7F;
    QList<uint32_t> values; // explicit codes of an output
    MidiMessageParser message;
    HidMessage hidMessage;

    friend bool operator==(const ConsoleMessage& a, const ConsoleMessage& b)
    {
        return a.type == b.type && a.min == b.min && a.max == b.max && a.values == b.values && a.message == b.message;
    }
};

// Raw codes of one turning direction of an encoder; a code counts as (its distance from
// first) + 1 steps.
struct ConsoleRange
{
    uint8_t first = 0;
    uint8_t last = 127;
    friend bool operator==(const ConsoleRange&, const ConsoleRange&) = default;
};

struct InputConsoleMessage : ConsoleMessage
{
    bool incremental = false;
    ConsoleRange decrementRange;
    ConsoleRange incrementRange;
    bool inverted = false;
    bool velocity = false;
    int32_t repeatInterval = 0; // ms; 0 = no repeat
    int32_t stepsPerTurn = 128;
    int32_t sendRatio = 100; // percent of received messages passed on

    friend bool operator==(const InputConsoleMessage& a, const InputConsoleMessage& b)
    {
        return static_cast<const ConsoleMessage&>(a) == static_cast<const ConsoleMessage&>(b)
            && a.incremental == b.incremental && a.decrementRange == b.decrementRange
            && a.incrementRange == b.incrementRange && a.inverted == b.inverted && a.velocity == b.velocity
            && a.repeatInterval == b.repeatInterval && a.stepsPerTurn == b.stepsPerTurn && a.sendRatio == b.sendRatio;
    }
};

struct OutputConsoleMessage : ConsoleMessage
{
    bool note = false;
    QString name;
    bool sendEnabled = true; // not stored in files

    // Outputs compare only the common part.
    friend bool operator==(const OutputConsoleMessage& a, const OutputConsoleMessage& b)
    {
        return static_cast<const ConsoleMessage&>(a) == static_cast<const ConsoleMessage&>(b);
    }
};

struct ConsoleControl
{
    QString name;
    QList<InputConsoleMessage> input; // at most the first is used
    QList<ConsoleMessage> lsbInput; // low half of a 14-bit control; MIDI only
    QList<OutputConsoleMessage> outputs;

    friend bool operator==(const ConsoleControl&, const ConsoleControl&) = default;
};

struct ConsoleAction
{
    UIActionEnum action = UIActionEnum(0);
    int32_t channel = 0; // UIChannelIdEnum, after the device's deck assignment
    int32_t fileChannel = 0; // 1 or 2 when channel came from the deck assignment
    control_value value; // kind auto, not valid
    std::array<int32_t, 4> conditions {-1, -1, -1, -1}; // -1 = not tested
    bool takeover = false;
    QStringList takeoverBuddies;
    QList<ConsoleAction> buddyActions; // filled at run time, never stored
    ConsoleControl control;
    float lastOutputValue = -1.0f;
    bool outputEnabled = true;

    friend bool operator==(const ConsoleAction& a, const ConsoleAction& b)
    {
        return a.action == b.action && a.channel == b.channel && a.fileChannel == b.fileChannel && a.value == b.value
            && a.conditions == b.conditions && a.takeover == b.takeover && a.takeoverBuddies == b.takeoverBuddies
            && a.buddyActions == b.buddyActions && a.control == b.control && a.lastOutputValue == b.lastOutputValue
            && a.outputEnabled == b.outputEnabled;
    }
    // By control name without regard to case; the mapping writer's order.
    friend bool operator<(const ConsoleAction& a, const ConsoleAction& b)
    {
        return a.control.name.compare(b.control.name, Qt::CaseInsensitive) < 0;
    }
};

struct ConsoleColor
{
    QString name; // lower case; the key of the colour table
    QString on;
    QString off;
    friend bool operator==(const ConsoleColor&, const ConsoleColor&) = default;
};

using ConsoleColorTable = QHash<QString, ConsoleColor>;
using ConsoleControlTable = QHash<QString, ConsoleControl>;

// The header of a mapping file.
struct ConsoleMapping
{
    QString filePath = QStringLiteral("error");
    console_id id;
    QString mapName;
    QString description;
    QString version;
};

} // namespace dj

Q_DECLARE_METATYPE(dj::ConsoleAction)
Q_DECLARE_METATYPE(dj::ConsoleMapping)
