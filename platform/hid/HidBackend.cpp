/*
 * Forwards HID calls to one process-wide backend, the real one unless another has been installed.
 * Null devices and empty buffers are turned away here, so a backend never receives them from these
 * functions.
 */
#include "platform/hid/HidBackend.h"

#include "platform/system/InstalledBackend.h"

#include <mutex>

namespace quvara::platform::hid {

namespace {

quvara::platform::InstalledBackend<Backend>& holder()
{
    // Built on first use, which C++ makes safe between threads and independent of static
    // initialisation order.
    static quvara::platform::InstalledBackend<Backend> installed(makeRealBackend);
    return installed;
}

std::shared_ptr<Backend> backend()
{
    // The returned shared_ptr keeps the backend alive until the caller's call ends, even if
    // installBackend swaps it meanwhile.
    return holder().get();
}

} // namespace

Device* open(uint16_t vid, uint16_t pid, const std::wstring& serial)
{
    return backend()->open(vid, pid, serial);
}

int setNonblocking(Device* device, bool nonblocking)
{
    return device ? backend()->setNonblocking(device, nonblocking) : -1;
}

int readTimeout(Device* device, uint8_t* buffer, int length, int timeoutMs)
{
    if (!device || !buffer || length <= 0)
        return -1;
    return backend()->readTimeout(device, buffer, length, timeoutMs);
}

int write(Device* device, const uint8_t* data, int length)
{
    if (!device || !data || length <= 0)
        return -1;
    return backend()->write(device, data, length);
}

void close(Device* device)
{
    if (device)
        backend()->close(device);
}

void installBackend(std::shared_ptr<Backend> replacement)
{
    holder().install(std::move(replacement));
}

} // namespace quvara::platform::hid
