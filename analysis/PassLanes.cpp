/*
 * Runs several tasks in parallel over a ring of slots filled by one reader, each task on a thread
 * of its own and taking the slots in order. The reader calls acquire for a slot index, fills that
 * slot, then calls publish, and drain waits until every lane has caught up. With a lead task,
 * publishing wakes lane 0, which in turn wakes the others. One mutex guards the counters.
 */
#include "analysis/PassLanes.h"

#include "core/sched.h"

#include <algorithm>

namespace dj::audio {

PassLanes::PassLanes(std::vector<Task> tasks, int slotCount, int wakeEvery, Task lead)
    : m_tasks(std::move(tasks))
    , m_slotCount(std::max(1, slotCount))
    , m_wakeEvery(std::max(1, wakeEvery))
    , m_hasLead(bool(lead))
{
    if (m_hasLead)
        m_tasks.insert(m_tasks.begin(), std::move(lead));
    // Sized before the first thread starts, because lanes index m_done and m_tasks at once.
    m_done.assign(m_tasks.size(), 0);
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
    // Lanes finish the slot in hand and drop the rest, so call drain first if all must be
    // processed.
    m_published.notify_all();
    m_led.notify_all();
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
        m_led.notify_all();
        m_readerWaiting = true;
        m_consumed.wait(lock, free);
        m_readerWaiting = false;
    }
    // With 4 slots, 6 produced and the slowest lane at 2, the ring is full; once that lane reaches
    // 3, slot 6 % 4 = 2 is free.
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
    m_led.notify_all();
    m_readerWaiting = true;
    m_consumed.wait(lock, [this] { return slowest() == m_produced; });
    m_readerWaiting = false;
}

void PassLanes::laneLoop(int lane)
{
    std::unique_lock lock(m_mutex);
    std::condition_variable& wake = m_hasLead && lane != 0 ? m_led : m_published;
    for (;;) {
        wake.wait(lock, [&] { return m_quit || m_done[size_t(lane)] < ready(lane); });
        if (m_quit)
            return;
        const long long next = m_done[size_t(lane)];
        lock.unlock();
        // Runs unlocked so lanes work side by side. The slot cannot be refilled meanwhile, as this
        // lane's count rises only afterwards.
        m_tasks[size_t(lane)](int(next % m_slotCount));
        lock.lock();
        const long long slowestBefore = slowest();
        const long long done = ++m_done[size_t(lane)];
        // The reader waits for the slowest lane alone: woken by every lane's every slot, it
        // mostly went back to sleep.
        const bool freed = m_readerWaiting && slowest() != slowestBefore;
        // The lead hands on its slots in batches too, and all it holds once it caught up.
        const bool wakeLanes = m_hasLead && lane == 0 && (done % m_wakeEvery == 0 || done == m_produced);
        if (freed || wakeLanes) {
            lock.unlock();
            if (wakeLanes)
                m_led.notify_all();
            if (freed)
                m_consumed.notify_one();
            lock.lock();
        }
    }
}

} // namespace dj::audio
