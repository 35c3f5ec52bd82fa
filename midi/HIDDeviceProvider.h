#pragma once

#include "core/console_id.h"
#include "platform/hid/HidBackend.h"

#include <QList>
#include <QMutex>
#include <QPair>

namespace dj::midi {

using HidHandle = quvara::platform::hid::Device;

// Opens each HID controller once and lends the handle to its input thread and its output
// device, counting users; the last one to give it back closes it. Identities compare
// tolerantly, so two equal identities share one handle.
class HIDDeviceProvider
{
public:
    HIDDeviceProvider() = default;
    // Handles still lent are not closed: their users own the last give-back.
    ~HIDDeviceProvider() = default;
    HIDDeviceProvider(const HIDDeviceProvider&) = delete;
    HIDDeviceProvider& operator=(const HIDDeviceProvider&) = delete;

    // Null for a MIDI identity or when the device cannot be opened; a later call tries again.
    HidHandle* getHIDHandleForDevice(const dj::console_id& id);
    // True when this call closed the device.
    bool closeHIDDevice(const dj::console_id& id);

private:
    QMutex m_lock;
    QList<QPair<dj::console_id, HidHandle*>> m_handles;
    QList<QPair<dj::console_id, int>> m_users;
};

} // namespace dj::midi
