#include "platform/hid/ReferenceHidBackend.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace quvara::platform::hid {

void ReferenceHidBackend::attach(Ids ids)
{
    const std::lock_guard lock(m_mutex);
    m_devices[ids] = Attached {};
}

void ReferenceHidBackend::unplug(const Ids& ids)
{
    const std::lock_guard lock(m_mutex);
    if (auto it = m_devices.find(ids); it != m_devices.end())
        it->second.plugged = false;
}

void ReferenceHidBackend::queueReport(const Ids& ids, std::vector<uint8_t> report)
{
    const std::lock_guard lock(m_mutex);
    m_devices[ids].reports.push_back(std::move(report));
}

std::vector<std::vector<uint8_t>> ReferenceHidBackend::writes(const Ids& ids) const
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(ids);
    return it == m_devices.end() ? std::vector<std::vector<uint8_t>> {} : it->second.writes;
}

int ReferenceHidBackend::opens() const
{
    const std::lock_guard lock(m_mutex);
    return m_opens;
}

int ReferenceHidBackend::closes() const
{
    const std::lock_guard lock(m_mutex);
    return m_closes;
}

int ReferenceHidBackend::openDevices() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_handles.size());
}

ReferenceHidBackend::Handle* ReferenceHidBackend::find(Device* device)
{
    for (auto& h : m_handles)
        if (reinterpret_cast<Device*>(h.get()) == device)
            return h.get();
    return nullptr;
}

Device* ReferenceHidBackend::open(uint16_t vid, uint16_t pid, const std::wstring& serial)
{
    const std::lock_guard lock(m_mutex);
    ++m_opens;
    for (const auto& [ids, attached] : m_devices) {
        if (ids.vid == vid && ids.pid == pid && attached.plugged && (serial.empty() || ids.serial == serial)) {
            m_handles.push_back(std::make_unique<Handle>(Handle {ids, false}));
            return reinterpret_cast<Device*>(m_handles.back().get());
        }
    }
    return nullptr;
}

int ReferenceHidBackend::setNonblocking(Device* device, bool nonblocking)
{
    const std::lock_guard lock(m_mutex);
    Handle* h = find(device);
    if (!h)
        return -1;
    h->nonblocking = nonblocking;
    return 0;
}

int ReferenceHidBackend::readTimeout(Device* device, uint8_t* buffer, int length, int timeoutMs)
{
    {
        const std::lock_guard lock(m_mutex);
        Handle* h = find(device);
        if (!h)
            return -1;
        Attached& a = m_devices[h->ids];
        if (!a.plugged)
            return -1;
        if (!a.reports.empty()) {
            std::vector<uint8_t> report = std::move(a.reports.front());
            a.reports.pop_front();
            const int n = std::min(length, int(report.size()));
            if (n > 0)
                std::memcpy(buffer, report.data(), std::size_t(n));
            return n;
        }
    }
    if (timeoutMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
    return 0;
}

int ReferenceHidBackend::write(Device* device, const uint8_t* data, int length)
{
    const std::lock_guard lock(m_mutex);
    Handle* h = find(device);
    if (!h)
        return -1;
    Attached& a = m_devices[h->ids];
    if (!a.plugged)
        return -1;
    a.writes.emplace_back(data, data + length);
    return length;
}

void ReferenceHidBackend::close(Device* device)
{
    const std::lock_guard lock(m_mutex);
    ++m_closes;
    std::erase_if(m_handles, [&](const auto& h) { return reinterpret_cast<Device*>(h.get()) == device; });
}

} // namespace quvara::platform::hid
