#pragma once

// Counts the audio threads' allocations while it lives: the counter sits on an idle thread
// of its own, so that the test's own thread, which drives Qt, is not counted.
#include "support/AllocationCounter.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace quvara::test {

class AudioThreadAllocations
{
public:
    AudioThreadAllocations()
        : m_thread([this] {
            AllocationCounter counter;
            m_ready.store(true);
            while (!m_stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            m_count.store(counter.count());
        })
    {
        while (!m_ready.load())
            std::this_thread::yield();
    }
    ~AudioThreadAllocations() { stop(); }
    long stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        return m_count.load();
    }

private:
    std::atomic<bool> m_ready {false};
    std::atomic<bool> m_stop {false};
    std::atomic<long> m_count {-1};
    std::thread m_thread;
};

} // namespace quvara::test
