#include "analysis/PassLanes.h"

#include "core/sched.h"

#include <algorithm>

namespace dj::audio {

PassLanes::PassLanes(std::vector<Task> tasks, int slotCount, int wakeEvery)
    : m_tasks(std::move(tasks))
    , m_slotCount(std::max(1, slotCount))
    , m_wakeEvery(std::max(1, wakeEvery))
    , m_done(m_tasks.size(), 0)
{
    for (int lane = 0; lane < int(m_tasks.size()); ++lane) {
        m_threads.emplace_back(QThread::create([this, lane] {
            quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
            laneLoop(lane);
        }));
        quvara::sched::startThread(m_threads.back().get());
    }
}

PassLanes::~PassLanes()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_published.notify_all();
    for (auto& thread : m_threads)
        thread->wait();
}

long long PassLanes::slowest() const
{
    return m_done.empty() ? m_produced : *std::min_element(m_done.begin(), m_done.end());
}

int PassLanes::acquire()
{
    std::unique_lock lock(m_mutex);
    const auto free = [this] { return m_produced - slowest() < m_slotCount; };
    if (!free()) {
        // A lane may sleep on slots not yet announced.
        m_published.notify_all();
        m_consumed.wait(lock, free);
    }
    return int(m_produced % m_slotCount);
}

void PassLanes::publish()
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        wake = ++m_produced % m_wakeEvery == 0;
    }
    if (wake)
        m_published.notify_all();
}

void PassLanes::drain()
{
    std::unique_lock lock(m_mutex);
    m_published.notify_all();
    m_consumed.wait(lock, [this] { return slowest() == m_produced; });
}

void PassLanes::laneLoop(int lane)
{
    for (;;) {
        long long next = 0;
        {
            std::unique_lock lock(m_mutex);
            m_published.wait(lock, [&] { return m_quit || m_done[size_t(lane)] < m_produced; });
            if (m_quit)
                return;
            next = m_done[size_t(lane)];
        }
        m_tasks[size_t(lane)](int(next % m_slotCount));
        {
            std::lock_guard lock(m_mutex);
            ++m_done[size_t(lane)];
        }
        m_consumed.notify_one();
    }
}

} // namespace dj::audio
