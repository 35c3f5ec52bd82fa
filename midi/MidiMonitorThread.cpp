#include "midi/MidiMonitorThread.h"

#include "core/sched.h"

#include <chrono>
#include <thread>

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
    m_stop.store(true);
    wait();
}

// Sleeps in short steps so that stop() never waits a whole poll.
void MidiMonitorThread::pause(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!m_stop.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
