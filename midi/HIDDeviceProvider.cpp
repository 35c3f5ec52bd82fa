/*
 * Lends one open handle per HID identity and counts its users. m_handles and m_users are changed
 * together under m_lock, so a handle and its count appear and vanish as a pair.
 */
#include "midi/HIDDeviceProvider.h"

namespace dj::midi {

namespace hid = quvara::platform::hid;

HidHandle* HIDDeviceProvider::getHIDHandleForDevice(const dj::console_id& id)
{
    const QMutexLocker lock(&m_lock);
    for (const auto& entry : std::as_const(m_handles)) {
        if (entry.first == id) {
            ++dj::valueForConsole(m_users, id);
            return entry.second;
        }
    }
    if (!id.hid)
        return nullptr;
    HidHandle* handle = hid::open(id.vid, id.pid, id.hidSerial.toStdWString());
    if (!handle)
        return nullptr;
    hid::setNonblocking(handle, true);
    dj::valueForConsole(m_handles, id) = handle;
    dj::valueForConsole(m_users, id) = 1;
    return handle;
}

bool HIDDeviceProvider::closeHIDDevice(const dj::console_id& id)
{
    const QMutexLocker lock(&m_lock);
    const bool held = std::any_of(m_handles.cbegin(), m_handles.cend(), [&](const auto& e) { return e.first == id; });
    if (!held)
        return false;
    // With two users the first call lowers the count to 1 and returns false; the second reaches 0,
    // drops both entries and closes the handle.
    if (--dj::valueForConsole(m_users, id) > 0)
        return false;
    m_users.removeIf([&](const auto& e) { return e.first == id; });
    HidHandle* handle = dj::valueForConsole(m_handles, id);
    m_handles.removeIf([&](const auto& e) { return e.first == id; });
    hid::close(handle);
    return true;
}

} // namespace dj::midi
