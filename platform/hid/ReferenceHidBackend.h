#pragma once

#include "platform/hid/HidBackend.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <mutex>
#include <vector>

namespace quvara::platform::hid {

// A HID backend for tests: attached devices by ids and serial, report queues per device,
// captured writes, and unplugging between or during calls.
class ReferenceHidBackend final : public Backend
{
public:
    struct Ids
    {
        uint16_t vid = 0;
        uint16_t pid = 0;
        std::wstring serial;
        bool operator<(const Ids& o) const
        {
            return std::tie(vid, pid, serial) < std::tie(o.vid, o.pid, o.serial);
        }
    };

    void attach(Ids ids);
    void unplug(const Ids& ids); // open handles fail from now on
    void queueReport(const Ids& ids, std::vector<uint8_t> report);
    std::vector<std::vector<uint8_t>> writes(const Ids& ids) const;
    int opens() const;
    int closes() const;
    int openDevices() const;

    Device* open(uint16_t vid, uint16_t pid, const std::wstring& serial) override;
    int setNonblocking(Device* device, bool nonblocking) override;
    int readTimeout(Device* device, uint8_t* buffer, int length, int timeoutMs) override;
    int write(Device* device, const uint8_t* data, int length) override;
    void close(Device* device) override;

private:
    struct Handle
    {
        Ids ids;
        bool nonblocking = false;
    };
    struct Attached
    {
        std::deque<std::vector<uint8_t>> reports;
        std::vector<std::vector<uint8_t>> writes;
        bool plugged = true;
    };
    Handle* find(Device* device);

    mutable std::mutex m_mutex;
    std::map<Ids, Attached> m_devices;
    std::vector<std::unique_ptr<Handle>> m_handles;
    int m_opens = 0;
    int m_closes = 0;
};

} // namespace quvara::platform::hid
