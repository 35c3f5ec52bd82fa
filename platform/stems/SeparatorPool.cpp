#include "platform/stems/SeparatorPool.h"

#include <algorithm>

namespace quvara::stems {

SeparatorPool::SeparatorPool(int threads)
{
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    const int helpers = std::clamp(threads, 1, cores) - 1;
    m_helpers.reserve(size_t(helpers));
    for (int i = 0; i < helpers; ++i)
        m_helpers.emplace_back([this] { helper(); });
}

SeparatorPool::~SeparatorPool()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_helpers)
        thread.join();
}

void SeparatorPool::run(int parts, const std::function<void(int part)>& part)
{
    if (parts <= 0)
        return;
    if (m_helpers.empty() || parts == 1) {
        for (int i = 0; i < parts; ++i)
            part(i);
        return;
    }
    {
        std::lock_guard lock(m_lock);
        m_job = &part;
        m_parts = parts;
        m_next = 0;
        m_pending = parts;
        ++m_generation;
    }
    m_wake.notify_all();
    take(&part, parts);
    std::unique_lock lock(m_lock);
    // Helpers still inside hold the job: it lives until they have left.
    m_done.wait(lock, [this] { return m_pending == 0 && m_active == 0; });
    m_job = nullptr;
}

void SeparatorPool::take(const std::function<void(int)>* job, int parts)
{
    for (;;) {
        int i = 0;
        {
            std::lock_guard lock(m_lock);
            if (m_next >= parts)
                return;
            i = m_next++;
        }
        (*job)(i);
        std::lock_guard lock(m_lock);
        if (--m_pending == 0)
            m_done.notify_all();
    }
}

void SeparatorPool::helper()
{
    uint64_t seen = 0;
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || (m_generation != seen && m_job); });
        if (m_stop)
            return;
        seen = m_generation;
        const auto* job = m_job;
        const int parts = m_parts;
        ++m_active;
        lock.unlock();
        take(job, parts);
        lock.lock();
        if (--m_active == 0)
            m_done.notify_all();
    }
}

} // namespace quvara::stems
