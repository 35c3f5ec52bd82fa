/*
 * Runs a job by letting the caller and the helper threads draw part numbers from one shared
 * counter until none are left. run() posts the job under m_lock with a new generation number,
 * works along through take(), and returns once no part is pending and no helper is still inside.
 * Both sides spin briefly on atomics before they sleep on a condition variable.
 */
#include "platform/stems/SeparatorPool.h"

#include <algorithm>
#include <chrono>

namespace quvara::stems {

namespace {
// How long a thread looks for work (or for the end of a job) before it sleeps.
constexpr auto kSpin = std::chrono::microseconds(200);

// May give up before the condition holds, so callers check again under the lock.
template<typename Done> void spinUntil(Done done)
{
    const auto until = std::chrono::steady_clock::now() + kSpin;
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}
} // namespace

SeparatorPool::SeparatorPool(int threads)
{
    // hardware_concurrency() may return 0. With 4 cores, a request for 8 threads makes 3 helpers
    // plus the caller.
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

// The part function must not throw: an exception leaving a helper thread ends the program.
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
        m_left.store(parts, std::memory_order_release);
        m_posted.store(m_generation, std::memory_order_release);
    }
    m_wake.notify_all();
    take(&part, parts);
    spinUntil([this] { return m_left.load(std::memory_order_acquire) == 0; });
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
            // Drawn under the lock, so no part runs twice; the part itself runs unlocked.
            i = m_next++;
        }
        (*job)(i);
        std::lock_guard lock(m_lock);
        m_left.fetch_sub(1, std::memory_order_release);
        if (--m_pending == 0)
            m_done.notify_all();
    }
}

void SeparatorPool::helper()
{
    uint64_t seen = 0;
    std::unique_lock lock(m_lock);
    for (;;) {
        lock.unlock();
        spinUntil([&] { return m_posted.load(std::memory_order_acquire) != seen; });
        lock.lock();
        // A helper that wakes after the job has ended finds m_job null and goes on waiting.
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
