#pragma once

#include "core/console_id.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <cstdint>

namespace dj::midi {

// One enumerated controller: its input and output ports joined, with their stable handles
// (which survive a re-enumeration) and PortMidi indexes (valid until the next terminate).
struct MidiDeviceEntry
{
    QString interface;
    bool hasInput = false;
    bool hasOutput = false;
    dj::console_id id;
    int64_t inputEndpoint = -1;
    int64_t outputEndpoint = -1;
    int inputIndex = -1;
    int outputIndex = -1;
};

} // namespace dj::midi

Q_DECLARE_METATYPE(dj::midi::MidiDeviceEntry)
