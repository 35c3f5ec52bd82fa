#pragma once

// The backend a platform layer calls: the one a test installed, else the real one, made on
// first use. Shared by the MIDI and HID layers.
#include <memory>
#include <mutex>

namespace quvara::platform {

template<typename Backend> class InstalledBackend
{
public:
    using Factory = std::shared_ptr<Backend> (*)();

    explicit InstalledBackend(Factory makeReal)
        : m_makeReal(makeReal)
    { }

    std::shared_ptr<Backend> get()
    {
        const std::lock_guard lock(m_mutex);
        if (!m_backend)
            m_backend = m_makeReal();
        return m_backend;
    }

    // Null goes back to the real backend at the next call.
    void install(std::shared_ptr<Backend> replacement)
    {
        const std::lock_guard lock(m_mutex);
        m_backend = std::move(replacement);
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<Backend> m_backend;
    Factory m_makeReal;
};

} // namespace quvara::platform
