#include "platform/hid/HidBackend.h"

#include <QLoggingCategory>
#include <hidapi/hidapi.h>

namespace quvara::platform::hid {

namespace {

Q_LOGGING_CATEGORY(lcHid, "quvara.midi.layer", QtWarningMsg)

hid_device* raw(Device* device)
{
    return reinterpret_cast<hid_device*>(device);
}

// hidapi on hidraw: the nodes need read and write access for the user (a udev rule).
class HidapiBackend final : public Backend
{
public:
    Device* open(uint16_t vid, uint16_t pid, const std::wstring& serial) override
    {
        hid_device* device = hid_open(vid, pid, serial.empty() ? nullptr : serial.c_str());
        if (!device)
            qCWarning(lcHid, "HID controller %04x:%04x could not be opened: its hidraw node needs read and write "
                             "access for this user",
                      vid, pid);
        return reinterpret_cast<Device*>(device);
    }
    int setNonblocking(Device* device, bool nonblocking) override
    {
        return hid_set_nonblocking(raw(device), nonblocking ? 1 : 0);
    }
    int readTimeout(Device* device, uint8_t* buffer, int length, int timeoutMs) override
    {
        return hid_read_timeout(raw(device), buffer, std::size_t(length), timeoutMs);
    }
    int write(Device* device, const uint8_t* data, int length) override
    {
        return hid_write(raw(device), data, std::size_t(length));
    }
    void close(Device* device) override { hid_close(raw(device)); }
};

} // namespace

std::shared_ptr<Backend> makeRealBackend()
{
    return std::make_shared<HidapiBackend>();
}

} // namespace quvara::platform::hid
