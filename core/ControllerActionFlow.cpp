#include "core/ControllerActionFlow.h"

#include <algorithm>

namespace dj {

void ControllerActionFlow::open()
{
    m_inFlight.store(0, std::memory_order_relaxed);
    m_open.store(true, std::memory_order_release);
}

void ControllerActionFlow::close()
{
    m_open.store(false, std::memory_order_release);
}

void ControllerActionFlow::posted()
{
    m_inFlight.fetch_add(1, std::memory_order_relaxed);
}

void ControllerActionFlow::handled()
{
    // Actions posted before open() are acknowledged after it: the count never goes below 0.
    int now = m_inFlight.load(std::memory_order_relaxed);
    while (now > 0 && !m_inFlight.compare_exchange_weak(now, now - 1, std::memory_order_relaxed))
    { }
}

int ControllerActionFlow::reserve(int wanted)
{
    if (wanted <= 0)
        return 0;
    if (!isOpen())
        return wanted;
    int reserved = m_reserved.load(std::memory_order_relaxed);
    int granted = 0;
    do {
        granted = std::clamp(kWindow - inFlight() - reserved, 0, wanted);
        if (granted == 0)
            return 0;
    } while (!m_reserved.compare_exchange_weak(reserved, reserved + granted, std::memory_order_relaxed));
    return granted;
}

void ControllerActionFlow::release(int reserved)
{
    // Room granted while closed was never taken from the window.
    if (reserved <= 0)
        return;
    int now = m_reserved.load(std::memory_order_relaxed);
    while (!m_reserved.compare_exchange_weak(now, std::max(0, now - reserved), std::memory_order_relaxed))
    { }
}

ControllerActionFlow& controllerActionFlow()
{
    static ControllerActionFlow flow;
    return flow;
}

} // namespace dj
