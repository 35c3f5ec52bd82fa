#pragma once

#include "core/DecksConfig.h"

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace dj {

// The identity of one controller, as the device enumeration, mapping files, settings keys
// and queued signals describe it. Identities compare tolerantly (operator== below), since
// the same controller is seen from sources that know different parts of it.
struct console_id
{
    bool wheelStop = false;
    bool dualUsb = false;
    QStringList portNames; // the first is the display name
    uint16_t vid = 0;
    uint16_t pid = 0;
    QString identityReply; // upper-case hex; in a mapping file "?" matches any digit
    QString hwInMixOn;
    QString hwInMixOff;
    QString serialNumber;
    QString firmwareVersion;
    bool hid = false;
    QString hidSerial;
    bool isDefault = false;
    bool known = false;
    int soundcardChannels = 0;
    bool soundcardVolume = false;
    bool soundcardMaster = false;
    bool soundcardHeadphones = false;
    bool soundcardCue2mix = false;
    bool soundcardGain = false;
    DecksConfig decks;
    int firstDeck = 0;
    int secondDeck = 0;
};

// Tolerant equality: identity replies when both have one (with "?" wildcards), else USB
// ids when any is set, else a shared port name; the hid, wheelStop and dualUsb flags must
// agree on the last two paths. Not transitive.
bool operator==(const console_id& a, const console_id& b);

// Settings-key text: port names joined with "@", then "&" vid "&" pid (lower-case hex),
// "&" reply, "&" hid "&" known ("1"/"0").
QString get_string_from_console_id(const console_id& id);

// Find-or-add lookup of the per-controller lists: the value paired with the first entry
// equal to id, a default value appended when none is.
template<typename T> T& valueForConsole(QList<QPair<console_id, T>>& list, const console_id& id)
{
    for (auto& entry : list) {
        if (entry.first == id)
            return entry.second;
    }
    list.append(qMakePair(id, T {}));
    return list.last().second;
}

// The same for the active flags, keyed by device name.
bool& valueForDeviceName(QList<QPair<QString, bool>>& list, const QString& name);

} // namespace dj

Q_DECLARE_METATYPE(dj::console_id)
