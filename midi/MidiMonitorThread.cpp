#include "midi/MidiMonitorThread.h"

#include "core/sched.h"

#include <chrono>

namespace dj::midi {

MidiMonitorThread::MidiMonitorThread(std::function<bool()> test, double pollSeconds)
    : m_test(std::move(test))
    , m_pollSeconds(pollSeconds)
{ }

MidiMonitorThread::~MidiMonitorThread()
{
    stop();
}

void MidiMonitorThread::stop()
{
    {
        std::lock_guard lock(m_stopLock);
        m_stop.store(true);
    }
    m_stopped.notify_all();
    wait();
}

// Wakes at the end of the poll or at stop(), whichever comes first; nothing in between.
void MidiMonitorThread::pause(double seconds)
{
    std::unique_lock lock(m_stopLock);
    m_stopped.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_stop.load(); });
}

void MidiMonitorThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_USER_INITIATED);
    while (!m_stop.load()) {
        if (m_armed.load() && m_test()) {
            m_armed.store(false);
            // A controller announces its ports one after the other; let them all appear.
            pause(2 * m_pollSeconds);
            if (!m_stop.load())
                emit midiChanged();
            continue;
        }
        pause(m_pollSeconds);
    }
}

} // namespace dj::midi
