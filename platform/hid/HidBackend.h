#pragma once

// The HID layer: the hidapi operations the controller runtime calls. One reader and one
// writer may use a device at the same time (hidraw allows it); opening and closing are the
// caller's to serialise. No exception leaves the layer.

#include <cstdint>
#include <memory>
#include <string>

namespace quvara::platform::hid {

struct Device;

class Backend
{
public:
    virtual ~Backend() = default;
    // serial empty: the first attached device with the ids.
    virtual Device* open(uint16_t vid, uint16_t pid, const std::wstring& serial) = 0;
    virtual int setNonblocking(Device* device, bool nonblocking) = 0;
    // Bytes read (0 on timeout) or -1 on error.
    virtual int readTimeout(Device* device, uint8_t* buffer, int length, int timeoutMs) = 0;
    // Bytes written or -1 on error.
    virtual int write(Device* device, const uint8_t* data, int length) = 0;
    virtual void close(Device* device) = 0;
};

Device* open(uint16_t vid, uint16_t pid, const std::wstring& serial);
int setNonblocking(Device* device, bool nonblocking);
int readTimeout(Device* device, uint8_t* buffer, int length, int timeoutMs);
int write(Device* device, const uint8_t* data, int length);
void close(Device* device);

// The program always runs the real backend; tests install a reference one (nullptr puts the
// real one back). Install only while no device is open.
void installBackend(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> makeRealBackend();

} // namespace quvara::platform::hid
