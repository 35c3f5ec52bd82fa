#pragma once

// Value types of the controller runtime that the settings object holds. Their behaviour
// lives with the controller code; here they are plain records.
#include "core/DecksConfig.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QKeySequence>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace dj {

class MappingData;

// A controller's identity.
struct console_id
{
    QStringList portNames;         // the first entry is the display name
    quint16 vendorId = 0;
    quint16 productId = 0;
    bool isDefault = false;
    QString identityReply;         // upper-case hex of the identity reply; "?" any character
    QString hardwareMixOnMessage;
    QString hardwareMixOffMessage;
    bool isHid = false;
    uint8_t knownDevice = 0;       // 1 when the controllers page recognised it
    bool specialDevice = false;
    bool dualUsb = false;
    bool kindFlag1 = false;
    bool kindFlag2 = false;
    int32_t deck1 = 0;             // program decks of the controller's decks 1 and 2; 0 unset
    int32_t deck2 = 0;
    QString firmwareVersion;
    DecksConfig deckLayout;        // the mapping's default layout

    // Same controller: same ports, ids and kind.
    friend bool operator==(const console_id& a, const console_id& b)
    {
        return a.portNames == b.portNames && a.vendorId == b.vendorId && a.productId == b.productId
            && a.isHid == b.isHid;
    }
};

// One entry of the keyboard map.
struct KeyboardShorcut
{
    UIActionEnum action = UIActionEnum(0);
    int channel = 0;
    control_value value;
    QKeySequence key;

    friend bool operator==(const KeyboardShorcut& a, const KeyboardShorcut& b)
    {
        return a.action == b.action && a.channel == b.channel && a.value == b.value && a.key == b.key;
    }
};

// Same action, key and channel.
inline bool equalsKey(const KeyboardShorcut& a, const KeyboardShorcut& b)
{
    return a.action == b.action && a.key == b.key && a.channel == b.channel;
}

}  // namespace dj

Q_DECLARE_METATYPE(dj::console_id)
Q_DECLARE_METATYPE(dj::KeyboardShorcut)
