#pragma once

// A fixed set of helper threads for one separator: `run` spreads the parts of a job over the
// helpers and the calling thread and returns when every part has ended. The helpers are made
// with the pool and stopped and joined when it goes; there are never more of them than the
// machine has cores.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quvara::stems {

class SeparatorPool
{
public:
    // `threads` counts the calling thread too; 1 (or less) runs everything on the caller.
    explicit SeparatorPool(int threads);
    ~SeparatorPool();
    SeparatorPool(const SeparatorPool&) = delete;
    SeparatorPool& operator=(const SeparatorPool&) = delete;

    int threads() const { return int(m_helpers.size()) + 1; }
    // Calls part(i) once for every i in [0, parts). One job at a time.
    void run(int parts, const std::function<void(int part)>& part);

private:
    void helper();
    void take(const std::function<void(int)>* job, int parts);

    std::vector<std::thread> m_helpers;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(int)>* m_job = nullptr;
    int m_parts = 0;
    int m_next = 0; // under m_lock
    int m_pending = 0;
    int m_active = 0; // helpers inside the current job
    uint64_t m_generation = 0;
    bool m_stop = false;
    // Mirrors read without the lock: jobs follow each other within a millisecond, so the
    // threads look for the next one (or the end of this one) briefly before they sleep.
    std::atomic<uint64_t> m_posted {0};
    std::atomic<int> m_left {0};
};

} // namespace quvara::stems
