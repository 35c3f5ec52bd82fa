#pragma once

#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QKeySequence>
#include <QMetaType>

namespace dj {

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

} // namespace dj

Q_DECLARE_METATYPE(dj::KeyboardShorcut)
